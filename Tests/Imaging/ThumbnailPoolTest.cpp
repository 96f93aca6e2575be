#include "ExifTestWriter.h"
#include "ImageTestUtil.h"
#include "JpegTestWriter.h"
#include "KovTest.h"
#include "PngTestWriter.h"
#include "SysPixelFormat.h"
#include "SysBitmap.h"
#include "qxApplication.h"
#include "qxColorProfile.h"
#include "qxIconUtils.h"
#include "qxImage.h"
#include "qxThreadImageLoader2.h"
#include "qyClock.h"
#include "qxUTF8.h"
#include "qyThreads2.h"
#include "TestBytes.h"
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <vector>

using namespace kov;
namespace fs = std::filesystem;

namespace {

// What the result callback saw of one answer.
struct TDelivery {
    // 0 when the answer came straight from the cache.
    int32_t PostId;
    UnicodeString Key, Path;
    // Size is the box that was asked for; ImageSize is the size of the picture in the file, 0 x 0
    // when the answer is an icon, a placeholder or a folder picture.
    TSize Size, ImageSize;
    // Keeps the picture alive until the record is dropped, so FDelivered has to be emptied before
    // live objects are counted.
    TRef<TImage> Result;
    bool OnMain;
    int64_t AtMs;  // the program clock when it arrived
};

// A pair can be compared and printed by the test macros as it is.
std::pair<int32_t, int32_t> WH(TSize s)
{
    return {s.Width, s.Height};
}

using kov::test::WriteTestFile;

// A w x h JPEG of one colour (R, G, B).
std::vector<uint8_t> SolidJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    test::TJpegSpec s;
    s.Width = w;
    s.Height = h;
    for (int i = 0; i < w * h; ++i)
        s.Pixels.insert(s.Pixels.end(), {r, g, b});
    return test::WriteJpeg(s);
}

// A w x h RGBA PNG of one colour.
std::vector<uint8_t> SolidPng(uint32_t w, uint32_t h, uint16_t r, uint16_t g, uint16_t b,
                              uint16_t a)
{
    test::TPngSpec s;
    s.Width = w;
    s.Height = h;
    // Colour type 6 is RGB with alpha, so four samples go in for each pixel.
    s.ColorType = 6;
    for (uint32_t i = 0; i < w * h; ++i)
        s.Samples.insert(s.Samples.end(), {r, g, b, a});
    return test::WritePng(s);
}

// An icon of the icon service as the workers see it: side x side, straight alpha.
TRef<TImage> StandInIcon(const UnicodeString&, int32_t side)
{
    TRef<TSysBitmap> bmp = CreateSysBitmap(side, side, A8R8G8B8);
    bmp->FillRect({0, 0, side, side}, 0xC0306090);
    return CreateImageFromBitmap(bmp.Get(), true, u"icon");
}

// Each test runs on the manual clock, so the spacing of results costs no real time: the
// owner loop is driven and the clock moved on in steps.
class ThumbnailPool : public testing::Test {
protected:
    // The icon service opens its container on first use, and the file-type lookup loads the
    // registry's document, both kept for the run: open them before any test counts live
    // objects.
    static void SetUpTestSuite()
    {
        // The results are dropped; the calls are made for what they load.
        GetIconImage(u"file", true, 16, 16);
        GetIconUtils()->GetTypeIconLocation(u".xyz");
    }
    void SetUp() override
    {
        CreateApplication();
        // Saved before they are overwritten, both for TearDown and for the test that calls the
        // real hooks.
        FSavedHooks = ThumbIconHooks;
        ThumbIconHooks.IconImage = &StandInIcon;
        ThumbIconHooks.FileIcon = &StandInIcon;
    }
    void TearDown() override
    {
        ThumbIconHooks = FSavedHooks;
        FPool.Reset();  // stops the workers while the manual clock still runs
        // The recorded answers hold pictures, which would otherwise count as leaks in the check
        // below.
        FDelivered.clear();
        Free(Application);
        EXPECT_TRUE(FLeaks.Settle());
    }
    // One worker is the default because the tests of order and spacing need the requests handled
    // one after the other.
    void MakePool(int32_t workers = 1)
    {
        FPool = CreateImageTaskPool(TImageResultMethod::Of(FOnResult), workers);
    }
    // Runs the owner loop, moving the clock on by stepMs each round, until count answers
    // have arrived.
    bool DriveResults(size_t count, uint32_t stepMs = 25)
    {
        return test::DriveUntil([&] { return FDelivered.size() >= count; },
                                [&] {
                                    // Messages run before the clock moves, so an answer is stamped
                                    // with the time at which this round began.
                                    Application->ProcessMessages(0, 0);
                                    FClock.Advance(stepMs);
                                });
    }
    std::vector<UnicodeString> DeliveredKeys() const
    {
        std::vector<UnicodeString> keys;
        for (const TDelivery& d : FDelivered)
            keys.push_back(d.Key);
        return keys;
    }

