// The thumbnail pool and its loader thread: batches, icon tasks, the icon cache, task fields
// with "," and "#", pictures that do not decode, and folder previews.
#include "FileListSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxThreadImageLoader2.h"
#include "qxThreadImageLoader3.h"
#include "qxUTF8.h"
#include <vector>

namespace kov::filelisttest {
namespace {

using qxThreadImageLoader3::EscapeTaskField;
using qxThreadImageLoader3::ProcessImageRequest;
using qxThreadImageLoader3::TImageTaskPoolEx;
using qxThreadImageLoader3::TResultList;
using qxThreadImageLoader3::TThreadImageData;
using qxThreadImageLoader3::TThreadImageLoader;
using qxThreadImageLoader3::UnescapeTaskField;

// Converts the picture to a 32-bit system bitmap first, whatever it is stored as, so its rows can
// be read directly. The pixels come back row by row, width times height of them.
std::vector<TFColorA> PixelsOf(TImage* image)
{
    TRef<TBitmap> bmp = ConvertBitmap(image->GetBitmap(), A8r8g8b8, BitmapClassOf<TSysBitmap>(), {});
    auto* sys = static_cast<TSysBitmap*>(bmp.Get());
    std::vector<TFColorA> pixels;
    // Each row is fetched by itself, so nothing is assumed about how the rows follow each other in
    // memory.
    for (int32_t y = 0; y < sys->Height(); ++y)
        pixels.insert(pixels.end(), sys->Row32(y), sys->Row32(y) + sys->Width());
    return pixels;
}

// Whether a pixel near colour rgb (opaque) is in the picture.
bool HasColour(TImage* image, uint32_t rgb)
{
    for (const TFColorA& p : PixelsOf(image)) {
        // Each channel may be off by up to 39, as scaling and tilting blend colours. For 0xFF0000
        // a pixel needs red above 215 and green and blue below 40, so yellow, with green at 255,
        // does not pass for red.
        if (p.a > 200 && std::abs(p.r - int(rgb >> 16 & 0xFF)) < 40 &&
            std::abs(p.g - int(rgb >> 8 & 0xFF)) < 40 && std::abs(p.b - int(rgb & 0xFF)) < 40)
            return true;
    }
    return false;
}

// True only if each pixel is exactly the opaque middle grey. No tolerance is needed, as the grey
// picture is filled and not scaled.
bool AllGrey(TImage* image)
{
    for (const TFColorA& p : PixelsOf(image))
        if (p.r != 128 || p.g != 128 || p.b != 128 || p.a != 255)
            return false;
    return true;
}

// Collects what the pool hands back and holds the loader at a gate before each request. A test can
// so look at the queue while the loader is surely busy.
class ThumbnailPool : public testing::Test {
protected:
    void SetUp() override
    {
        // Moves the pictures out of the list and notes the id once per result, so Ids[i] belongs
        // to Results[i].
        Pool = New<TImageTaskPoolEx>([this](int32_t id, TResultList& results) {
            for (TRef<TThreadImageData>& r : results) {
                Ids.push_back(id);
                Results.push_back(std::move(r));
            }
        });
        Pool->GetLoader()->OnBatch = [this](int32_t n) { Batches.push_back(n); };
        // Runs before each request and waits there until the gate is opened, so a test that wants
        // results must open it.
        Pool->GetLoader()->BeforeProcess = [this](const UnicodeString&) { Gate.Pass(); };
    }
    void TearDown() override
    {
        // Opened before the pool goes: a test may end with the loader still held, and it could not
        // finish otherwise.
        Gate.Open();
        Pool.Reset();
    }
    // Waits for at least n results, so a surplus one does not hang the wait; tests that care check
    // the exact number themselves.
    bool WaitResults(size_t n)
    {
        return Main.PumpUntil([&] { return Results.size() >= n; });
    }

