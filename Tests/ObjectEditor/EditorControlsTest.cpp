// The editor's small controls without a window: the time cursor's line at fractional x,
// smooth and snapped, at 100 % and 200 %, its label flipping left at the right edge; a resize
// bar that moves only along its axes; the command menu's query and popup refusal; shortcut
// lookup with masks.
#include "qxKovObjectEditorControls.h"

#include "ControlLibTestUtil.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxMenuServices.h"
#include "qyExceptions.h"

namespace kov::test {
namespace {

using qxKovObjectEditorControls::TMenuHelper;
using qxKovObjectEditorControls::TResizePanel;

// It counts events of every code, so a test has to register it for just the code it wants to
// count.
class TTestEventCounter : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t, void*) override { ++Count; }
    int32_t Count = 0;
};

// The 80 pixels of height are what the line's bottom is checked against. The width of 10 doesn't
// last: the tracker is 2 wide once SetX has run.
TSmartTracker* MakeTracker(TFixedTree& ui)
{
    auto* t = HandToParent(new TSmartTracker(ui.Root->CreateChildFrame()), u"Tracker");
    t->SetBoundsRect({0, 0, 10, 80});
    return t;
}

struct TrackerCase {
    float Ppi;
    bool Smooth;
    float Left, Right;  // the line in the parent's pixels
    const char* Why;
};
// The line is centred on the middle of its pixel. At 200 % that is 100.5 - 1.25 = 99.25 to 100.5 +
// 1.25 = 101.75, and smooth adds the fraction .4 to both ends. At 100 % the width is 1, so the
// snapped line fills pixel 100 exactly.
constexpr TrackerCase kTrackerCases[] = {
    {96, false, 100.0f, 101.0f, "snapped: .4 rounds down to the whole pixel"},
    {96, true, 100.4f, 101.4f, "smooth: the fraction moves the line"},
    {192, false, 99.25f, 101.75f, "200 %: 2.5 pixels wide, centred on the snapped pixel"},
    {192, true, 99.65f, 102.15f, "200 % smooth"},
};

TEST(EditorSmartTracker, PlacesTheLineAtFractionalX)
{
    for (const TrackerCase& c : kTrackerCases) {
        SCOPED_TRACE(c.Why);
        TFixedTree ui(c.Ppi);
        TSmartTracker* t = MakeTracker(ui);
        t->SetSmooth(c.Smooth);
        t->SetX(100.4);
        EXPECT_EQ(t->Width(), 2);
        // The control itself sits on a whole pixel and the fraction lives in the line's rectangle.
        // That is why the checks below add the two. At 200 % the snapped line even starts at
        // -0.75, left of the control.
        EXPECT_EQ(t->GetPosition().X, 100);
        ASSERT_NE(t->Line, nullptr);
        EXPECT_NEAR(t->GetPosition().X + t->Line->FloatRect.Left, c.Left, 1e-4);
        EXPECT_NEAR(t->GetPosition().X + t->Line->FloatRect.Right, c.Right, 1e-4);
        EXPECT_EQ(t->Line->FloatRect.Bottom, 80.0f);
        // The tracker doesn't take the mouse, so whatever lies under it stays clickable.
        EXPECT_EQ(t->HitTest(1, 1), 0);
    }
}

TEST(EditorSmartTracker, SnappedLineRoundsUpPastHalf)
{
    TFixedTree ui;
    TSmartTracker* t = MakeTracker(ui);
    t->SetX(100.6);
    // The sum is checked, not the control's position alone, because the rounding may sit in either
    // part.
    EXPECT_EQ(t->GetPosition().X + t->Line->FloatRect.Left, 101.0f);
    t->SetSmooth(true);  // switching places the line again
    EXPECT_NEAR(t->GetPosition().X + t->Line->FloatRect.Left, 100.6f, 1e-4);
}