    // Members are destroyed in reverse order, so the leak check and the clock go last, and the
    // pool goes before the callback and the list that the callback fills.
    test::TLeakCheck FLeaks;
    test::TManualClock FClock;
    test::TTempFolder FFolder;
    std::vector<TDelivery> FDelivered;
    // Copies what the tests need out of the answer and leaves the pointer r itself unchanged. The
    // thread and the time are taken here, at the moment of arrival.
    std::function<void(int32_t, TThreadImageData*&)> FOnResult =
        [this](int32_t postId, TThreadImageData*& r) {
            FDelivered.push_back({postId, r->Key, r->Path, r->Size, r->ImageSize, r->Result,
                                  IsMainThread(), GetTickMs64()});
        };
    TRef<TImageTaskPoolEx> FPool;
    TThumbIconHooks FSavedHooks;
};

TEST_F(ThumbnailPool, TheSameKeyTwiceMakesOneRequestWithTheLatestPathAndSize)
{
    MakePool();
    // Paused, the worker cannot take the first request before the second one with the same key
    // arrives.
    FPool->SetPaused(true);
    EXPECT_TRUE(FPool->AddTask(u"k", FFolder / "first.png", {10, 10}, ikPicture, false));
    // False means that no request was added: the queued one took over the new path and size.
    EXPECT_FALSE(FPool->AddTask(u"k", FFolder / "second.png", {20, 30}, ikPicture, false));
    EXPECT_EQ(FPool->QueueLength(), 1);
    FPool->SetPaused(false);
    ASSERT_TRUE(DriveResults(1));
    // Three steps of 200 ms are well past the 100 ms between results, so a second answer would
    // have had time to arrive.
    for (int i = 0; i < 3; ++i) {  // nothing else comes
        Application->ProcessMessages(0, 0);
        FClock.Advance(200);
    }
    ASSERT_EQ(FDelivered.size(), 1u);
    EXPECT_EQ(FDelivered[0].Path, FFolder / "second.png");
    EXPECT_EQ(WH(FDelivered[0].Size), WH({20, 30}));
    EXPECT_TRUE(FDelivered[0].OnMain);
    EXPECT_TRUE(FDelivered[0].Result) << "every request gets a picture";
}

TEST_F(ThumbnailPool, UrgentRequestsAreMadeFirstAndRemovedOnesNever)
{
    MakePool();
    FPool->SetPaused(true);
    for (const char16_t* key : {u"a", u"b", u"c", u"e"})
        FPool->AddTask(key, FFolder / "none", {16, 16}, ikPicture, false);
    // An urgent request goes to the front, even before an earlier urgent one. From a b c e, adding
    // d gives d a b c e; asking for b again moves it, giving b d a c e; removing c leaves b d a e.
    FPool->AddTask(u"d", FFolder / "none", {16, 16}, ikPicture, true);
    FPool->AddTask(u"b", FFolder / "none", {16, 16}, ikPicture, true);
    EXPECT_TRUE(FPool->RemoveTask(u"c"));
    EXPECT_FALSE(FPool->RemoveTask(u"c")) << "no longer queued";
    FPool->SetPaused(false);
    ASSERT_TRUE(DriveResults(4));
    EXPECT_EQ(DeliveredKeys(), (std::vector<UnicodeString>{u"b", u"d", u"a", u"e"}));
    // The pause keeps x in the queue until Clear drops it.
    FPool->SetPaused(true);
    FPool->AddTask(u"x", FFolder / "none", {16, 16}, ikPicture, false);
    FPool->Clear();
    FPool->SetPaused(false);
    EXPECT_EQ(FPool->QueueLength(), 0);
}

