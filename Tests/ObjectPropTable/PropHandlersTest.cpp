// The property table's value handlers and visibility rules: converted values on fixture
// objects, clip values shared through the project's clip tracks, and rows shown or hidden by
// the rows that control them.
#include "qxKovObjectPropListCfg.h"

#include "ControlLibTestUtil.h"
#include "ObjectsTestSupport.h"
#include "PropTableTestSupport.h"
#include "SlideTestSupport.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxKovButton.h"
#include "qxKovObjectProps.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// GetRow gives null for an index outside 0 to 87, and callers use the result at once, so pass only
// real row numbers.
TPropCfg* TableRow(int32_t index) { return GetPropCfgList()->GetRow(index); }

// The text starts as "junk" so that a handler which leaves it alone is noticed. Where a test
// expects "" together with handled false, it proves that a declining LoadValue also clears the
// text.
std::string Loaded(int32_t row, TKovObjectProps* object, TKovEditorSrc* src = nullptr,
                   bool* handled = nullptr)
{
    UnicodeString v = u"junk";
    const bool ok = TableRow(row)->LoadValue(src, object, v);
    if (handled)
        *handled = ok;
    return UnicodeToUTF8(v);
}

std::string Key(TKovObjectProps* object, const char16_t* key)
{
    return UnicodeToUTF8(object->ReadString(key, u"<none>"));
}

// One line per table row on an options list, so rules can be watched on real lines.
struct TRowLines {
    TRowLines() { List = CreateOptionsList(Tree.Root.Get()); }
    // Each row gets a line of its own, so hiding one row's line cannot change what LineShown says
    // of another. Props is keyed by table index; adding an index twice would leave the first line
    // on the list but out of reach of Set.
    TOptionsProp* Add(int32_t row)
    {
        TOptionsProp* p = List->AddLine()->AddProp(&CreateEditProp, u"row");
        Props[row] = p;
        return p;
    }
    // Sets the controlling row's value and runs the rules of every row it controls.
    void Set(int32_t control, const UnicodeString& value)
    {
        // The controlling row is Index minus DependOffset: row 5 has offset 1 and so control 4,
        // while row 58 is controlled from further down by row 86, with offset -28. Rows without a
        // predicate must be skipped: offset 0 would name the row as its own control and the call
        // would go through null. The value is only handed to the rules, not stored anywhere.
        for (auto& [index, prop] : Props) {
            const TPropCfg* row = TableRow(index);
            if (row->DependPredicate && row->Index - row->DependOffset == control)
                row->DependPredicate(prop, value);
        }
    }
    // A rule may hide a whole line or only the editor on it, so the two are asked separately. Both
    // throw for a row that was not added.
    bool LineShown(int32_t row) { return Props.at(row)->Line->GetVisible(); }
    bool EditorShown(int32_t row) { return Props.at(row)->GetVisible(); }
    TFixedTree Tree;
    TFrameOptionsList* List = nullptr;
    std::map<int32_t, TOptionsProp*> Props;
};

TEST(PropRules, FillModeShowsTheFillColours)
{
    struct Case { const char16_t* Mode; bool First; bool Second; const char* Why; };
    const Case kCases[] = {
        {u"", false, false, "empty hides both"},
        {u"Solid", true, false, "solid: the first colour only"},
        {u"HGradient", true, true, "a gradient shows both"},
        {u"TRBLGradient", true, true, "another gradient"},
        // The second colour's row follows the box: any case of "Solid", and any word it does
        // not know, is filled with the first colour alone (the row showed a second colour
        // for "solid" that the box never draws).
        {u"solid", true, false, "any case of \"Solid\" is solid"},
        {u"Radial", true, false, "a word the box does not know is solid"},
        {u"vgradient", true, true, "a gradient in any case"},
    };
    TRowLines lines;
    lines.Add(5);
    lines.Add(6);
    // The cases share the same two lines, so the order adds coverage: after the empty mode has
    // hidden both colours, "Solid" must bring the first one back, and "Radial" must hide the
    // second again after a gradient.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        lines.Set(4, c.Mode);
        EXPECT_EQ(lines.LineShown(5), c.First);
        EXPECT_EQ(lines.EditorShown(6), c.Second);
        EXPECT_TRUE(lines.LineShown(6)) << "the gradient rule leaves the line alone";
    }
    // The last case, "vgradient", left the editor shown, so this call really hides it and still
    // answers false. The answer reports a change of the line, not of the editor.
    EXPECT_FALSE(VisibleForGradient(lines.Props[6], u"Solid")) << "never asks for a re-layout";
}