TEST(EditorSmartTracker, LabelGoesLeftWhenTheRoomIsTooSmall)
{
    TFixedTree ui;
    TSmartTracker* t = MakeTracker(ui);
    t->SetX(100.4);
    // The second argument is the room to the right and the third the height in which the label is
    // centred. The time stays the same in all three calls, so the measured width w holds for each.
    t->SetLabel(65250, 1000, 32);
    ASSERT_NE(t->Label, nullptr);
    const int32_t w = t->Label->Width();
    ASSERT_GT(w, 0);
    const int32_t e = t->ScaleX(7);  // round(.4) = 0
    EXPECT_EQ(t->Label->GetPosition().X, e);
    EXPECT_EQ(t->Label->GetPosition().Y, (32 - t->Label->Height()) / 2);
    // The label needs w + e pixels. One less puts it on the left, where its right edge ends at -e,
    // the same gap as on the other side.
    t->SetLabel(65250, w + e - 1, 32);
    EXPECT_EQ(t->Label->GetPosition().X, -e - w);
    t->SetLabel(65250, w + e, 32);  // just fits
    EXPECT_EQ(t->Label->GetPosition().X, e);
}

TEST(EditorFloatPanel, RoundsItsBoundsOutwardsAndKeepsTheFraction)
{
    TFixedTree ui;
    auto* p = HandToParent(new TFrameFloatPanel(ui.Root->CreateChildFrame()), u"");
    // Left and top round down, right and bottom round up, so the whole-pixel bounds always cover
    // the float rectangle. The local rectangle is measured from those bounds: left -2.25 + 3 =
    // 0.75 and right 10.5 + 3 = 13.5.
    p->SetFloatRect({-2.25f, 3.5f, 10.5f, 7.0f});
    EXPECT_RECT(p->GetBoundsRect(), -3, 3, 11, 7);
    EXPECT_FLOAT_EQ(p->LocalRect.Left, 0.75f);
    EXPECT_FLOAT_EQ(p->LocalRect.Top, 0.5f);
    EXPECT_FLOAT_EQ(p->LocalRect.Right, 13.5f);
    // The panel lets the mouse through until HitTestable is set.
    EXPECT_EQ(p->HitTest(1, 1), 0);
    p->HitTestable = true;
    EXPECT_NE(p->HitTest(1, 1), 0);
}

// Axes is a bit set: 1 allows horizontal and 2 vertical movement. Expected is the bar's top left
// corner after the move.
struct DragCase {
    uint8_t Axes;
    TPoint To;
    TPoint Expected;
    int32_t Cursor;
    const char* Why;
};
// The drag runs from 55,60 to 85,90, which is 30 pixels both ways, so an allowed axis goes from 50
// to 80 and a blocked one stays at 50.
constexpr DragCase kDragCases[] = {
    {2, {85, 90}, {50, 80}, 2, "vertical only: the horizontal movement is ignored"},
    {1, {85, 90}, {80, 50}, 1, "horizontal only"},
    {3, {85, 90}, {80, 80}, 8, "both axes"},
    {0, {85, 90}, {50, 50}, 0, "no axes: the bar stays and the cursor is left alone"},
};

TEST(EditorResizePanel, MovesOnlyAlongItsAxes)
{
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.Why);
        TFixedTree ui;
        TResizePanel* bar = CreateResizePanel(ui.Root.Get());
        bar->SetBoundsRect({50, 50, 60, 100});
        bar->Axes = c.Axes;
        // The regions are rebuilt before each event, because the event before may have moved the
        // bar and the dispatch has to find it at its present place.
        auto mouse = [&](TPoint p, uint8_t kind, int32_t button, TShiftState shift) {
            ui.Device->UpdateRegions(ui.RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
            return ui.Device->DispatchMouse(ui.RootFrame.Get(), p, p, shift, kind, button, true);
        };
        mouse({55, 60}, fkDown, fbLeft, ssLeft);
        EXPECT_TRUE(bar->Dragging);
        const int32_t cursor = mouse(c.To, fkMove, 0, ssLeft);
        EXPECT_EQ(cursor, c.Cursor);
        EXPECT_EQ(bar->GetPosition().X, c.Expected.X);
        EXPECT_EQ(bar->GetPosition().Y, c.Expected.Y);
        // With no axes the bar is still being dragged but never moved, so the flag stays false.
        EXPECT_EQ(bar->LastMoveByDrag, c.Axes != 0);
        mouse(c.To, fkUp, fbLeft, 0);
        EXPECT_FALSE(bar->Dragging);
        // The flag describes the last move only, so a move from code has to clear what a drag left
        // behind.
        bar->SetPosition(0, 0);  // a move from code
        EXPECT_FALSE(bar->LastMoveByDrag);
    }
}

