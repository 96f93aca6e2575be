// The file accessor: names to streams and shared decoded pictures, providers, placeholders,
// threads.
#include "FileAccessFixture.h"
#include "qxKovFileAccessor2.h"
#include "qxKovPathMacros.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace kov;
using namespace kovtest;

namespace {

// The test format ".cnt": the first byte is the grey level of a 2 x 2 picture; "BAD" at the
// start is a file of the format that does not decode. Every decode is counted per name.
struct CountingLoader {
    // Guards the fields below, since the loader runs on whichever threads ask for a picture; a
    // test sets DuringDecode before it starts its threads.
    std::mutex Lock;
    // Keyed by the case-folded name as UTF-8, so a test must look a file up by
    // S(FoldCaseFileName(name)); the raw path can miss. A "BAD" file is turned away before it is
    // counted.
    std::map<std::string, int> Decodes;
    std::vector<std::string> NamesSeen;
    std::function<void(const std::string&)> DuringDecode;  // runs inside each decode

    // Looks up with find, as operator[] would add a zero entry and make Decodes look used to a
    // test that checks it is empty.
    int Count(const std::string& name)
    {
        std::lock_guard lock(Lock);
        auto it = Decodes.find(name);
        return it == Decodes.end() ? 0 : it->second;
    }
    // The loader is one global for the whole process, so counts would otherwise run on from test
    // to test. DuringDecode must go too: its lambda holds references to locals of the test that
    // set it.
    void Reset()
    {
        std::lock_guard lock(Lock);
        Decodes.clear();
        NamesSeen.clear();
        DuringDecode = nullptr;
    }
};
CountingLoader gLoader;

// Matches the loader signature: returns a store for the name, or an empty reference when the
// content does not decode, which the accessor turns into the load-error placeholder.
TRef<TBitmapStore> LoadCounted(TStream* stream, const UnicodeString& name, bool ownsStream,
                               const TLoadCallback&)
{
    uint8_t head[3] = {};
    const size_t got = stream->ReadUpTo(head);
    if (got == 3 && head[0] == 'B' && head[1] == 'A' && head[2] == 'D')
        return {};
    const std::string key = S(FoldCaseFileName(name));
    // The callback is copied under the lock and called after it is released. A callback may wait
    // for a second decode to begin, and that decode needs the same lock to count itself; calling
    // it while locked would hold both up until the wait times out.
    std::function<void(const std::string&)> during;
    {
        std::lock_guard lock(gLoader.Lock);
        ++gLoader.Decodes[key];
        gLoader.NamesSeen.push_back(S(name));
        during = gLoader.DuringDecode;
    }
    if (during)
        during(key);
    TRef<TSysBitmap> bitmap = CreateSysBitmap(2, 2, A8R8G8B8);
    // The first byte becomes all three colour channels, so a file starting with byte 40 gives the
    // opaque grey 40, 40, 40, and a test can tell from a pixel which content was decoded.
    bitmap->FillRect(TRect{0, 0, 2, 2}, RGBAToColor32(head[0], head[0], head[0], 255));
    TRef<TImage> image = CreateImageFromBitmap(bitmap.Get(), true, name);
    if (ownsStream)
        Free(stream);
    // The image is a local and goes away on return, so the store is handed out under a reference
    // of its own.
    return TRef<TBitmapStore>::Share(image->Store());
}

// The test format ".late": a 64 x 32 picture whose header reads and whose pixels never decode
// (the first byte: 'A' with alpha, else without). Every attempt to decode is counted.
std::atomic<int> gLateDecodes{0};
// Size and format are given to the base at once, so the picture looks valid to whoever opens it;
// the failure comes only when the base asks LoadLevel for pixels.
class TLateFailingStore : public TSysBitmapStore {
public:
    TLateFailingStore(const UnicodeString& name, TPixelFormat* format)
        : TSysBitmapStore(name, {64, 32}, format, {})
    {
    }

protected:
    void LoadLevel(TLevelRecord&, int32_t) override
    {
        // Counted before the throw, so failed attempts are what the count shows.
        ++gLateDecodes;
        throw EStreamError("the scan is cut short");
    }
};

// Succeeds for any content, even an empty file, which counts as one without alpha. That moves the
// failure out of GetImage and into the first request for pixels.
TRef<TBitmapStore> LoadLate(TStream* stream, const UnicodeString& name, bool ownsStream,
                            const TLoadCallback&)
{
    uint8_t head[1] = {};
    const bool alpha = stream->ReadUpTo(head) == 1 && head[0] == 'A';
    if (ownsStream)
        Free(stream);
    return New<TLateFailingStore>(name, alpha ? A8R8G8B8 : R8G8B8);
}

// Reads the picture through its 32-bit rows without a range check; the image must exist and x and
// y must lie inside it.
TFColorA PixelAt(TImage* image, int x, int y)
{
    TSysBitmap* bitmap = GetImageSysBitmap(image, true, false, false);
    return bitmap->Row32(y)[x];
}

class FileAccessor : public ScratchTest {
protected:
    static void SetUpTestSuite()
    {
        // Loaders are registered for the process, while this function runs again when the suite is
        // repeated with --gtest_repeat; the flag keeps each format to one registration.
        static bool registered = false;
        if (!registered) {
            RegisterImageLoader(&LoadCounted, {u"cnt"});
            RegisterImageLoader(&LoadLate, {u"late"});
        }
        registered = true;
    }
    void SetUp() override
    {
        ScratchTest::SetUp();
        gLoader.Reset();
        Accessor = CreateDiskFileAccessor();
        // Only the name is set here; the folder comes into being when a test writes a file below
        // it.
        Accessor->SetProjectFolder(U((Dir / "project").string()));
        // Tests swap the placeholder drawer in this process-wide table. The copy lets TearDown put
        // the start-up one back, which PlaceholdersShowTheirLinesAsLightTextOnGrey relies on.
        SavedBackEnd = FileAccessBackEnd();
    }
    void TearDown() override
    {
        FileAccessBackEnd() = SavedBackEnd;
        Accessor.Reset();
        gLoader.Reset();
        // The test body has ended, so its local images are released, and the accessor was dropped
        // just above. A handle still counted here was leaked by the code under test.
        EXPECT_EQ(LiveImageHandleCount(), 0);
        ScratchTest::TearDown();
    }
    // Writes a three-byte ".cnt" file, the grey level and "xx", and returns its full path. Calling
    // it again with the same name replaces the content, which is how a test changes a file behind
    // a cached picture.
    UnicodeString Pic(const std::string& rel, char grey)
    {
        WriteText(Dir / rel, std::string(1, grey) + "xx");
        return U((Dir / rel).string());
    }
    TRef<TFileAccessor> Accessor;
    TFileAccessBackEnd SavedBackEnd;
};

TEST_F(FileAccessor, AQualifiedNameOpensTheFileBeforeTheBarAndKeepsItsOwnIdentity)
{
    const UnicodeString pic = Pic("a.cnt", 40);
    TRef<TStream> stream = Accessor->OpenStream(pic + u"|frames");
    ASSERT_TRUE(stream);
    EXPECT_EQ(ReadAll(*stream), std::string(1, 40) + "xx");
    TRef<TImage> whole = Accessor->GetImage(pic);
    TRef<TImage> qualified = Accessor->GetImage(pic + u"|frames");
    ASSERT_TRUE(whole && qualified);
    EXPECT_NE(whole->Store(), qualified->Store());
    // The whole name is the cache key: asked again, it is the same picture.
    TRef<TImage> again = Accessor->GetImage(pic + u"|FRAMES");
    EXPECT_EQ(again->Store(), qualified->Store());
    // The counter goes by the name the loader was given. The qualified picture was decoded as
    // well, but under its own name; had it been loaded under the plain one, this would be 2.
    EXPECT_EQ(gLoader.Count(S(FoldCaseFileName(pic))), 1);
}

TEST_F(FileAccessor, NamesDifferingInCaseAndClonesShareOnePicture)
{
    const UnicodeString pic = Pic("Shared.cnt", 70);
    TRef<TImage> a = Accessor->GetImage(pic);
    UnicodeString upper = pic;
    // Raises ASCII letters only, 'a' (97) to 'A' (65), but over the whole path, so the folders
    // differ in case too and not just the file name.
    for (auto& c : upper)
        c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    TRef<TImage> b = Accessor->GetImage(upper);
    TRef<TFileAccessor> clone = Accessor->Clone();
    TRef<TImage> c = clone->GetImage(pic);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->Store(), b->Store());
    EXPECT_EQ(a->Store(), c->Store());
    EXPECT_EQ(gLoader.Count(S(FoldCaseFileName(pic))), 1);
    EXPECT_EQ(clone->ProjectFolder(), Accessor->ProjectFolder());
    // Another disk accessor has a source of its own: its own decode.
    TRef<TFileAccessor> other = CreateDiskFileAccessor();
    TRef<TImage> d = other->GetImage(pic);
    ASSERT_TRUE(d);
    EXPECT_NE(a->Store(), d->Store());
    EXPECT_EQ(gLoader.Count(S(FoldCaseFileName(pic))), 2);
    // An image's clone holds the same picture.
    TRef<TImage> e = a->Clone();
    EXPECT_EQ(e->Store(), a->Store());
}

