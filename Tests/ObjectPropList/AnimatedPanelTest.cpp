// The "Animation" tab of the object editor's property panel without a display: the common
// value of several keyframes, what an edit writes and reports, group keying, the groups a
// selection may use, Frame X and Y shown with the opposite sign, the keyframe time, the
// measure units text, the scale lock and the Pan and Zoom value menus.
#include "qxKovObjectPropList.h"

#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "KovObjectEditorCommands.h"
#include "qxFloatEditHelper.h"
#include "qxFrameColorHelper.h"
#include "qxFrameEdit.h"
#include "qxMenuServices.h"
#include "qxStdFrameControls.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxStdFrameEdit.h"
#include "qxIni.h"
#include "qxKovObjectEditorControls.h"
#include "qxKovObjectEditorMods.h"
#include "qxKovObjectFilters.h"
#include "qxKovObjectProps.h"
#include "qxUTF8.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace kov::test {
namespace {

// Builds one slide from ini text with an object for each type, loads it through the property
// loader and sets a panel beside it, whose change records pile up in Records. The constructor
// binds no keyframes, so a test stores its parameters first and then calls Bind().
struct TAnimWorld {
    TRef<TIniFile> Doc;
    TRef<TKovObjectProps> Root;
    std::vector<TPropChangeInfo> Records;
    // Last, so it goes first: an edit that loses the focus as the panel goes still commits its
    // text, into keyframes that must be alive then (as the editor's objects outlive its panel).
    TFixedTree Ui;
    TKovObjectPropList* List = nullptr;

    // One keyframe per type, every group keyed unless grps says otherwise; inner[i] is added
    // to keyframe i's block (modifier and filter blocks).
    explicit TAnimWorld(std::vector<const char*> types, std::vector<int> grps = {},
                        std::vector<std::string> inner = {})
    {
        List = CreateObjectPropList(Ui.Root.Get());
        List->SetBoundsRect({0, 0, 320, 500});
        std::string blocks;
        for (size_t i = 0; i < types.size(); ++i) {
            const std::string n = "O" + std::to_string(i);
            // The value is a bit mask with bit g for group g: 255 keys groups 0 to 7, and 255 &
            // ~(1 << kgPos) leaves out Pan alone. If grps is shorter than types, the remaining
            // keyframes key every group.
            const int g = i < grps.size() ? grps[i] : 255;
            // The first "end" closes the keyframe K and the second one the object, so the inner
            // text ahead of both lands in the keyframe's block. Times are 1000, 2000 and so on, so
            // no two keyframes start with the same time.
            blocks += "object " + n + ":" + types[i] + "\nGUID={" + n + "}\nobject K:KeyPoint\n" +
                      "Time=" + std::to_string(1000 * (i + 1)) + "\ngrps=" + std::to_string(g) +
                      "\n" + (i < inner.size() ? inner[i] : std::string()) + "end\nend\n";
        }
        Doc = IniDocFromText("[Slide1]\nobject Container:Root\n" + blocks + "end\n");
        Root = New<TKovObjectProps>();
        Root->LoadFromNode(TIniFile::FindSection(Doc.Get(), u"Slide1")->FindObject(u"Container"),
                           TKovSlideTimes{5000, 0, 0});
        // The handler keeps this, so a TAnimWorld must stay where it was built; after a copy or
        // move the panel would still write into the old Records. A test that sets its own OnChange
        // replaces this one and has to collect the records itself.
        List->OnChange = [this](const TPropChangeInfo& i) { Records.push_back(i); };
    }
    TKovKeyFrame* Key(size_t i) const { return Root->Children[i]->KeyFrames.Get(0); }
    std::vector<TKovKeyFrame*> Keys() const
    {
        std::vector<TKovKeyFrame*> k;
        for (size_t i = 0; i < Root->Children.size(); ++i)
            k.push_back(Key(i));
        return k;
    }
    // The edits show what the keyframes held at the last bind or refresh. A test that changes a
    // keyframe directly after this call refreshes the panel before it looks at it.
    void Bind() { List->SetKeyFrames(Keys()); }
    // An empty text stands for "no common value": either the keyed keyframes differ or none of
    // them keys the group.
    std::string Shown(int32_t p) const { return UnicodeToUTF8(List->ParamEdits[p]->GetText()); }
};

TEST(PropListAnimation, KeyframesShareAValueWithinAHundredThousandth)
{
    struct Case {
        float A, B;
        const char* Shown;
    };
    // The values 10 and 10.00005 are 0.00005 apart and still count as one, shown as 10. A gap of
    // 0.001 is a real difference and blanks the edit.
    for (const Case& c : {Case{10, 10.00005f, "10"}, Case{10, 10.001f, ""}, Case{-3.5f, -3.5f, "-3.5"}}) {
        SCOPED_TRACE(std::to_string(c.B));
        TAnimWorld w({"Box", "Box"});
        w.Key(0)->SetParam(kpPosX, c.A);
        w.Key(1)->SetParam(kpPosX, c.B);
        w.Bind();
        EXPECT_EQ(w.Shown(kpPosX), c.Shown);
    }
    // A keyframe that does not key the group does not count.
    TAnimWorld w({"Box", "Box"}, {255, 255 & ~(1 << kgPos)});
    w.Key(0)->SetParam(kpPosX, 10);
    w.Key(1)->SetParam(kpPosX, 20);
    // The mask is set again after SetParam, so Pan is surely unkeyed when Bind() reads the
    // keyframe, whatever storing a parameter did to the mask.
    w.Key(1)->SetGroups(255 & ~(1 << kgPos));
    w.Bind();
    EXPECT_EQ(w.Shown(kpPosX), "10");
}

TEST(PropListAnimation, TypingTheCommonValueSendsNothingAndANewOneWritesEveryKeyedKeyframe)
{
    TAnimWorld w({"Box", "Image", "Box"}, {255, 255, 255 & ~(1 << kgAngle)});
    for (size_t i = 0; i < 3; ++i)
        w.Key(i)->SetParam(kpAngle, 30);
    w.Key(2)->SetGroups(255 & ~(1 << kgAngle));
    w.Bind();
    // SetText goes through the edit's change handling. 30.00001 lies within the tolerance around
    // the stored 30, so neither a write nor a record follows.
    w.List->ParamEdits[kpAngle]->SetText(u"30.00001");
    EXPECT_TRUE(w.Records.empty()) << "the value all keyframes have";
    w.List->ParamEdits[kpAngle]->SetText(u"45");
    ASSERT_EQ(w.Records.size(), 1u);
    EXPECT_EQ(w.Records[0].Kind, pckAnimatedValue);
    EXPECT_EQ(w.Records[0].Name, u"field6");
    // Count is 3 although the value went into two keyframes only: the third, which does not key
    // the angle, is counted too.
    EXPECT_EQ(w.Records[0].Count, 3);
    EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpAngle), 45);
    EXPECT_FLOAT_EQ(w.Key(1)->StoredParam(kpAngle), 45);
    EXPECT_FLOAT_EQ(w.Key(2)->StoredParam(kpAngle), 30) << "not keyed there: left alone";
    EXPECT_FALSE(w.Key(2)->KeysGroup(kgAngle));
}

