// The file-key walker over a slide of every kind of file key, and the picture numbers: the
// main picture of a slide and the renumbering of pasted pictures.
#include "IniTestDoc.h"
#include "OsText.h"
#include "ProjectTestSupport.h"
#include "qxKovSlideMainPicture.h"
#include "qxKovUtils.h"
#include <limits>

namespace kov::test {
namespace {

// The block at path ("Slide1:Container:Beach"); nil when missing.
TIniList* BlockAt(TIniFile* doc, const UnicodeString& path)
{
    // Callers give the path without a closing separator, since one is appended here. The path
    // starts at a section name and goes down block by block, as in Slide1:Container:Sea:K:beach.
    TIniItem* item = doc->ResolvePath(path + u":", u':', false);
    // ResolvePath can come back with nothing or with an item that is not a block. Both end as
    // nullptr, so a test can check for a block's absence and presence with the same helper.
    return item && item->Is<TIniList>() ? static_cast<TIniList*>(item) : nullptr;
}

// Shared by both scanner tests, and the order of the blocks fixes the order of the expected
// reports. Small differences matter here: Linked asks for {C1} while the clip says {c1}, so they
// meet only if case is ignored, {GONE} matches no clip, and three nested pictures have files
// titled Beach but object names that differ by a digit or by case.
constexpr const char* kScanSlide =
    "[Slide1]\n"
    "object Container:Root\n"
    "  object Mask:Image\n    ImageName=presetedMASK:Circle,0.5\n  end\n"
    "  object Sized:Image\n    ImageName=TextWithSize:12\n  end\n"
    "  object Buffer:Image\n    ImageName=/p/buffer.jpg\n    ReplaceWithEffectBuffer=1\n  end\n"
    "  object Beach:Image\n    ImageName=/p/Beach.jpg\n"
    "    object Beach1:Image\n      ImageName=/p/Beach.png\n    end\n"
    "    object K:KeyPoint\n      object beach:Image\n        ImageName=C:\\p\\Beach.jpg\n"
    "      end\n    end\n"
    "  end\n"
    "  object Flat:Text\n    ImageName=/p/flat.png\n  end\n"
    "  object Raster:Text\n    ImageName=/p/raster.png\n    Rasterize=1\n  end\n"
    "  object Both:Video\n    ImageName=/p/still.jpg\n    FileName=/p/both.mp4\n  end\n"
    "  object Linked:Video\n    FileName=/p/own.mp4\n    ClipGUID={C1}\n    ImageIndex=2\n"
    "  end\n"
    "  object Lost:Audio\n    FileName=/p/lost.mp3\n    ClipGUID={GONE}\n  end\n"
    "  object Plain:Video\n    FileName=/p/plain.mp4\n    LoadFromDisk=1\n  end\n"
    "  object Song:TMusicItem\n    FileName=/p/song.mp3\n  end\n"
    "  object Frame:Box\n    FileName=/p/box.jpg\n  end\n"
    "end\n"
    "[Tracks]\n"
    "object Clip:VideoClip\n  ClipGUID={c1}\n  FileName=/p/clip.mp4\n  LoadFromDisk=1\nend\n";

// One callback call flattened into values. The strings are copies, so a report stays usable after
// the scan, and the defaulted comparison lets a whole vector of reports be checked at once.
struct TReport {
    std::u16string Obj, File;
    // HasIndex follows the slide object, not the reported block: the Clip row expects true
    // although Clip has no ImageIndex, because Linked, which leads to it, has ImageIndex=2.
    // FromDisk for that row comes from the clip, as only Clip holds LoadFromDisk=1.
    bool FromDisk, HasIndex;
    bool operator==(const TReport&) const = default;
};

// Only collects: the callback leaves the name and its changed flag alone, so the same document can
// be scanned again and give the same files.
std::vector<TReport> Scan(TIniFile* doc, bool useLoadFromDisk)
{
    std::vector<TReport> got;
    auto scanner = New<TKovFileScanner>();
    // The callback holds a reference to the local vector, so it may run only while this function
    // does. ScanObjects calls it before returning, which is why the result is complete at the
    // return.
    scanner->OnFile = [&got](TKovFileScanner*, TIniObject* obj, UnicodeString& name, bool&,
                             bool fromDisk, bool hasIndex) {
        got.push_back({obj->GetName(), name, fromDisk, hasIndex});
    };
    scanner->ScanObjects(TIniFile::FindSection(doc, u"Slide1"),
                         TIniFile::FindSection(doc, u"Tracks"), useLoadFromDisk);
    return got;
}

TEST(FileScanner, ReportsTheFileKeysOfEveryKindDepthFirst)
{
    TRef<TIniFile> doc = IniDocFromText(kScanSlide);
    // Not reported: preset masks and sized texts in any case, effect buffers, texts that are not
    // rasterised, a linked object whose clip is gone, a box's FileName; a video with a picture
    // is a picture, and a linked one reports its clip's file with the clip block.
    const std::vector<TReport> want = {
        {u"Beach", u"/p/Beach.jpg", false, false},
        {u"Beach1", u"/p/Beach.png", false, false},
        {u"beach", u"C:\\p\\Beach.jpg", false, false},
        {u"Raster", u"/p/raster.png", false, false},
        {u"Both", u"/p/still.jpg", false, false},
        {u"Clip", u"/p/clip.mp4", true, true},
        {u"Plain", u"/p/plain.mp4", true, false},
        {u"Song", u"/p/song.mp3", false, false},
    };
    // Compares order, number of reports and every field together, so an extra report fails as
    // surely as a missing one. Beach comes before its child Beach1, and the picture inside the
    // keyframe block K follows before the walk moves on to Raster.
    EXPECT_EQ(Scan(doc.Get(), true), want);
    // Without asking for it, nothing is read from disk.
    for (const TReport& r : Scan(doc.Get(), false))
        EXPECT_FALSE(r.FromDisk) << ToOsText(r.Obj);
    // Nothing to walk, nothing reported.
    auto scanner = New<TKovFileScanner>();
    int calls = 0;
    scanner->OnFile = [&calls](TKovFileScanner*, TIniObject*, UnicodeString&, bool&, bool, bool) {
        ++calls;
    };
    scanner->ScanObjects(nullptr, nullptr, true);
    EXPECT_EQ(calls, 0);
}

TEST(FileScanner, RenamedFilesCarryObjectsNamedAfterThemAlong)
{
    TRef<TIniFile> doc = IniDocFromText(kScanSlide);
    auto scanner = New<TKovFileScanner>();
    // The callback renames by assigning to the name and raising the flag. The scanner then stores
    // the new name in the object's key and, where the object's name equals the old file title,
    // gives the object the new title: Beach with /p/Beach.jpg becomes Sea with /q/Sea.jpg.
    scanner->OnFile = [](TKovFileScanner*, TIniObject*, UnicodeString& name, bool& changed, bool,
                         bool) {
        // Matches on the title alone, so /p/Beach.jpg, /p/Beach.png and C:\p\Beach.jpg are all
        // sent to the same new file, whatever their folder or extension.
        if (ExtractFileTitle(name) == u"Beach") {
            name = u"/q/Sea.jpg";
            changed = true;
        }
    };
    scanner->ScanObjects(TIniFile::FindSection(doc.Get(), u"Slide1"), nullptr, false);
    // Beach follows its file; Beach1 and beach (another case) keep their names.
    EXPECT_FALSE(BlockAt(doc.Get(), u"Slide1:Container:Beach"));
    TIniList* sea = BlockAt(doc.Get(), u"Slide1:Container:Sea");
    // Stops the test here if the block is missing, because the lines below go through this
    // pointer.
    ASSERT_TRUE(sea);
    EXPECT_EQ(KeyOf(sea, u"ImageName"), u"/q/Sea.jpg");
    TIniList* beach1 = sea->FindObject(u"Beach1");
    ASSERT_TRUE(beach1);
    EXPECT_EQ(KeyOf(beach1, u"ImageName"), u"/q/Sea.jpg");
    // The path now runs through Sea, which also shows that the children stay under their renamed
    // parent.
    TIniList* lower = BlockAt(doc.Get(), u"Slide1:Container:Sea:K:beach");
    ASSERT_TRUE(lower);
    EXPECT_EQ(KeyOf(lower, u"ImageName"), u"/q/Sea.jpg");
    // Either kind of slash ends the folder part, and only the last extension is cut. A name
    // without a dot is returned whole.
    EXPECT_EQ(ExtractFileTitle(u"C:\\p\\Beach.tar.gz"), u"Beach.tar");
    EXPECT_EQ(ExtractFileTitle(u"/p/noext"), u"noext");
}

// ---- Picture numbers ----

constexpr const char* kNumberedSlide =
    "[Slide1]\n"
    "object Container:Root\n"
    "  object Five:Image\n    ImageName=/p/five.jpg\n    ImageIndex=5\n  end\n"
    "  object Three:Image\n    ImageName=/p/three.jpg\n    ImageIndex=3\n  end\n"
    "  object None:Image\n    ImageName=/p/none.jpg\n  end\n"
    "  object Word:Image\n    ImageName=/p/word.jpg\n    ImageIndex=x\n  end\n"
    "  object K:KeyPoint\n"
    "    object Hidden:Video\n      FileName=/p/hidden.mp4\n      ImageIndex=1\n    end\n"
    "  end\n"
    "end\n";

// Of the numbers 5 and 3 the smaller wins. None has no number and Word has one that does not
// parse; neither may count as 0, or it would beat 3 and become the main picture.
TEST(PictureNumbers, TheSmallestNumberIsTheMainPicture)
{
    TRef<TIniFile> doc = IniDocFromText(kNumberedSlide);
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
    // The video inside the keyframe block (number 1) does not count.
    EXPECT_EQ(GetMinImageIndex(slide), 3);
    EXPECT_EQ(GetMainImageFile(slide, nullptr), u"/p/three.jpg");
    EXPECT_EQ(GetSlideMainPicture(slide), u"/p/three.jpg");
    // Passing -1 asks for the smallest number, while another value asks for exactly that one.
    // Number 1 exists only inside the keyframe block, so asking for it finds nothing.
    EXPECT_EQ(FindMainImage(slide, nullptr, -1)->GetName(), u"Three");
    EXPECT_EQ(FindMainImage(slide, nullptr, 5)->GetName(), u"Five");
    EXPECT_EQ(FindMainImage(slide, nullptr, 1), nullptr);
    TMainVideoParams params;
    // There is a main picture, but it is an Image, so there are no video settings to read.
    EXPECT_FALSE(GetMainVideo(slide, nullptr, params));
}

// A and B share number 1, and B wins because it comes later in the document, even though it sits
// one level deeper in a group.
TEST(PictureNumbers, TheLastOfEqualNumbersIsTheMainPictureAndAllAreVisited)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject Container:Root\n"
        "  object A:Image\n    ImageName=/p/a.jpg\n    ImageIndex=1\n  end\n"
        "  object G:Group\n"
        "    object B:Video\n      FileName=/p/own.mp4\n      ClipGUID={c}\n      ImageIndex=1\n"
        "      Mute=1\n    end\n"
        "  end\nend\n"
        "[Tracks]\nobject C:VideoClip\n  ClipGUID={C}\n  FileName=/p/clip.mp4\n"
        "  StartVideoTime=1500\n  Duration=4000\n  FPSMultiplier=2\nend\n");
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
    TIniSection* tracks = TIniFile::FindSection(doc.Get(), u"Tracks");
    // With the tracks given, ClipGUID {c} finds the clip {C} and its file is used. Without them
    // the link cannot be followed and the object's own FileName is the answer.
    EXPECT_EQ(GetMainImageFile(slide, tracks), u"/p/clip.mp4");
    EXPECT_EQ(GetMainImageFile(slide, nullptr), u"/p/own.mp4");
    std::vector<std::u16string> visited;
    // With a callback the function works as a visitor: it hands over each picture that has the
    // smallest number, in document order, and returns nullptr rather than a winner.
    EXPECT_EQ(FindMainImage(
                  slide, [&visited](TIniObject* o) { visited.push_back(o->GetName()); }, -1),
              nullptr);
    EXPECT_EQ(visited, (std::vector<std::u16string>{u"A", u"B"}));

