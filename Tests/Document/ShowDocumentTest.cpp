// The show document's shared keys: every value a file can hold reads within the key's range,
// the same through the document and through the project's option store; a side of the show's
// size outside its range makes the whole size the default one; the loader refuses what a show
// cannot play, naming it.
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "KovTest.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kov {
namespace {

// Builds a document from literal text by way of a memory stream, so each test goes through the
// real parser. A failed load is only recorded by EXPECT_TRUE, which does not end the test: the
// document is still returned and the caller's own checks run on it.
TRef<TIniFile> Doc(std::string_view text)
{
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    // Writing leaves the stream's position at the end of the text, so without this step the load
    // would start there and find nothing to parse.
    s->SetPosition(0);
    auto doc = New<TIniFile>();
    EXPECT_TRUE(doc->LoadFromStream(s.Get()));
    return doc;
}

// The project's store answers keys of an empty section from "Main"; so does this one.
struct TMainStore : TIniOptionsStore {
    // Only an empty section name is replaced; a named one goes through unchanged.
    UnicodeString ReadRaw(const UnicodeString& s, const UnicodeString& k) override
    {
        return TIniOptionsStore::ReadRaw(s.empty() ? u"Main" : s, k);
    }
    // Must redirect exactly as ReadRaw does. If only one of the two did, a value written under the
    // empty section would not be found again when read back.
    void WriteRaw(const UnicodeString& s, const UnicodeString& k, const UnicodeString& v) override
    {
        TIniOptionsStore::WriteRaw(s.empty() ? u"Main" : s, k, v);
    }
};

TEST(ShowDocument, EveryKeyReadsWithinItsRangeAlike)
{
    struct TCase {
        const TDocIntKey* Key;
        const char* Text;  // nullptr: the key is missing
        // The value after the key's own rule for bad input has been applied, so it can differ from
        // the number in Text.
        int32_t Want;
    };
    // Keys differ in what they do with a number past their range. SlidesCount takes the nearest
    // end, so "100001" gives kMaxShowSlides, while ScreenWidth drops the value, so "16385" gives
    // 1920 and not 16384. Text that is no whole number, such as "12.5", "1e3" or "$22", gives the
    // default for both sorts. "99999999999" does not fit the integer type and so counts as
    // unreadable: it reads 0, not the upper end.
    const TCase cases[] = {
        {&DocKey::SlidesCount, "12", 12},
        {&DocKey::SlidesCount, "+12", 12},
        {&DocKey::SlidesCount, nullptr, 0},
        {&DocKey::SlidesCount, "twelve", 0},
        {&DocKey::SlidesCount, "NaN", 0},
        {&DocKey::SlidesCount, "12.5", 0},
        {&DocKey::SlidesCount, "1e3", 0},
        {&DocKey::SlidesCount, "-3", 0},
        {&DocKey::SlidesCount, "100001", kMaxShowSlides},
        {&DocKey::SlidesCount, "99999999999", 0},  // past 32 bits: no number
        {&DocKey::ScreenWidth, "800", 800},
        {&DocKey::ScreenWidth, nullptr, 1920},
        {&DocKey::ScreenWidth, "", 1920},
        {&DocKey::ScreenWidth, "wide", 1920},
        {&DocKey::ScreenWidth, "nan", 1920},
        {&DocKey::ScreenWidth, "0", 1920},
        {&DocKey::ScreenWidth, "-640", 1920},
        {&DocKey::ScreenWidth, "16384", 16384},
        {&DocKey::ScreenWidth, "16385", 1920},
        {&DocKey::ScreenHeight, "1", 1},
        {&DocKey::ScreenHeight, "1e99", 1080},
        {&DocKey::Layout, "34", 34},
        {&DocKey::Layout, "35", 35},
        {&DocKey::Layout, nullptr, 0},
        {&DocKey::Layout, "", 0},
        {&DocKey::Layout, "thirty-four", 0},
        {&DocKey::Layout, "$22", 0},
        {&DocKey::Layout, "-1", 0},
    };
    for (const TCase& c : cases) {
        const std::string section = UnicodeToUTF8(SectionOf(c.Key->Block));
        SCOPED_TRACE(UnicodeToUTF8(c.Key->Name) + " = " + (c.Text ? c.Text : "(missing)"));
        // The section heading is written even when the key is left out, so a nullptr case tests a
        // missing key in a section that exists.
        std::string text = "[" + section + "]\r\n";
        if (c.Text)
            text += UnicodeToUTF8(c.Key->Name) + "=" + c.Text + "\r\n";
        TRef<TIniFile> doc = Doc(text);
        EXPECT_EQ(ReadDoc(doc.Get(), *c.Key), c.Want);
        // TMainStore sends the empty section to "Main" only, so keys of other blocks can be
        // compared through the document alone.
        if (section == "Main") {
            auto store = New<TMainStore>();
            store->Ini = doc.Get();
            EXPECT_EQ(ReadDoc(store.Get(), *c.Key), c.Want) << "through the store";
        }
    }
}

// The rule is a band and not a plain "below 13": 1 to 12 keep their own ratio, 13 and above do
// not, and neither do 0, negative, unreadable or missing numbers. A check for "less than 13" alone
// would wrongly take in 0 and -5.
TEST(ShowDocument, OnlyTheOldestLayoutsKeepAnAspectRatioOfTheirOwn)
{
    // Older programs spell the section and the key in other cases.
    const std::pair<const char*, bool> cases[] = {
        {"[main]\r\nMinorVersion=1\r\n", true},
        {"[Main]\r\nminorversion=12\r\n", true},
        {"[Main]\r\nminorversion=13\r\n", false},
        {"[Main]\r\nminorversion=34\r\n", false},
        {"[Main]\r\n", false},  // made in memory: drawn as a current show
        {"[Main]\r\nminorversion=0\r\n", false},
        {"[Main]\r\nminorversion=-5\r\n", false},
        {"[Main]\r\nminorversion=twelve\r\n", false},
    };
    for (const auto& [text, own] : cases) {
        SCOPED_TRACE(text);
        TRef<TIniFile> doc = Doc(text);
        // The lookup asks for "Main" while the first case spells the section "[main]", so this
        // also needs section names to be found without regard to case.
        EXPECT_EQ(KeepsOwnAspectRatio(TIniFile::FindSection(doc.Get(), u"Main")), own);
    }
    // A document with no "Main" section gives a null list here, which has to count as a current
    // show.
    EXPECT_FALSE(KeepsOwnAspectRatio(nullptr));
}

// An unreadable or missing side and a side out of range are handled differently. The first takes
// only its own default: "x" by 600 gives 1920 by 600. The second discards both sides: -800 by 600
// gives 1920 by 1080, although 600 alone would be fine. Reading the two keys one by one would give
// 1920 by 600 in both cases, so the size has to be judged as a pair.
TEST(ShowDocument, AShowSizeOutsideTheRangeIsTheDefaultSizeWhole)
{
    struct TCase {
        const char* Main;
        TSize Want;
    };
    const TCase cases[] = {
        {"opt_scr_width=800\r\nopt_scr_height=600\r\n", {800, 600}},
        {"opt_scr_width=800\r\n", {800, 1080}},
        {"opt_scr_width=800\r\nopt_scr_height=0\r\n", {1920, 1080}},
        {"opt_scr_width=x\r\nopt_scr_height=600\r\n", {1920, 600}},
        {"opt_scr_width=-800\r\nopt_scr_height=600\r\n", {1920, 1080}},
        {"opt_scr_width=800\r\nopt_scr_height=20000\r\n", {1920, 1080}},
        {"", {1920, 1080}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Main);
        TRef<TIniFile> doc = Doc(std::string("[Main]\r\n") + c.Main);
        auto store = New<TMainStore>();
        store->Ini = doc.Get();
        // Both sizes are read before the loop body starts, one from the document and one through
        // the store over that same document, and must agree side by side.
        for (const TSize got : {ReadShowSize(doc.Get()), ReadShowSize(store.Get())}) {
            EXPECT_EQ(got.Width, c.Want.Width);
            EXPECT_EQ(got.Height, c.Want.Height);
        }
    }
    // The cast picks the reader that takes a document, since a bare nullptr has no type to choose
    // it by. With no document at all the default size is expected.
    const TSize none = ReadShowSize(static_cast<TIniFile*>(nullptr));
    EXPECT_EQ(none.Width, 1920);
    EXPECT_EQ(none.Height, 1080);
}

// Each direction is crossed: the first size is written to the document and read through the store,
// the second is written through the store and looked up in the document. The two sizes differ, so
// a value left over from the first write cannot pass for the second.
TEST(ShowDocument, WritersPutWhatReadersTake)
{
    auto doc = New<TIniFile>();
    WriteShowSize(doc.Get(), {1024, 768});
    auto store = New<TMainStore>();
    store->Ini = doc.Get();
    const TSize viaStore = ReadShowSize(store.Get());
    EXPECT_EQ(viaStore.Width, 1024);
    EXPECT_EQ(viaStore.Height, 768);
    WriteShowSize(store.Get(), {640, 480});
    // ReadString returns the stored text without the key's range or default, so this checks what
    // would be saved and not just what the reader makes of it.
    EXPECT_EQ(UnicodeToUTF8(doc->ReadString(u"Main", u"opt_scr_width", u"")), "640");
    EXPECT_EQ(UnicodeToUTF8(doc->ReadString(u"Main", u"opt_scr_height", u"")), "480");
}

// A document whose "Main" holds one line (none for nullptr), and a store over it.
struct TMainDoc {
    // A null text leaves the line out, while an empty one writes "name=" with nothing after it.
    // The tests rely on the difference between a missing key and an empty value.
    explicit TMainDoc(const UnicodeString& name, const char* text)
    {
        std::string main = "[Main]\r\n";
        if (text)
            main += UnicodeToUTF8(name) + "=" + text + "\r\n";
        Ini = Doc(main);
        Store = New<TMainStore>();
        Store->Ini = Ini.Get();
    }
    // Holds the document for as long as the struct lives, so that both the direct reads and those
    // through Store have it.
    TRef<TIniFile> Ini;
    TRef<TMainStore> Store;
};

TEST(ShowDocument, SwitchesNumbersWordsAndTextsReadAlikeEverywhere)
{
    struct TBoolCase {
        const TDocBoolKey* Key;
        const char* Text;
        bool Want;
    };
    // Words such as "yes" and "true" are not switches and give the key's default, not "on".
    // PauseWhenInactive is on by default, so its cases for a missing, empty or "2" value all
    // expect true, and only "0" turns it off.
    const TBoolCase bools[] = {
        {&DocKey::SyncMode, "1", true},
        {&DocKey::SyncMode, "0", false},
        {&DocKey::SyncMode, nullptr, false},   // a show that does not say plays free music
        {&DocKey::ControlPanel, nullptr, false},
        {&DocKey::ControlPanel, "yes", false},  // no switch: the default
        {&DocKey::PauseWhenInactive, nullptr, true},
        {&DocKey::PauseWhenInactive, "", true},
        {&DocKey::PauseWhenInactive, "2", true},
        {&DocKey::PauseWhenInactive, "0", false},
        {&DocKey::ManualShow, "true", false},
        {&DocKey::ManualShow, "1", true},
    };
    for (const TBoolCase& c : bools) {
        SCOPED_TRACE(UnicodeToUTF8(c.Key->Name) + " = " + (c.Text ? c.Text : "(missing)"));
        TMainDoc d(c.Key->Name, c.Text);
        EXPECT_EQ(ReadDoc(d.Ini.Get(), *c.Key), c.Want);
        EXPECT_EQ(ReadDoc(d.Store.Get(), *c.Key), c.Want) << "through the store";
    }
    struct TFloatCase {
        const char* Text;
        double Want;
    };
    // Numbers past the range are moved to the nearest end: "-3" gives 0 and "1e9" gives 200.
    // Anything that does not read as a number gives the default 0, including "12,5", as a comma is
    // no decimal point here. 0.5 has an exact binary form, so comparing doubles with EXPECT_EQ
    // holds.
    const TFloatCase floats[] = {
        {"0.5", 0.5}, {nullptr, 0}, {"", 0}, {"soft", 0}, {"nan", 0}, {"-3", 0},
        {"200", 200}, {"1e9", 200}, {"12,5", 0},
    };
    for (const TFloatCase& c : floats) {
        SCOPED_TRACE(c.Text ? c.Text : "(missing)");
        TMainDoc d(DocKey::UnsharpAmount.Name, c.Text);
        EXPECT_EQ(ReadDoc(d.Ini.Get(), DocKey::UnsharpAmount), c.Want);
        EXPECT_EQ(ReadDoc(d.Store.Get(), DocKey::UnsharpAmount), c.Want) << "store";
    }
    struct TWordCase {
        const char* Text;
        int32_t Want;
    };
    // A word matches whole, with case and surrounding spaces ignored: " stop " is found, "closed"
    // is not taken for "close". A number is taken as a mode's value, so "2" gives kRepeatModeStop,
    // while "3" is past the last one and falls back to repeat.
    const TWordCase words[] = {
        {"repeat", kRepeatModeRepeat}, {"CLOSE", kRepeatModeClose}, {" stop ", kRepeatModeStop},
        {"2", kRepeatModeStop},        {"3", kRepeatModeRepeat},   {"closed", kRepeatModeRepeat},
        {"", kRepeatModeRepeat},       {nullptr, kRepeatModeRepeat},
    };
    for (const TWordCase& c : words) {
        SCOPED_TRACE(c.Text ? c.Text : "(missing)");
        TMainDoc d(DocKey::Repeat.Name, c.Text);
        EXPECT_EQ(ReadRepeatMode(d.Ini.Get()), c.Want);
        EXPECT_EQ(ReadDoc(d.Store.Get(), DocKey::Repeat), c.Want) << "through the store";
    }
    // The screen mode: 1 is full screen, anything else a window; unreadable is the default.
    struct TFullCase {
        const char* Text;
        bool Full;
    };
    // "full" and "-1" mark the border: the first is no number and gives the default, full screen,
    // while the second is a number other than 1 and so means a window.
    for (const TFullCase& c : {TFullCase{"1", true}, TFullCase{"0", false},
                               TFullCase{"2", false}, TFullCase{nullptr, true},
                               TFullCase{"full", true}, TFullCase{"-1", false}}) {
        SCOPED_TRACE(c.Text ? c.Text : "(missing)");
        TMainDoc d(DocKey::FullScreen.Name, c.Text);
        EXPECT_EQ(ReadFullScreen(d.Ini.Get()), c.Full);
        EXPECT_EQ(ReadFullScreen(d.Store.Get()), c.Full) << "through the store";
    }
    // A colour outside 24 bits is no colour: black, as a show that names none.
    for (const char* text : {"-1", "16777216", "blue"}) {
        // 16777216 is 2 to the power 24, one more than the largest 24-bit value. It must give 0
        // and not be moved down to 16777215, which would be white.
        TMainDoc d(DocKey::HiderColor.Name, text);
        EXPECT_EQ(ReadDoc(d.Ini.Get(), DocKey::HiderColor), 0) << text;
    }
    TMainDoc logo(DocKey::LogoFile.Name, "mark.png");
    EXPECT_EQ(ReadLogoFile(TIniFile::FindSection(logo.Ini.Get(), u"Main")), u"")
        << "a logo file without the switch is not drawn";
    // Adds the switch to the same document after the first read, so the file name was there all
    // along and the switch alone changes the result.
    WriteDoc(logo.Ini.Get(), DocKey::Logo, true);
    EXPECT_EQ(ReadLogoFile(TIniFile::FindSection(logo.Ini.Get(), u"Main")), u"mark.png");
}

TEST(ShowDocument, TheOtherKindsWriteWhatTheirReadersTakeBack)
{
    auto doc = New<TIniFile>();
    // The mode goes in as a number but is stored as its word, which the check for "Stop" below
    // depends on.
    WriteDoc(doc.Get(), DocKey::Repeat, kRepeatModeStop);
    WriteDoc(doc.Get(), DocKey::SyncMode, true);
    WriteDoc(doc.Get(), DocKey::UnsharpAmount, 0.25);
    WriteDoc(doc.Get(), DocKey::ExeFile, u"/shows/Trip");
    // The spellings saved projects hold.
    EXPECT_EQ(UnicodeToUTF8(doc->ReadString(u"Main", u"opt_repeat", u"")), "Stop");
    EXPECT_EQ(UnicodeToUTF8(doc->ReadString(u"Main", u"opt_syncmode", u"")), "1");
    EXPECT_EQ(UnicodeToUTF8(doc->ReadString(u"Main", u"opt_scr_unsharpamount", u"")), "0.25");
    auto store = New<TMainStore>();
    store->Ini = doc.Get();
    EXPECT_EQ(ReadDoc(store.Get(), DocKey::Repeat), kRepeatModeStop);
    EXPECT_TRUE(ReadDoc(store.Get(), DocKey::SyncMode));
    EXPECT_EQ(ReadDoc(store.Get(), DocKey::UnsharpAmount), 0.25);
    EXPECT_EQ(ReadDoc(store.Get(), DocKey::ExeFile), u"/shows/Trip");
    // The second round goes the other way, through the store and back from the document, with each
    // value changed so that a write that did nothing would show up.
    WriteDoc(store.Get(), DocKey::Repeat, kRepeatModeClose);
    WriteDoc(store.Get(), DocKey::SyncMode, false);
    // Writing an empty text must clear the path stored before; it must not be skipped as if there
    // were nothing to write.
    WriteDoc(store.Get(), DocKey::ExeFile, u"");
    EXPECT_EQ(ReadRepeatMode(doc.Get()), kRepeatModeClose);
    EXPECT_FALSE(ReadDoc(doc.Get(), DocKey::SyncMode));
    EXPECT_EQ(ReadDoc(doc.Get(), DocKey::ExeFile), u"");
}

TEST(ShowDocument, ASlideWithoutABackgroundOfItsOwnTakesTheShows)
{
    // Whether a slide has a style key decides where its whole background comes from. Slide1 has a
    // file name but no bstyle, so all its values come from "Main" and "ignored.jpg" is passed
    // over.
    TRef<TIniFile> doc = Doc("[Main]\r\nopt_bstyle=2\r\nopt_bfn=show.jpg\r\nopt_bsize=50\r\n"
                             "[Slide1]\r\nbfn=ignored.jpg\r\n"
                             "[Slide2]\r\nbstyle=1\r\nbcolor=255\r\n"
                             "[Slide3]\r\nbstyle=3\r\nbcolorStyle=2\r\nbcolor1=-1\r\n"
                             "bcolor2=16777216\r\n"
                             "[Slide4]\r\nbstyle=2\r\nbfn=own.png\r\nbsize=nan\r\n"
                             "[Slide5]\r\nbstyle=9\r\n");
    // This pointer leads into the document, which must stay alive while the slide lambda below is
    // used.
    TIniList* main = TIniFile::FindSection(doc.Get(), u"Main");
    auto slide = [&](int32_t n) {
        return ReadSlideBackground(main, doc->FindSectionNumbered(u"Slide", n));
    };
    const TSlideBackground takesShows = slide(1);
    EXPECT_EQ(takesShows.Style, 2);
    EXPECT_EQ(takesShows.FileName, u"show.jpg");
    EXPECT_EQ(takesShows.Size, 50);
    EXPECT_EQ(slide(2).Style, 1);
    EXPECT_EQ(slide(2).Color, 255);
    const TSlideBackground gradient = slide(3);
    EXPECT_EQ(gradient.ColorStyle, 2);
    EXPECT_EQ(gradient.Color1, 0) << "no colour reads black";
    EXPECT_EQ(gradient.Color2, 0) << "past 24 bits reads black";
    EXPECT_EQ(slide(4).FileName, u"own.png");
    // Once a slide has its own style, a bad value of its own falls back to the key's default of
    // 100, not to the show's opt_bsize of 50. The two sources are not mixed within one background.
    EXPECT_EQ(slide(4).Size, 100) << "no number: the default size";
    EXPECT_EQ(slide(5).Style, 9) << "a style of its own, even one no slide draws";
    // With neither a show nor a slide section, the result is still a usable background of style 0.
    EXPECT_EQ(ReadSlideBackground(nullptr, nullptr).Style, 0);
}

// A row over a store: what a binding shows, and what the store holds after the row saves.
struct TBoundRow : TOptionsRowAccess {
    explicit TBoundRow(TOptionBindingRef b) : Binding(std::move(b)) {}
    UnicodeString GetRowName() override { return {}; }
    UnicodeString GetRowText() override { return Text; }
    void SetRowText(const UnicodeString& text) override { Text = text; }
    // Hands out a plain pointer; the row's own Binding keeps the object alive, so the pointer must
    // not be used after the row is gone.
    const TOptionBinding* GetRowBinding() override { return Binding.get(); }
    TOptionBindingRef Binding;
    // Stands in for the edit field: loading puts the shown text here, and the test overwrites it
    // before saving to act as the user's typing.
    UnicodeString Text;
};

TEST(ShowDocument, OptionRowsBoundToAKeyShowAndStoreWhatTheKeyReads)
{
    struct TCase {
        const char* Line;  // of "Main"; nullptr: none
        TOptionBindingRef Binding;
        const char* Shown;  // after loading
        const char* Typed;  // the row's text then saved; nullptr: not saved
        const char* Stored;  // the line of "Main" after saving
    };
    // The show's copy of a slide key has its own name in "Main": this one reads opt_bstyle, while
    // DocKey::BackgroundStyle itself reads bstyle, as the last case shows.
    const TDocIntKey showStyle = ShowCopyKey(DocKey::BackgroundStyle);
    // A match binding makes one choice out of a key: it shows "1" if the key holds its value, and
    // saving "1" writes that value. Saving "0" writes nothing, so opt_bstyle=3 survives when the
    // row for style 1 is saved as off. Its optional last argument is the value assumed for a
    // missing key. A position binding shows a word's index: PAUSE shows "2", saving "3" stores
    // "loop", and "9", past the table, stores an empty value.
    const TCase cases[] = {
        // A word as the table spells it, in any case; the row's word in any case is stored as
        // the table spells it.
        {"opt_repeat= STOP ", BindDocKey(DocKey::Repeat), "Stop", "close", "opt_repeat=Close"},
        {nullptr, BindDocKey(DocKey::Repeat), "repeat", nullptr, nullptr},
        // Numbers as the key reads them: outside the range the nearest end, or the default.
        {"opt_scr_unsharpamount=900", BindDocKey(DocKey::UnsharpAmount), "200", nullptr,
         nullptr},
        {"opt_scr_width=0", BindDocKey(DocKey::ScreenWidth), "1920", "800", "opt_scr_width=800"},
        {"opt_scr_hidercolor=x", BindDocKey(DocKey::HiderColor), "0", nullptr, nullptr},
        // A switch; an unreadable one is the default, and a saved row writes the key's form.
        {"opt_pausewheninactive=yes", BindDocKey(DocKey::PauseWhenInactive), "1", "0",
         "opt_pausewheninactive=0"},
        // What a row shows for a store without the key, where that is a new project's choice.
        {nullptr, BindDocKey(DocKey::HideCursor, 2), "2", "1", "opt_hidecursor=1"},
        {"opt_hidecursor=", BindDocKey(DocKey::HideCursor, 2), "2", nullptr, nullptr},
        {"opt_hidecursor=0", BindDocKey(DocKey::HideCursor, 2), "0", nullptr, nullptr},
        // Free text as stored.
        {"opt_logo_fn=/a b/logo.png", BindDocKey(DocKey::LogoFile), "/a b/logo.png", "x.png",
         "opt_logo_fn=x.png"},
        // The show's copy of a slide key, a word by position and one value of a choice.
        {"opt_bfn=sky.jpg", BindDocKey(ShowCopyKey(DocKey::BackgroundFile)), "sky.jpg", nullptr,
         nullptr},
        {"Pers_EndAction=PAUSE", BindDocKeyPosition(DocKey::EndAction), "2", "3",
         "Pers_EndAction=loop"},
        {"Pers_EndAction=PAUSE", BindDocKeyPosition(DocKey::EndAction), "2", "9",
         "Pers_EndAction="},
        {"opt_bstyle=3", BindDocKeyMatch(showStyle, 3), "1", nullptr, nullptr},
        {"opt_bstyle=3", BindDocKeyMatch(showStyle, 1, 1), "0", "0", "opt_bstyle=3"},
        {nullptr, BindDocKeyMatch(showStyle, 1, 1), "1", "1", "opt_bstyle=1"},
        {nullptr, BindDocKeyMatch(showStyle, 2), "0", "0", nullptr},
        {"bstyle=junk", BindDocKeyMatch(DocKey::BackgroundStyle, 0), "1", nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Line ? c.Line : "(none)") + " shown as " + c.Shown);
        const std::string line = c.Line ? c.Line : "";
        // For a case without a line, find returns npos, substr then gives the whole empty string
        // as the name, and the null text keeps the line out. Where there is a line it must hold an
        // "=", because the value is taken from just after it.
        const size_t eq = line.find('=');
        TMainDoc d(UTF8ToUnicode(line.substr(0, eq)),
                   c.Line ? line.c_str() + eq + 1 : nullptr);
        TBoundRow row(c.Binding);
        // One flag serves the calls below. Loading has to leave it false, since the check after
        // IsPropModified reads the same variable, where true would mean the row differs from the
        // store.
        bool stop = false;
        d.Store->LoadProp(row, stop);
        EXPECT_EQ(UnicodeToUTF8(row.Text), c.Shown);
        d.Store->IsPropModified(row, stop);
        EXPECT_FALSE(stop) << "a row just loaded is no change";
        if (!c.Typed)
            continue;
        row.Text = UTF8ToUnicode(c.Typed);
        d.Store->SaveProp(row, stop);
        TIniSection* main = TIniFile::FindSection(d.Ini.Get(), u"Main");
        std::string stored;
        // Each document starts with at most one line in "Main", so the last item is the one just
        // saved, whether it was replaced or added. With no items the string stays empty, which
        // equals the empty line of a case that stores nothing.
        if (main && main->Count() > 0)
            stored = UnicodeToUTF8(main->Items(main->Count() - 1)->GetName()) + "=" +
                     UnicodeToUTF8(TIniItem::GetValue(main->Items(main->Count() - 1)));
        if (c.Stored)
            EXPECT_EQ(stored, c.Stored);
        else
            EXPECT_EQ(stored, line) << "nothing stored";
    }
}