TEST(EditorResizePanel, HitAreaGrowsByItsMargins)
{
    TFixedTree ui;
    TResizePanel* bar = CreateResizePanel(ui.Root.Get());
    // The area is half open: with a width of 4, x = 3 is inside and x = 4 is not.
    bar->SetBoundsRect({0, 0, 4, 20});
    EXPECT_EQ(bar->HitTest(-1, 5), 0);
    EXPECT_EQ(bar->HitTest(4, 5), 0);
    // The margins widen the range from 0..3 to -3..6. They act sideways only, so y = 20 stays
    // outside below.
    bar->HitLeft = 3;
    bar->HitRight = 3;
    EXPECT_NE(bar->HitTest(-3, 5), 0);
    EXPECT_EQ(bar->HitTest(-4, 5), 0);
    EXPECT_NE(bar->HitTest(6, 5), 0);
    EXPECT_EQ(bar->HitTest(7, 5), 0);
    EXPECT_EQ(bar->HitTest(0, 20), 0);
}

TEST(EditorResizePanel, EdgeStripsAndABadSide)
{
    // Sides are numbered left, top, right, bottom from 0. Each strip is one pixel thick and runs
    // the full length of its edge in a 10 by 20 area.
    EXPECT_RECT(EdgeRect(0, 10, 20), 0, 0, 1, 20);
    EXPECT_RECT(EdgeRect(1, 10, 20), 0, 0, 10, 1);
    EXPECT_RECT(EdgeRect(2, 10, 20), 9, 0, 10, 20);
    EXPECT_RECT(EdgeRect(3, 10, 20), 0, 19, 10, 20);
    // There is no default strip: a side outside 0 to 3 ends in a failed assertion.
    EXPECT_THROW(EdgeRect(4, 10, 20), EAssertionFailed);
}

// The field is 80 by 20 and the measure label is anchored to it. Label positions are relative to
// the field, so X = 80 means directly at its right edge.
struct TAnchorWorld {
    TFixedTree Ui;
    TFramePanel* Field = nullptr;
    TMeasureLabel* Label = nullptr;
    int32_t Changes = 0, Clicks = 0;

    TAnchorWorld()
    {
        Field = HandToParent(new TFramePanel(Ui.Root->CreateChildFrame()), u"Field");
        Field->SetBoundsRect({10, 10, 90, 30});
        Label = CreateMeasureLabel(Field, u"%");
        Label->SetUnits({u"%", u"px", u"cm"}, 1, 5);
    }
};

TEST(EditorMeasureLabel, ClicksCycleTheUnitsAndFireChange)
{
    TAnchorWorld w;
    auto counter = New<TTestEventCounter>();
    // Registered for fcChange only, so the count is the number of unit changes and not of clicks.
    w.Label->GetEvents()->Add(fcChange, counter.Get());
    ASSERT_EQ(w.Label->Units.size(), 2u) << "high 1 keeps two of the three";
    EXPECT_FALSE(w.Label->WheelEnabled());
    w.Label->Click();
    EXPECT_TRUE(w.Label->Text == u"px");
    EXPECT_EQ(counter->Count, 1);
    // With two units the second click wraps round to the first; "cm" was cut off and never comes
    // up.
    w.Label->Click();
    EXPECT_TRUE(w.Label->Text == u"%");
    EXPECT_EQ(counter->Count, 2);
}

TEST(EditorMeasureLabel, SitsRightOfItsAnchorAndForgetsIt)
{
    TAnchorWorld w;
    EXPECT_EQ(w.Label->GetPosition().X, 80);
    EXPECT_GT(w.Label->Width(), 0);
    EXPECT_EQ(w.Label->GetPosition().Y, (20 - w.Label->Height()) / 2);
    // Nothing calls Place here: the label has to move from the resize of the field alone.
    w.Field->SetSize(120, 20);
    EXPECT_EQ(w.Label->GetPosition().X, 120) << "follows the anchor's resize";
    // Setting the baseline doesn't place the label in itself, so Place is called. With a baseline
    // the two texts share one line, and the centring in the field's height no longer applies.
    w.Field->Baseline = 15;
    w.Label->Place();
    EXPECT_EQ(w.Label->GetPosition().Y, 15 - w.Label->Baseline);
}