    // The main video's settings come from its clip, and go back into it.
    TMainVideoParams params;
    ASSERT_TRUE(GetMainVideo(slide, tracks, params));
    EXPECT_EQ(params.FileName, u"/p/clip.mp4");
    EXPECT_EQ(params.StartVideoTime, 1500);
    EXPECT_EQ(params.Duration, 4000);
    EXPECT_EQ(params.FPSMultiplier, 2);
    EXPECT_EQ(params.Mute, 0);  // the clip's, not the object's
    EXPECT_EQ(params.IsClip, 1);
    params.Duration = 2500;
    params.Mute = 1;
    // Finds the main video again from the slide and tracks, so both must be the ones the settings
    // were read from. The values land in the clip block, and the linked object gains no Duration
    // key of its own.
    SetMainVideo(slide, tracks, params);
    TIniList* clip = tracks->FindObject(u"C");
    EXPECT_EQ(KeyOf(clip, u"Duration"), u"2500");
    EXPECT_EQ(KeyOf(clip, u"Mute"), u"1");
    EXPECT_EQ(KeyOf(BlockAt(doc.Get(), u"Slide1:Container:G:B"), u"Duration"), u"<missing>");
}

// The video times dialog stores a clip's length with a fraction of a ms: the main video's
// settings read it rounded (they read no length at all, and the encoder options with them).
TEST(PictureNumbers, MainVideoLengthReadsEveryStoredForm)
{
    // Halves round up, so 4000.5 gives 4001. A negative length and text that is no number both
    // give 0.
    const struct {
        const char* Duration;
        int32_t Ms;
    } cases[] = {{"4000", 4000}, {"4000.5", 4001}, {"-20", 0}, {"x", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Duration);
        TRef<TIniFile> doc = IniDocFromText(
            std::string("[Slide1]\nobject Container:Root\n  object B:Video\n"
                        "    FileName=/p/a.mp4\n    ImageIndex=1\n    Duration=") +
            c.Duration + "\n  end\nend\n");
        TMainVideoParams params;
        // An unreadable length does not make the call fail: the video is still found, only its
        // Duration is 0.
        ASSERT_TRUE(GetMainVideo(TIniFile::FindSection(doc.Get(), u"Slide1"), nullptr, params));
        EXPECT_EQ(params.Duration, c.Ms);
    }
}