TEST(PropRules, MaskModeShowsItsRows)
{
    struct Case { const char16_t* Mode; const char* Shown; const char* Why; };
    const Case kCases[] = {
        {u"0", "", "opacity: none"},
        {u"1", "11", "displacement"},
        {u"2", "12,13,14", "chroma displacement"},
        {u"3", "15", "gradient"},
        {u"4", "16", "blend"},
        {u"x", "", "not a number reads as 0"},
        {u"", "", "empty"},
    };
    TRowLines lines;
    // Rows 11 to 16 all answer to row 10 but through different rules. All six are present for
    // every mode, so a mode that shows a row too many fails as surely as one that shows too few.
    for (int32_t r = 11; r <= 16; ++r)
        lines.Add(r);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        lines.Set(10, c.Mode);
        // Builds the list in the form of the Shown column: for mode "2" it grows from "12" to
        // "12,13" to "12,13,14". No shown row leaves it empty, which is what "0", "x" and ""
        // expect.
        std::string shown;
        for (int32_t r = 11; r <= 16; ++r)
            if (lines.LineShown(r))
                shown += (shown.empty() ? "" : ",") + std::to_string(r);
        EXPECT_EQ(shown, c.Shown);
    }
}

TEST(PropRules, RulesAnswerWhetherTheyChangedTheLine)
{
    TRowLines lines;
    TOptionsProp* p = lines.Add(11);
    // These calls form a chain on one line, so their order matters. The line starts shown, "0"
    // hides it, "true" finds it hidden already and changes nothing, and VisibleWhenOff then shows
    // it again because "yes" is not "1". A null editor is accepted and counts as no change.
    EXPECT_FALSE(VisibleWhenOn(p, u"1")) << "already shown";
    EXPECT_TRUE(VisibleWhenOn(p, u"0"));
    EXPECT_FALSE(VisibleWhenOn(p, u"true")) << "only \"1\" is on";
    EXPECT_TRUE(VisibleWhenOff(p, u"yes"));
    EXPECT_FALSE(VisibleWhenOn(nullptr, u"1"));
}

TEST(PropRules, ActionsOtherThanNoneShowTheHoverColours)
{
    struct Case { const char16_t* Action; bool Shown; };
    const Case kCases[] = {{u"None", false}, {u"none", false}, {u"NONE", false}, {u"", false},
                           {u"NextSlide", true}, {u"OpenWebsite('x')", true}};
    TRowLines lines;
    lines.Add(58);
    lines.Add(59);
    for (const Case& c : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Action));
        lines.Set(86, c.Action);
        EXPECT_EQ(lines.LineShown(58), c.Shown);
        EXPECT_EQ(lines.LineShown(59), c.Shown);
        // The rule called directly must agree with the rule the table reached through the
        // dependency of rows 58 and 59. A different rule set on those rows would make the two
        // answers part.
        EXPECT_EQ(PredicateShows(&VisibleWhenActionSet, c.Action), c.Shown);
    }
}