TEST(PropListAnimation, UncheckingAGroupUnkeysItEverywhereAndASplitKeyingShowsMixed)
{
    TAnimWorld w({"Box", "Box"});
    w.Bind();
    // The check's text has three states: "1" when the bound keyframes all key the group, "0" when
    // none does and "2" when they disagree.
    TOptionsProp* check = w.List->GroupChecks[kgCenter];
    EXPECT_EQ(check->GetText(), u"1");
    check->SetText(u"0");
    ASSERT_EQ(w.Records.size(), 1u);
    EXPECT_EQ(w.Records[0].Kind, pckStatic);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_FALSE(w.Key(i)->KeysGroup(kgCenter));
    for (TOptionsLine* l : w.List->GroupValueLines[kgCenter])
        EXPECT_FALSE(l->IsEnabled());
    EXPECT_EQ(w.Shown(kpCenterX), "") << "no keyframe keys it";
    // This goes past the panel straight into the first keyframe, so one keyframe keys the group
    // and the other does not. The panel learns of it only by the refresh below.
    w.Key(0)->SetGroups(w.Key(0)->Groups | (1 << kgCenter));
    w.List->RefreshAnimatedValues();
    EXPECT_EQ(check->GetText(), u"2") << "mixed";
    EXPECT_EQ(w.Records.size(), 1u) << "a refresh is no edit";
}