    TMainThread Main;
    test::TTempFolder Temp;
    // Declared before Pool and so destroyed after it, as the loader's hook uses it.
    TGate Gate;
    TRef<TImageTaskPoolEx> Pool;
    std::vector<TRef<TThreadImageData>> Results;
    std::vector<int32_t> Ids;
    std::vector<int32_t> Batches;
};

TEST_F(ThumbnailPool, HandsTasksOverInBatchesOfTenToAnIdleLoader)
{
    // Paused while queueing, or the first task would be handed over alone and the batches would
    // depend on timing.
    Pool->SetPaused(true);
    // The keys differ because a task with a known key replaces the queued one. The picture does
    // not exist, yet each task must still bring a result.
    for (int i = 0; i < 25; ++i)
        Pool->AddTask(UTF8ToUnicode("k" + std::to_string(i)), Temp / "none.jpg", {16, 16}, true, false);
    EXPECT_TRUE(Batches.empty()) << "paused";
    Pool->SetPaused(false);
    // The loader now stands before its first request, so the numbers below cannot change while
    // they are read.
    ASSERT_TRUE(Gate.WaitArrived(1));
    EXPECT_EQ(Batches, (std::vector<int32_t>{10})) << "nothing more while the loader is busy";
    // 25 queued less the 10 handed over.
    EXPECT_EQ(Pool->QueueLength(), 15);
    Gate.Open();
    ASSERT_TRUE(WaitResults(25));
    EXPECT_EQ(Batches, (std::vector<int32_t>{10, 10, 5}));
}

// A batch stops after an icon task even when more tasks wait.
TEST_F(ThumbnailPool, AnIconTaskEndsItsBatch)
{
    Pool->SetPaused(true);
    Pool->AddTask(u"t1", Temp / "a.jpg", {16, 16}, true, false);
    Pool->AddTask(u"icon", u"folder", {16, 16}, false, false);
    Pool->AddTask(u"t2", Temp / "b.jpg", {16, 16}, true, false);
    Pool->AddTask(u"t3", Temp / "c.jpg", {16, 16}, true, false);
    Pool->AddTask(u"t1", Temp / "a2.jpg", {16, 16}, true, false);  // replaces, keeps its place
    EXPECT_EQ(Pool->QueuedKeys(), (std::vector<UnicodeString>{u"t1", u"icon", u"t2", u"t3"}));
    // The queue goes from t1, icon, t2, t3 to icon, t1, t2, t3, and without t2 to icon, t1, t3.
    EXPECT_TRUE(Pool->MoveToFront(u"icon"));
    EXPECT_TRUE(Pool->RemoveTask(u"t2"));
    EXPECT_FALSE(Pool->RemoveTask(u"t2"));
    Pool->SetPaused(false);
    Gate.Open();
    ASSERT_TRUE(WaitResults(3));
    EXPECT_EQ(Batches, (std::vector<int32_t>{1, 2})) << "the icon alone, then t1 and t3";
    EXPECT_EQ(Results[0]->Key, u"icon");
    // The second t1 replaced the file of the first but not its place in the queue.
    EXPECT_EQ(Results[1]->FileName, Temp / "a2.jpg");
}

TEST_F(ThumbnailPool, ARepeatedIconComesFromTheCacheWithoutTheLoader)
{
    Gate.Open();
    Pool->AddTask(u"a", u"folder", {32, 32}, false, false);
    ASSERT_TRUE(WaitResults(1));
    ASSERT_TRUE(Results[0]->Image);
    // Compared again after the second request: an unchanged number means that the loader was not
    // asked.
    const size_t batches = Batches.size();
    Pool->AddTask(u"b", u"folder", {32, 32}, false, false);
    ASSERT_EQ(Results.size(), 2u) << "answered at once, without pumping";
    // An answer from the cache carries the id 0.
    EXPECT_EQ(Ids[1], 0);
    EXPECT_EQ(Results[1]->Key, u"b");
    EXPECT_EQ(Results[1]->Image->Params.Width, 32);
    EXPECT_EQ(Batches.size(), batches);
    // Another size is not the cached one.
    Pool->AddTask(u"c", u"folder", {48, 48}, false, false);
    // Still two: the picture at 48 has to be made by the loader and arrives only with the pumping
    // below.
    EXPECT_EQ(Results.size(), 2u);
    ASSERT_TRUE(WaitResults(3));
}

TEST_F(ThumbnailPool, KeysAndPathsWithCommasAndHashesSurvive)
{
    // 2C and 23 are the ASCII codes of "," and "#" in hex. Texts that already look escaped must
    // come back letter for letter and not turn into the character they seem to name.
    const char16_t* texts[] = {u"a,b", u"#", u"#2C", u"#23,#", u"plain", u""};
    for (const char16_t* t : texts) {
        const std::string escaped = EscapeTaskField(t);
        // The comma separates the fields of a task line, so none may be left inside a field.
        EXPECT_EQ(escaped.find(','), std::string::npos);
        UnicodeString back;
        EXPECT_TRUE(UnescapeTaskField(escaped, back));
        EXPECT_EQ(back, UnicodeString(t));
    }
    WriteSolidBmp(Temp.Path() / "x,y#2C#.bmp", 30, 20, 0xFF0000);
    Gate.Open();
    // The same characters sent the whole way, through pool and loader. A picture of 30 by 20
    // fitted into 15 by 15 is halved to 15 by 10, while SourceSize keeps the original size.
    Pool->AddTask(u"key,#2C#", Temp / "x,y#2C#.bmp", {15, 15}, true, false);
    ASSERT_TRUE(WaitResults(1));
    EXPECT_EQ(Results[0]->Key, u"key,#2C#");
    EXPECT_EQ(Results[0]->FileName, Temp / "x,y#2C#.bmp");
    EXPECT_EQ(Results[0]->SourceSize.Width, 30);
    EXPECT_EQ(Results[0]->SourceSize.Height, 20);
    EXPECT_EQ(Results[0]->Image->Params.Width, 15);
    EXPECT_EQ(Results[0]->Image->Params.Height, 10);
    EXPECT_TRUE(HasColour(Results[0]->Image.Get(), 0xFF0000));
}

TEST_F(ThumbnailPool, LoaderLinesWithoutASizeAreSkipped)
{
    Pool->SetPaused(true);
    TThreadImageLoader* loader = Pool->GetLoader();
    // The lines fail in turn for being empty, a width of 0, a negative height, a width that is no
    // number, a missing last field, and a key and a path that are not valid UTF-8. None is taken,
    // so the call returns false.
    EXPECT_FALSE(loader->AddTasks(
        {"", "k,p,0,5,1", "k,p,5,-1,1", "k,p,x,5,1", "k,p,5,5", "\x83,p,5,5,1", "k,\xff,5,5,1"}));
    // A skipped line must not leave the loader marked as working.
    EXPECT_TRUE(loader->IsIdle());
}

// Calls the request function directly on the test's thread, without pool or loader.
TEST(ThumbnailRequests, UndecodablePicturesGiveTheFileIconElseGrey)
{
    test::TTempFolder temp;
    // A hundred bytes under a picture's name, which no decoder accepts.
    WriteBytes(temp.Path() / "bad.jpg", 100);
    auto request = New<TThreadImageData>();
    request->FileName = temp / "bad.jpg";
    request->Thumbnail = true;
    request->Size = {40, 30};
    ProcessImageRequest(*request);
    ASSERT_TRUE(request->Image);
    EXPECT_FALSE(AllGrey(request->Image.Get())) << "the file's icon";
    const TThumbIconHooks saved = ThumbIconHooks;
    // Without the hooks no file icon can be had, which leaves only the grey picture.
    ThumbIconHooks = {};
    // Cleared so that the icon from the first call cannot pass for the result of the second.
    request->Image.Reset();
    ProcessImageRequest(*request);
    // The hooks are global, so they are put back before the ASSERT, which could leave the test.
    ThumbIconHooks = saved;
    ASSERT_TRUE(request->Image);
    // The grey picture fills the whole asked size.
    EXPECT_EQ(request->Image->Params.Width, 40);
    EXPECT_EQ(request->Image->Params.Height, 30);
    EXPECT_TRUE(AllGrey(request->Image.Get()));
}

TEST(ThumbnailRequests, FolderPreviewsShowTheirLargestPicturesTilted)
{
    struct Case {
        std::vector<std::pair<std::string, uint32_t>> Files;  // name, colour
        std::vector<uint32_t> Shown, Hidden;
        const char* Why;
    };
    // The empty folder must show no red. That makes the red found in the other cases proof of the
    // file's picture and not of the folder's own drawing.
    const Case cases[] = {
        {{}, {}, {0xFF0000}, "an empty folder: the folder alone"},
        {{{"a.bmp", 0xFF0000}}, {0xFF0000}, {}, "one picture"},
        {{{"r.bmp", 0xFF0000}, {"g.bmp", 0x00FF00}, {"y.bmp", 0xFFFF00}, {"z.txt", 0}},
         {0xFF0000, 0x00FF00}, {0xFFFF00}, "three: the two largest"},
    };
    // Taken by the file's place in the case: red has 40000 pixels, green 20000 and yellow 6400, so
    // yellow is the one left out. The text file in fourth place has no entry and takes the other
    // branch below.
    const std::pair<int, int> sizes[] = {{200, 200}, {200, 100}, {40, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // A new folder for each case, so the files of the one before are gone.
        test::TTempFolder temp;
        for (size_t i = 0; i < c.Files.size(); ++i) {
            if (c.Files[i].first.ends_with(".bmp"))
                WriteSolidBmp(temp.Path() / c.Files[i].first, sizes[i].first, sizes[i].second,
                              c.Files[i].second);
            else
                WriteBytes(temp.Path() / c.Files[i].first, 5);
        }
        auto request = New<TThreadImageData>();
        // The file name is the folder itself, which makes the request a folder preview.
        request->FileName = UTF8ToUnicode(temp.Path().string());
        request->Thumbnail = true;
        request->Size = {160, 160};
        ProcessImageRequest(*request);
        ASSERT_TRUE(request->Image);
        EXPECT_EQ(request->Image->Params.Width, 160);
        EXPECT_FALSE(AllGrey(request->Image.Get()));
        for (uint32_t colour : c.Shown)
            EXPECT_TRUE(HasColour(request->Image.Get(), colour)) << std::hex << colour;
        for (uint32_t colour : c.Hidden)
            EXPECT_FALSE(HasColour(request->Image.Get(), colour)) << std::hex << colour;
    }
}

}  // namespace
}  // namespace kov::filelisttest