TEST(PropHandlers, MipBiasShowsTwoHundredTimesTheStoredBias)
{
    // Loading multiplies by 200 and rounds to a whole number, and saving rounds the typed number
    // before dividing by 200. So 0.1 shows 20, and a typed 7.6 becomes 8 and is stored as 0.04.
    // The clamp is at the largest 32-bit integer: 2147483647 / 200 gives the 10737418.235 of the
    // huge case.
    struct Case { const char* Stored; const char* Shown; const char16_t* Typed; const char* Saved; const char* Why; };
    const Case kCases[] = {
        {"0.1", "20", u"-128", "-0.64", "the row's range is -128..128 for -0.64..0.64"},
        {"", "0", u"128", "0.64", "no key"},
        {"abc", "0", u"abc", "0", "text reads as 0"},
        {"nan", "0", u"nan", "0", "not a number"},
        {"1e300", "2147483647", u"1e300", "10737418.235", "huge values are clamped"},
        {"-0.005", "-1", u"7.6", "0.04", "rounded half away from zero"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        // A new object per case is needed because the save below replaces the bias that the load
        // has just checked.
        TSlideFixture f;
        f.Load(std::string("object I:Image\nMipLodBias=") + c.Stored + "\nend\n");
        EXPECT_EQ(Loaded(17, f.Child(0)), c.Shown);
        EXPECT_TRUE(TableRow(17)->SaveValue(nullptr, f.Child(0), c.Typed));
        EXPECT_EQ(Key(f.Child(0), u"MipLodBias"), c.Saved);
    }
}

TEST(PropHandlers, MipBiasOfAButtonLivesOnItsText)
{
    TSlideFixture f;
    // The first button's text holds 0.5, which shows as 100 on the button's own row. The second
    // button has only an image, so there is nowhere to keep a bias.
    f.Load("object B:Button\nobject T:Text\nMipLodBias=0.5\nend\nend\n"
           "object C:Button\nobject I:Image\nend\nend\n");
    EXPECT_EQ(Loaded(17, f.Child(0)), "100");
    // Preset to true, so the false expected below can only come from LoadValue's answer.
    bool handled = true;
    EXPECT_EQ(Loaded(17, f.Child(1), nullptr, &handled), "");
    EXPECT_FALSE(handled) << "a button whose first child is not a text declines";
    EXPECT_FALSE(TableRow(17)->SaveValue(nullptr, f.Child(1), u"5"));
    // The declined save must not fall back to writing the key on the button itself.
    EXPECT_EQ(Key(f.Child(1), u"MipLodBias"), "<none>");
}

TEST(PropHandlers, HideBitsShowTheSides)
{
    TSlideFixture f;
    // HideMode holds one bit per side, set when the side is hidden: 2 for the front (row 79) and 1
    // for the back (row 80). The rows show the opposite, so 3 gives "0" in both. Showing the front
    // clears 2 and leaves 1; showing the back then leaves 0.
    f.Load("object I:Image\nHideMode=3\nend\n");
    TKovObjectProps* o = f.Child(0);
    EXPECT_EQ(Loaded(79, o), "0");
    EXPECT_EQ(Loaded(80, o), "0");
    TableRow(79)->SaveValue(nullptr, o, u"1");  // show the front
    EXPECT_EQ(Key(o, u"HideMode"), "1");
    EXPECT_EQ(Loaded(79, o), "1");
    EXPECT_EQ(Loaded(80, o), "0");
    // The back is hidden already. The bit is set rather than added or toggled, so the key stays at
    // 1.
    TableRow(80)->SaveValue(nullptr, o, u"yes");  // anything but "1" hides
    EXPECT_EQ(Key(o, u"HideMode"), "1");
    TableRow(80)->SaveValue(nullptr, o, u"1");
    EXPECT_EQ(Key(o, u"HideMode"), "0");
}

TEST(PropHandlers, ButtonTextInsetAndOffsets)
{
    struct Case { const char* Scale; const char* Shown; };
    // The inset is 100 minus the larger of the two scales, kept within 0 to 99. Scales 50 and 62.5
    // give 100 - 62.5 = 37.5, scale 0 gives 99 instead of 100, and scale 150 gives 0 instead of
    // -50.
    const Case kCases[] = {{"ScaleX=100\nScaleY=100", "0"}, {"ScaleX=0\nScaleY=0", "99"},
                           {"ScaleX=50\nScaleY=62.5", "37.5"}, {"ScaleX=150\nScaleY=150", "0"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Scale);
        TSlideFixture f;
        // The qualified name is needed: test::Key finds the keyframe text helper declared directly
        // in kov::test, while a plain Key would find this file's own key reader in the unnamed
        // namespace.
        f.Load("object B:Button\nobject T:Text\n" + test::Key(0, kScaleG | kPosG, c.Scale) +
               "end\nend\n");
        TKovObjectProps* button = f.Child(0);
        EXPECT_EQ(Loaded(73, button), c.Shown);
        ASSERT_TRUE(TableRow(73)->SaveValue(nullptr, button, u"30"));
        TKovKeyFrame* frame = button->Children[0]->KeyFrames.Get(0);
        // A typed 30 sets both scales to 100 - 30 = 70, so scales that differed, such as 50 and
        // 62.5, become equal.
        EXPECT_FLOAT_EQ(frame->StoredParam(kpScaleX), 70);
        EXPECT_FLOAT_EQ(frame->StoredParam(kpScaleY), 70);
        EXPECT_EQ(Loaded(73, button), "30") << "typed 30 shows 30 again";
        // The offsets are saved after the inset and keep fractions and negative values, unlike the
        // inset with its lower limit of 0.
        ASSERT_TRUE(TableRow(75)->SaveValue(nullptr, button, u"12.5"));
        ASSERT_TRUE(TableRow(76)->SaveValue(nullptr, button, u"-3"));
        EXPECT_EQ(Loaded(75, button), "12.5");
        EXPECT_EQ(Loaded(76, button), "-3");
    }
    TSlideFixture other;
    // Two ways to have no usable text: the first button's child is an image, and the second one's
    // text has no keyframe to hold a scale. Both must decline loading and saving alike.
    other.Load("object B:Button\nobject I:Image\nend\nend\nobject C:Button\nobject T:Text\nend\n"
               "end\n");
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first child not a text" : "a text without keyframes");
        bool handled = true;
        EXPECT_EQ(Loaded(73, other.Child(i), nullptr, &handled), "");
        EXPECT_FALSE(handled);
        EXPECT_FALSE(TableRow(73)->SaveValue(nullptr, other.Child(i), u"30"));
    }
}