TEST(EditorMeasureLabel, MenuNamedMeasurePicksTheUnitByTag)
{
    TAnchorWorld w;
    w.Label->SetUnits({u"%", u"px", u"cm"}, 2, 3);
    // The label starts on "%", so a plain click would lead to "px". Ending on "cm" shows that the
    // menu item's tag was used and not the cycling.
    auto menu = New<TMenuDesc>(u"measure");
    menu->AddTagItem(u"cm", 5);  // 5 mod 3
    menu->AddClickHandler(w.Label, false, fcClick);
    menu->Click(0);
    EXPECT_EQ(w.Label->UnitIndex, 2);
    EXPECT_TRUE(w.Label->Text == u"cm");
    // The label is taken off the menu's handlers while both still exist.
    menu->RemoveHandler(w.Label);
}

TEST(EditorMeasureLabel, NegativeMaxLeavesNoUnits)
{
    TAnchorWorld w;
    // The maximum limits the number of units and may be negative, which leaves an empty list.
    w.Label->SetUnits({u"%", u"px"}, 1, -1);
    EXPECT_TRUE(w.Label->Units.empty());
    // An empty list has no next unit, so the click has to stop before it computes an index; the
    // text stays as it was created.
    w.Label->Click();
    EXPECT_TRUE(w.Label->Text == u"%") << "a click without units changes nothing";
}

// The callback serves both of the helper's calls. With execute set it records the chosen id;
// otherwise it answers whether the id is enabled and may set its check mark. Callback data is the
// world's own address, so a world must not be moved.
struct TMenuWorld {
    TFixedTree Ui;
    TMenuHelper* Helper = nullptr;
    std::vector<int32_t> Executed;
    std::vector<int32_t> Enabled;  // ids the query enables
    int32_t CheckedId = -1;

    TMenuWorld()
    {
        auto h = New<TMenuHelper>(Ui.Root.Get(), true);
        Helper = h.Get();  // the owner's tag keeps it
        Helper->CallbackData = this;
        Helper->Callback = [](void* data, bool execute, int32_t id, uint8_t& check) {
            auto* w = static_cast<TMenuWorld*>(data);
            if (execute) {
                w->Executed.push_back(id);
                return true;
            }
            // The mark is only written for the checked id. For other ids it keeps the value the
            // helper passed in, so the helper has to pass a cleared one.
            if (id == w->CheckedId)
                check = 2;
            return std::find(w->Enabled.begin(), w->Enabled.end(), id) != w->Enabled.end();
        };
    }
};

TEST(EditorMenuHelper, PopupWithNothingEnabledShowsNothing)
{
    TMenuWorld w;
    w.Helper->AddCommand(u"Cut", 10);
    w.Helper->AddSeparator();
    w.Helper->AddCommand(u"Paste", 11);
    // Enabled is empty, so the query turns every command down and the popup is refused. The items
    // still carry the query's result afterwards.
    EXPECT_FALSE(w.Helper->Popup({5, 5}, true));
    EXPECT_EQ(w.Helper->Menu->Items[0].Disabled, 1);
    EXPECT_EQ(w.Helper->Menu->Items[2].Disabled, 1);
}

TEST(EditorMenuHelper, QuerySetsEnabledAndChecksThroughSubmenus)
{
    TMenuWorld w;
    w.Helper->AddCommand(u"Cut", 10);
    // Id 0 isn't among the enabled ids. This item's state has to come from its submenu, where 21
    // is enabled.
    w.Helper->AddCommand(u"Align", 0);
    auto* sub = new TMenuDesc(u"");
    sub->AddTagItem(u"Left", 20);
    sub->AddTagItem(u"Right", 21);
    w.Helper->Menu->SetSubMenu(sub, 1);
    w.Helper->Menu->Items[0].CheckState = 2;  // a stale mark is cleared by the query
    w.Enabled = {21};
    w.CheckedId = 21;
    w.Helper->Popup({5, 5}, true);  // no form here: nothing is shown
    EXPECT_EQ(w.Helper->Menu->Items[0].Disabled, 1);
    EXPECT_EQ(w.Helper->Menu->Items[0].CheckState, 0);
    EXPECT_EQ(w.Helper->Menu->Items[1].Disabled, 0) << "a submenu with one enabled item";
    EXPECT_EQ(sub->Items[0].Disabled, 1);
    EXPECT_EQ(sub->Items[1].Disabled, 0);
    EXPECT_EQ(sub->Items[1].CheckState, 2);
    // A click in the submenu has to reach the same callback, this time with execute set.
    sub->Click(1);  // chosen in the submenu
    EXPECT_EQ(w.Executed, (std::vector<int32_t>{21}));
}