// The video times dialog stores a clip's starts with fractions of a ms. The main video's
// settings read them rounded, not as no start at all; written back (a video's sound detached
// from it), a start or length that still rounds to what was read stays as stored, and one that
// changed is stored whole.
TEST(PictureNumbers, MainVideoStartsReadRoundedAndStayAsStored)
{
    // Traced for 1500.5: it reads as 1501, and writing 1501 back leaves the stored text because it
    // still rounds to that. Adding 100 gives 1601, which no longer matches, so the whole number
    // replaces the fraction. Unreadable text reads as 0 and survives a write of 0, whereas a
    // missing key is created as 0.
    const struct {
        const char* Stored;  // StartVideoTime and StartKOVTime; nullptr: no keys
        int32_t Ms;
        const char16_t* Kept;  // after writing back what was read
        const char16_t* Moved;  // after writing back 100 ms later
    } cases[] = {
        {"1500.5", 1501, u"1500.5", u"1601"},
        {"1500.4", 1500, u"1500.4", u"1600"},
        {"1500", 1500, u"1500", u"1600"},
        {"x", 0, u"x", u"100"},
        {nullptr, 0, u"0", u"100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored ? c.Stored : "(none)");
        // The nullptr row must skip this concatenation, as a null pointer cannot be appended to a
        // string. That row's video then has neither start key.
        const std::string starts = c.Stored ? std::string("    StartVideoTime=") + c.Stored +
                                                  "\n    StartKOVTime=" + c.Stored + "\n"
                                            : std::string();
        TRef<TIniFile> doc = IniDocFromText(
            "[Slide1]\nobject Container:Root\n  object B:Video\n    FileName=/p/a.mp4\n"
            "    ImageIndex=1\n" + starts + "    Duration=4000.5\n  end\nend\n");
        TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
        TIniList* video = BlockAt(doc.Get(), u"Slide1:Container:B");
        TMainVideoParams params;
        ASSERT_TRUE(GetMainVideo(slide, nullptr, params));
        EXPECT_EQ(params.StartVideoTime, c.Ms);
        EXPECT_EQ(params.StartKOVTime, c.Ms);
        EXPECT_EQ(params.Duration, 4001);
        // Changing Mute proves that the write really took place while the starts and the length
        // kept their stored text.
        params.Mute = 1;
        SetMainVideo(slide, nullptr, params);
        EXPECT_EQ(KeyOf(video, u"StartVideoTime"), c.Kept);
        EXPECT_EQ(KeyOf(video, u"StartKOVTime"), c.Kept);
        EXPECT_EQ(KeyOf(video, u"Duration"), u"4000.5");
        EXPECT_EQ(KeyOf(video, u"Mute"), u"1");
        // Starts from the rounded values read earlier, not from the stored fractions, hence 1601
        // and not 1600.5.
        params.StartVideoTime += 100;
        params.StartKOVTime += 100;
        SetMainVideo(slide, nullptr, params);
        EXPECT_EQ(KeyOf(video, u"StartVideoTime"), c.Moved);
        EXPECT_EQ(KeyOf(video, u"StartKOVTime"), c.Moved);
    }
}

TEST(PictureNumbers, NothingNumberedHasNoMainPicture)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject Container:Root\n  object A:Image\n    ImageName=/p/a.jpg\n  end\n"
        "end\n");
    TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
    // The largest 32-bit value stands for no number at all, so a caller cannot tell this result
    // from a picture that really has that number.
    EXPECT_EQ(GetMinImageIndex(slide), 2147483647);
    EXPECT_EQ(GetMainImageFile(slide, nullptr), u"");
    TMainVideoParams params;
    EXPECT_FALSE(GetMainVideo(slide, nullptr, params));
    // A null slide is accepted and simply has no main picture.
    EXPECT_EQ(FindMainImage(nullptr, nullptr, -1), nullptr);
}