// A button without "BtnMinWidth" (no new button writes it) is drawn at its theme's least
// width: the row shows that width, not 0.
TEST(PropHandlers, TheMinimumWidthRowShowsTheWidthTheButtonIsDrawnWith)
{
    TSlideWorld w;
    w.LoadObjects("object A:Button\nend\nobject B:Button\nBtnMinWidth=12.5\nend\n");
    for (int32_t i = 0; i < 2; ++i) {
        auto* button = dynamic_cast<TKovButton*>(w.Child(i));
        // The drawn width can be found only through Props->DrawObject. Checking the link here
        // keeps a broken world from looking like a fault in the row.
        ASSERT_TRUE(button && w.Child(i)->Props->DrawObject == button);
        // Only the button without a stored width gets 150. The other one must show its key
        // whatever the drawn object holds.
        if (i == 0)
            button->BtnMinWidth = 150;  // what its theme gave
    }
    EXPECT_EQ(Loaded(74, w.Child(0)->Props), "150");
    EXPECT_EQ(Loaded(74, w.Child(1)->Props), "12.5") << "a stored width is shown as stored";
    TSlideFixture f;
    f.Load("object B:Button\nend\n");
    EXPECT_EQ(Loaded(74, f.Child(0)), "0") << "no drawn button: the row's own default";
}