TEST_F(FileAccessor, ProvidersAnswerInOrderWithoutOpeningAnyFile)
{
    std::vector<std::string> asked;
    auto make = [](uint8_t grey) {
        TRef<TSysBitmap> bitmap = CreateSysBitmap(1, 1, A8R8G8B8);
        bitmap->FillRect(TRect{0, 0, 1, 1}, RGBAToColor32(grey, grey, grey, 255));
        return CreateImageFromBitmap(bitmap.Get(), true, u"gen");
    };
    // The handle keeps the provider registered, so it has to be held in a variable. It is declared
    // after asked, which the lambda refers to, and is therefore destroyed before it.
    TRef<TCallbackHandle> first = Accessor->Source()->AddImageProvider(
        [&](TFileSource*, const UnicodeString& name) -> TRef<TImage> {
            asked.push_back("first");
            // An empty reference means "not mine" and passes the name on to the next provider; a
            // picture ends the search.
            return S(name).starts_with("Shadow: ") ? make(10) : TRef<TImage>();
        });
    TRef<TCallbackHandle> second = Accessor->Source()->AddImageProvider(
        [&](TFileSource*, const UnicodeString&) -> TRef<TImage> {
            asked.push_back("second");
            return make(20);
        });
    TRef<TImage> shadow = Accessor->GetImage(u"Shadow: 1:2:3");
    ASSERT_TRUE(shadow);
    EXPECT_EQ(PixelAt(shadow.Get(), 0, 0).r, 10);
    EXPECT_EQ(asked, (std::vector<std::string>{"first"}));
    TRef<TImage> other = Accessor->GetImage(u"Button: x");
    EXPECT_EQ(PixelAt(other.Get(), 0, 0).r, 20);
    // The first entry is from the "Shadow: " name. "Button: x" then asks the first provider again,
    // which declines, and the second, which answers.
    EXPECT_EQ(asked, (std::vector<std::string>{"first", "first", "second"}));
    EXPECT_TRUE(gLoader.Decodes.empty());
    // Released providers are asked no more.
    second.Reset();
    // The earlier pictures are released as well: one still held would be shared for the same name,
    // and no provider would be asked at all.
    shadow.Reset();
    other.Reset();
    asked.clear();
    TRef<TImage> missing = Accessor->GetImage(u"Button: x");
    EXPECT_EQ(asked, (std::vector<std::string>{"first"}));
    // A provider handle outliving its source is detached, not dangling.
    TRef<TFileAccessor> temp = CreateDiskFileAccessor();
    // The callback can be null because no picture is asked of this accessor; only the link from
    // handle to source matters.
    TRef<TCallbackHandle> orphan = temp->Source()->AddImageProvider(nullptr);
    temp.Reset();
    EXPECT_EQ(orphan->Owner, nullptr);
}