TEST_F(ThumbnailPool, AnIconAskedForAgainComesFromTheCacheWithoutAWorker)
{
    MakePool();
    // For ikIcon the path argument is the name of an icon, not a file.
    FPool->AddTask(u"one", u"dlg_error", {32, 32}, ikIcon, false);
    ASSERT_TRUE(DriveResults(1));
    ASSERT_TRUE(FDelivered[0].Result);
    // Answered inside AddTask: the owner loop does not run in between.
    FPool->AddTask(u"two", u"dlg_error", {32, 32}, ikIcon, false);
    // Checked without driving the loop, which proves that the second answer did not go through a
    // worker.
    ASSERT_EQ(FDelivered.size(), 2u);
    EXPECT_EQ(FDelivered[1].Key, u"two");
    EXPECT_EQ(FDelivered[1].PostId, 0);
    EXPECT_EQ(FDelivered[1].Result, FDelivered[0].Result) << "the cached picture itself";
    // Another size is made anew.
    FPool->AddTask(u"three", u"dlg_error", {48, 48}, ikIcon, false);
    // The count is unchanged right after AddTask: the cache has no picture of this size, so the
    // request waits for a worker.
    EXPECT_EQ(FDelivered.size(), 2u);
    ASSERT_TRUE(DriveResults(3));
    EXPECT_NE(FDelivered[2].Result, FDelivered[0].Result);
}

TEST_F(ThumbnailPool, AWorkerPostsItsResultsAtLeast100MsApart)
{
    MakePool();
    // Taken before the first request. The first result has no gap to wait for, so ten results give
    // nine gaps.
    const int64_t start = GetTickMs64();
    for (int i = 0; i < 10; ++i)
        FPool->AddTask(UnicodeString(1, char16_t(u'a' + i)), FFolder / "none", {8, 8},
                       ikPicture, false);
    // Steps of 10 ms follow the 100 ms gaps more closely than the default of 25 ms.
    ASSERT_TRUE(DriveResults(10, 10));
    EXPECT_GE(FDelivered.back().AtMs - start, 900)
        << "nine gaps of at least 100 ms between ten results";
}

TEST_F(ThumbnailPool, APoolMayChooseAShorterSpacing)
{
    // The third argument is the least time in milliseconds between two results of a worker.
    FPool = CreateImageTaskPool(TImageResultMethod::Of(FOnResult), 1, 30);
    const int64_t start = GetTickMs64();
    for (int i = 0; i < 10; ++i)
        FPool->AddTask(UnicodeString(1, char16_t(u'a' + i)), FFolder / "none", {8, 8},
                       ikPicture, false);
    // Small clock steps: the worker's own time to make each picture, which a busy machine
    // stretches, moves the manual clock on by little.
    ASSERT_TRUE(DriveResults(10, 1));
    // 9 * 30 = 270.
    EXPECT_GE(FDelivered.back().AtMs - start, 270) << "nine gaps of at least 30 ms";
    // The total only sets a lower bound, and a slow worker can stretch it. The shortest single gap
    // shows that the pool's own spacing is in force; starting from the largest value lets the
    // first gap replace it.
    int64_t shortest = INT64_MAX;
    for (size_t i = 1; i < FDelivered.size(); ++i)
        shortest = std::min(shortest, FDelivered[i].AtMs - FDelivered[i - 1].AtMs);
    EXPECT_LT(shortest, 100) << "not the default 100 ms";
}