TEST(PropHandlers, MinimumWidthAndChromaKey)
{
    TSlideFixture f;
    // The width is stored as "12.50" and shown as "12.5", so the row formats a number and does not
    // pass the text through.
    f.Load("object B:Button\nBtnMinWidth=12.50\nend\nobject V:Video\nend\n"
           "object W:Video\nChromaDelta=0.2\nend\n");
    EXPECT_EQ(Loaded(74, f.Child(0)), "12.5");
    TableRow(74)->SaveValue(nullptr, f.Child(0), u"abc");
    EXPECT_EQ(Key(f.Child(0), u"BtnMinWidth"), "0");
    TKovObjectProps* v = f.Child(1);
    EXPECT_EQ(Loaded(54, v), "0");
    // The row already shows "0" for the absent key, so saving "0" is no change and leaves the
    // object without the key.
    TableRow(54)->SaveValue(nullptr, v, u"0");
    EXPECT_EQ(Key(v, u"ChromaEnable"), "<none>") << "an unchanged check writes nothing";
    TableRow(54)->SaveValue(nullptr, v, u"1");
    EXPECT_EQ(Key(v, u"ChromaEnable"), "1");
    // Switching the key on also fills in a tolerance of 0.05 when the object has none. The second
    // video below has 0.2 and keeps it.
    EXPECT_EQ(Key(v, u"ChromaDelta"), "0.05");
    TableRow(54)->SaveValue(nullptr, v, u"0");
    EXPECT_EQ(Key(v, u"ChromaEnable"), "0");
    TableRow(54)->SaveValue(nullptr, f.Child(2), u"1");
    EXPECT_EQ(Key(f.Child(2), u"ChromaDelta"), "0.2") << "a set tolerance is kept";
}

TEST(PropHandlers, AKeylessRowIsAProgrammingError)
{
    TSlideFixture f;
    f.Load("object I:Image\nend\n");
    auto list = New<TPropCfgList>();
    // AddRow refuses a row without object types, so the mask comes first. Otherwise the test would
    // fail there and not reach the missing key.
    list->TypeMask = 0xFFFF;
    TPropCfg* row = list->AddRow(u"x", pkInteger, u"")->SetHandler(&MipBiasHandler);
    UnicodeString v;
    // The row is created without complaint. The assertion comes only when the handler needs the
    // row's key to read a value.
    EXPECT_THROW(row->LoadValue(nullptr, f.Child(0), v), EAssertionFailed);
}

// One shared clip. A video is linked when its ClipGUID matches the clip's, and it is the master
// when its GUID also matches MasterID. Volume 50 and multiplier 2 differ from the objects' own
// values, so a test can tell which side was read.
constexpr const char* kClipProject =
    "[Tracks]\nobject Clip1:VideoClip\nClipGUID={C1}\nMasterID={M}\nClipCaption=Beach\n"
    "Volume=50\nFPSMultiplier=2\nend\n";