TEST(PictureNumbers, EveryNumberedPictureIsVisitedUntilALevelStops)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\n"
        "object A:Image\n  ImageIndex=1\nend\n"
        "object T:Text\n  ImageIndex=9\nend\n"
        "object G:Group\n"
        "  object C:Video\n    ImageIndex=2\n  end\n"
        "  object D:Image\n    ImageIndex=3\n  end\n"
        "end\n"
        "object E:Image\n  ImageIndex=4\n"
        "  object K:KeyPoint\n    object F:Image\n      ImageIndex=5\n    end\n  end\n"
        "end\n");
    std::vector<std::u16string> seen;
    // Unlike the search for the smallest number, this walk does enter keyframe blocks. T is passed
    // over although it has a number, because it is a text.
    ForEachIndexedImage(TIniFile::FindSection(doc.Get(), u"Slide1"),
                        [&seen](TIniObject* obj, bool& stop) {
                            seen.push_back(obj->GetName());
                            // Assigned on every call, so it is true only at C. It ends the rest of
                            // group G and nothing above it.
                            stop = obj->GetName() == u"C";
                        });
    // Stopping at C leaves D; the levels above go on, keyframe blocks included.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"A", u"C", u"E", u"F"}));
}

// The order of the pasted blocks matters. X1 gets 5, one above the target's largest number 4,
// although W with 7 comes later. Once W has kept its 7, the next new number is 8, which V
// receives.
TEST(PictureNumbers, PastedPicturesTakeFreeOrSharedNumbers)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Target]\n"
        "object Y:Image\n  ImageName=/p/y.jpg\n  ImageIndex=1\nend\n"
        "object Z:Image\n  ImageName=/p/z.jpg\n  ImageIndex=4\nend\n"
        "[Pasted]\n"
        "object X1:Image\n  ImageName=/p/x.jpg\n  ImageIndex=1\nend\n"
        "object X2:Image\n  ImageName=/p/x.jpg\n  ImageIndex=1\nend\n"
        "object W:Image\n  ImageName=/p/w.jpg\n  ImageIndex=7\nend\n"
        "object Y2:Image\n  ImageName=/p/y.jpg\n  ImageIndex=4\nend\n"
        "object Z2:Image\n  ImageName=/p/z.jpg\n  ImageIndex=4\nend\n"
        "object K:KeyPoint\n"
        "  object V:Video\n    FileName=/p/v.mp4\n    ImageIndex=1\n  end\n"
        "end\n"
        "object Blank:Image\n  ImageIndex=1\nend\n");
    TIniSection* pasted = TIniFile::FindSection(doc.Get(), u"Pasted");
    // The pasted section comes first and is the one rewritten; the target only supplies the files
    // and numbers already in use.
    MergeImageIndices(pasted, TIniFile::FindSection(doc.Get(), u"Target"));
    const struct {
        const char16_t* Path;
        const char16_t* Index;
        const char* Why;
    } rows[] = {
        {u"Pasted:X1", u"5", "number 1 shows another file: max + 1"},
        {u"Pasted:X2", u"5", "the same new file shares that number"},
        {u"Pasted:W", u"7", "a free number is kept"},
        {u"Pasted:Y2", u"1", "a file the target shows takes its number"},
        {u"Pasted:Z2", u"4", "the same number and file stay"},
        {u"Pasted:K:V", u"8", "a keyframe video is renumbered too"},
        {u"Pasted:Blank", u"1", "no file, not renumbered"},
        {u"Target:Y", u"1", "the target is not changed"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        EXPECT_EQ(KeyOf(BlockAt(doc.Get(), r.Path), u"ImageIndex"), r.Index);
    }
}