TEST(PropListAnimation, TheSelectionDecidesWhichGroupsAreUsable)
{
    struct Case {
        std::vector<const char*> Types;
        std::vector<int> Enabled;  // groups
        const char* Why;
    };
    // A selection may use the groups that all its types allow. Audio cuts any mix down to Pan and
    // Zoom, and a single text or box takes group 7 away from the pictures beside it. With nothing
    // selected no group is usable.
    const Case cases[] = {
        {{"Audio"}, {kgPos, kgScale}, "audio: Pan and Zoom only"},
        {{"Image", "Video"}, {0, 1, 2, 3, 4, 5, 6, 7}, "pictures: every group"},
        {{"Text"}, {0, 1, 2, 3, 4, 5, 6}, "a text: filters, no Zoom & Shift"},
        {{"Text", "Audio"}, {kgPos, kgScale}, "audio anywhere"},
        {{"Image", "Box"}, {0, 1, 2, 3, 4, 5, 6}, "a box: filters, no Zoom & Shift"},
        {{}, {}, "nothing selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TAnimWorld w(c.Types);
        w.Bind();
        std::vector<int> enabled;
        for (int g = 0; g < kObjectGroupCount; ++g)
            if (w.List->GroupLines[g]->IsEnabled())
                enabled.push_back(g);
        EXPECT_EQ(enabled, c.Enabled);
        // A link needs a usable group and exactly one keyframe. Image and Video together have all
        // eight groups enabled and still no link, while a single Text has the links of groups 0 to
        // 6.
        for (int g = 0; g < kObjectGroupCount; ++g)
            EXPECT_EQ(w.List->GroupLinks[g]->GetEditor()->IsEnabled(),
                      c.Types.size() == 1 && std::count(enabled.begin(), enabled.end(), g))
                << "links only for one keyframe, group " << g;
    }
}

TEST(PropListAnimation, TypingKeepsTheTextWhileEachKeystrokeIsRefreshedBack)
{
    // The editor answers every change record by binding the keyframes again, as after an
    // undo step; the keys typed after the first must still land behind it.
    struct Case {
        const char* Typed;
        float Stored;
        const char* Shown;
    };
    // "7." already stores 7, and writing the formatted value back would drop the point, so that
    // "7.5" could not be typed. "-12.5" begins with a lone minus sign, which is no number yet.
    const Case cases[] = {{"400", 400, "400"}, {"-12.5", -12.5f, "-12.5"}, {"7.", 7, "7."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        TAnimWorld w({"Box"});
        w.Key(0)->SetParam(kpPosX, 3);
        w.Bind();
        // Replaces the fixture's handler, so it keeps the record itself before it binds again. The
        // new binding happens while the edit is still busy with the key.
        w.List->OnChange = [&w](const TPropChangeInfo& i) {
            w.Records.push_back(i);
            w.List->SetKeyFrames(w.Keys());
        };
        auto* edit = dynamic_cast<TOptionsPropFloatEdit*>(w.List->ParamEdits[kpPosX]);
        ASSERT_NE(edit, nullptr);
        edit->Edit->Editor->SetFocus();
        // With the old "3" selected the first key replaces it; otherwise the typed text would be
        // joined to it.
        edit->Edit->Editor->SelectAll();
        for (const char* k = c.Typed; *k; ++k) {
            TKeyboardData key{uint16_t(*k), 0, kdChar, false};
            w.Ui.Root->DispatchKey(key);
        }
        EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpPosX), c.Stored);
        EXPECT_EQ(w.Shown(kpPosX), c.Shown);
    }
    // An edit without the focus shows the value as it is stored.
    TAnimWorld w({"Box"});
    w.Key(0)->SetParam(kpPosX, 3);
    w.Bind();
    dynamic_cast<TOptionsPropFloatEdit*>(w.List->ParamEdits[kpPosX])->Edit->SetText(u"3.0");
    w.List->RefreshAnimatedValues();
    EXPECT_EQ(w.Shown(kpPosX), "3");
}

TEST(PropListAnimation, FrameShiftIsShownAndTypedWithTheOppositeSign)
{
    TAnimWorld w({"Image"});
    w.Key(0)->SetParam(kpFrameX, 5);
    // Turning the sign of a floating-point 0 gives negative zero, which would print as "-0"; hence
    // a case of its own for zero.
    w.Key(0)->SetParam(kpFrameY, 0);
    w.Bind();
    EXPECT_EQ(w.Shown(kpFrameX), "-5");
    EXPECT_EQ(w.Shown(kpFrameY), "0") << "not -0";
    w.List->ParamEdits[kpFrameX]->SetText(u"-7");
    EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpFrameX), 7);
    w.List->ParamEdits[kpFrameY]->SetText(u"150");
    EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpFrameY), -100) << "clamped to -100..100, then turned";
}

TEST(PropListAnimation, TheKeyframeTimeShowsWhenAllAgreeAndTypedTextsMoveThem)
{
    TAnimWorld w({"Box", "Box"});
    w.Bind();
    EXPECT_EQ(w.List->TimeEdit->GetText(), u"") << "1000 and 2000";
    // SetTime changes the keyframe behind the panel's back, so the edit needs the refresh below.
    // 1000 and 1000.4 count as agreeing and show as the whole number 1000.
    w.Key(1)->SetTime(1000.4);
    w.List->RefreshKeyFrameTime();
    EXPECT_EQ(w.List->TimeEdit->GetText(), u"1000");
    struct Case {
        const char16_t* Typed;
        double Time;
        size_t Records;
    };
    // The cases share one world, and Records is the running total. The second 1500 changes nothing
    // and adds no record, "abc" reads as 0, and the overlong number is cut to 2147483647, the
    // largest signed 32-bit value.
    for (const Case& c : {Case{u"1500", 1500, 1}, Case{u"1500", 1500, 1}, Case{u"abc", 0, 2},
                          Case{u"99999999999999", 2147483647, 3}}) {
        SCOPED_TRACE(UnicodeToUTF8(c.Typed));
        w.List->TimeEdit->SetText(c.Typed);
        EXPECT_DOUBLE_EQ(w.Key(0)->Time, c.Time);
        EXPECT_DOUBLE_EQ(w.Key(1)->Time, c.Time);
        EXPECT_EQ(w.Records.size(), c.Records);
    }
    EXPECT_EQ(w.Records.back().Kind, pckKeyFrameTime);
}