TEST_F(ThumbnailPool, PicturesOfImageFilesAreFittedThumbnails)
{
    WriteTestFile(FFolder / "photo.jpg", SolidJpeg(400, 300, 200, 40, 40));
    WriteTestFile(FFolder / "clear.png", SolidPng(90, 120, 0, 255, 0, 128));
    MakePool();
    // The fit keeps the proportions: 400 x 300 into 100 x 100 is scaled by 1/4 to 100 x 75, and 90
    // x 120 into 60 x 60 by 1/2 to 45 x 60.
    FPool->AddTask(u"jpg", FFolder / "photo.jpg", {100, 100}, ikPicture, false);
    FPool->AddTask(u"png", FFolder / "clear.png", {60, 60}, ikPicture, false);
    ASSERT_TRUE(DriveResults(2));
    for (const TDelivery& d : FDelivered) {
        SCOPED_TRACE(std::string(d.Key.begin(), d.Key.end()));
        ASSERT_TRUE(d.Result);
        const TBitmap* bmp = d.Result->GetBitmap();
        // Told apart by key, so the checks do not depend on the order of arrival.
        if (d.Key == u"jpg") {
            EXPECT_EQ(WH(d.ImageSize), WH({400, 300}));
            EXPECT_EQ(WH(bmp->Size()), WH({100, 75}));
            EXPECT_EQ(bmp->PixelFormat(), R8G8B8) << "no alpha: 24-bit";
            // A pixel near the middle; JPEG is lossy, hence the tolerance of 3 for each channel.
            const uint32_t c = test::PixelArgb(bmp, 50, 37);
            EXPECT_NEAR(int(c >> 16 & 0xFF), 200, 3);
            EXPECT_NEAR(int(c >> 8 & 0xFF), 40, 3);
        } else {
            EXPECT_EQ(WH(d.ImageSize), WH({90, 120}));
            EXPECT_EQ(WH(bmp->Size()), WH({45, 60}));
            EXPECT_EQ(bmp->PixelFormat(), A8r8g8b8) << "alpha: premultiplied 32-bit";
            // The bitmap is premultiplied, so its stored green is about 128. PixelArgb gives the
            // straight colour back, which is why 255 is expected.
            const uint32_t c = test::PixelArgb(bmp, 20, 30);
            EXPECT_NEAR(int(c >> 24), 128, 1);
            EXPECT_NEAR(int(c >> 8 & 0xFF), 255, 2);
        }
    }
}

TEST_F(ThumbnailPool, ThumbnailsOfPhotosStandUprightByTheirExifOrientation)
{
    // 400 x 300 as stored, red on the left half and blue on the right.
    auto photo = [](int orientation) {
        test::TJpegSpec s;
        s.Width = 400;
        s.Height = 300;
        // i % 400 is the column, so columns 0 to 199 are red and the rest blue.
        for (int i = 0; i < 400 * 300; ++i)
            s.Pixels.insert(s.Pixels.end(), {uint8_t(i % 400 < 200 ? 255 : 0), uint8_t(0),
                                             uint8_t(i % 400 < 200 ? 0 : 255)});
        const test::TExifWriter ew(false);
        // The APP1 payload starts with "Exif" and two zero bytes, followed by a TIFF block whose
        // tag 274 holds the orientation. 0xE1 below is the APP1 marker.
        std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        test::TExifWriter::Append(app1, ew.Tiff({ew.Short(274, uint16_t(orientation))}, {}));
        s.Markers.push_back({0xE1, app1});
        return test::WriteJpeg(s);
    };
    // Where the stored left half ends up: the top for 6 (a quarter turn clockwise), the bottom
    // for 8, the right for 3; mirrored orientations show as stored.
    const struct {
        int Orientation;
        int W, H;
        // A point in the thumbnail that must be red. For orientation 6 the picture is 75 x 100
        // with red on top, so (37, 20) is in the middle of the red half.
        int RedX, RedY;
    } cases[] = {{1, 100, 75, 20, 37}, {3, 100, 75, 80, 37}, {6, 75, 100, 37, 20},
                 {8, 75, 100, 37, 80}, {5, 100, 75, 20, 37}};
    MakePool();
    for (const auto& c : cases) {
        // The name serves as both file name and key, so each answer can be found again by its
        // orientation.
        const std::string name = "o" + std::to_string(c.Orientation) + ".jpg";
        WriteTestFile(FFolder / name, photo(c.Orientation));
        FPool->AddTask(UTF8ToUnicode(name), FFolder / name, {100, 100}, ikPicture, false);
    }
    ASSERT_TRUE(DriveResults(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Orientation);
        const UnicodeString key = UTF8ToUnicode("o" + std::to_string(c.Orientation) + ".jpg");
        const auto d = std::find_if(FDelivered.begin(), FDelivered.end(),
                                    [&](const TDelivery& x) { return x.Key == key; });
        ASSERT_NE(d, FDelivered.end());
        ASSERT_TRUE(d->Result);
        const TBitmap* bmp = d->Result->GetBitmap();
        EXPECT_EQ(WH(bmp->Size()), WH({c.W, c.H}));
        // The blue half has no red at all, so a wrong turn would read close to 0 here.
        EXPECT_GT(int(test::PixelArgb(bmp, c.RedX, c.RedY) >> 16 & 0xFF), 200);
    }
}