// Draws the lines as a light band in the middle of the background, so the test sees text
// colour where text would be; 80 x 40 at scale 1, as text grows with its scale.
std::vector<UnicodeString> gLinesDrawn;
// Grows over the whole run and is not cleared between tests, so only its last entry tells about
// the latest drawing. gLinesDrawn is replaced on each call.
std::vector<double> gScalesDrawn;
TRef<TBitmap> DrawBands(const std::vector<UnicodeString>& lines, TColor32 text, TColor32 back,
                        double scale)
{
    gLinesDrawn = lines;
    gScalesDrawn.push_back(scale);
    // At scale 1 the band covers x 20 to 60 and y 16 to 24 of 80 x 40, so the centre (40, 20) has
    // the text colour and the corners the background. The lower limit of 1 keeps a tiny scale from
    // asking for an empty bitmap.
    const int w = std::max(1, int(80 * scale)), h = std::max(1, int(40 * scale));
    TRef<TSysBitmap> bitmap = CreateSysBitmap(w, h, A8R8G8B8);
    bitmap->FillRect(TRect{0, 0, w, h}, back);
    bitmap->FillRect(TRect{w / 4, h * 2 / 5, w * 3 / 4, h * 3 / 5}, text);
    return bitmap;
}

TEST_F(FileAccessor, MissingAndUndecodablePicturesGiveTheirPlaceholders)
{
    FileAccessBackEnd().MissingFileText = &DrawBands;
    WriteText(Dir / "bad.cnt", "BAD data");
    struct Case {
        UnicodeString Name;
        const char* Message;
        const char* Shown;
    } cases[] = {
        {U((Dir / "gone/missing.cnt").string()), " Image not found ", " missing.cnt "},
        {U((Dir / "bad.cnt").string()), " Image load error: ", " bad.cnt "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        TRef<TImage> image = Accessor->GetImage(c.Name);
        ASSERT_TRUE(image);
        ASSERT_EQ(gLinesDrawn.size(), 2u);
        EXPECT_EQ(S(gLinesDrawn[0]), c.Message);
        EXPECT_EQ(S(gLinesDrawn[1]), c.Shown);
        const TFColorA corner = PixelAt(image.Get(), 0, 0);
        EXPECT_EQ(corner.r, 100);
        EXPECT_EQ(corner.g, 100);
        EXPECT_EQ(corner.b, 100);
        // A plate a slide can cover its frame with, the text drawn large at its middle (not
        // the small text picture scaled up, which a slide's fit would blow up and crop).
        TSysBitmap* plate = GetImageSysBitmap(image.Get(), true, false, false);
        // Width to height is 4:3, compared by cross-multiplying to stay in whole numbers: 1280 x
        // 960 gives 3840 on both sides.
        EXPECT_EQ(plate->Width() * 3, plate->Height() * 4);
        EXPECT_GE(plate->Width(), 1280);
        const TFColorA middle = PixelAt(image.Get(), plate->Width() / 2, plate->Height() / 2);
        EXPECT_EQ(middle.r, 230);
        EXPECT_EQ(middle.a, 255);
        // Above scale 5 the drawer's picture is more than 400 pixels wide, so the text was asked
        // for at a large size instead of being stretched afterwards.
        EXPECT_GT(gScalesDrawn.back(), 5.0);
    }
    // Video placeholders say so.
    MakeMissingFileImage(u"/x/clip.mp4/", false, true);
    EXPECT_EQ(S(gLinesDrawn[0]), " Video not found ");
    EXPECT_EQ(S(gLinesDrawn[1]), " clip.mp4 ");
    MakeMissingFileImage(u"clip.mp4", true, true);
    EXPECT_EQ(S(gLinesDrawn[0]), " Video load error: ");
    EXPECT_EQ(S(gLinesDrawn[1]), " clip.mp4 ");
}

// A picture whose codec fails only when its pixels are asked for (a damaged scan) is drawn as
// the load-error placeholder on a plate of its own size, with or without alpha: decoded once,
// named once, never a failure for the caller, whatever levels are asked for.
TEST_F(FileAccessor, APictureThatFailsToDecodeLateStandsInAsAPlateOfItsSize)
{
    FileAccessBackEnd().MissingFileText = &DrawBands;
    const struct {
        const char* File;
        const char* Head;
    } cases[] = {{"opaque.late", "x"}, {"alpha.late", "A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        WriteText(Dir / c.File, c.Head);
        const UnicodeString name = U((Dir / c.File).string());
        gLateDecodes = 0;
        TRef<TImage> image = Accessor->GetImage(name);
        ASSERT_TRUE(image);
        // Capturing spans all three requests below, so a report repeated by a later level or by
        // the second image would show up in the text.
        testing::internal::CaptureStderr();
        TBitmap* level0 = nullptr;
        // Asks for 32 bits even when the store is R8G8B8, as the checks below read the plate
        // through Row32.
        ASSERT_NO_THROW(level0 = image->Store()->GetMipBitmap(0, A8R8G8B8,
                                                              BitmapClassOf<TSysBitmap>()));
        // Level 3 of a 64 x 32 picture is 8 x 4. It has to come from the plate already made, not
        // from another try at the codec.
        ASSERT_NO_THROW(image->Store()->GetMipBitmap(3, nullptr, nullptr));
        TRef<TImage> again = Accessor->GetImage(name);
        ASSERT_NO_THROW(again->Store()->GetMipBitmap(1, nullptr, nullptr));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gLateDecodes.load(), 1) << "the codec is asked once";
        auto* plate = dynamic_cast<TSysBitmap*>(level0);
        ASSERT_TRUE(plate);
        EXPECT_EQ(plate->Width(), 64);
        EXPECT_EQ(plate->Height(), 32);
        EXPECT_EQ(plate->Row32(0)[0].r, 100);
        EXPECT_EQ(plate->Row32(0)[0].a, 255);
        // Row 16, column 32 is the middle of the 64 x 32 plate, inside the band of DrawBands; the
        // tolerance of 1 allows for rounding.
        EXPECT_NEAR(int(plate->Row32(16)[32].r), 230, 1) << "the placeholder's text";
        // At scale 0.5 the text picture would be 40 x 20, so anything below that fits inside 64 x
        // 32 with a margin.
        EXPECT_LT(gScalesDrawn.back(), 0.5) << "made smaller to fit the plate";
        ASSERT_EQ(gLinesDrawn.size(), 2u);
        EXPECT_EQ(S(gLinesDrawn[0]), " Image load error: ");
        const size_t at = said.find(c.File);
        ASSERT_NE(at, std::string::npos) << said;
        // Searches on from just past the first hit; a second hit would mean the same file was
        // reported twice.
        EXPECT_EQ(said.find(c.File, at + 1), std::string::npos) << "named once: " << said;
        EXPECT_NE(said.find("the scan is cut short"), std::string::npos) << said;
    }
}

TEST_F(FileAccessor, WithoutTheTextLibraryThePlaceholderIsItsBackground)
{
    FileAccessBackEnd().MissingFileText = &DrawMissingFileBackground;  // the body before the text is installed
    TRef<TImage> image = Accessor->GetImage(u"/no/such/file.cnt");
    ASSERT_TRUE(image);
    TSysBitmap* bitmap = GetImageSysBitmap(image.Get(), true, false, false);
    // A bitmap of one pixel would pass the loop below without showing that a plate was made.
    ASSERT_GT(bitmap->Width(), 1);
    ASSERT_GT(bitmap->Height(), 1);
    for (int y = 0; y < bitmap->Height(); y += 3)
        for (int x = 0; x < bitmap->Width(); x += 3) {
            const TFColorA p = bitmap->Row32(y)[x];
            ASSERT_EQ(p.r, 100);
            ASSERT_EQ(p.a, 255);
        }
}

// The body installed at start-up draws the lines as text: light letters on the dark grey.
TEST_F(FileAccessor, PlaceholdersShowTheirLinesAsLightTextOnGrey)
{
    WriteText(Dir / "bad.cnt", "BAD data");
    const UnicodeString names[] = {U((Dir / "gone/missing.cnt").string()),
                                   U((Dir / "bad.cnt").string())};
    std::vector<int> widths;
    for (const UnicodeString& name : names) {
        SCOPED_TRACE(S(name));
        TRef<TImage> image = Accessor->GetImage(name);
        ASSERT_TRUE(image);
        TSysBitmap* bitmap = GetImageSysBitmap(image.Get(), true, false, false);
        const TFColorA corner = bitmap->Row32(0)[0];
        EXPECT_EQ(corner.r, 100);
        EXPECT_EQ(corner.g, 100);
        EXPECT_EQ(corner.b, 100);
        EXPECT_EQ(corner.a, 255);
        int light = 0;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x) {
                const TFColorA p = bitmap->Row32(y)[x];
                ASSERT_EQ(p.a, 255);
                // Smoothed letter edges are mixtures of the background 100 and the text 230, so no
                // pixel may fall outside that range.
                ASSERT_GE(p.r, 100);
                ASSERT_LE(p.r, 230);
                // Counts nearly full text colour only; the greys of smoothed edges are left out.
                light += p.r >= 220;
            }
        EXPECT_GT(light, 100);  // whole letters, not a few stray pixels
        // The letters sit where a 16:9 or square frame covered with the plate shows them.
        int left = bitmap->Width(), right = 0, top = bitmap->Height(), bottom = 0;
        for (int y = 0; y < bitmap->Height(); ++y)
            for (int x = 0; x < bitmap->Width(); ++x)
                if (bitmap->Row32(y)[x].r >= 220) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        const int w = bitmap->Width(), h = bitmap->Height();
        // A square frame covered by the plate shows its middle min(w, h) columns, a 16:9 one its
        // middle w * 9 / 16 rows. For 1280 x 960 that is 960 columns and 720 rows, so letters must
        // stay within x 160 to 1120 and y 120 to 840 and span more than 480 pixels.
        const int shownW = std::min(w, h), shownH = std::min(h, w * 9 / 16);
        EXPECT_GE(left, (w - shownW) / 2);
        EXPECT_LE(right, (w + shownW) / 2);
        EXPECT_GE(top, (h - shownH) / 2);
        EXPECT_LE(bottom, (h + shownH) / 2);
        EXPECT_GT(right - left, shownW / 2) << "large enough to read in a thumbnail";
        widths.push_back(light);
    }
    EXPECT_NE(widths[0], widths[1]);  // two different texts
}

