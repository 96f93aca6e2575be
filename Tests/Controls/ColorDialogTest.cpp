// The colour dialog's controls without a window: the picker page's caret and marker, the preset
// grid's keys, the recent row, the component edits and the pipette; the swatch helper on a
// button and the dialog run by scripted forms (Ok, Cancel with and without live preview, the
// recent colours it shows).
#include "ControlLibTestUtil.h"
#include "qxColorUtils.h"
#include "qxFrameColorControls.h"
#include "qxFrameColorHelper.h"
#include "qxFrameEdit.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxStdFrameControls.h"
#include <cmath>

namespace kov {
namespace {

// Creates the control on a new child frame of the parent and hands it over, so the returned
// pointer is only borrowed: tests must not delete it. Extra arguments go to the constructor after
// the frame.
template <class C, class... A>
C* Make(TFrameControl* parent, A&&... args)
{
    return HandToParent(new C(parent->CreateChildFrame(), std::forward<A>(args)...), u"");
}

// A move has no button of its own, so callers pass 0 there and give the held button in the shift
// state, as the drag below does with ssLeft.
TMouseEx MouseAt(uint8_t kind, int32_t button, TPoint p, TShiftState shift = 0)
{
    TMouseEx m;
    m.Kind = kind;
    m.Button = button;
    m.Pos = p;
    m.Shift = shift;
    return m;
}

// Counts the events of one code a control fires.
class TEventCounter : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t code, void* param) override
    {
        // Other codes are ignored, so a count of 0 means no change event, not that the control
        // fired nothing.
        if (code == fcChange) {
            ++Count;
            LastParam = param;
        }
    }
    int32_t Count = 0;
    void* LastParam = nullptr;
};

TEST(ColorPage, CaretStaysOnTheBoxAndIgnoresTheRightButton)
{
    test::TFixedTree tree;
    auto* page = Make<TFrameColorPage>(tree.Root.Get(), cmHSV, ckHue);
    // The box takes its size from the page, so the bounds must be set before any mouse position
    // makes sense.
    page->SetBoundsRect({0, 0, 300, 260});
    ASSERT_GT(page->Box->Width(), 100);
    EXPECT_EQ(page->Box->Width(), page->Box->Height()) << "a square box";
    auto events = New<TEventCounter>();
    page->GetEvents()->Add(fcChange, events.Get());

    TMouseEx right = MouseAt(fkDown, fbRight, {20, 20});
    page->Box->MouseEvent(right);
    EXPECT_FALSE(page->Caret->Tracking);
    EXPECT_EQ(page->Caret->Point.X, 0);
    EXPECT_EQ(events->Count, 0);

    // The left press starts tracking and already counts as a change. With the drag that makes the
    // two events expected below.
    TMouseEx press = MouseAt(fkDown, fbLeft, {30, 40});
    page->Box->MouseEvent(press);
    // The pointer is 50 pixels past the right edge and 20 above the top, so both coordinates have
    // to be clamped. The right limit is Width itself, not Width - 1.
    TMouseEx drag = MouseAt(fkMove, 0, {page->Box->Width() + 50, -20}, ssLeft);
    page->Box->MouseEvent(drag);
    EXPECT_EQ(page->Caret->Point.X, page->Box->Width()) << "held on the right edge";
    EXPECT_EQ(page->Caret->Point.Y, 0) << "held on the top edge";
    EXPECT_EQ(events->Count, 2);
    TMouseEx up = MouseAt(fkUp, fbLeft, {0, 0});
    page->Box->MouseEvent(up);
    // If the release had not ended tracking, this move would take the caret to Y 10.
    TMouseEx after = MouseAt(fkMove, 0, {10, 10});
    page->Box->MouseEvent(after);
    EXPECT_EQ(page->Caret->Point.Y, 0) << "released: no tracking";

    // Caret at the top-right corner (full saturation and value); the marker at the very top.
    page->Marker->SetPosition(0);
    // Hue starts at -5 so that the 0 expected below can only come from GetHSV writing it.
    double h = -5, s = 0, v = 0;
    page->GetHSV(h, s, v);
    EXPECT_EQ(h, 0) << "the top gives hue 0, not 360";
    const TFColor c = page->GetColor();
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0);
}