// C asks for 2147483647, which a.jpg holds, and one above it would overflow. The search for a free
// number then begins at 1, not at 0 or below: 1 belongs to b.jpg, so C takes 2, and D, whose 1 is
// also taken, gets 3.
TEST(PictureNumbers, NumbersNeverWrapAtTheLimit)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Target]\n"
        "object A:Image\n  ImageName=/p/a.jpg\n  ImageIndex=2147483647\nend\n"
        "object B:Image\n  ImageName=/p/b.jpg\n  ImageIndex=1\nend\n"
        "object M:Image\n  ImageName=/p/m.jpg\n  ImageIndex=-2147483648\nend\n"
        "[Pasted]\n"
        "object C:Image\n  ImageName=/p/c.jpg\n  ImageIndex=2147483647\nend\n"
        "object D:Image\n  ImageName=/p/d.jpg\n  ImageIndex=1\nend\n");
    MergeImageIndices(TIniFile::FindSection(doc.Get(), u"Pasted"),
                      TIniFile::FindSection(doc.Get(), u"Target"));
    // No number above the largest: the smallest free ones.
    EXPECT_EQ(KeyOf(BlockAt(doc.Get(), u"Pasted:C"), u"ImageIndex"), u"2");
    EXPECT_EQ(KeyOf(BlockAt(doc.Get(), u"Pasted:D"), u"ImageIndex"), u"3");
    // Negative numbers are read over their full range, so the lowest 32-bit value counts as the
    // smallest number and is not treated as missing.
    EXPECT_EQ(GetMinImageIndex(TIniFile::FindSection(doc.Get(), u"Target")),
              std::numeric_limits<int32_t>::min());
}

}  // namespace
}  // namespace kov::test