TEST(PropListAnimation, TheUnitsTextRestoresTheLockAndTheFourUnits)
{
    struct Case {
        const char16_t* Text;
        const char16_t* After;
        const char* Why;
    };
    // The fields are lock, Pan, Zoom, crop and border, with 0 for percent, 1 for pixels and 2 for
    // points, and each is judged alone. In "x,9,-1,2,1" the first four are refused and stay
    // 1,0,0,0, while the last is still taken.
    const Case cases[] = {
        {u"0,1,2,0,1", u"0,1,2,0,1", "unlocked, Pan px, Zoom pt, crop %, border px"},
        {u"0,1", u"0,1,0,0,0", "missing fields keep their values"},
        {u"", u"1,0,0,0,0", "empty: nothing changes"},
        {u"x,9,-1,2,1", u"1,0,0,0,1", "unreadable or out of range: kept; crop has no pt"},
        {u"1,2,2,1,1,7,7", u"1,2,2,1,1", "extra fields are ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TAnimWorld w({"Box"});
        EXPECT_EQ(w.List->GetUnitsText(), u"1,0,0,0,0") << "after start";
        w.List->SetUnitsText(c.Text);
        EXPECT_EQ(w.List->GetUnitsText(), c.After);
    }
    TAnimWorld w({"Box"});
    w.List->SetUnitsText(u"0,1,2,0,1");
    EXPECT_EQ(w.List->ScaleLock, 0);
    EXPECT_EQ(w.List->MeasureLabels[0]->Text, u"px");
    EXPECT_EQ(w.List->MeasureLabels[1]->Text, u"pt");
    EXPECT_EQ(MeasureUnitText(3), u"");
}

TEST(PropListAnimation, UnitLabelsStepOrTakeTheUnitsMenusChoice)
{
    // Without a window's menus a click on the Pan or Zoom unit steps through the three units;
    // the crop and border units toggle between percent and pixels.
    struct Case {
        int32_t Label;
        int32_t Clicks;
        const char16_t* Units;
        const char16_t* Shown;
    };
    // Label i is field i + 1 of the units text. Three clicks on Pan go through 1 and 2 back to 0,
    // whereas crop is at percent again after two.
    const Case cases[] = {
        {0, 1, u"1,1,0,0,0", u"px"}, {0, 2, u"1,2,0,0,0", u"pt"}, {0, 3, u"1,0,0,0,0", u"%"},
        {1, 2, u"1,0,2,0,0", u"pt"}, {2, 1, u"1,0,0,1,0", u"px"}, {2, 2, u"1,0,0,0,0", u"%"},
        {3, 1, u"1,0,0,0,1", u"px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Label) + " clicked " + std::to_string(c.Clicks));
        TAnimWorld w({"Image"});
        ASSERT_NE(w.List->MeasureLabels[c.Label], nullptr);
        for (int32_t i = 0; i < c.Clicks; ++i)
            w.List->MeasureLabels[c.Label]->Click();
        EXPECT_EQ(w.List->GetUnitsText(), c.Units);
        EXPECT_EQ(w.List->MeasureLabels[c.Label]->Text, c.Shown);
    }
    // The units menu names its label; a choice sets that label's unit by the item's tag.
    TAnimWorld w({"Image"});
    for (const char16_t* name : {u"measure", u"measure4", u"measure12", u"zoomcaption"})
        EXPECT_EQ(TKovObjectPropList::MeasureMenuLabel(name), -1) << UnicodeToUTF8(name);
    auto menu = TRef<TMenuDesc>::Adopt(MeasureUnitsMenu(w.List, 0, u"measure1", true));
    EXPECT_EQ(menu->Items[0].CheckState, 3) << "the current unit is marked";
    // The menu was made for "measure1", so choosing item 2 sets points on label 1, the Zoom unit,
    // and leaves the Pan unit alone.
    menu->Click(2);
    EXPECT_EQ(w.List->GetUnitsText(), u"1,0,2,0,0");
    EXPECT_EQ(w.List->MeasureLabels[1]->Text, u"pt");
    // A unit restored from the text steps on from there.
    w.List->SetUnitsText(u"1,0,0,1,0");
    w.List->MeasureLabels[2]->Click();
    EXPECT_EQ(w.List->GetUnitsText(), u"1,0,0,0,0");
}

TEST(PropListAnimation, TheScaleLockKeepsEachKeyframesZoomRatio)
{
    struct Case {
        bool Locked;
        int32_t Typed;  // parameter
        const char16_t* Text;
        float X, Y;
    };
    // The stored ratio is 100 to 50. Typing 50 for X halves it, so Y goes from 50 to 25; typing 10
    // for Y is a fifth of 50, so X goes from 100 to 20. Unlocked, Y stays at 50.
    const Case cases[] = {
        {true, kpScaleX, u"50", 50, 25},
        {true, kpScaleY, u"10", 20, 10},
        {false, kpScaleX, u"50", 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        TAnimWorld w({"Box"});
        w.Key(0)->SetParam(kpScaleX, 100);
        w.Key(0)->SetParam(kpScaleY, 50);
        w.List->SetScaleLock(c.Locked);
        w.Bind();
        w.List->ParamEdits[c.Typed]->SetText(c.Text);
        EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpScaleX), c.X);
        EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpScaleY), c.Y);
        const int32_t other = c.Typed == kpScaleX ? kpScaleY : kpScaleX;
        double shown = 0;
        ASSERT_TRUE(w.List->GetCommonParam(other, shown));
        // The expected text comes from AnimatedValueText itself, so this checks that the second
        // edit was refreshed and not how a number is formatted.
        EXPECT_EQ(w.Shown(other), UnicodeToUTF8(AnimatedValueText(shown, 3)))
            << "the other edit follows";
    }
}