TEST(ColorPage, SettersPlaceCaretAndMarkerWithoutEvents)
{
    test::TFixedTree tree;
    auto* lightness = Make<TFrameColorPage>(tree.Root.Get(), cmHSL, ckLightness);
    lightness->SetBoundsRect({0, 0, 300, 260});
    EXPECT_DOUBLE_EQ(lightness->Box->Fixed, 0.5);
    auto events = New<TEventCounter>();
    lightness->GetEvents()->Add(fcChange, events.Get());
    // The marker is measured from the top, where lightness is 1, so 0.2 lands at 1 - 0.2 = 0.8.
    // Lightness moves the marker only; the box keeps its fixed 0.5.
    lightness->SetHSL(120, 1, 0.2);
    EXPECT_DOUBLE_EQ(lightness->Box->Fixed, 0.5) << "the box is always drawn at lightness 0.5";
    EXPECT_NEAR(lightness->Marker->Position, 0.8, 1e-9);
    EXPECT_EQ(events->Count, 0);

    auto* value = Make<TFrameColorPage>(tree.Root.Get(), cmHSV, ckValue);
    value->SetBoundsRect({0, 0, 300, 260});
    const TFColor orange = MakeColor3(255, 128, 0);
    // The colour is turned into caret and marker positions and then read back from them, so the
    // checks allow 3 units for rounding.
    value->SetColor(orange);
    const TFColor back = value->GetColor();
    EXPECT_NEAR(back.r, 255, 3);
    EXPECT_NEAR(back.g, 128, 3);
    EXPECT_NEAR(back.b, 0, 3);
    EXPECT_EQ(events->Count, 0);
}

TEST(ColorPresets, KeysStayInTheGridAndCellsReport)
{
    test::TFixedTree tree;
    auto* grid = Make<TFrameColorSamplePanel>(tree.Root.Get());
    grid->SetBoundsRect({0, 0, 300, 200});
    // Cells are filled row by row, eight to a row: index 25 goes to column 1, row 3.
    for (int i = 0; i < 48; ++i)
        grid->SetCellColor(i % 8, i / 8, Color32ToColor3(kBasicColors[i]));
    grid->Select(0);
    struct TKeyCase {
        uint16_t Key;
        int32_t Want;
    };
    // The keys run in sequence, each starting where the last one ended: 0, 0, 0, 47, 47, 0, 1.
    // Reordering the rows changes the expected values. A key that cannot move the selection is
    // still marked handled.
    for (const TKeyCase& k : {TKeyCase{vkUp, 0}, TKeyCase{vkLeft, 0}, TKeyCase{vkEnd, 47},
                              TKeyCase{vkDown, 47}, TKeyCase{vkHome, 0}, TKeyCase{vkRight, 1}}) {
        TKeyboardData key{k.Key, 0, kdKeyDown, false};
        grid->KeyEvent(key);
        EXPECT_TRUE(key.Handled);
        EXPECT_EQ(grid->SelectedIndex(), k.Want) << "key " << k.Key;
    }
    const TFColor c = grid->GetSelectedColor();
    // TFColor has no alpha here, so 255 is supplied to make a comparable 32-bit value.
    EXPECT_EQ(Color3ToColor32(c, 255), 0xFFFFFF80u) << "cell 1 of the first row";
    const TRect first = grid->CellRect(0), last = grid->CellRect(47);
    // The space left of the first cell must match the space right of the last. An odd remainder
    // cannot be split evenly, hence the one pixel allowed.
    EXPECT_NEAR(first.Left - 0, 300 - last.Right, 1) << "centred";
}