TEST_F(ThumbnailPool, FilesWithoutAPictureGetAnAnswerWithoutAnImageSize)
{
    // A correct PNG signature followed by filler: the file starts like a picture but has no chunks
    // that could be decoded.
    std::vector<uint8_t> broken = test::PngSignatureBytes();
    broken.resize(100, 0x5A);
    WriteTestFile(FFolder / "broken.png", broken);
    WriteTestFile(FFolder / "notes.xyz", {'x'});
    MakePool();
    FPool->AddTask(u"broken", FFolder / "broken.png", {64, 48}, ikPicture, false);
    FPool->AddTask(u"other", FFolder / "notes.xyz", {64, 48}, ikPicture, false);
    // This file is never written, so the request has to cope with a missing path.
    FPool->AddTask(u"missing", FFolder / "missing.jpg", {64, 48}, ikPicture, false);
    ASSERT_TRUE(DriveResults(3));
    for (const TDelivery& d : FDelivered) {
        SCOPED_TRACE(std::string(d.Key.begin(), d.Key.end()));
        ASSERT_TRUE(d.Result);
        // min(64, 48) = 48, so the icon is 48 x 48 and does not fill the box.
        EXPECT_EQ(WH(d.Result->GetBitmap()->Size()), WH({48, 48}))
            << "the file's icon, square at the box's smaller side";
        EXPECT_EQ(WH(d.ImageSize), WH({0, 0}));
    }
    // Without an icon either, the grey placeholder fills the box.
    ThumbIconHooks.FileIcon = nullptr;
    FPool->AddTask(u"bare", FFolder / "notes.xyz", {64, 48}, ikPicture, false);
    ASSERT_TRUE(DriveResults(4));
    ASSERT_TRUE(FDelivered[3].Result);
    const TBitmap* grey = FDelivered[3].Result->GetBitmap();
    EXPECT_EQ(WH(grey->Size()), WH({64, 48}));
    // The last pixel of the box, which shows that the grey reaches the far corner.
    EXPECT_EQ(test::PixelArgb(grey, 63, 47), 0xFF808080u);
}

TEST_F(ThumbnailPool, SeveralWorkersAnswerEveryRequestOnce)
{
    WriteTestFile(FFolder / "photo.jpg", SolidJpeg(64, 48, 10, 20, 30));
    MakePool(4);
    EXPECT_EQ(FPool->WorkerCount(), 4);
    std::set<UnicodeString> keys;
    for (int i = 0; i < 24; ++i) {
        // The keys run from kA to kX, all different, so no two requests are merged into one.
        const UnicodeString key = u"k" + UnicodeString(1, char16_t(u'A' + i));
        keys.insert(key);
        FPool->AddTask(key, FFolder / "photo.jpg", {32, 32}, ikPicture, false);
    }
    ASSERT_TRUE(DriveResults(24));
    std::set<UnicodeString> seen;
    for (const TDelivery& d : FDelivered) {
        // insert reports false for a key that is already there. With 24 answers and no repeats,
        // seen can equal keys only if each request was answered.
        EXPECT_TRUE(seen.insert(d.Key).second) << "answered twice";
        EXPECT_TRUE(d.OnMain);
        // The size of the stored photo proves that the file was read and not answered with an
        // icon.
        EXPECT_EQ(WH(d.ImageSize), WH({64, 48}));
    }
    EXPECT_EQ(seen, keys);
}

TEST_F(ThumbnailPool, FreeingThePoolDropsRequestsInFlight)
{
    MakePool(2);
    for (int i = 0; i < 20; ++i)
        FPool->AddTask(UnicodeString(1, char16_t(u'a' + i)), FFolder / "none", {8, 8},
                       ikPicture, false);
    // The owner loop has not run since the requests were added, so none of them can have been
    // delivered yet, whether queued, being made or already posted.
    FPool.Reset();
    // Gives any message that was left behind the chance to arrive.
    for (int i = 0; i < 3; ++i)
        Application->ProcessMessages(0, 0);
    EXPECT_TRUE(FDelivered.empty()) << "nothing reaches a freed pool";
}