TEST_F(FileAccessor, APictureIsDecodedAgainOnceEveryImageOfItWasReleased)
{
    const UnicodeString pic = Pic("again.cnt", 50);
    TRef<TImage> first = Accessor->GetImage(pic);
    EXPECT_EQ(PixelAt(first.Get(), 0, 0).r, 50);
    // The file changes on disk while first still holds the old picture, so the next request must
    // share the 50 and not read the 90.
    Pic("again.cnt", 90);
    TRef<TImage> stillShared = Accessor->GetImage(pic);
    EXPECT_EQ(PixelAt(stillShared.Get(), 0, 0).r, 50);
    first.Reset();
    stillShared.Reset();
    // With no handle left nothing keeps the old picture in use, which is the condition for the new
    // content to be read below.
    EXPECT_EQ(LiveImageHandleCount(), 0);
    TRef<TImage> fresh = Accessor->GetImage(pic);
    EXPECT_EQ(PixelAt(fresh.Get(), 0, 0).r, 90);
    EXPECT_EQ(gLoader.Count(S(FoldCaseFileName(pic))), 2);
    // A placeholder stays while it is held, even once the file appears.
    const UnicodeString late = U((Dir / "late.cnt").string());
    TRef<TImage> placeholder = Accessor->GetImage(late);
    Pic("late.cnt", 33);
    TRef<TImage> stillPlaceholder = Accessor->GetImage(late);
    EXPECT_EQ(stillPlaceholder->Store(), placeholder->Store());
    // The file was missing at the first request and the held placeholder answered the second, so
    // the loader did not see this name.
    EXPECT_EQ(gLoader.Count(S(FoldCaseFileName(late))), 0);
}