TEST(ColorRecent, KeepsTheNewestSixteen)
{
    test::TFixedTree tree;
    auto* list = Make<TFrameColorList>(tree.Root.Get());
    list->SetBoundsRect({0, 0, 340, 40});
    list->SetCapacity(16);
    for (uint32_t i = 0; i < 20; ++i)
        list->AddColor(0xFF000000u | i);
    // This has to stop the test on failure, since front(), back() and the index 15 below need a
    // full list. Of the colours 0 to 19, the first four have been dropped, leaving 0x13 down to 4.
    ASSERT_EQ(list->Items.size(), 16u);
    EXPECT_EQ(list->Items.front()->GetColor(), 0xFF000013u) << "newest first";
    EXPECT_EQ(list->Items.back()->GetColor(), 0xFF000004u);
    // The newest colour is also the selected one, without a call to select it.
    EXPECT_EQ(list->GetSelectedColor(), 0xFF000013u);
    EXPECT_GT(list->Items[15]->GetPosition().X, list->Items[14]->GetPosition().X);
    list->Clear();
    // With no items left the selected colour is 0, not the last one shown.
    EXPECT_EQ(list->GetSelectedColor(), 0u);

    // Swatches under 24 pixels get the small checker cells.
    auto* swatch = Make<TFrameColorPanel>(tree.Root.Get(), nullptr);
    swatch->SetBoundsRect({0, 0, 40, 20});
    EXPECT_EQ(CheckerCellSize(swatch->Width(), swatch->Height()), 4);
}

TEST(ColorEdits, HexRgbAndHsvFollowEachOther)
{
    test::TFixedTree tree;
    auto* edits = Make<TFrameColorPanel_Edits>(tree.Root.Get());
    edits->SetBoundsRect({0, 0, 220, 260});
    auto events = New<TEventCounter>();
    edits->GetEvents()->Add(fcChange, events.Get());

    // Setting the text acts like typing: red, green, blue and the hue group follow at once. Those
    // fields are rewritten too, yet the whole update fires a single change event.
    edits->HexEdit->SetText(u"ff8000");
    EXPECT_EQ(edits->RedEdit->GetValue(), 255);
    EXPECT_EQ(edits->GreenEdit->GetValue(), 128);
    EXPECT_EQ(edits->BlueEdit->GetValue(), 0);
    EXPECT_NEAR(edits->HueEdit->GetValue(), 30, 0.5);
    EXPECT_EQ(events->Count, 1);
    // Text is tidied when the field loses focus, not while typing, so a half-typed value is left
    // alone until then.
    edits->HexEdit->FocusChanged(false);
    EXPECT_EQ(edits->HexEdit->GetText(), u"ff8000") << "its written form but for case: kept";
    edits->HexEdit->SetText(u"#1");
    edits->HexEdit->FocusChanged(false);
    EXPECT_EQ(edits->HexEdit->GetText(), ColorHexText(ColorFromHexText(u"#1")))
        << "anything else is rewritten when left";
    EXPECT_EQ(edits->HexEdit->GetText().size(), 6u);

    edits->SetColor(MakeColor3(128, 128, 128));
    // Red, green and blue are equal, so no hue can be worked out, and -1 stands for that in the
    // field.
    EXPECT_EQ(edits->HueEdit->Edit->GetText(), u"-1") << "a grey has no hue";
    edits->SetColor(MakeColor3(0, 0, 255));
    EXPECT_EQ(edits->RedEdit->Edit->GetText(), u"0");
    EXPECT_EQ(edits->BlueEdit->Edit->GetText(), u"255");
    EXPECT_EQ(edits->HueEdit->Edit->GetText(), u"240");
    // Saturation and brightness are shown as percentages, unlike the page's values from 0 to 1.
    EXPECT_EQ(edits->SatEdit->Edit->GetText(), u"100");
    EXPECT_EQ(edits->BriEdit->Edit->GetText(), u"100");
    EXPECT_EQ(edits->HexEdit->GetText(), u"0000FF");

    // The edits hold blue, hue 240 at 100 and 100. Only the hue changes, so the result is pure
    // green, not a new colour built from defaults.
    edits->HueEdit->Edit->SetText(u"120");  // typed: green at full saturation and value
    EXPECT_EQ(edits->HexEdit->GetText(), u"00FF00");
    EXPECT_EQ(edits->GreenEdit->Edit->GetText(), u"255");

    EXPECT_FALSE(edits->IsAlphaVisible());
    // Alpha is kept even while its field is hidden, so the order of SetAlpha and SetAlphaVisible
    // does not matter here.
    edits->SetAlpha(128);
    EXPECT_EQ(edits->GetAlpha(), 128);
    edits->SetAlphaVisible(true);
    EXPECT_TRUE(edits->IsAlphaVisible());
}

