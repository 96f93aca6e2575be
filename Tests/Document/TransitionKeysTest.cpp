// The keys of a transition's block and of the show's effect lists: every value a file can hold
// reads as the table says, and a writer puts what the readers take back.
#include "IniTestDoc.h"
#include "KovDocTransitionKeys.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <string>

namespace kov {
namespace {

// The block "[Slide1]" holding line (none when nullptr).
TRef<TIniFile> TransitionBlock(const char* line)
{
    return test::IniDocFromText("[Slide1]\n" + (line ? std::string(line) + "\n" : std::string()));
}

// The length an object-tree transition's slide is designed for reads alike for the player's
// effect slide, the slide producer and the transition editor: 2000 ms unless it says a whole
// number, and never past a day.
TEST(TransitionKeys, AnEffectSlidesDesignedLengthReadsOneWay)
{
    const std::pair<const char*, int32_t> cases[] = {
        {nullptr, 2000},
        {"CustomEffTime=3000", 3000},
        {"CustomEffTime=0", 0},
        {"CustomEffTime=-5", 0},
        {"CustomEffTime=x", 2000},
        {"CustomEffTime=2500.5", 2000},
        {"CustomEffTime=", 2000},
        {"CustomEffTime=999999999", 24 * 3600 * 1000},
    };
    for (const auto& [line, ms] : cases) {
        SCOPED_TRACE(line ? line : "(missing)");
        TRef<TIniFile> doc = TransitionBlock(line);
        EXPECT_EQ(ReadDoc(TIniFile::FindSection(doc.Get(), u"Slide1"), DocKey::EffectSlideTime),
                  ms);
    }
}

TEST(TransitionKeys, ABlockReadsItsBackgroundChoicesAsTheTableSays)
{
    struct TCase {
        const char* Line;
        bool Transparent;
        int32_t Background;
    };
    const TCase cases[] = {
        {nullptr, false, DocKey::kEffectBgOwn},
        {"TransparentBg=1", true, DocKey::kEffectBgOwn},
        {"TransparentBg=0", false, DocKey::kEffectBgOwn},
        {"TransparentBg=yes", false, DocKey::kEffectBgOwn},
        {"TransparentBg=", false, DocKey::kEffectBgOwn},
        {"CustomEffBg=1", false, DocKey::kEffectBgPrevious},
        {"CustomEffBg=2", false, DocKey::kEffectBgNext},
        {"CustomEffBg=3", false, DocKey::kEffectBgFade},
        {"CustomEffBg=+3", false, DocKey::kEffectBgFade},
        {"CustomEffBg=4", false, DocKey::kEffectBgOwn},  // no choice: its own
        {"CustomEffBg=-1", false, DocKey::kEffectBgOwn},
        {"CustomEffBg=NaN", false, DocKey::kEffectBgOwn},
        {"CustomEffBg=2.5", false, DocKey::kEffectBgOwn},
        {"CustomEffBg=fade", false, DocKey::kEffectBgOwn},
        {"CustomEffBg=99999999999", false, DocKey::kEffectBgOwn},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line ? c.Line : "(missing)");
        TRef<TIniFile> doc = TransitionBlock(c.Line);
        TIniList* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
        EXPECT_EQ(ReadDoc(slide, DocKey::TransparentBg), c.Transparent);
        EXPECT_EQ(ReadDoc(slide, DocKey::EffectBackground), c.Background);
    }
    EXPECT_FALSE(ReadDoc(static_cast<TIniList*>(nullptr), DocKey::TransparentBg));
    EXPECT_EQ(ReadDoc(static_cast<TIniList*>(nullptr), DocKey::EffectBackground),
              DocKey::kEffectBgOwn);
}

TEST(TransitionKeys, EffectTextsReadEmptyWhenMissingAndBackAsWritten)
{
    TRef<TIniFile> doc = test::IniDocFromText("[Main]\nobject TheEffect:AnEffect\nend\n");
    TIniList* entry = TIniFile::FindSection(doc.Get(), u"Main")->FindObject(u"TheEffect");
    for (const TDocTextKey* key : {&DocKey::EffectRef, &DocKey::EffectCaption,
                                   &DocKey::EffectGroup, &DocKey::EffectCheckKeys}) {
        SCOPED_TRACE(UnicodeToUTF8(key->Name));
        EXPECT_EQ(ReadDoc(entry, *key), u"");
        WriteDoc(entry, *key, u"Überblendung, zweite");
        EXPECT_EQ(ReadDoc(entry, *key), u"Überblendung, zweite");
    }
}

TEST(TransitionKeys, AnEntrysCheckIsOffUnlessItSaysOnWhileItsVariantIsOnUnlessItSaysOff)
{
    struct TCase {
        const char* Line;
        bool Checked;    // among the show's random picks
        bool VariantOn;  // a slide that names it plays it
    };
    const TCase cases[] = {
        {nullptr, false, true},        {"checked=1", true, true},    {"checked=0", false, false},
        {"checked=", false, true},     {"checked=yes", false, true}, {"checked=11", false, true},
        {"checked=10", false, true},   {"checked=-1", false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line ? c.Line : "(missing)");
        TRef<TIniFile> doc = test::IniDocFromText(
            "[Main]\nobject TheEffect:AnEffect\n  object dissolve:dissolve\n" +
            (c.Line ? "    " + std::string(c.Line) + "\n" : std::string()) + "  end\nend\n");
        // A block, not a list: the readers over a list take it, not the item reader.
        TIniObject* entry = TIniFile::FindSection(doc.Get(), u"Main")
                                ->FindObject(u"TheEffect")
                                ->FindObject(u"dissolve");
        ASSERT_TRUE(entry);
        EXPECT_EQ(ReadDoc(entry, DocKey::EffectChecked), c.Checked);
        EXPECT_EQ(ReadDoc(entry, DocKey::EffectVariantOn), c.VariantOn);
        const UnicodeString text = TIniList::ReadString(entry, u"checked", u"");
        EXPECT_EQ(ParseDoc(text, DocKey::EffectChecked), c.Checked);
        EXPECT_EQ(ParseDoc(text, DocKey::EffectVariantOn), c.VariantOn);
        EXPECT_EQ(ReadDoc(TIniList::FindKey(entry, u"checked"), DocKey::EffectChecked),
                  c.Checked);
    }
    EXPECT_TRUE(ReadDoc(static_cast<const TIniItem*>(nullptr), DocKey::EffectVariantOn));
}

TEST(TransitionKeys, ATransitionTimeIsAWholeNumberOfMillisecondsOrNone)
{
    struct TCase {
        const char* Line;
        int32_t Ms;
    };
    const TCase cases[] = {
        {nullptr, 0},          {"time=1500", 1500}, {"time=+1500", 1500},
        {"time=-1", -1},       {"time=abc", 0},     {"time=NaN", 0},
        {"time=1.5", 0},       {"time=", 0},        {"time=99999999999", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line ? c.Line : "(missing)");
        TRef<TIniFile> doc = TransitionBlock(c.Line);
        EXPECT_EQ(ReadDoc(TIniFile::FindSection(doc.Get(), u"Slide1"), DocKey::EffectTime),
                  c.Ms);
    }
}

TEST(TransitionKeys, ADialogIsTheHelpOnlyWhenItSaysSoAndAFileStatesItsKind)
{
    struct TCase {
        const char* Line;
        bool Help;
    };
    const TCase cases[] = {{nullptr, false}, {"help=1", true},  {"help=0", false},
                           {"help=yes", false}, {"help=11", false}, {"help=", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line ? c.Line : "(missing)");
        TRef<TIniFile> doc = TransitionBlock(c.Line);
        EXPECT_EQ(ReadDoc(TIniFile::FindSection(doc.Get(), u"Slide1"), DocKey::HelpDialog),
                  c.Help);
    }
    TRef<TIniFile> doc = test::IniDocFromText("[Main]\n");
    EXPECT_EQ(ReadDoc(doc.Get(), DocKey::FileKind), u"");
    WriteDoc(doc.Get(), DocKey::FileKind, DocKey::kSavedFileKind);
    EXPECT_EQ(TIniList::ReadString(TIniFile::FindSection(doc.Get(), u"Main"), u"type", u""),
              u"save");
}

// The keys of an effect entry, an object or a dialog live in no section of their own: reading or
// writing one through the document is a fault of the caller (it used to read the key from
// "Main" or "Slide" and write a stray key there), refused without touching the document.
TEST(TransitionKeys, KeysOfEntriesObjectsAndDialogsAreReadOnlyThroughTheirBlocks)
{
    TRef<TIniFile> doc = test::IniDocFromText("[Main]\ntime=500\ncaption=x\n[Slide]\nhelp=1\n");
    EXPECT_THROW(ReadDoc(doc.Get(), DocKey::EffectTime), EAssertionFailed);
    EXPECT_THROW(ReadDoc(doc.Get(), DocKey::EffectCaption), EAssertionFailed);
    EXPECT_THROW(ReadDoc(doc.Get(), DocKey::HelpDialog), EAssertionFailed);
    EXPECT_THROW(ReadDoc(doc.Get(), DocKey::TransparentBg), EAssertionFailed);
    EXPECT_THROW(WriteDoc(doc.Get(), DocKey::EffectTime, 5), EAssertionFailed);
    EXPECT_THROW(WriteDoc(doc.Get(), DocKey::HelpDialog, true), EAssertionFailed);
    EXPECT_EQ(doc->SectionList()->Count(), 2) << "no section made";
    EXPECT_EQ(TIniList::ReadString(TIniFile::FindSection(doc.Get(), u"Main"), u"time", u""),
              u"500");
    EXPECT_EQ(TIniList::ReadString(TIniFile::FindSection(doc.Get(), u"Slide"), u"help", u""),
              u"1");
    // The blocks they live in read them.
    TIniList* main = TIniFile::FindSection(doc.Get(), u"Main");
    EXPECT_EQ(ReadDoc(main, DocKey::EffectTime), 500);
    EXPECT_EQ(ReadDoc(main, DocKey::EffectCaption), u"x");
    EXPECT_EQ(SectionOf(DocKey::FileKind.Block), UnicodeString(u"Main"));
}

}  // namespace
}  // namespace kov