TEST_F(FileAccessor, RelativeNamesLiveBelowTheProjectFolderOnly)
{
    Pic("project/sub/pic.cnt", 1);
    Pic("project/pic.cnt", 2);
    Pic("cwd/stray.cnt", 3);
    Pic("project/moved/deep.cnt", 4);
    // A folder with a picture's extension, so a check for mere existence would wrongly accept it.
    fs::create_directories(Dir / "project/folder.cnt");
    const std::string project = (Dir / "project").string();
    // The current folder belongs to the process and is about to point into the scratch folder,
    // which TearDown deletes. The checks up to the restore are EXPECTs, so a failed one does not
    // return early and skip it.
    const fs::path oldCwd = fs::current_path();
    fs::current_path(Dir / "cwd");
    struct Case {
        std::string Name;
        std::string Resolved;  // empty: not found
        const char* Why;
    } cases[] = {
        {"sub/pic.cnt", project + "/sub/pic.cnt", "a relative name keeps its sub-folder"},
        {"sub\\pic.cnt", project + "/sub/pic.cnt", "either separator"},
        {"/old/place/sub/pic.cnt", project + "/sub/pic.cnt", "longest trailing part first"},
        {"C:\\Users\\me\\moved\\deep.cnt", project + "/moved/deep.cnt", "a Windows path"},
        {"/elsewhere/pic.cnt", project + "/pic.cnt", "the bare name last"},
        {"stray.cnt", "", "never the current folder"},
        {"", "", "an empty name resolves to nothing"},
        {"folder.cnt", "", "a folder is no file"},
        {"../cwd/stray.cnt", "", "a relative name does not climb out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        UnicodeString name = U(c.Name);
        // The name is changed in place when it resolves; when it does not, the caller's text must
        // be left as it was, which the next check compares.
        EXPECT_EQ(Accessor->ResolveFileName(name), !c.Resolved.empty());
        EXPECT_EQ(S(name), c.Resolved.empty() ? c.Name : c.Resolved);
    }
    // Streams follow the same rules.
    EXPECT_TRUE(Accessor->OpenStream(u"sub/pic.cnt"));
    EXPECT_FALSE(Accessor->OpenStream(u"stray.cnt"));
    EXPECT_FALSE(Accessor->OpenStream(u""));
    EXPECT_FALSE(Accessor->OpenStream(U(project + "/folder.cnt")));
    EXPECT_TRUE(Accessor->OpenLocalFile(u"/old/place/sub/pic.cnt"));
    EXPECT_FALSE(Accessor->OpenLocalFile(u"stray.cnt"));
    fs::current_path(oldCwd);
}

TEST_F(FileAccessor, ANullAccessorIsAnAssertionNamingTheFile)
{
    // Caught by hand because the message itself is checked, and only its beginning, as more text
    // may follow the file name.
    try {
        TFileAccessor::GetImageOf(nullptr, u"pic.jpg");
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "TFileAccessor not Assigned for fn: \"pic.jpg\""));
    }
    EXPECT_THROW(New<TFileAccessor>(nullptr), EAssertionFailed);
}