// Counts the pixels of a picture that are clearly one of the primaries (straight colours).
struct TPrimaryCounts {
    int Red = 0, Green = 0, Blue = 0;
};
TPrimaryCounts CountPrimaries(const TBitmap* bmp)
{
    TPrimaryCounts n;
    for (int32_t y = 0; y < bmp->Height(); ++y)
        for (int32_t x = 0; x < bmp->Width(); ++x) {
            const uint32_t c = test::PixelArgb(bmp, x, y);
            const int a = int(c >> 24), r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF),
                      b = int(c & 0xFF);
            // Pixels that are clearly see-through do not count, whatever their colour.
            if (a < 200)
                continue;
            // Each comparison adds 0 or 1. The limits leave room for JPEG loss and scaling: (230,
            // 20, 20) still counts as red after small shifts.
            n.Red += r > 170 && g < 90 && b < 90;
            n.Green += g > 170 && r < 90 && b < 90;
            n.Blue += b > 170 && r < 90 && g < 90;
        }
    return n;
}

TEST_F(ThumbnailPool, FolderPicturesShowTheLargestTwoPhotosOverTheFolderGraphic)
{
    // In listing order green, blue, red; by the area of their fit into 100 x 100 red (square),
    // blue (4:3), green (2:1): red and blue are laid in, green is not.
    const fs::path none = FFolder.Path() / "none", one = FFolder.Path() / "one",
                   three = FFolder.Path() / "three";
    // One folder without photos, one with a single photo and one with more than the picture shows.
    for (const fs::path& dir : {none, one, three})
        fs::create_directories(dir);
    WriteTestFile((none / "notes.txt").u16string(), {'x'});
    WriteTestFile((one / "red.jpg").u16string(), SolidJpeg(120, 120, 230, 20, 20));
    WriteTestFile((three / "a_green.png").u16string(), SolidPng(200, 100, 20, 220, 20, 255));
    // Fitted into 100 x 100 this covers 100 x 75 = 7500 pixels and the green one 100 x 50 = 5000,
    // while the red square covers at least its own 90 x 90 = 8100.
    WriteTestFile((three / "b_blue.jpg").u16string(), SolidJpeg(160, 120, 20, 20, 230));
    WriteTestFile((three / "c_red.bmp").u16string(), [] {
        test::TBmpBuilder b;
        b.Width = b.Height = 90;
        for (int y = 0; y < 90; ++y) {
            std::vector<uint8_t> row;
            for (int x = 0; x < 90; ++x)
                row.insert(row.end(), {20, 20, 230});  // blue, green, red
            b.Rows.push_back(row);
        }
        return b.Build();
    }());
    // Starts like a JPEG and then breaks off. Neither this file nor the folder below may take the
    // place of a real photo or spoil the picture.
    WriteTestFile((three / "0_broken.jpg").u16string(), {0xFF, 0xD8, 0xFF, 0x00, 0x01});
    fs::create_directories(three / "0_folder.jpg");  // a folder by a photo's name
    MakePool();
    FPool->AddTask(u"none", none.u16string(), {120, 100}, ikPicture, false);
    FPool->AddTask(u"one", one.u16string(), {120, 100}, ikPicture, false);
    FPool->AddTask(u"three", three.u16string(), {120, 100}, ikPicture, false);
    ASSERT_TRUE(DriveResults(3));
    for (const TDelivery& d : FDelivered) {
        SCOPED_TRACE(std::string(d.Key.begin(), d.Key.end()));
        ASSERT_TRUE(d.Result);
        const TBitmap* bmp = d.Result->GetBitmap();
        // The graphic is square, so a box of 120 x 100 limits it to 100 x 100.
        EXPECT_EQ(WH(bmp->Size()), WH({100, 100})) << "the folder graphic fitted into the box";
        EXPECT_EQ(bmp->PixelFormat(), A8r8g8b8);
        EXPECT_EQ(WH(d.ImageSize), WH({0, 0}));
        const TPrimaryCounts n = CountPrimaries(bmp);
        if (d.Key == u"none") {
            // This also backs the other cases: the graphic has no pixel that counts as a primary,
            // so those found below come from the photos.
            EXPECT_EQ(n.Red + n.Green + n.Blue, 0) << "the folder graphic alone";
        } else if (d.Key == u"one") {
            EXPECT_GT(n.Red, 100);
            EXPECT_EQ(n.Green + n.Blue, 0);
        } else {
            EXPECT_GT(n.Red, 100);
            EXPECT_GT(n.Blue, 100);
            EXPECT_EQ(n.Green, 0) << "the smallest of three photos is left out";
        }
    }
}