TEST(ShowDocument, TheLoaderRefusesWhatAShowCannotPlayAndSaysWhy)
{
    struct TCase {
        const char* Times;  // the lines of "Times"
        // Set apart from opt_slidescount so that the two can disagree: a count of 1 with 0
        // sections has to be refused for the missing "Slide1".
        int32_t Slides;     // sections "Slide1".."SlideN"
        // Only a part of the message; the common start with the file's name is checked separately
        // for all refused cases.
        const char* Says;   // nullptr: loads
    };
    const TCase cases[] = {
        {"opt_synchpos1=1000\r\nopt_synchpos2=3000\r\nopt_slidescount=2\r\n", 2, nullptr},
        {"opt_slidescount=0\r\n", 0, nullptr},
        {"opt_synchpos1=1000\r\n", 1, "has no slide count"},
        {"opt_slidescount=two\r\n", 2, "slide count \"two\" is no number from 0 to 100000"},
        {"opt_slidescount=NaN\r\n", 0, "slide count \"NaN\" is no number"},
        {"opt_slidescount=-1\r\n", 0, "slide count \"-1\" is no number from 0 to 100000"},
        {"opt_slidescount=100001\r\n", 0, "counts 100001 slides, more than the 100000"},
        {"opt_synchpos1=1000\r\nopt_slidescount=2\r\n", 2, "no end time of slide 2"},
        {"opt_synchpos1=nan\r\nopt_slidescount=1\r\n", 1, "end time of slide 1 \"nan\" is no number"},
        {"opt_synchpos1=3000\r\nopt_synchpos2=2000\r\nopt_slidescount=2\r\n", 2,
         "end time of slide 2 (2000 ms) lies before that of the slide before it (3000 ms)"},
        {"opt_synchpos1=-5\r\nopt_slidescount=1\r\n", 1, "end time of slide 1 (-5 ms) lies before"},
        {"opt_synchpos1=1000\r\nopt_slidescount=1\r\n", 0, "has no section \"Slide1\""},
        {"opt_synchpos1=1000\r\nopt_synchpos2=2000\r\nopt_slidescount=1\r\n", 1,
         "end times past its 1 slides"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Times);
        std::string text = "[Main]\r\n";
        for (int32_t k = 1; k <= c.Slides; ++k)
            text += "[Slide" + std::to_string(k) + "]\r\n";
        text += std::string("[Times]\r\n") + c.Times;
        TRef<TIniFile> doc = Doc(text);
        if (!c.Says) {
            // In the cases that load, the number of sections equals the slide count, so Slides
            // also serves as the expected number of end times.
            EXPECT_EQ(LoadShowTimes(doc.Get(), u"a.kov").Count(), c.Slides);
            continue;
        }
        // A plain try is used because the message has to be examined. The failure line is reached
        // only if the loader returns, and an exception of another type is not caught here and
        // fails the test.
        try {
            LoadShowTimes(doc.Get(), u"a.kov");
            ADD_FAILURE() << "loaded";
        } catch (const EKovDocumentError& e) {
            const std::string message = UnicodeToUTF8(e.Message());
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the message begins with that text.
            EXPECT_EQ(message.rfind("The project file \"a.kov\" is damaged: ", 0), 0u) << message;
            EXPECT_NE(message.find(c.Says), std::string::npos) << message;
        }
    }
}

