// The keys of pictures, clips and slides: every value an object block or a slide's section can
// hold reads within the key's range, the same through the section and a store over it, and the
// writers put what the readers take back without touching other keys.
#include "KovDocMediaKeys.h"
#include "KovTest.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <span>
#include <string>
#include <string_view>

namespace kov {
namespace {

// Loads the text through the same stream reader a file would use. The byte count comes from the
// view, so the text needs no terminating zero. A failed load is reported without stopping the
// test, because a fatal assertion cannot be used in a function that returns a value; the document
// is handed back either way.
TRef<TIniFile> MediaDoc(std::string_view text)
{
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    // Writing leaves the position behind the text, so it goes back to the start for the load to
    // see it.
    s->SetPosition(0);
    auto doc = New<TIniFile>();
    EXPECT_TRUE(doc->LoadFromStream(s.Get()));
    return doc;
}

// The first object block of [Slide1], holding one line of keys (none for an empty line).
struct TObjectFixture {
    // Holds the document that Slide and Obj point into; both are plain pointers and must not be
    // used after the fixture is gone.
    TRef<TIniFile> File;
    TIniList* Slide = nullptr;
    TIniObject* Obj = nullptr;

    // Several keys are passed as one string joined with line breaks; the last break is added here,
    // and left out for an empty string so that the block has no blank line.
    explicit TObjectFixture(const std::string& keys)
    {
        File = MediaDoc("[Slide1]\r\nobject Pic:Image\r\n" + keys + (keys.empty() ? "" : "\r\n") +
                   "end\r\n");
        Slide = TIniFile::FindSection(File.Get(), u"Slide1");
        // Without the section Obj stays null, which lets a test report the missing block instead
        // of crashing in the constructor.
        Obj = Slide ? Slide->GetFirstObject() : nullptr;
    }
};

TEST(MediaKeys, ObjectKeysReadWithinTheirRange)
{
    constexpr int32_t none = DocKey::kNoImageIndex;
    // Unreadable and out-of-range numbers part ways here: AnimColumns=2.5 is no whole number and
    // reads as the default 1, while 0 and -3 are raised to 1 and 5000 is lowered to kMaxAnimGrid.
    // FitMode takes its words in any case and also the numbers 0 and 2, but 3 falls back to
    // kFitPlaceInto.
    const struct {
        const char* Keys;
        int32_t Index;
        int32_t Columns;
        int32_t Fit;
    } cases[] = {
        {"", none, 1, DocKey::kFitPlaceInto},
        {"ImageIndex=3\r\nAnimColumns=4\r\nFitMode=Cover", 3, 4, DocKey::kFitCover},
        {"ImageIndex=+3\r\nAnimColumns=+4\r\nFitMode=cover", 3, 4, DocKey::kFitCover},
        {"ImageIndex=0\r\nAnimColumns=0\r\nFitMode=None", 0, 1, DocKey::kFitNone},
        {"ImageIndex=-3\r\nAnimColumns=-3\r\nFitMode=placeinto", -3, 1, DocKey::kFitPlaceInto},
        {"ImageIndex=\r\nAnimColumns=\r\nFitMode=", none, 1, DocKey::kFitPlaceInto},
        {"ImageIndex=x\r\nAnimColumns=x\r\nFitMode=Stretch", none, 1, DocKey::kFitPlaceInto},
        {"ImageIndex=NaN\r\nAnimColumns=nan\r\nFitMode=2", none, 1, DocKey::kFitCover},
        {"ImageIndex=1.5\r\nAnimColumns=2.5\r\nFitMode=3", none, 1, DocKey::kFitPlaceInto},
        {"ImageIndex=99999999999\r\nAnimColumns=5000\r\nFitMode=0", none, DocKey::kMaxAnimGrid,
         DocKey::kFitNone},
        {"ImageIndex=-2147483647\r\nAnimColumns=4096", none, 4096, DocKey::kFitPlaceInto},
        {"ImageIndex=2147483647", 2147483647, 1, DocKey::kFitPlaceInto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys);
        TObjectFixture f(c.Keys);
        // The readers accept a null block and answer with defaults, so without this stop a block
        // that failed to load would pass for the row with no keys.
        ASSERT_NE(f.Obj, nullptr);
        EXPECT_EQ(ReadImageIndex(f.Obj), c.Index);
        // The expected answer follows from the index itself: a row whose index reads as none, such
        // as the overflowing 99999999999, must not count as a numbered picture even though its key
        // is there.
        EXPECT_EQ(IsNumberedPicture(f.Obj), c.Index != none);
        EXPECT_EQ(ReadDoc(f.Obj, DocKey::ImageIndex), c.Index) << "through the table";
        EXPECT_EQ(ReadDoc(f.Obj, DocKey::AnimColumns), c.Columns);
        EXPECT_EQ(ReadFitMode(f.Obj), c.Fit);
    }
    // A nil block is one without keys.
    EXPECT_EQ(ReadImageIndex(nullptr), none);
    EXPECT_FALSE(IsNumberedPicture(nullptr));
    EXPECT_EQ(ReadImageName(nullptr), u"");
    EXPECT_FALSE(HasImageName(nullptr));
    EXPECT_EQ(ReadFitMode(nullptr), DocKey::kFitPlaceInto);
}

// Presence and value are checked apart because the name alone cannot tell them apart: a block with
// no key and one with "ImageName=" both read as an empty string, and only HasImageName separates
// them.
TEST(MediaKeys, APictureNameIsKeptAsWrittenAndAnEmptyOneStillNamesAPicture)
{
    const struct {
        const char* Keys;
        bool Has;
        UnicodeString Name;
    } cases[] = {
        {"", false, u""},
        {"ImageName=", true, u""},
        {"ImageName=Photos/Sunset.jpg", true, u"Photos/Sunset.jpg"},
        {"ImageName=TextWithSize:640:480", true, u"TextWithSize:640:480"},
        {"imagename=a.png", true, u"a.png"},  // older programs spell keys in other cases
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys);
        TObjectFixture f(c.Keys);
        EXPECT_EQ(HasImageName(f.Obj), c.Has);
        EXPECT_EQ(ReadImageName(f.Obj), c.Name);
        EXPECT_EQ(ReadDoc(f.Obj, DocKey::ImageName), c.Name) << "through the table";
    }
}

TEST(MediaKeys, AClipIdentifierIsKeptAsWritten)
{
    const std::pair<const char*, UnicodeString> cases[] = {
        {"", u""},
        {"ClipGUID=", u""},
        {"ClipGUID={A1}", u"{A1}"},
        {"clipguid={a1}", u"{a1}"},  // matched without case by the clip store's readers
    };
    for (const auto& [keys, want] : cases) {
        SCOPED_TRACE(keys);
        TObjectFixture f(keys);
        EXPECT_EQ(ReadClipGuid(f.Obj), want);
        EXPECT_EQ(ReadDoc(f.Obj, DocKey::ClipGuid), want) << "through the table";
    }
    EXPECT_EQ(ReadClipGuid(nullptr), u"");
    // The block starts without a ClipGUID, so the write has to make the key and not just change
    // one.
    TObjectFixture f("FileName=v.mp4");
    WriteClipGuid(f.Obj, u"{B2}");
    EXPECT_EQ(ReadClipGuid(f.Obj), u"{B2}");
}

TEST(MediaKeys, AFileIsKeptAsStoredAndAFailedRecordingIsNoSound)
{
    // Only the whole word "error", in any case, stands for a failed recording:
    // ReadSoundCommentFile turns it into an empty name, while ReadFileName still returns it as
    // stored. "error.wav" is an ordinary file to both.
    const struct {
        const char* Keys;
        bool Has;
        UnicodeString File;
        UnicodeString Comment;  // the same block read as a sound comment
    } cases[] = {
        {"", false, u"", u""},
        {"FileName=", true, u"", u""},
        {"FileName=clip.mp4", true, u"clip.mp4", u"clip.mp4"},
        // Folders, macros and separators stay as written: each reader resolves them.
        {"FileName=%music%\\Songs/a.mp3", true, u"%music%\\Songs/a.mp3",
         u"%music%\\Songs/a.mp3"},
        {"FileName=/home/u/Bl\xc3\xbcte.wav", true, u"/home/u/Bl\u00fcte.wav",
         u"/home/u/Bl\u00fcte.wav"},
        {"FileName=error", true, u"error", u""},
        {"FileName=ERROR", true, u"ERROR", u""},
        {"FileName=error.wav", true, u"error.wav", u"error.wav"},
        {"filename=a.mp3", true, u"a.mp3", u"a.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys);
        TObjectFixture f(c.Keys);
        EXPECT_EQ(HasFileName(f.Obj), c.Has);
        EXPECT_EQ(ReadFileName(f.Obj), c.File);
        EXPECT_EQ(ReadDoc(f.Obj, DocKey::FileName), c.File) << "through the table";
        EXPECT_EQ(ReadSoundCommentFile(f.Obj), c.Comment);
        EXPECT_EQ(HasFileName(f.Obj), c.Has) << "reading makes no key";
    }
    EXPECT_EQ(ReadFileName(nullptr), u"");
    EXPECT_FALSE(HasFileName(nullptr));
    EXPECT_EQ(ReadSoundCommentFile(nullptr), u"");
    // A written file, even an empty one, is a key at the block's end; the others stay.
    TObjectFixture f("ClipGUID={A1}");
    // The empty name creates the key and the path then replaces its value, so ClipGUID and
    // FileName are the two items counted at the end.
    WriteFileName(f.Obj, u"");
    EXPECT_TRUE(HasFileName(f.Obj));
    WriteFileName(f.Obj, u"C:\\V\u00eddeo\\a b.mp4");
    EXPECT_EQ(ReadFileName(f.Obj), u"C:\\V\u00eddeo\\a b.mp4");
    EXPECT_EQ(ReadClipGuid(f.Obj), u"{A1}");
    EXPECT_EQ(f.Obj->Count(), 2);
}

TEST(MediaKeys, WritersPutWhatReadersTakeBackInPlace)
{
    // ImageName, FitMode and GUID exist beforehand, and FitMode holds a word no reader knows,
    // which the write must replace in place. ImageIndex and AnimColumns are missing, so they are
    // added after GUID in the order they are written.
    TObjectFixture f("ImageName=old.png\r\nFitMode=x\r\nGUID={1}");
    WriteImageName(f.Obj, u"new.png");
    WriteImageIndex(f.Obj, 2);
    WriteFitMode(f.Obj, DocKey::kFitCover);
    WriteDoc(f.Obj, DocKey::AnimColumns, 3);
    EXPECT_EQ(ReadImageName(f.Obj), u"new.png");
    EXPECT_EQ(ReadImageIndex(f.Obj), 2);
    EXPECT_EQ(ReadFitMode(f.Obj), DocKey::kFitCover);
    EXPECT_EQ(ReadDoc(f.Obj, DocKey::AnimColumns), 3);
    // Present keys keep their place, new ones come at the block's end, spelled as saved
    // projects spell them.
    auto out = New<TMemoryStream>();
    ASSERT_TRUE(f.File->SaveToStream(out.Get(), false));
    const std::string text(reinterpret_cast<const char*>(out->Data()), size_t(out->GetSize()));
    size_t at = 0;
    for (const char* line : {"ImageName=new.png\r\n", "FitMode=Cover\r\n", "GUID={1}\r\n",
                             "ImageIndex=2\r\n", "AnimColumns=3\r\n", "end\r\n"}) {
        // Each search starts where the previous line was found, so a line that stands earlier in
        // the block than expected is not found and the test stops. If ImageIndex came before GUID,
        // for example, its search would begin at GUID and miss it.
        const size_t next = text.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << " in order in\n" << text;
        at = next;
    }
}

TEST(MediaKeys, TheSlidesScaleModeReadsAlikeThroughItsSectionAndItsStore)
{
    // A number outside 0 to 2 is not moved to the nearest end but reads as 0, so "3" gives 0 and
    // not 2. "1.0" gives 0 as well, because the value has to be written as a whole number.
    const std::pair<const char*, int32_t> cases[] = {
        {nullptr, 0}, {"0", 0}, {"1", 1},  {"2", 2},  {"3", 0},
        {"-1", 0},    {"x", 0}, {"", 0},   {"1.0", 0}, {"99999999999", 0},
    };
    for (const auto& [value, want] : cases) {
        SCOPED_TRACE(value ? value : "(missing)");
        const std::string line = value ? std::string("ScaleMode=") + value : "";
        TRef<TIniFile> doc = MediaDoc("[Slide1]\r\n" + line + "\r\n");
        TIniList* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
        EXPECT_EQ(ReadDoc(slide, DocKey::ScaleMode), want);
        auto store = New<TItemOptionsStore>();
        // The store only points at the section owned by doc, so doc has to outlive the reads made
        // through it.
        store->List = slide;
        EXPECT_EQ(ReadDoc(store.Get(), DocKey::ScaleMode), want) << "through the store";
    }
}

TEST(MediaKeys, ASlidesOwnKeysReadAsTheTableSays)
{
    // Identifier and picture come back exactly as stored, even a picture value that is no path.
    // CoverMode is a strict switch: "1" turns it on, while "2", "yes" and an empty value leave it
    // off.
    const struct {
        const char* Keys;
        UnicodeString Id, Picture;
        bool Cover;
    } cases[] = {
        {"", u"", u"", false},
        {"SlideID=Sunset\r\nPicture=/p/a.jpg\r\nCoverMode=1", u"Sunset", u"/p/a.jpg", true},
        {"slideid=Dawn\r\npicture=noimage:1.333,2\r\ncovermode=0", u"Dawn", u"noimage:1.333,2",
         false},
        {"SlideID=\r\nPicture=\r\nCoverMode=", u"", u"", false},
        {"CoverMode=yes", u"", u"", false},
        {"CoverMode=2", u"", u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys);
        TRef<TIniFile> doc = MediaDoc(std::string("[Slide1]\r\n") + c.Keys + "\r\n");
        TIniList* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
        EXPECT_EQ(ReadDoc(slide, DocKey::SlideId), c.Id);
        EXPECT_EQ(ReadDoc(slide, DocKey::SlidePicture), c.Picture);
        EXPECT_EQ(ReadDoc(slide, DocKey::CoverMode), c.Cover);
    }
}

TEST(MediaKeys, TheFolderMacroCountStaysWithinItsCap)
{
    // Being too large has two outcomes: 5000 is a readable number and is lowered to the cap,
    // whereas 99999999999 does not fit in 32 bits and counts as unreadable, giving 0. A negative
    // count also becomes 0.
    const std::pair<const char*, int32_t> cases[] = {
        {nullptr, 0}, {"3", 3}, {"0", 0}, {"-1", 0}, {"x", 0}, {"2.5", 0},
        {"1024", DocKey::kMaxPathModifiers}, {"5000", DocKey::kMaxPathModifiers},
        {"99999999999", 0},
    };
    for (const auto& [value, want] : cases) {
        SCOPED_TRACE(value ? value : "(missing)");
        TRef<TIniFile> doc = MediaDoc(std::string("[PathModifiers]\r\n") +
                                 (value ? std::string("Count=") + value + "\r\n" : ""));
        // The key is read from the whole document here, not from a section found first, so the
        // lookup of "PathModifiers" is part of what is tested.
        EXPECT_EQ(ReadDoc(doc.Get(), DocKey::PathModifierCount), want);
    }
}

TEST(MediaKeys, AnAspectEntryIsTwoWholeNumbersOrNoRatio)
{
    // Zero means no ratio, so "16-0" must give 0 and not the result of a division by zero. A third
    // part, a fraction or another separator also makes the entry no ratio.
    const std::pair<UnicodeString, double> cases[] = {
        {u"16-9", 16.0 / 9}, {u"9-16", 9.0 / 16}, {u"1-1", 1},     {u"16-10", 1.6},
        {u"Custom", 0},      {u"", 0},            {u"16-0", 0},    {u"16:9", 0},
        {u"16-9-1", 0},      {u"a-b", 0},         {u"1.5-1", 0},   {u"-", 0},
    };
    for (const auto& [entry, want] : cases) {
        SCOPED_TRACE(UnicodeToUTF8(entry));
        EXPECT_DOUBLE_EQ(AspectRatioOf(entry), want);
    }
    // Every entry the options offer but the last is a ratio.
    for (const char16_t* entry : DocKey::kAspectRatioWords)
        EXPECT_EQ(AspectRatioOf(entry) > 0, UnicodeString(entry) != u"Custom");
}

}  // namespace
}  // namespace kov
