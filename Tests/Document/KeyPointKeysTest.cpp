// The keys of keyframes, of an object's visible window and of the section "PathModifiers": every
// value a file can hold reads as the table says, and a writer puts what the readers take back.
#include "IniTestDoc.h"
#include "KovDocKeyPointKeys.h"
#include "KovDocPathKeys.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <cfloat>
#include <string>

namespace kov {
namespace {

// The first keyframe block of "[S]" holding lines (none when empty).
struct TKeyPoint {
    TRef<TIniFile> Doc;
    TIniList* Block = nullptr;

    explicit TKeyPoint(const std::string& lines)
    {
        Doc = test::IniDocFromText("[S]\nobject P:Image\n  object KeyPoint1:KeyPoint\n" + lines +
                                   "  end\nend\n");
        Block = TIniFile::FindSection(Doc.Get(), u"S")->FindObject(u"P")->FindObject(
            u"KeyPoint1");
    }
};

std::string Line(const char* line) { return line ? "    " + std::string(line) + "\n" : ""; }

// A keyframe's time counts whole ms: the show, the style templates and the transitions' rescaling
// all take the digits before a point (a time with a fraction read as 0 in two of them).
TEST(KeyPointKeys, ATimeIsTheWholeMillisecondsBeforeAPoint)
{
    const std::pair<const char*, int32_t> cases[] = {
        {nullptr, 0},
        {"Time=1500", 1500},
        {"Time=1500.9", 1500},
        {"Time=-250.5", -250},
        {"Time=+7", 7},
        {"Time=.5", 0},
        {"Time=1e3", 0},
        {"Time=12abc", 0},
        {"Time=", 0},
        {"Time=99999999999", 2147483647},
        {"Time=-99999999999", -2147483647 - 1},
    };
    for (const auto& [line, ms] : cases) {
        SCOPED_TRACE(line ? line : "(missing)");
        TKeyPoint kp(Line(line));
        EXPECT_EQ(ReadKeyFrameTime(kp.Block), ms);
    }
    EXPECT_EQ(ReadKeyFrameTime(nullptr), 0);
}

TEST(KeyPointKeys, AnOriginIsOneOfFourWordsInAnyCaseElseTheSlidesBegin)
{
    const std::pair<const char*, int32_t> cases[] = {
        {nullptr, DocKey::kKeyOriginSlideBegin},
        {"Origin=SlideBegin", DocKey::kKeyOriginSlideBegin},
        {"Origin=PrevEffectEnd", DocKey::kKeyOriginPrevEffectEnd},
        {"Origin=nexteffectbegin", DocKey::kKeyOriginNextEffectBegin},
        {"Origin=SLIDEEND", DocKey::kKeyOriginSlideEnd},
        {"Origin=Somewhere", DocKey::kKeyOriginSlideBegin},
        {"Origin=", DocKey::kKeyOriginSlideBegin},
        {"Origin=SlideEnds", DocKey::kKeyOriginSlideBegin},
    };
    for (const auto& [line, origin] : cases) {
        SCOPED_TRACE(line ? line : "(missing)");
        TKeyPoint kp(Line(line));
        EXPECT_EQ(ReadKeyFrameOrigin(kp.Block), origin);
    }
    EXPECT_EQ(ReadKeyFrameOrigin(nullptr), DocKey::kKeyOriginSlideBegin);
}

// What the object model's SaveTime, the templates and the publisher write: the origin's word,
// then the time as a whole number, made at the block's end when missing.
TEST(KeyPointKeys, WritingATimeWritesTheWordAndTheNumberTheReadersTakeBack)
{
    TKeyPoint kp(Line("grps=3"));
    for (int32_t origin = 0; origin < 4; ++origin) {
        SCOPED_TRACE(origin);
        WriteKeyFrameTime(kp.Block, origin, -40 + origin);
        EXPECT_EQ(ReadKeyFrameOrigin(kp.Block), origin);
        EXPECT_EQ(ReadKeyFrameTime(kp.Block), -40 + origin);
        EXPECT_EQ(TIniList::ReadString(kp.Block, u"Origin", u""),
                  DocKey::kKeyOriginWords[origin]);
    }
    ASSERT_EQ(kp.Block->Count(), 3);
    EXPECT_EQ(kp.Block->Items(1)->GetName(), u"Origin");
    EXPECT_EQ(kp.Block->Items(2)->GetName(), u"Time");
    EXPECT_EQ(TIniList::ReadString(kp.Block, u"Time", u""), u"-37");
}

// The single numbers read as every keyframe number does; a keyframe that does not say keys every
// group at the default of each number (a scale of 100, the rest 0).
TEST(KeyPointKeys, NumbersReadTheirDefaultsWhenMissingOrUnreadable)
{
    const TDocFloatKey* keys[] = {&DocKey::KeyDepth,         &DocKey::KeyScaleX,
                                  &DocKey::KeyScaleY,        &DocKey::KeyAngleX,
                                  &DocKey::KeyAngleY,        &DocKey::KeyBlur,
                                  &DocKey::KeyBlurDirection, &DocKey::KeyBokeh,
                                  &DocKey::KeyFrameOffsetX,  &DocKey::KeyFrameOffsetY};
    TKeyPoint empty("");
    EXPECT_EQ(ReadDoc(empty.Block, DocKey::KeyGroups), 255);
    for (const TDocFloatKey* key : keys) {
        const std::string name = UnicodeToUTF8(key->Name);
        SCOPED_TRACE(name);
        const double def = name.rfind("Scale", 0) == 0 ? 100.0 : 0.0;
        EXPECT_EQ(ReadDoc(empty.Block, *key), def);
        EXPECT_EQ(ReadDoc(TKeyPoint(Line((name + "=x").c_str())).Block, *key), def);
        EXPECT_EQ(ReadDoc(TKeyPoint(Line((name + "=-12.5").c_str())).Block, *key), -12.5);
        EXPECT_EQ(ReadDoc(TKeyPoint(Line((name + "=1e40").c_str())).Block, *key),
                  double(FLT_MAX));
    }
    EXPECT_EQ(ReadDoc(TKeyPoint(Line("grps=6")).Block, DocKey::KeyGroups), 6);
    EXPECT_EQ(ReadDoc(TKeyPoint(Line("grps=all")).Block, DocKey::KeyGroups), 255);
    EXPECT_EQ(ReadDoc(TKeyPoint(Line("Position=1.5,-2")).Block, DocKey::KeyPosition), u"1.5,-2");
    EXPECT_EQ(ReadDoc(empty.Block, DocKey::KeyCenter), u"");
}

TEST(KeyPointKeys, AVisibleWindowIsTwoNumberedOffsetsOfTheObject)
{
    TRef<TIniFile> doc = test::IniDocFromText(
        "[S]\nobject P:Box\n  DeltaTime1=100\n  DeltaTime2=250.5\n  DeltaTime3=9\nend\n"
        "object Q:Box\n  DeltaTime1=x\n  DeltaTime2=1e20\nend\n");
    TIniList* s = TIniFile::FindSection(doc.Get(), u"S");
    TIniList* p = s->FindObject(u"P");
    TIniList* q = s->FindObject(u"Q");
    EXPECT_EQ(ReadDoc(p, DocKey::ObjectDeltaTime, DocKey::kDeltaTimeStart), 100);
    EXPECT_EQ(ReadDoc(p, DocKey::ObjectDeltaTime, DocKey::kDeltaTimeEnd), 250.5);
    EXPECT_EQ(ReadDoc(q, DocKey::ObjectDeltaTime, DocKey::kDeltaTimeStart), 0);
    EXPECT_EQ(ReadDoc(q, DocKey::ObjectDeltaTime, DocKey::kDeltaTimeEnd), 2147483647.0);
    EXPECT_EQ(ReadDoc(s, DocKey::ObjectDeltaTime, DocKey::kDeltaTimeStart), 0) << "missing";
    // New objects write whole numbers as whole numbers.
    WriteDoc(q, DocKey::ObjectDeltaTime, 0, DocKey::kDeltaTimeStart);
    EXPECT_EQ(TIniList::ReadString(q, u"DeltaTime1", u""), u"0");
}

// The player reads back what the project's writer put: macros numbered from 0.
TEST(KeyPointKeys, PathMacrosAreNumberedFromZero)
{
    TRef<TIniFile> doc = test::IniDocFromText(
        "[PathModifiers]\nEnv0=%a%\nPath0=/data/a\nDef0=1\nEnv1=%b%\nDef1=yes\nCount=2\n"
        "storepaths=/res/store|/res/project\n");
    TIniList* mods = TIniFile::FindSection(doc.Get(), DocKey::kPathModifiersSection);
    EXPECT_EQ(ReadDoc(mods, DocKey::PathModifierCount), 2);
    EXPECT_EQ(ReadDoc(mods, DocKey::PathMacroName, 0), u"%a%");
    EXPECT_EQ(ReadDoc(mods, DocKey::PathMacroFolder, 0), u"/data/a");
    EXPECT_TRUE(ReadDoc(mods, DocKey::PathMacroDefault, 0));
    EXPECT_EQ(ReadDoc(mods, DocKey::PathMacroName, 1), u"%b%");
    EXPECT_EQ(ReadDoc(mods, DocKey::PathMacroFolder, 1), u"") << "missing";
    EXPECT_FALSE(ReadDoc(mods, DocKey::PathMacroDefault, 1)) << "not a switch";
    EXPECT_EQ(ReadDoc(doc.Get(), DocKey::StorePaths), u"/res/store|/res/project");
    TRef<TIniFile> none = test::IniDocFromText("[Main]\n");
    EXPECT_EQ(ReadDoc(none.Get(), DocKey::StorePaths), u"");
    EXPECT_EQ(ReadDoc(none.Get(), DocKey::PathModifierCount), 0);

    WriteDoc(mods, DocKey::PathMacroName, u"%c%", 2);
    WriteDoc(mods, DocKey::PathMacroDefault, false, 2);
    EXPECT_EQ(TIniList::ReadString(mods, u"Env2", u""), u"%c%");
    EXPECT_EQ(TIniList::ReadString(mods, u"Def2", u""), u"0");
}

}  // namespace
}  // namespace kov