TEST(EditorMenuHelper, ShortcutTextOnTheLastItem)
{
    TMenuWorld w;
    w.Helper->AddCommand(u"Edit", 7);
    w.Helper->SetShortcutText(u"Ctrl+E");
    EXPECT_NE(w.Helper->Menu->Items[0].ShortCut, 0);
    // A text that doesn't parse clears the shortcut set before; the old key must not stay active.
    w.Helper->SetShortcutText(u"Ctrl+Nonsense");
    EXPECT_EQ(w.Helper->Menu->Items[0].ShortCut, 0);
}

TEST(EditorShortcuts, CollectedFromMenusAndFoundByModifiers)
{
    auto menu = New<TMenuDesc>(u"");
    menu->AddTagItem(u"Edit", 7);
    menu->SetShortCutText(u"Ctrl+E", 0);
    menu->AddTagItem(u"No key", 8);
    auto* sub = new TMenuDesc(u"");
    sub->AddTagItem(u"Delete", 9);
    sub->SetShortCutText(u"Del", 0);
    menu->AddTagItem(u"More", 0);
    menu->SetSubMenu(sub, 2);
    TShortcutList list;
    // Submenus are searched too and items without a key are left out, so four items give two
    // pairs, in menu order.
    CollectMenuShortcuts(list, menu.Get(), false);
    ASSERT_EQ(list.Count, 2);
    EXPECT_EQ(list.Pairs[0].Id, 7);
    EXPECT_EQ(list.Pairs[1].Id, 9);
    const TShortCut ctrlE = list.Pairs[0].Shortcut;
    // FindShortcut returns the index in Pairs, not the command's id, and -1 when nothing matches.
    EXPECT_EQ(FindShortcut(list, ctrlE.Modifiers, ctrlE.Key), 0);
    EXPECT_EQ(FindShortcut(list, 0, ctrlE.Key), -1) << "Ctrl is required";
    EXPECT_EQ(FindShortcut(list, ctrlE.Modifiers, 12345), -1);
}

TEST(EditorShortcuts, MaskZeroMatchesWhateverIsHeld)
{
    TShortcutList list;
    // The fields are key, modifiers and mask. The held modifiers are cut down by the mask and then
    // compared, so a mask of 0 always leaves 0 and matches.
    list.Add({65, 0, 0}, 1);
    for (uint8_t held : {0, 2, 8, 15}) {
        SCOPED_TRACE(int(held));
        EXPECT_EQ(FindShortcut(list, held, 65), 0);
    }
    // With mask 15 the modifiers have to match exactly: 8 & 15 = 8 is found, but 10 & 15 = 10
    // differs from 8.
    list.Add({66, 8, 15}, 2);
    EXPECT_EQ(FindShortcut(list, 8, 66), 1);
    EXPECT_EQ(FindShortcut(list, 10, 66), -1) << "Shift held as well";
}

TEST(EditorShortcuts, ListGrowsPastItsFirstCapacity)
{
    TShortcutList list;
    for (int32_t i = 0; i < 40; ++i)
        list.Add({uint16_t(100 + i), 0, 15}, i);
    // Count is the number of pairs in use, while the size of Pairs is the room reserved. A loop
    // over the list has to stop at Count, or it reads 24 unused entries here.
    EXPECT_EQ(list.Count, 40);
    EXPECT_EQ(list.Pairs.size(), 64u);
    EXPECT_EQ(FindShortcut(list, 0, 139), 39);
    // A count beyond the 64 reserved entries has to trip the assertion before Add writes outside
    // the list.
    list.Count = 200;  // written around Add
    EXPECT_THROW(list.Add({1, 0, 0}, 0), EAssertionFailed);
}

}  // namespace
}  // namespace kov::test