TEST(PropListAnimation, PanAndZoomMenusSetTheirValuesAndZeroPixelsIsNotForDepth)
{
    TAnimWorld w({"Box", "Text"});
    w.Key(0)->SetParam(kpPosZ, 40);
    w.Bind();
    // Zero pixels is refused for depth: the stored 40 stays and no record goes out, so a caller
    // cannot count on a record for each call.
    w.List->ApplyPanValue(kpPosZ, TKovObjectPropList::kPanZeroPixels);
    EXPECT_TRUE(w.Records.empty());
    EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpPosZ), 40);
    w.List->ApplyPanValue(kpPosX, -100);
    EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpPosX), -100);
    EXPECT_FLOAT_EQ(w.Key(1)->StoredParam(kpPosX), -100);
    ASSERT_EQ(w.Records.size(), 1u);
    EXPECT_EQ(w.Records[0].Kind, pckAnimatedValue);
    EXPECT_EQ(w.Shown(kpPosX), "-100");
    // "Original Size" of a text is its original zoom; the box has no picture to measure.
    w.List->SetScaleLock(false);
    // The flag chooses between the original size and 100 percent. The text goes to 15 and then to
    // 100, and each call adds one record to the one from Pan, which makes three.
    w.List->ApplyZoomValue(kpScaleX, true);
    EXPECT_FLOAT_EQ(w.Key(1)->StoredParam(kpScaleX), 15);
    w.List->ApplyZoomValue(kpScaleX, false);
    EXPECT_FLOAT_EQ(w.Key(1)->StoredParam(kpScaleX), 100);
    EXPECT_EQ(w.Records.size(), 3u);
}

TEST(PropListAnimation, ValueMenusOfPanZoomAndRotation)
{
    struct Case {
        int32_t Param;
        const char* Captions;
    };
    // Depth lacks "0 px", in line with ApplyPanValue, which refuses it there. Opacity has 100 as
    // its default and as its maximum, and the value is listed once.
    const Case cases[] = {
        {kpPosX, "0%|0 px|-100%|+100%"},
        {kpPosZ, "0%|-100%|+100%"},
        {kpScaleY, "100%|Original Size"},
        {kpAngleX, "-360\u00B0|-180\u00B0|-90\u00B0|0\u00B0|90\u00B0|180\u00B0|360\u00B0"},
        {kpOpacity, "0|100"},  // the controller's own: minimum, default, maximum
    };
    TAnimWorld w({"Box"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Param);
        auto* edit = dynamic_cast<TOptionsPropFloatEdit*>(w.List->ParamEdits[c.Param]);
        ASSERT_NE(edit, nullptr);
        TFloatEditHelper* h = FloatEditHelperOf(edit->Edit, false, nullptr);
        ASSERT_NE(h, nullptr) << "every value edit has a drag controller";
        TRef<TMenuDesc> menu = New<TMenuDesc>(u"");
        h->BuildPresetMenu(menu.Get());
        std::string captions;
        for (const TMenuItemDesc& i : menu->Items)
            captions += (captions.empty() ? "" : "|") + UnicodeToUTF8(i.Caption);
        EXPECT_EQ(captions, c.Captions);
    }
    // A menu that already holds an item must come back as it was; a count of 1 shows that no angle
    // was added behind the 45.
    TRef<TMenuDesc> filled = New<TMenuDesc>(u"");
    filled->AddItem(u"45", u"45");
    FillRotateMenu(filled.Get());
    EXPECT_EQ(filled->Count(), 1) << "a filled menu is kept";
}

TEST(PropListAnimation, ChosenValuesAndResetsAreOneChangeRecordEach)
{
    struct Case {
        int32_t Param;
        int32_t Item;  // -1: the reset
        float Stored;
    };
    // Item is the index into the preset menu's captions: the angles run -360, -180, -90, 0, 90,
    // which puts 90 at index 4. The reset takes the parameter's default, 0 for Pan and 100 for
    // zoom and opacity.
    const Case cases[] = {
        {kpPosX, 2, -100},   // "-100%"
        {kpPosY, 3, 100},    // "+100%"
        {kpPosX, -1, 0},     // reset: 0 %
        {kpScaleX, 0, 100},  // "100%"
        {kpScaleX, -1, 100},
        {kpAngle, 4, 90},    // "90°": the item's command is the value
        {kpOpacity, -1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Param) + " item " + std::to_string(c.Item));
        TAnimWorld w({"Box"});
        // 37 differs from every expected result, so each case has to make a real change and its
        // one record cannot be missing for lack of a difference.
        w.Key(0)->SetParam(c.Param, 37);
        // With the lock on, a choice for Zoom X would take Zoom Y along; without it each case
        // touches its own parameter alone.
        w.List->SetScaleLock(false);
        w.Bind();
        auto* edit = dynamic_cast<TOptionsPropFloatEdit*>(w.List->ParamEdits[c.Param]);
        TFloatEditHelper* h = FloatEditHelperOf(edit->Edit, false, nullptr);
        ASSERT_NE(h, nullptr);
        if (c.Item < 0) {
            h->Reset();
        } else {
            TRef<TMenuDesc> menu = New<TMenuDesc>(u"");
            h->BuildPresetMenu(menu.Get());
            menu->Selected = c.Item;
            h->PresetChosen(menu.Get());
        }
        EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(c.Param), c.Stored);
        ASSERT_EQ(w.Records.size(), 1u);
        EXPECT_EQ(w.Records[0].Kind, pckAnimatedValue);
    }
}