// The loader reads a show once into its model; a copy for another reader, the screen saver's
// options and an unchecked model of a preview read nothing again and write nothing.
TEST(ShowDocument, TheLoaderMakesOneModelThatOtherReadersShare)
{
    TRef<TIniFile> doc = Doc("[Main]\r\nopt_repeat=Stop\r\nopt_scr_full=0\r\nopt_fcp=1\r\n"
                             "opt_scr_width=640\r\nopt_scr_height=360\r\nminorversion=34\r\n"
                             "opt_hidecursor=2\r\nopt_scr_hidercolor=255\r\n[Slide1]\r\n[Slide2]\r\n"
                             "[Times]\r\nopt_synchpos1=1500\r\nopt_synchpos2=4000\r\n"
                             "opt_slidescount=2\r\n");
    // The counters keep running across loads, so only the difference between two readings says
    // what this test caused.
    const TShowLoadCounts before = ShowLoadCounts();
    TRef<TShowModel> model = LoadShowModel(doc.Get(), u"a.kov");
    EXPECT_EQ(model->Doc.Get(), doc.Get());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(model->Times.Ends, (std::vector<int32_t>{1500, 4000}));
    EXPECT_EQ(model->Size.Width, 640);
    EXPECT_EQ(model->Size.Height, 360);
    EXPECT_EQ(model->Layout, 34);
    const TShowOptions& o = model->Options;
    EXPECT_EQ(o.Repeat, kRepeatModeStop);
    EXPECT_EQ(o.FullScreen, 0);
    EXPECT_TRUE(o.ControlPanel);
    EXPECT_EQ(o.HideCursor, 2);
    EXPECT_EQ(o.HiderColor, 255);
    EXPECT_FALSE(o.ScreenSaver);

    auto copy = New<TIniFile>();
    copy->Assign(doc.Get());
    // The new model is tied to the copied document but takes its end times from the first model,
    // without going through "Times" again.
    TRef<TShowModel> shared = ShowModelCopy(model.Get(), copy.Get());
    EXPECT_EQ(shared->Doc.Get(), copy.Get());
    EXPECT_EQ(shared->Times.Ends, model->Times.Ends);
    // Has to be read before the preview part below, whose loads would otherwise be counted too.
    const TShowLoadCounts after = ShowLoadCounts();
    EXPECT_EQ(after.Loads - before.Loads, 1u);
    EXPECT_EQ(after.TimeWalks - before.TimeWalks, 1u) << "the copy walks nothing";

    // Returns changed options and leaves the show's own as they are. Every value it overrides was
    // set differently in the document: stop becomes repeat, a window becomes full screen, the
    // control panel goes off and HideCursor goes from 2 to 1.
    const TShowOptions saver = AsScreenSaver(o);
    EXPECT_TRUE(saver.ScreenSaver);
    EXPECT_EQ(saver.FullScreen, 1);
    EXPECT_EQ(saver.Repeat, kRepeatModeRepeat);
    EXPECT_FALSE(saver.ControlPanel);
    EXPECT_EQ(saver.HideCursor, 1);
    EXPECT_EQ(saver.HiderColor, 255) << "the rest as the show says";

    // A preview's document is taken as it is: backwards times are the reader's to refuse.
    TRef<TIniFile> preview = Doc("[Times]\r\nopt_synchpos1=3000\r\nopt_synchpos2=x\r\n"
                                 "opt_slidescount=3\r\n");
    // The slide count sets the length, here 3. The unreadable second time and the missing third
    // both read 0, and the step back from 3000 to 0 is accepted.
    EXPECT_EQ(ShowModelOf(preview.Get())->Times.Ends, (std::vector<int32_t>{3000, 0, 0}));
    // The same document given to the checking loader is refused, which shows that the leniency
    // belongs to ShowModelOf and not to the keys.
    EXPECT_THROW(LoadShowModel(preview.Get(), u"p.kov"), EKovDocumentError);
}

}  // namespace
}  // namespace kov