TEST_F(ThumbnailPool, ThumbnailsTakeTheDisplaysColoursUnlessColourManagementIsOff)
{
    // A red in the odd wide-gamut test space, whose sRGB value is far from its numbers.
    test::TPngSpec spec;
    spec.Width = spec.Height = 40;
    // Three samples a pixel, without alpha.
    for (int i = 0; i < 40 * 40; ++i)
        spec.Samples.insert(spec.Samples.end(), {200, 60, 60});
    // An iCCP chunk holds the profile's name, a zero that ends it, a zero for the deflate method
    // and then the compressed profile. It has to stand before the image data.
    std::vector<uint8_t> iccp = {'F', 'u', 'n', 'k', 'y', 0, 0};
    const std::vector<uint8_t> z = test::PngDeflate(FunkyRGBProfile->Data);
    iccp.insert(iccp.end(), z.begin(), z.end());
    test::PngPutChunk(spec.ExtraBeforeIdat, "iCCP", iccp);
    WriteTestFile(FFolder / "funky.png", test::WritePng(spec));
    // What the colour engine makes of the colour, on a bitmap of our own.
    TRef<TSysBitmap> one = CreateDirectSysBitmap(1, 1, R8G8B8);
    // 0xFFC83C3C is (200, 60, 60), the same numbers as in the PNG.
    one->FillRect({0, 0, 1, 1}, 0xFFC83C3C);
    // The expected colour is computed by the engine, not written down, so the test checks that the
    // pool applies the transform and not what its exact values are.
    TRef<TColorTransform> t = CreateColorTransform(FunkyRGBProfile, nullptr);
    ASSERT_TRUE(t && t->Transform(one.Get()));
    const uint32_t converted = test::PixelArgb(one.Get(), 0, 0);
    // Red and blue together must move by more than 20. Otherwise the two rounds below could both
    // pass within their tolerance of 2 and prove nothing.
    ASSERT_GT(std::abs(int(converted >> 16 & 0xFF) - 200) + std::abs(int(converted & 0xFF) - 60),
              20)
        << "the test space must move the colour";

    // Resets the global switch in its destructor, so that a failed ASSERT, which returns early,
    // does not leave it on for later tests.
    struct TOffSwitch {
        ~TOffSwitch() { ColorManagementOff = false; }
    } restore;
    MakePool();
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "colour management off" : "colour management on");
        ColorManagementOff = off;
        // Emptied so that DriveResults(1) waits for this round's answer. Key, path and size are
        // the same in both rounds, so only the switch can make the colours differ.
        FDelivered.clear();
        FPool->AddTask(u"funky", FFolder / "funky.png", {20, 20}, ikPicture, false);
        ASSERT_TRUE(DriveResults(1));
        ASSERT_TRUE(FDelivered[0].Result);
        const uint32_t c = test::PixelArgb(FDelivered[0].Result->GetBitmap(), 10, 10);
        const uint32_t want = off ? 0xFFC83C3C : converted;
        // Compares blue, green and red; alpha is left out.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(c >> shift & 0xFF), int(want >> shift & 0xFF), 2) << shift;
    }
}

TEST_F(ThumbnailPool, TheIconHooksReachTheIconService)
{
    ASSERT_TRUE(FSavedHooks.IconImage && FSavedHooks.FileIcon) << "set at start-up";
    const TRef<TImage> stock = FSavedHooks.IconImage(u"dlg_error", 32);
    ASSERT_TRUE(stock);
    EXPECT_EQ(WH(stock->GetBitmap()->Size()), WH({32, 32}));
    WriteTestFile(FFolder / "notes.xyz", {'x'});
    // The file hook takes the path of an existing file and, like the icon hook, answers with a
    // square of the side asked for.
    const TRef<TImage> file = FSavedHooks.FileIcon(FFolder / "notes.xyz", 24);
    ASSERT_TRUE(file);
    EXPECT_EQ(WH(file->GetBitmap()->Size()), WH({24, 24}));
}

}  // namespace