// Waits until count threads arrived; the wait is a guard against a hang, not a timing check.
class Rendezvous {
public:
    // The count must equal the number of arrivals expected. It only goes down, so an object serves
    // for one meeting; threads arriving later pass straight through.
    explicit Rendezvous(int count) : FLeft(count) {}
    bool ArriveAndWait()
    {
        std::unique_lock lock(FLock);
        if (--FLeft <= 0) {
            FCond.notify_all();
            return true;
        }
        // The predicate is tested under the lock, so neither a spurious wake-up nor a notification
        // sent before the wait can mislead it. False means the others did not arrive within the 60
        // seconds.
        return FCond.wait_for(lock, std::chrono::seconds(60), [&] { return FLeft <= 0; });
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    int FLeft;
};

TEST_F(FileAccessor, ThreadsAskingOneNameDecodeItOnce)
{
    const UnicodeString pic = Pic("one.cnt", 7);
    constexpr int kThreads = 8;
    Rendezvous started(kThreads);
    std::vector<TRef<TImage>> images(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Lines the threads up so that their requests overlap; started one by one, the first
            // might finish before the last begins and the test would prove little.
            started.ArriveAndWait();
            // Each thread writes only its own element of a vector sized beforehand, so no lock is
            // needed.
            images[size_t(i)] = Accessor->GetImage(pic);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(gLoader.Count(S(FoldCaseFileName(pic))), 1);
    for (const auto& image : images) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Store(), images[0]->Store());
    }
}