TEST(ColorPipette, TheRightButtonPicksNothing)
{
    test::TFixedTree tree;
    auto* pipette = Make<TFramePipette>(tree.Root.Get());
    pipette->SetBoundsRect({0, 0, 40, 40});
    auto* linked = CreateFramePanel(tree.Root->CreateChildFrame(), u"linked");
    pipette->AddLinked(linked);
    // Linking the same control twice keeps one entry.
    pipette->AddLinked(linked);
    EXPECT_EQ(pipette->Linked.size(), 1u);
    auto events = New<TEventCounter>();
    pipette->GetEvents()->Add(fcChange, events.Get());
    TMouseEx right = MouseAt(fkDown, fbRight, {5, 5});
    pipette->MouseEvent(right);
    EXPECT_FALSE(pipette->IsPicking());
    EXPECT_EQ(events->Count, 0);
    // The list holds plain pointers, so an entry that outlived its control would dangle.
    Free(linked);
    EXPECT_TRUE(pipette->Linked.empty()) << "a freed control leaves the list";
}

TEST(ColorSwatchHelper, SitsOnTheButtonAndKeepsItsColour)
{
    test::TFixedTree tree;
    TFrameButton* button = FrameButtonFactory(tree.Root->CreateChildFrame(), u"colour");
    button->SetAutoWidth(0);  // a free size, as colour rows make their buttons
    button->SetAutoHeight(0);
    button->SetBoundsRect({10, 10, 50, 40});
    TColorDlgHelper* helper = ColorDlgHelperOf(button);
    EXPECT_EQ(ColorDlgHelperOf(button), helper);
    // The button is 40 by 30 and the bounds are relative to it, so the swatch starts at 5, 5 and
    // not at 15, 15.
    EXPECT_RECT(helper->GetBoundsRect(), 5, 5, 35, 25);
    EXPECT_EQ(helper->HitTest(3, 3), 0) << "clicks fall through to the button";
    helper->SetColor(0x80FF0000u);
    EXPECT_EQ(helper->GetColor(), 0xFFFF0000u) << "opaque without AllowAlpha";
    helper->AllowAlpha = true;
    // The colour is set again because the first call already stored it as opaque. The test does
    // not rely on AllowAlpha bringing the old alpha back.
    helper->SetColor(0x80FF0000u);
    EXPECT_EQ(helper->GetColor(), 0x80FF0000u);
    helper->SetUndefined(true);
    EXPECT_EQ(helper->GetColor(), 0xFFFFFFFFu) << "UndefinedColor while undefined";
    ASSERT_TRUE(helper->Swatch);
    // The button is now 60 by 40, and the swatch moves to 50 by 30 without any call on the helper.
    button->SetBoundsRect({10, 10, 70, 50});
    EXPECT_RECT(helper->GetBoundsRect(), 5, 5, 55, 35) << "follows the button";
}

struct TDialogRun {
    // Runs the helper's dialog with a script that edits the colour and answers ok.
    void Run(TColorDlgHelper* helper, TColor32 pick, bool ok)
    {
        // The script must be installed before RunDialog, which runs it in place of a user. It
        // captures this, so the TDialogRun has to outlive the call.
        test::TScriptedServices::Script = [pick, ok, this](test::TScriptedServices* s) {
            auto* panel = dynamic_cast<TFrameColorDlgPanel*>(
                s->Tree.Root->FindControl(u"colordialog", true));
            // A failed ASSERT returns from the script only, not from Run or the test.
            ASSERT_NE(panel, nullptr);
            Panel = panel;
            // Counted before the colour is edited, so it is the row as the dialog opened.
            SeenRecent = int32_t(panel->Recent->Items.size());
            panel->SetColor32(panel->Pipette, pick, true);
            if (ok)
                panel->Modal->OkButton->Click();
            else
                panel->Modal->CancelButton->Click();
        };
        helper->RunDialog();
    }
    TFrameColorDlgPanel* Panel = nullptr;
    // Stays -1 if the script never got this far, which tells that apart from an empty row.
    int32_t SeenRecent = -1;
};