TEST(PropListAnimation, DraggingTheLetterChangesTheValueAndItsEndIsAlwaysSent)
{
    TAnimWorld w({"Box"});
    w.Key(0)->SetParam(kpOpacity, 95);
    w.Bind();
    w.Ui.Root->SetSize(400, 600);
    w.List->SelectTab(1);
    // The chosen tab is kept in the global ObjectPropListTab, which outlives this panel. The
    // destructor sets it back to 0 even when an ASSERT leaves the test early, so later tests start
    // on the first tab.
    struct TTabBack {
        ~TTabBack() { ObjectPropListTab = 0; }
    } tabBack;
    auto mouse = [&w](TPoint p, uint8_t kind, int32_t button, TShiftState shift) {
        // The dispatch finds its target by position, so the regions are brought up to date before
        // each event in case the layout has changed since the last one.
        w.Ui.Device->UpdateRegions(w.Ui.RootFrame.Get(), {0, 0}, {0, 0, 400, 600});
        w.Ui.Device->DispatchMouse(w.Ui.RootFrame.Get(), p, p, shift, kind, button, true);
    };
    TFrameControl* letter = w.List->ParamLetters[kpOpacity]->GetEditor();
    const TPoint from = letter->ClientToScreen(letter->Width() / 2, letter->Height() / 2);
    ASSERT_LT(from.Y, 500) << "the row lies inside the list";
    mouse(from, fkMove, 0, 0);
    mouse(from, fkDown, fbLeft, ssLeft);
    // One pixel is one unit here, so 95 + 3 gives 98. The next move, 30 pixels from the press,
    // would give 125 and is cut to 100.
    mouse({from.X + 3, from.Y}, fkMove, 0, ssLeft);
    EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpOpacity), 98);
    mouse({from.X + 30, from.Y}, fkMove, 0, ssLeft);
    EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpOpacity), 100) << "bound to the group's range";
    // Two moves changed the value twice, hence two records. The release adds a third with the
    // value unchanged, so the receiver learns that the drag is over.
    const size_t during = w.Records.size();
    EXPECT_EQ(during, 2u);
    mouse({from.X + 30, from.Y}, fkUp, fbLeft, 0);
    EXPECT_EQ(w.Records.size(), during + 1) << "the end of the drag, though nothing changed";
    EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpOpacity), 100);
}

TEST(PropListAnimation, ScaleLockButtonTogglesTheLockAndItsPictureFollowsTheScale)
{
    struct Case {
        bool Locked;
        double Scale;
        const char* Name;
        double Draw;
    };
    // At 1 and 1.25 the 100 picture is drawn at the scale itself. At 1.5 and 3 the 150 picture is
    // used and drawn at the scale divided by 1.5, so 3 gives 2. A scale of -1 is treated as 1.
    const Case cases[] = {
        {true, 1, "linked100.png", 1},     {false, 1, "unlinked100.png", 1},
        {true, 1.25, "linked100.png", 1.25}, {true, 1.5, "linked150.png", 1},
        {false, 3, "unlinked150.png", 2},  {true, -1, "linked100.png", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scale);
        double draw = 0;
        EXPECT_EQ(UnicodeToUTF8(ScaleLockImageName(c.Locked, c.Scale, draw)), c.Name);
        EXPECT_DOUBLE_EQ(draw, c.Draw);
    }
    TAnimWorld w({"Box"});
    ASSERT_NE(w.List->ScaleLockButton, nullptr);
    EXPECT_TRUE(w.List->ScaleLockButton->GetDown());
    EXPECT_EQ(w.List->ScaleLockImageShown, u"linked100.png");
    w.List->ScaleLockButton->Click();
    EXPECT_EQ(w.List->ScaleLock, 0);
    EXPECT_FALSE(w.List->ScaleLockButton->GetDown());
    EXPECT_EQ(w.List->ScaleLockImageShown, u"unlinked100.png");
    EXPECT_EQ(w.List->GetUnitsText(), u"0,0,0,0,0");
    w.List->SetUnitsText(u"1");
    EXPECT_EQ(w.List->ScaleLockImageShown, u"linked100.png") << "the units text sets it too";
    EXPECT_TRUE(w.Records.empty()) << "the lock is no edit";
}

TEST(PropListAnimation, TheHundredPercentCaptionMenuSetsBothZooms)
{
    struct Case {
        const char* Type;
        int32_t Tag;
        float X, Y;
    };
    // Tag 1 sets 100 percent and tag 4 the original size, 15 for a text and 8.2 for a button. The
    // lock is on here, and typing 100 for X would make Y 150 (60 * 100 / 40); the menu sets both
    // zooms outright.
    const Case cases[] = {
        {"Box", 1, 100, 100},
        {"Text", 4, 15, 15},
        {"Button", 4, 8.2f, 8.2f},
        {"Text", 1, 100, 100},
        {"Box", 7, 40, 60},  // not an item of the menu
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + std::to_string(c.Tag));
        TAnimWorld w({c.Type});
        w.Key(0)->SetParam(kpScaleX, 40);
        w.Key(0)->SetParam(kpScaleY, 60);
        w.Bind();
        w.List->ApplyOriginalSizeMenu(c.Tag);
        EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpScaleX), c.X);
        EXPECT_FLOAT_EQ(w.Key(0)->StoredParam(kpScaleY), c.Y);
        EXPECT_EQ(w.Records.size(), c.Tag == 7 ? 0u : 1u);
    }
}