TEST(PropHandlers, ClipTimesRoundTripThroughTheFrameRateMultiplier)
{
    struct Case { int32_t Row; const char* Keys; const char* Shown; const char16_t* Typed; const char* Key; const char* Stored; const char* Why; };
    // Times are stored in milliseconds. Rows 50 and 51 divide by FPSMultiplier to show and
    // multiply to save: 10000 / 2 is 0:05.000, and 1:00.250 is 60250 * 2 = 120500. Row 53 does
    // neither. Hours appear only when needed: 3723004 is 1 h, 2 min, 3 s and 4 ms.
    const Case kCases[] = {
        {50, "StartVideoTime=10000\nFPSMultiplier=2", "0:05.000", u"0:05.000", "StartVideoTime",
         "10000", "what is shown stores what was there"},
        {50, "StartVideoTime=10000\nFPSMultiplier=2", "0:05.000", u"1:00.250",
         "StartVideoTime", "120500", "a typed start is multiplied back"},
        {51, "Duration=8000\nFPSMultiplier=2", "0:04.000", u"0:04.000", "Duration", "8000",
         "the duration through the speed map"},
        {53, "StartKOVTime=1500\nFPSMultiplier=2", "0:01.500", u"0:02.000", "StartKOVTime",
         "2000", "the slide start has no multiplier"},
        {50, "StartVideoTime=3000", "0:03.000", u"-0:01.000", "StartVideoTime", "0",
         "no multiplier; a negative time becomes 0"},
        {50, "StartVideoTime=x", "0:00.000", u"abc", "StartVideoTime", "0",
         "unreadable texts read as 0"},
        {50, "StartVideoTime=3723004\nFPSMultiplier=1", "1:02:03.004", u"1:02:03.004",
         "StartVideoTime", "3723004", "hours when not 0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        f.Load(std::string("object V:Video\n") + c.Keys + "\nend\n");
        TKovObjectProps* v = f.Child(0);
        EXPECT_EQ(Loaded(c.Row, v), c.Shown);
        // No editor source is passed, so the multiplier comes from the object's own keys. With a
        // linked clip it would come from the clip, as the next test shows.
        ASSERT_TRUE(TableRow(c.Row)->SaveValue(nullptr, v, c.Typed));
        EXPECT_EQ(Key(v, UTF8ToUnicode(c.Key).c_str()), c.Stored);
    }
}

TEST(PropHandlers, LinkedClipValuesFollowTheClipsMasterEntry)
{
    auto src = New<TDocEditorSrc>(kClipProject);
    TSlideFixture f;
    // The GUIDs are in lower case here and in upper case in the project, so the link must be found
    // without regard to case. The object's own volume of 90 must lose to the clip's 50.
    f.Load("object V:Video\nClipGUID={c1}\nGUID={m}\nVolume=90\nStartVideoTime=4000\nend\n"
           "object A:Audio\nend\n");
    TKovObjectProps* v = f.Child(0);
    EXPECT_EQ(Loaded(48, v, src.Get()), "50") << "pulled from the clip";
    EXPECT_EQ(Loaded(41, f.Child(1), src.Get()), "100") << "an empty volume reads 100";
    TableRow(48)->SaveValue(src.Get(), v, u"70");
    // The new volume is looked up in the clip itself, since a linked value belongs to the project
    // and not to the slide object.
    TIniObject* clip = src->FindSection(u"Tracks")->GetFirstObject();
    EXPECT_EQ(TIniList::ReadString(clip, u"Volume", u""), u"70");
    EXPECT_EQ(src->Commits, 1);
    TableRow(48)->SaveValue(src.Get(), v, u"70");
    EXPECT_EQ(src->Commits, 1) << "an unchanged value commits nothing";
    // The clip's multiplier governs the linked start.
    EXPECT_EQ(Loaded(50, v, src.Get()), "0:02.000");
    TableRow(50)->SaveValue(src.Get(), v, u"0:03.000");
    EXPECT_EQ(TIniList::ReadString(clip, u"StartVideoTime", u""), u"6000");
}

TEST(PropHandlers, TheClipLinkCaptionTellsTheLinkState)
{
    // The table's first use loads the program's language, which would replace the texts below.
    ASSERT_NE(TableRow(55), nullptr);
    TLanguageFixture lang({{u"Objects", u"ComboVideo1", u"Not linked"},
                           {u"Objects", u"ComboVideo2", u"Master"},
                           {u"Objects", u"ComboVideo3", u"Copy of"}});
    FinishPropCfgModule();  // the texts are looked up again
    auto src = New<TDocEditorSrc>(kClipProject);
    TSlideFixture f;
    // The four videos stand for the four link states: no link, the GUID that the clip names as
    // master, another GUID on the same clip, and a clip that the project does not have. Only the
    // copy adds the clip's caption, "Beach".
    f.Load("object V:Video\nend\nobject W:Video\nClipGUID={C1}\nGUID={M}\nend\n"
           "object X:Video\nClipGUID={C1}\nGUID={N}\nend\nobject Y:Video\nClipGUID={C9}\nend\n");
    EXPECT_EQ(Loaded(55, f.Child(0), src.Get()), "Not linked");
    EXPECT_EQ(Loaded(55, f.Child(1), src.Get()), "Master");
    EXPECT_EQ(Loaded(55, f.Child(2), src.Get()), "Copy of: Beach");
    EXPECT_EQ(Loaded(55, f.Child(3), src.Get()), "Not linked") << "no such clip";
    // The caption is worked out from the link, so the row has nothing to store and declines the
    // text.
    EXPECT_FALSE(TableRow(55)->SaveValue(src.Get(), f.Child(1), u"x"));
    // Drops the texts taken from this test's language, so that later tests do not see them.
    FinishPropCfgModule();
}

}  // namespace
}  // namespace kov::test