TEST(ColorDialog, OkCancelAndLivePreview)
{
    test::TScriptedFormsScope forms;
    auto owner = TRef<test::TScriptedServices>::Adopt(new test::TScriptedServices(3));
    TFrameButton* button = FrameButtonFactory(owner->Tree.Root->CreateChildFrame(), u"b");
    button->SetBoundsRect({0, 0, 40, 30});
    TColorDlgHelper* helper = ColorDlgHelperOf(button);
    helper->SetColor(0xFF0000FFu);
    auto helperEvents = New<TEventCounter>(), buttonEvents = New<TEventCounter>();
    helper->GetEvents()->Add(fcChange, helperEvents.Get());
    button->GetEvents()->Add(fcChange, buttonEvents.Get());
    // The recent colours are shared beyond this test, so they are emptied here and again after the
    // last check, to keep counts from depending on test order.
    RecentColors()->SetCount(0);

    TDialogRun run;
    run.Run(helper, 0xFF00FF00u, true);
    EXPECT_EQ(helper->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(helperEvents->Count, 1);
    EXPECT_EQ(buttonEvents->Count, 1);
    // A listener on the button can reach the helper, and through it the new colour, from the event
    // alone.
    EXPECT_EQ(buttonEvents->LastParam, helper) << "the button's event carries the helper";
    EXPECT_EQ(RecentColors()->GetColor(0), 0xFF00FF00u) << "Ok adds the colour";

    run.Run(helper, 0xFFFF0000u, false);
    EXPECT_EQ(helper->GetColor(), 0xFF00FF00u) << "cancelled";
    EXPECT_EQ(helperEvents->Count, 1) << "without live preview Cancel fires nothing";

    helper->LivePreview = true;
    helper->SetUndefined(true);
    run.Run(helper, 0xFFFF0000u, false);
    // One event came from the first Ok. The preview adds at least one and Cancel one more, giving
    // 3 or above; the preview may fire more than once.
    EXPECT_GE(helperEvents->Count, 3) << "the preview fired, and Cancel fired once more";
    EXPECT_TRUE(helper->IsUndefined()) << "the undefined state is back";
    // Leaving the undefined state uncovers the stored colour. The dialog opened with
    // UndefinedColor, white, and Cancel restored that, so the green from the first run is no
    // longer there.
    helper->SetUndefined(false);
    EXPECT_EQ(helper->GetColor(), 0xFFFFFFFFu) << "and the start colour (the undefined one)";
    EXPECT_EQ(helper->DialogState, 0);

    // Recent colours with alpha show only where alpha is allowed.
    RecentColors()->Add(0x80123456u);
    // The list holds the green accepted by Ok and the half-clear colour just added. Neither
    // cancelled red is in it, so 1 and then 2 also show that Cancel adds nothing.
    run.Run(helper, 0xFF000000u, false);
    EXPECT_EQ(run.SeenRecent, 1) << "only the opaque one";
    helper->AllowAlpha = true;
    run.Run(helper, 0xFF000000u, false);
    EXPECT_EQ(run.SeenRecent, 2);
    RecentColors()->SetCount(0);

    // The variable carries the start colour in and the chosen one out, so it must be unchanged
    // when no dialog runs.
    TColor32 c = 0xFF112233u;
    EXPECT_FALSE(ExecuteColorDialog(helper, c, false, nullptr)) << "no form services: no dialog";
    EXPECT_EQ(c, 0xFF112233u);
    BeginFrameUpdate();
    // Frees the button and its helper while the owner still exists, so neither pointer may be used
    // after this. The begin and end calls around it must stay paired.
    owner->Tree.Root->FreeChildren();
    EndFrameUpdate();
}

}  // namespace
}  // namespace kov