// A time modifier of the Pan group, a value modifier of Pan X and one of Opacity, a filter.
constexpr const char* kModBlocks =
    "object Wave:Mod\nid={W}\ndst=Pos.t\nfn=T*T\nend\n"
    "object Half:Mod\nid={H}\ndst=Pos.X\nfn=value*0.5\nend\n"
    "object Fade:Mod\nid={F}\ndst=Opacity\nfn=value\nend\n"
    "object Levels:Filter\nid={L}\nend\n";

// The blocks a group's modifiers line lists, "-" when the line is hidden.
std::string ModsLine(const TKovObjectPropList* list, int32_t group)
{
    if (!list->ModsLines[group]->GetVisible())
        return "-";
    std::string s;
    // Each entry is written as its id and category, where 0 is a time modifier, 1 a value modifier
    // and 2 a filter. The blank after each entry is part of the expected texts.
    for (int32_t i = 0; i < list->ModsLists[group]->InUse; ++i) {
        const TKovModProps* e = list->ModsLists[group]->GetEntry(i);
        s += UnicodeToUTF8(e->Object->Id.ToUnicode()) + "/" + std::to_string(e->Category) + " ";
    }
    return s;
}

TEST(PropListAnimation, ModifiersLinesListTheSingleKeyframesBlocksOfEachGroup)
{
    struct Case {
        std::vector<const char*> Types;
        std::vector<std::string> Inner;
        size_t Bound;  // keyframes handed to the panel
        const char* Pan;
        const char* Opacity;
        const char* Color;
        const char* Why;
    };
    // In the audio case the opacity modifier and the filter are still in the keyframe's block;
    // their lines stay hidden because the groups themselves cannot be used.
    const Case cases[] = {
        {{"Box"}, {kModBlocks}, 1, "{W}/0 {H}/1 ", "{F}/1 ", "{L}/2 ",
         "time modifiers first, then each parameter's; the filter under the colour group"},
        {{"Box", "Box"}, {kModBlocks, kModBlocks}, 2, "-", "-", "-",
         "two keyframes: no modifiers line"},
        {{"Box"}, {""}, 1, "-", "-", "-", "no blocks: every line hidden"},
        {{"Audio"}, {kModBlocks}, 1, "{W}/0 {H}/1 ", "-", "-",
         "audio keeps only the Pan and Zoom groups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TAnimWorld w(c.Types, {}, c.Inner);
        std::vector<TKovKeyFrame*> keys = w.Keys();
        keys.resize(c.Bound);
        w.List->SetKeyFrames(keys);
        EXPECT_EQ(ModsLine(w.List, kgPos), c.Pan);
        EXPECT_EQ(ModsLine(w.List, kgOpacity), c.Opacity);
        EXPECT_EQ(ModsLine(w.List, kgColor), c.Color);
        EXPECT_EQ(ModsLine(w.List, kgScale), "-");
        if (w.List->ModsLines[kgPos]->GetVisible()) {
            // The line is laid out below the Pan values with the entries' height.
            TOptionsLine* values = w.List->GroupValueLines[kgPos].back();
            EXPECT_GE(w.List->ModsLines[kgPos]->GetBoundsRect().Top,
                      values->GetBoundsRect().Bottom);
            EXPECT_GE(w.List->ModsLines[kgPos]->Height(), w.List->ModsLists[kgPos]->Height());
            EXPECT_GT(w.List->ModsLists[kgPos]->Height(), 0);
        }
        EXPECT_TRUE(w.Records.empty()) << "showing them changes nothing";
    }
}

// A colour filter's colour tried in its dialog reaches the view, and so does the colour put
// back when the dialog is cancelled: the view never keeps showing a colour nobody chose.
// Neither is an edit.
TEST(PropListAnimation, AFiltersTriedColourAndItsCancelBothReachTheView)
{
    TAnimWorld w({"Box"}, {},
                 {"object Colorization:Filter\nid={A}\nColor=155,130,99\nPreset=Sepia\nend\n"});
    w.Bind();
    TKovModProps* e = w.List->ModsLists[kgColor]->GetEntry(0);
    ASSERT_NE(e, nullptr);
    auto* filter = dynamic_cast<TColorizationGenerator*>(e->Object.Get());
    ASSERT_TRUE(filter && e->RowsShown >= 1 && e->Rows[0]->Swatch);
    std::vector<TColor32> shown;
    // The handler reads the colour out of the filter at the moment of the call, so the list also
    // proves that the filter was written before the view was told.
    w.List->OnPreview = [&](std::span<TKovObjectProps* const>) { shown.push_back(filter->Color); };
    TColorDlgHelper* swatch = e->Rows[0]->Swatch;
    for (const uint8_t state : {1, 3}) {
        swatch->DialogState = state;
        // 0xFF9B8263 is the colour of the block above, fully opaque: 155 is 9B, 130 is 82 and 99
        // is 63 in hexadecimal.
        swatch->SetColor(state == 1 ? 0x80FF0000u : 0xFF9B8263u);
        swatch->FireEvent(fcChange, nullptr);
        swatch->DialogState = 0;
    }
    EXPECT_EQ(shown, (std::vector<TColor32>{0x80FF0000u, 0xFF9B8263u}));
    EXPECT_TRUE(std::none_of(w.Records.begin(), w.Records.end(),
                             [](const TPropChangeInfo& i) { return i.Kind != pckNothing; }));
}

TEST(PropListAnimation, AnAddedModifierKeysItsGroupAndAnEntrysChangeIsReportedOnceItsBlockWent)
{
    // The process number in the folder's name keeps test runs side by side from sharing, or
    // deleting, each other's file.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kov_mods_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "mods.ini") << "[Valuemods]\nobject Half:Mod\n  fn=value*0.5\nend\n";
    SetModsIniFileName((folder / "mods.ini").u16string());
    {
        TAnimWorld w({"Box"}, {255 & ~(1 << kgAngle)}, {kModBlocks});
        w.Bind();
        // The command is made of section, template and target, as in "Valuemods.Half:Angle.X". A
        // template that the file does not have makes the call return false and leaves the keyframe
        // alone.
        EXPECT_FALSE(w.List->ApplyModsMenuCommand(kgAngle, u"Valuemods.Nothing:Angle.X"));
        EXPECT_TRUE(w.Records.empty()) << "no template of that name: nothing added";
        ASSERT_TRUE(w.List->ApplyModsMenuCommand(kgAngle, u"Valuemods.Half:Angle.X"));
        EXPECT_TRUE(w.Key(0)->KeysGroup(kgAngle)) << "the group is keyed with its modifier";
        EXPECT_EQ(w.List->GroupChecks[kgAngle]->GetText(), u"1");
        ASSERT_EQ(w.Records.size(), 1u);
        EXPECT_EQ(w.Records[0].Kind, pckModifiers);
        ASSERT_FALSE(w.Records[0].Text.empty());
        TIniObject* added = nullptr;
        // The record's Text is the new block's id. Finding it among the keyframe's child blocks
        // proves that the block is in the document and not just in the panel.
        for (TIniObject* o = w.Key(0)->Node->GetFirstObject(); o;
             o = w.Key(0)->Node->GetNextObject(o))
            if (TIniList::ReadString(o, u"id", u"") == w.Records[0].Text)
                added = o;
        ASSERT_NE(added, nullptr) << "the record names the new block";
        EXPECT_TRUE(w.Key(0)->ParamMods.Has(kpAngleX)) << "the keyframe runs it at once";
        EXPECT_EQ(ModsLine(w.List, kgAngle), UnicodeToUTF8(w.Records[0].Text) + "/1 ");

        // Deleting the Pan value modifier: reported once, after its block went.
        w.Records.clear();
        TKovModProps* half = w.List->ModsLists[kgPos]->GetEntry(1);
        ASSERT_EQ(half->Object->Id.ToUnicode(), u"{H}");
        // The entry reports while its own block still exists, so the panel only marks the change
        // as pending. FlushModsChange() sends the record afterwards, when the receiver finds the
        // document without the block.
        ASSERT_TRUE(half->ApplyOption(kmoDelete));
        EXPECT_TRUE(w.List->ModsChangePending);
        EXPECT_TRUE(w.Records.empty()) << "the block was still there when the entry reported";
        w.List->FlushModsChange();
        ASSERT_EQ(w.Records.size(), 1u);
        EXPECT_EQ(w.Records[0].Kind, pckModifiers);
        EXPECT_FALSE(w.Key(0)->ParamMods.Has(kpPosX));
        EXPECT_EQ(ModsLine(w.List, kgPos), "{W}/0 ");
        w.List->FlushModsChange();
        EXPECT_EQ(w.Records.size(), 1u) << "nothing pending: nothing sent";

        // Switching the filter off keeps its entry, reported the same way.
        TKovModProps* levels = w.List->ModsLists[kgColor]->GetEntry(0);
        ASSERT_TRUE(levels->ApplyOption(kmoDisable));
        w.List->FlushModsChange();
        EXPECT_EQ(w.Records.size(), 2u);
        EXPECT_TRUE(w.Key(0)->Filters && w.Key(0)->Filters->Disabled);
        EXPECT_EQ(ModsLine(w.List, kgColor), "{L}/2 ");
    }
    // The file name is global state, so it is cleared before the folder goes; a later test would
    // otherwise be pointed at a deleted file.
    SetModsIniFileName(UnicodeString());
    std::filesystem::remove_all(folder);
}

TEST(PropListAnimation, FieldNamesGiveTheirNumber)
{
    struct Case {
        const char16_t* Name;
        bool Ok;
        int32_t Index;
    };
    // After the prefix come an optional minus and at least one digit, and nothing may follow.
    // 9999999999 has the right form but lies past 2147483647, the largest int32_t, and is refused.
    for (const Case& c : {Case{u"field0", true, 0}, Case{u"field16", true, 16},
                          Case{u"field-3", true, -3}, Case{u"field", false, 0},
                          Case{u"field-", false, 0}, Case{u"field1x", false, 0},
                          Case{u"fiel1", false, 0}, Case{u"field9999999999", false, 0}}) {
        SCOPED_TRACE(UnicodeToUTF8(c.Name));
        int32_t index = -1;
        EXPECT_EQ(ParseFieldIndex(c.Name, u"field", index), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(index, c.Index);
        }
    }
}

}  // namespace
}  // namespace kov::test