TEST_F(FileAccessor, DifferentNamesDecodeInParallel)
{
    const UnicodeString a = Pic("a.cnt", 1), b = Pic("b.cnt", 2);
    // Each decode waits inside the loader until the other has started: decoding one after the
    // other would never get both in.
    Rendezvous both(2);
    std::atomic<int> met{0};
    gLoader.DuringDecode = [&](const std::string&) {
        // Decoded one after the other, the first would time out with false and the second,
        // arriving last, would get true: met would be 1 and not 2.
        if (both.ArriveAndWait())
            ++met;
    };
    TRef<TImage> ia, ib;
    std::thread ta([&] { ia = Accessor->GetImage(a); });
    std::thread tb([&] { ib = Accessor->GetImage(b); });
    ta.join();
    tb.join();
    EXPECT_EQ(met.load(), 2);
    EXPECT_TRUE(ia && ib);
}

TEST_F(FileAccessor, NamesResolveWhileTheRootsAreSwapped)
{
    const fs::path rootA = Dir / "A", rootB = Dir / "B";
    WriteText(rootA / "Slide Styles/S/pic.cnt", "a");
    WriteText(rootB / "Slide Styles/S/pic.cnt", "b");
    const std::string inA = (rootA / "Slide Styles/S/pic.cnt").string();
    const std::string inB = (rootB / "Slide Styles/S/pic.cnt").string();
    // Set before the workers start, so that none of them can look while the chain has no root with
    // the file.
    SetResourceRoots(U(rootA.string()), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, resolved{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            while (!stop.load()) {
                const std::string got = S(ExpandPathMacros(u"%styles%\\S\\pic.cnt"));
                // Either root is right at any moment; a path that is neither would come from a
                // chain seen half changed.
                if (got != inA && got != inB)
                    ++wrong;
                TRef<TStream> s = Accessor->OpenStream(u"%styles%\\S\\pic.cnt");
                if (!s)
                    ++wrong;
                ++resolved;
            }
        });
    for (int i = 0; i < 400; ++i) {
        // Round 0 sets B with the scratch folder behind it and then A alone; round 1 does the
        // reverse. Both the order and the length of the chain change under the readers, while the
        // scratch folder has no "Slide Styles" of its own to answer with.
        SetResourceRoots(U((i % 2 ? rootA : rootB).string() + "|" + Dir.string()), 0);
        SetResourceRoots(U((i % 2 ? rootB : rootA).string()), 0);
    }
    // The swaps may be over before the workers have done much; waiting for 100 lookups keeps the
    // test from passing without them. Wrong results are counted as lookups too, so the loop still
    // ends.
    while (resolved.load() < 100)
        std::this_thread::yield();
    stop = true;
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(FileAccessor, TheProgramsAccessorIsTheDefaultOneWithItsOrientationTurns)
{
    ASSERT_NE(DefaultFileAccessor(), nullptr);
    EXPECT_EQ(GetFileAccessor().Get(), DefaultFileAccessor());
    EXPECT_TRUE(bool(DefaultFileAccessor()->Source()->LoadCallback));
    // New disk accessors start in the default accessor's project folder, without its turns.
    const UnicodeString saved = DefaultFileAccessor()->ProjectFolder();
    DefaultFileAccessor()->SetProjectFolder(u"/some/project");
    TRef<TFileAccessor> fresh = CreateDiskFileAccessor();
    EXPECT_EQ(S(fresh->ProjectFolder()), "/some/project");
    EXPECT_FALSE(bool(fresh->Source()->LoadCallback));
    EXPECT_NE(fresh->Source()->SourceId(), DefaultFileAccessor()->Source()->SourceId());
    DefaultFileAccessor()->SetProjectFolder(saved);
}

}  // namespace
