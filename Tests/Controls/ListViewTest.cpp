// The list view on a windowless tree: item and content sizes, layout, hit testing with sides,
// the selection rule, keys, the rubber band, mouse gestures, automatic scrolling and the
// animation helpers stepped on the manual clock.
#include "ControlLibTestUtil.h"
#include "SysLock.h"
#include "qxCommFrameControls.h"
#include "qxDragDrop.h"
#include "qxListView3.h"
#include "qxStdFrameControls.h"
#include "qxVirtualSelection.h"
#include <cmath>
#include <set>

namespace kov {
namespace {

// Drives a frame list view through synthetic mouse, key and wheel events on a test tree and checks
// the state it exposes. The fixture builds the tree, the view and its items, and turns short calls
// into full events; tests then compare positions, the set of selected items, the current Action
// and the helper objects that come and go with a gesture. Table tests build a fresh view for each
// row, so no selection or anchor leaks between cases. Timed tests turn the manual clock on before
// they create any control.
struct TManualClock {
    TManualClock() { SetManualTime(true); }
    // Done in the destructor so that a failed ASSERT, which returns from the test at once, still
    // gives the later tests normal time.
    ~TManualClock() { SetManualTime(false); }
};

struct TLv {
    test::TFixedTree T;
    TFrameListView* View = nullptr;
    explicit TLv(int32_t n, bool grid = true, TRect bounds = {0, 0, 400, 300},
                 float ppi = 96)
        : T(ppi)
    {
        View = CreateFrameListView(T.Root.Get(), u"view");
        View->SetBoundsRect(bounds);
        View->SetGridMode(grid);
        View->SetItemSize({100, 60});
        View->BeginUpdate();
        for (int32_t i = 0; i < n; ++i)
            Add(i);
        // The argument is a gliding time in milliseconds: with 100, an item is halfway after 50.
        // Zero places the items at once, so a test can read positions as soon as the fixture
        // exists.
        View->EndUpdate(0);
        View->SetMultiSelect(true);
    }
    void Add(int32_t at)
    {
        TDrawFrame* f = View->InsertItem(at);
        TFramePanel* p = CreateFramePanel(f, u"");
        p->SetSize(60, 40);
        View->GetItem(std::clamp(at, 0, View->GetCount() - 1))->SetContent(p);
    }
    TPoint Centre(int32_t i)
    {
        TRect r;
        View->GetItemRect(r, i);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    TRect Rect(int32_t i)
    {
        TRect r;
        View->GetItemRect(r, i);
        return r;
    }
    // The button that changed and the buttons held are separate arguments. A press names fbLeft
    // and also holds ssLeft; a drag changes no button but still holds ssLeft, unlike Hover; a
    // release names fbLeft with ssLeft already gone.
    void Press(TPoint p, TShiftState mods = 0) { T.Mouse(p, fkDown, fbLeft, ssLeft | mods); }
    void Drag(TPoint p, TShiftState mods = 0) { T.Mouse(p, fkMove, 0, ssLeft | mods); }
    void Release(TPoint p, TShiftState mods = 0) { T.Mouse(p, fkUp, fbLeft, mods); }
    void Hover(TPoint p) { T.Mouse(p, fkMove, 0, 0); }
    bool Key(uint16_t key, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        T.Root->DispatchKey(k);
        return k.Handled;
    }
    std::set<int32_t> Selected()
    {
        std::set<int32_t> s;
        for (int32_t i = 0; i < View->GetCount(); ++i)
            if (View->IsItemSelected(i))
                s.insert(i);
        return s;
    }
    void Select(std::set<int32_t> s)
    {
        for (int32_t i = 0; i < View->GetCount(); ++i)
            View->SetItemSelected(i, s.count(i) > 0);
    }
    // The clock has to move first: updates run before it would still see the old time. Needs a
    // TManualClock alive in the test.
    void Step(uint32_t ms)
    {
        AdvanceManualTime(ms);
        T.Device->ProcessUpdates();
    }
};

// --- sizes and layout ------------------------------------------------------------------------

struct TItemSizeCase {
    double Zoom;
    float Ppi;
    int32_t W, H;
    const char* Why;
};

TEST(ListView, ItemSizeFollowsZoomAndScaleWithAFloorOfOneFifth)
{
    // The base size of 120 x 80 is multiplied by the zoom, taken as at least 0.2, and by ppi / 96.
    // At 144 ppi and zoom 1 that is 120 * 1.5 = 180 by 80 * 1.5 = 120; at zoom 0.1 it is 120 * 0.2
    // = 24 by 80 * 0.2 = 16.
    const TItemSizeCase cases[] = {
        {1.0, 96, 120, 80, "the default"},
        {0.2, 96, 24, 16, "the smallest zoom"},
        {0.1, 96, 24, 16, "below the floor counts as 0.2"},
        {1.5, 96, 180, 120, "zoomed"},
        {1.0, 144, 180, 120, "scaled by the style set, both sides by the horizontal factor"},
        {0.7, 96, 84, 56, "truncated"},
    };
    for (const TItemSizeCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TLv lv(0, true, {0, 0, 400, 300}, c.Ppi);
        lv.View->SetItemSize({120, 80});
        lv.View->SetZoom(c.Zoom);
        EXPECT_EQ(lv.View->GetItemSize().Width, c.W);
        EXPECT_EQ(lv.View->GetItemSize().Height, c.H);
    }
    TLv lv(1);
    // Assigned before SetZoom, so that both the reported size and item 0's own width come from it.
    // The base is 100 x 60: the width is 100 + 1 and the height 60 * 0.1 * 3 = 18, where a zoom
    // raised to 0.2 would give 36.
    lv.View->ItemSizeCallback = [](void*, TSize base, double zoom) {
        return TSize{base.Width + 1, int32_t(base.Height * zoom * 3)};
    };
    lv.View->SetZoom(0.1);
    EXPECT_EQ(lv.View->GetItemSize().Width, 101) << "the callback replaces the rule";
    EXPECT_EQ(lv.View->GetItemSize().Height, 18) << "and sees the raw zoom";
    EXPECT_EQ(lv.View->GetItem(0)->Width(), 101);
}

TEST(ListView, RowModePlacesTouchingItemsAndCountsTheGapsInTheContent)
{
    TLv lv(3, false);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(lv.View->GetItem(i)->GetPosition().X, 100 * i);
    // Items touch, yet the content still counts a gap of 4 between neighbours: 3 * 100 + 2 * 4 =
    // 308.
    EXPECT_EQ(lv.View->GetContentSize().Width, 308);
    const int32_t vh = lv.View->Viewport->Height();
    EXPECT_EQ(lv.View->GetContentSize().Height, vh);
    EXPECT_EQ(lv.View->GetItem(0)->GetPosition().Y, (vh - 60) / 2) << "centred in the row";
    EXPECT_EQ(lv.View->HorzScrollBar != nullptr, true);
    EXPECT_EQ(lv.View->VertScrollBar, nullptr) << "row mode keeps only the horizontal bar";
}

TEST(ListView, GridModeWrapsAndSplitsTheSpareWidth)
{
    TLv lv(7);
    const int32_t W = lv.View->Viewport->Width();
    // A column needs the item's 100 pixels and one more. For a viewport of 390, say, that gives
    // 390 / 101 = 3 columns, a spare of 90 / 3 = 30 for each, and columns at 15, 145 and 275.
    const int32_t c = W / 101;
    ASSERT_GE(c, 2);
    // Kept as a fraction and multiplied by the column before truncation; the half spare at the
    // left is truncated first. For a width of 389 the spare is 29.67, so column 2 starts at 200 +
    // 59.33 + 14 = 273, where a spare cut to 29 would give 272.
    const double spare = double(W - 100 * c) / c;
    for (int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const int32_t j = i % c;
        EXPECT_EQ(lv.View->GetItem(i)->GetPosition().X,
                  int32_t(j * 100 + j * spare + int32_t(spare / 2)));
        EXPECT_EQ(lv.View->GetItem(i)->GetPosition().Y, (i / c) * 64);
    }
    const int32_t rows = (7 + c - 1) / c;
    EXPECT_EQ(lv.View->GetContentSize().Height, rows * 60 + (rows - 1) * 4);
    EXPECT_EQ(lv.View->HorzScrollBar, nullptr);

    // Narrower than two items (and a pixel each): one column, the item at half the spare.
    TLv narrow(3);
    const int32_t t = narrow.View->VertScrollBar->Width();
    // The vertical bar takes its width from the view, so it is added to leave a viewport of
    // exactly 150. That is less than 2 * 101, hence one column, placed at (150 - 100) / 2 = 25.
    narrow.View->SetSize(150 + t, 300);
    ASSERT_EQ(narrow.View->Viewport->Width(), 150);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(narrow.View->GetItem(i)->GetPosition().X, 25);
        EXPECT_EQ(narrow.View->GetItem(i)->GetPosition().Y, i * 64);
    }
    EXPECT_EQ(narrow.View->GetContentSize().Height, 188);
    EXPECT_EQ(TLv(0).View->GetContentSize().Height, 0) << "no items, no negative gap";
}

TEST(ListView, ItemsOutOfViewAreHiddenAndShowWhenScrolledIn)
{
    TLv lv(300);
    const int32_t c = lv.View->Viewport->Width() / 101;
    EXPECT_TRUE(lv.View->GetItem(0)->GetVisible());
    EXPECT_FALSE(lv.View->GetItem(299)->GetVisible()) << "far below the viewport";
    // Without this, a change of the focused index scrolls over time through AutoScroll, and the
    // visibility checks below would look at the view before it has moved.
    lv.View->RevealAnimated = false;
    lv.View->SetFocusedIndex(299);
    EXPECT_TRUE(lv.View->GetItem(299)->GetVisible());
    EXPECT_FALSE(lv.View->GetItem(0)->GetVisible());
    EXPECT_TRUE(lv.View->GetItem(299 - c)->GetVisible()) << "the row above is in view too";
}

struct TSideCase {
    int32_t Items;
    int32_t X;  // in the row, from the view's left
    int32_t Index, Side;
    const char* Why;
};

TEST(ListView, IndexAtPointGivesTheInsertionSide)
{
    // Items touch at multiples of 100. X = 97 is 3 pixels from item 0's right edge and so falls in
    // the edge zone, while X = 104 is 4 pixels into item 1, just outside the zone, and counts as
    // its left half.
    const TSideCase cases[] = {
        {2, 250, 2, 0, "right of the last of two items appends"},
        {1, 150, 0, 0, "right of a single item stays 0"},
        {2, 2, 0, 0, "within 4 pixels of the left edge"},
        {2, 10, 0, 1, "left half: before"},
        {2, 60, 0, 2, "right half: after"},
        {2, 97, 0, 0, "within 4 pixels of the right edge"},
        {2, 104, 1, 1, "the second item's left half"},
    };
    for (const TSideCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TLv lv(c.Items, false);
        int32_t side = -1;
        const int32_t y = lv.Centre(0).Y;
        EXPECT_EQ(lv.View->IndexAtPoint({c.X, y}, side), c.Index);
        EXPECT_EQ(side, c.Side);
    }
}

// --- selection -------------------------------------------------------------------------------

struct TSelectCase {
    bool Multi;
    int32_t Anchor;
    int32_t Index;
    uint8_t Mods;
    std::set<int32_t> Expected;
    const char* Why;
};

// Ctrl works from the saved selection {1, 4}: index 3 is added to it, index 4 taken out of it.
// With Ctrl+Shift the range 1 to 3 takes the state of the focused item 1, which is selected, and
// item 4 outside the range keeps its own, giving {1, 2, 3, 4}.
TEST(ListView, SelectAtFollowsTheModifiers)
{
    // Before each case: items 1 and 4 selected (also the saved selection), item 1 focused.
    const TSelectCase cases[] = {
        {true, 1, 3, 0, {3}, "plain: only the clicked item"},
        {true, 1, 3, ssShift, {1, 2, 3}, "Shift: anchor to index"},
        {true, 1, -1, ssShift, {1, 4}, "Shift on no item changes nothing"},
        {true, -1, 2, ssShift, {0, 1, 2}, "Shift without an anchor: from the first item"},
        {true, 1, 3, ssCtrl, {1, 3, 4}, "Ctrl toggles against the saved selection"},
        {true, 1, 4, ssCtrl, {1}, "Ctrl on a selected item"},
        {true, 1, 3, ssCtrl | ssShift, {1, 2, 3, 4}, "Ctrl+Shift: the range takes the focused state"},
        {true, 1, -1, 0, {}, "plain on no item clears"},
        {false, 1, 2, 0, {2}, "single selection"},
        {false, 1, 1, ssCtrl, {}, "single selection, Ctrl toggles"},
    };
    for (const TSelectCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TLv lv(6);
        lv.View->SetMultiSelect(true);
        lv.Select({1, 4});
        lv.View->SetFocusedIndex(1);
        // SelectAt is called without a mouse press before it, so the selection that Ctrl compares
        // with is stored by hand. Single mode is turned on after this, as the two items of the
        // setup need multiple selection.
        lv.View->SavedSelection = lv.View->GetSelection();
        lv.View->SetMultiSelect(c.Multi);
        if (!c.Multi)
            lv.Select({1});
        lv.View->Anchor = c.Anchor;
        lv.View->SelectAt(c.Index, c.Mods);
        EXPECT_EQ(lv.Selected(), c.Expected);
    }
}

struct TKeyCase {
    bool Grid;
    int32_t Items;
    int32_t Focus;
    uint16_t Key;
    TShiftState Shift;
    int32_t Focused;
    std::set<int32_t> Expected;
    const char* Why;
};

// With three columns, Down adds 3 and Page Down goes five rows on: 1 + 5 * 3 = 16. From 28 the
// same step gives 43, past the last index, so it ends at 29. In row mode the 400 pixels of the
// viewport are four items of 100.
TEST(ListView, KeysMoveTheFocusAndSelect)
{
    // Grid cases have three columns of items 100 x 60 in rows 64 apart; the viewport is
    // 300 pixels tall. Before each key the focused item is the only selected one.
    const TKeyCase cases[] = {
        {true, 9, 4, vkRight, 0, 5, {5}, "Right"},
        {true, 9, 4, vkLeft, 0, 3, {3}, "Left"},
        {true, 9, 4, vkHome, 0, 0, {0}, "Home"},
        {true, 9, 4, vkRight, ssCtrl, 5, {4}, "Ctrl+Right moves the focus only"},
        {true, 9, 4, vkSpace, ssCtrl, 4, {}, "Ctrl+Space toggles the focused item"},
        {true, 9, 4, vkSpace, 0, 4, {4}, "Space alone does nothing"},
        {true, 9, 4, vkDown, 0, 7, {7}, "grid Down: the item below"},
        {true, 9, 4, vkUp, 0, 1, {1}, "grid Up: the item above"},
        {true, 9, 1, vkUp, 0, 1, {1}, "grid Up from the first row stays"},
        {true, 30, 1, vkNext, 0, 16, {16}, "Page Down: a viewport further"},
        {true, 30, 16, vkPrior, 0, 1, {1}, "Page Up: back"},
        {true, 30, 28, vkNext, 0, 29, {29}, "Page Down past the end: the last item"},
        {false, 9, 0, vkDown, 0, 4, {4}, "row mode Down pages: the item a viewport (400) on"},
        {true, 9, 8, vkRight, 0, 8, {8}, "Right at the end stays"},
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TLv lv(c.Items, c.Grid);
        if (c.Grid) {
            ASSERT_EQ(lv.View->Viewport->Width() / 101, 3);
        }
        lv.View->SetFocus();
        lv.View->SetFocusedIndex(c.Focus);
        lv.Select({c.Focus});
        // Key stands first so that it is always sent; the other way round, short-circuiting would
        // skip it in the cases where the focus stays. In those cases the handled flag is left
        // open.
        EXPECT_TRUE(lv.Key(c.Key, c.Shift) || c.Focused == c.Focus);
        EXPECT_EQ(lv.View->GetFocusedIndex(), c.Focused);
        EXPECT_EQ(lv.Selected(), c.Expected);
    }
}

TEST(ListView, ShiftEndSelectsFromTheAnchorAndAClickWithShiftFromTheFirstItem)
{
    TLv lv(9);
    lv.View->SetFocus();
    lv.View->SetFocusedIndex(4);
    EXPECT_TRUE(lv.Key(vkRight));
    EXPECT_EQ(lv.View->Anchor, -1) << "a move without Shift drops the anchor";
    // Shift goes down as a key of its own here, because that key press sets the anchor. The End
    // event that follows carries the modifier and selects from the anchor 5 to the last item 8.
    lv.Key(vkShift, ssShift);
    EXPECT_EQ(lv.View->Anchor, 5) << "pressing Shift anchors at the focused item";
    EXPECT_TRUE(lv.Key(vkEnd, ssShift));
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{5, 6, 7, 8}));
    EXPECT_EQ(lv.View->GetFocusedIndex(), 8);

    TLv fresh(9);
    fresh.Press(fresh.Centre(3), ssShift);
    fresh.Release(fresh.Centre(3), ssShift);
    EXPECT_EQ(fresh.Selected(), (std::set<int32_t>{0, 1, 2, 3})) << "anchor 0 from the start";
}

// --- the rubber band and other gestures ------------------------------------------------------

TPoint GapPoint(TLv& lv, int32_t y)  // between the first two columns
{
    // Needs a grid with at least two columns and two items, otherwise item 1 is not beside item 0.
    // The spare width leaves free pixels there, so a press at this point hits no item and can
    // start a band.
    return {(lv.Rect(0).Right + lv.Rect(1).Left) / 2, y};
}

TEST(ListView, ClickDragAndBandStartAtFivePixels)
{
    {
        TLv lv(6);
        const TPoint p = lv.Centre(0);
        lv.Press(p);
        lv.Drag({p.X + 4, p.Y});
        EXPECT_EQ(lv.View->Action, lvaPressed) << "4 pixels is still a click";
        lv.Release({p.X + 4, p.Y});
        EXPECT_EQ(lv.View->Action, lvaNone);
        EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0}));
        EXPECT_EQ(lv.View->GetFocusedIndex(), 0);
    }
    {
        TLv lv(6);
        const TPoint p = lv.Centre(0);
        lv.Press(p);
        lv.Drag({p.X, p.Y + 5});
        EXPECT_EQ(lv.View->Action, lvaDragging) << "5 pixels on an item drags it";
        EXPECT_TRUE(GetDragDropManager()->IsDragging());
        EXPECT_EQ(GetDragDropManager()->Data->Source, lv.View);
        lv.Release({p.X, p.Y + 5});
        EXPECT_EQ(lv.View->Action, lvaNone);
        EXPECT_FALSE(GetDragDropManager()->IsDragging());
    }
    {
        TLv lv(6);
        const TPoint p = GapPoint(lv, 20);
        lv.Press(p);
        lv.Drag({p.X + 5, p.Y});
        EXPECT_EQ(lv.View->Action, lvaSelection) << "5 pixels on empty space: a band";
        ASSERT_NE(lv.View->RubberBand, nullptr);
        EXPECT_EQ(lv.View->RubberBand->GetName(), u"MouseSelection");
        lv.Release({p.X + 5, p.Y});
        EXPECT_EQ(lv.View->RubberBand, nullptr);
        EXPECT_EQ(lv.View->Action, lvaNone);
    }
}

TEST(ListView, SelectionOnReleaseWithCtrlAndOnASelection)
{
    // A press on an item that is already selected may be the start of a drag, so the choice is put
    // off: a release without a move reduces the selection to the clicked item, and a move of 5
    // pixels or more takes the whole selection along.
    TLv lv(6);
    lv.Select({0, 1});
    lv.Press(lv.Centre(1));
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0, 1})) << "kept while pressed: draggable";
    lv.Release(lv.Centre(1));
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{1}));

    lv.Select({0, 1});
    lv.Press(lv.Centre(0), ssCtrl);
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0, 1})) << "Ctrl waits for the release";
    lv.Release(lv.Centre(0), ssCtrl);
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{1}));

    lv.Select({0, 1});
    lv.Press(lv.Centre(1));
    lv.Drag({lv.Centre(1).X + 8, lv.Centre(1).Y});
    EXPECT_EQ(lv.View->Action, lvaDragging);
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0, 1})) << "the whole selection is dragged";
    lv.Release({lv.Centre(1).X + 8, lv.Centre(1).Y});
}

TEST(ListView, RightClickSelectsAnUnselectedItemOnly)
{
    TLv lv(6);
    lv.Select({0, 1});
    lv.T.Mouse(lv.Centre(1), fkDown, fbRight, ssRight);
    lv.T.Mouse(lv.Centre(1), fkUp, fbRight, 0);
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0, 1}));
    lv.T.Mouse(lv.Centre(4), fkDown, fbRight, ssRight);
    lv.T.Mouse(lv.Centre(4), fkUp, fbRight, 0);
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{4}));
    EXPECT_EQ(lv.View->GetFocusedIndex(), 4);
}

TEST(ListView, CtrlBandTogglesAgainstTheSavedSelectionAndLeavingRestoresIt)
{
    TLv lv(6);
    const int32_t c = lv.View->Viewport->Width() / 101;
    lv.Select({0});
    const TPoint start = GapPoint(lv, 30);
    lv.Press(start, ssCtrl);
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0})) << "a press beside the items keeps it";
    // The band runs from the gap to x = 5, over the first column, and down to the middle of the
    // second row. Each touched item is toggled against the saved {0}: item 0 goes off and item c
    // on.
    lv.Drag({5, lv.Centre(c).Y}, ssCtrl);  // over item 0 and the first of row two
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{c})) << "0 toggled off, the other on";
    // A move starts again from the saved selection and not from the last result. Item c, outside
    // the smaller band, is off again, and item 0 is toggled once, not back on.
    lv.Drag({lv.Rect(0).Right - 5, 35}, ssCtrl);
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{})) << "item 0 only, toggled";
    lv.View->MouseLeave();
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0})) << "leaving gives the old selection back";
    EXPECT_EQ(lv.View->RubberBand, nullptr);
    EXPECT_EQ(lv.View->Action, lvaNone);
    lv.Release({5, 35});
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0})) << "the release after it changes nothing";

    // Shift adds to the saved selection; a plain band replaces it.
    lv.Press(start, ssShift);
    lv.Drag({lv.Rect(1).Left + 5, lv.Centre(c + 1).Y}, ssShift);
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0, 1, c + 1}));
    lv.Release({lv.Rect(1).Left + 5, lv.Centre(c + 1).Y}, ssShift);
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0, 1, c + 1})) << "kept on release";
}

TEST(ListView, EscapeEndsABandWithTheOldSelection)
{
    TLv lv(6);
    lv.Select({2});
    const TPoint start = GapPoint(lv, 30);
    lv.Press(start);
    lv.Drag({5, 40});
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{0}));
    EXPECT_TRUE(lv.Key(vkEscape));
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{2}));
    EXPECT_EQ(lv.View->RubberBand, nullptr);
    EXPECT_EQ(lv.View->Action, lvaNone);
    lv.Release({5, 40});
    EXPECT_EQ(lv.Selected(), (std::set<int32_t>{2})) << "the release after it changes nothing";
}

TEST(ListView, DeletingItemsDuringABandLeavesNoEntryBehind)
{
    TLv lv(9);
    lv.View->SetFocusedIndex(3);
    const TPoint start = GapPoint(lv, 30);
    lv.Press(start);
    lv.Drag({5, 140});
    ASSERT_EQ(lv.View->Action, lvaSelection);
    EXPECT_TRUE(lv.View->DeleteItem(3));
    EXPECT_EQ(lv.View->GetCount(), 8);
    // The saved selection has one entry for each item. If it kept nine entries after the deletion,
    // its indexes would no longer match the items, and the next move of the band could give them a
    // neighbour's state.
    EXPECT_EQ(lv.View->SavedSelection.size(), 8u);
    for (int32_t i = 0; i < lv.View->GetCount(); ++i)
        EXPECT_EQ(lv.View->GetItem(i)->View, lv.View);
    Free(lv.View->GetItem(0));  // freed elsewhere: its end takes it out of the list
    EXPECT_EQ(lv.View->GetCount(), 7);
    EXPECT_EQ(lv.View->SavedSelection.size(), 7u);
    lv.Drag({6, 141});
    lv.Release({6, 141});
    EXPECT_EQ(lv.View->Action, lvaNone);
    EXPECT_EQ(lv.View->GetSelection().size(), 7u);
}

TEST(ListView, WheelScrollsWithoutModifiersOnly)
{
    TLv lv(60);
    TFrameScrollBar* bar = lv.View->VertScrollBar;
    ASSERT_TRUE(bar->IsEnabled());
    const TPoint p = lv.Centre(0);
    // DispatchWheel is given no point, so the pointer is first put over an item.
    lv.Hover(p);
    TWheelParams w = MakeWheelParams(-1, 0, nullptr);
    lv.T.Device->DispatchWheel(lv.T.RootFrame.Get(), ssCtrl, w);
    EXPECT_EQ(bar->Position(), 0.0f) << "Ctrl+wheel does nothing";
    EXPECT_EQ(lv.View->Container->GetPosition().Y, 0);
    TWheelParams w2 = MakeWheelParams(-1, 0, nullptr);
    lv.T.Device->DispatchWheel(lv.T.RootFrame.Get(), 0, w2);
    EXPECT_FLOAT_EQ(bar->Position(), bar->SmallStep()) << "one line down";
    EXPECT_EQ(lv.View->Container->GetPosition().Y, -64) << "one row and its gap";
}

TEST(ListView, AutoScrollNearTheEdgeTakesAPageInThreeHundredOrTwentySevenHundredMs)
{
    TManualClock clock;
    struct TEdge {
        int32_t Inside, PageMs;
    };
    for (const TEdge& e : {TEdge{5, 300}, TEdge{25, 2700}}) {
        SCOPED_TRACE(e.Inside);
        TLv lv(90);
        TFrameScrollBar* bar = lv.View->VertScrollBar;
        const float page = bar->Page();
        const TPoint start = GapPoint(lv, 30);
        lv.Press(start);
        lv.Drag({start.X, 100});
        const int32_t bottom = lv.View->Viewport->ClientToScreen(0, 0).Y +
                               lv.View->Viewport->Height();
        // The pointer stays here while the clock runs; the scrolling comes from the helper and
        // needs no further mouse events. Half the time gives half a page, so the speed is steady.
        lv.Drag({start.X, bottom - e.Inside});
        ASSERT_NE(lv.View->AutoScroll, nullptr);
        lv.Step(uint32_t(e.PageMs / 2));
        EXPECT_NEAR(bar->Position(), page / 2, 0.002);
        lv.Step(uint32_t(e.PageMs / 2));
        EXPECT_NEAR(bar->Position(), page, 0.002) << "a page in that time";
        // With the pointer at rest, its place in the content moves down as the content scrolls up,
        // so the band's lower edge must be computed again. Bottom is exclusive, hence the + 1.
        EXPECT_EQ(lv.View->RubberBand->GetBoundsRect().Bottom,
                  lv.View->Container->ScreenToClient(0, bottom - e.Inside).Y + 1)
            << "the band follows the scrolled content";
        lv.Drag({start.X, 150});
        EXPECT_EQ(lv.View->AutoScroll, nullptr) << "back inside: stops";
        lv.Release({start.X, 150});
    }
}

// --- animations on the clock -----------------------------------------------------------------

TEST(ListViewAnimation, AMoveIsHalfwayAtHalfTimeAndExactAtTheEnd)
{
    TManualClock clock;
    TLv lv(1);
    TListViewItem* item = lv.View->GetItem(0);
    const TPoint from = item->GetPosition();
    qxListView3::TMoveHelper* h = ItemMoveHelperOf(item);
    EXPECT_EQ(FindItemMoveHelper(item), h);
    h->MoveTo({from.X + 100, from.Y}, 200);
    EXPECT_TRUE(h->Running());
    lv.Step(100);
    EXPECT_EQ(item->GetPosition().X, from.X + 50);
    lv.Step(100);
    EXPECT_EQ(item->GetPosition().X, from.X + 100);
    lv.Step(1);
    EXPECT_FALSE(h->Running());
    item->SetVisible(false);
    h->MoveTo({from.X + 100, from.Y}, 200);
    EXPECT_FALSE(h->Running()) << "already there: finished at once";
    EXPECT_TRUE(item->GetVisible()) << "and shown";
}

TEST(ListViewAnimation, AnAnimatedUpdateGlidesTheItems)
{
    TManualClock clock;
    TLv lv(4, false);
    lv.View->BeginUpdate();
    // The item at 300 becomes the first, whose place is 0. After 50 of 100 ms it is at 150, and
    // the old item 0 ends at 100.
    lv.View->GetItem(3)->SetIndex(0);
    lv.View->EndUpdate(100);
    EXPECT_EQ(lv.View->GetItem(0)->GetPosition().X, 300) << "still where it was";
    lv.Step(50);
    EXPECT_EQ(lv.View->GetItem(0)->GetPosition().X, 150);
    lv.Step(51);
    lv.Step(1);
    EXPECT_EQ(lv.View->GetItem(0)->GetPosition().X, 0);
    EXPECT_EQ(lv.View->GetItem(1)->GetPosition().X, 100);
}

TEST(ListViewAnimation, ScrollOfDurationZeroJumpsAndALostBarStopsOnlyItsAxis)
{
    TManualClock clock;
    test::TFixedTree t;
    TFrameScrollBar* h = CreateHorzScrollBar(t.Root->CreateChildFrame(), u"");
    TFrameScrollBar* v = CreateVertScrollBar(t.Root->CreateChildFrame(), u"");
    h->SetParams(0, 0.25f, false);
    v->SetParams(0, 0.25f, false);
    qxListView3::TScrollHelper* s =
        CreateScrollAnimation(t.Root->CreateChildFrame(), nullptr, h, v, 0.5f, 0.75f, 0);
    EXPECT_FLOAT_EQ(h->Position(), 0.5f);
    EXPECT_FLOAT_EQ(v->Position(), 0.75f);
    EXPECT_FALSE(s->Running());

    s->Setup(h, v, 1.0f, 0.25f, 200);
    // Runs one update before the clock moves, so the animation has seen its start. Halfway through
    // 200 ms the bars are at 0.5 + 0.25 = 0.75 and 0.75 - 0.25 = 0.5.
    t.Device->ProcessUpdates();
    AdvanceManualTime(100);
    t.Device->ProcessUpdates();
    EXPECT_FLOAT_EQ(h->Position(), 0.75f);
    EXPECT_FLOAT_EQ(v->Position(), 0.5f);
    // The helper must drop its pointer when a bar is freed, as the next update would otherwise
    // write to it.
    Free(v);
    EXPECT_EQ(s->VertBar, nullptr);
    AdvanceManualTime(100);
    t.Device->ProcessUpdates();
    EXPECT_FLOAT_EQ(h->Position(), 1.0f) << "the other axis goes on";
    EXPECT_FALSE(s->Running());
}

TEST(ListViewAnimation, RevealTimeGrowsWithTheDistance)
{
    TManualClock clock;
    TLv lv(300);
    lv.View->SetFocus();
    // Sets the start at the top, so that the jump to 297 crosses nearly the whole content. With
    // three columns, 297 = 99 * 3 is the first item of the last row.
    lv.View->SetFocusedIndex(0);
    lv.View->SetFocusedIndex(297);
    ASSERT_NE(lv.View->AutoScroll, nullptr) << "a grid view animates too";
    EXPECT_EQ(lv.View->AutoScroll->Duration, 300) << "a long way: 1.5 times the reveal time";
    lv.Step(301);
    lv.Step(1);
    const TRect r = lv.Rect(297);
    const TPoint vp = lv.View->Viewport->ClientToScreen(0, 0);
    EXPECT_EQ(r.Bottom, vp.Y + lv.View->Viewport->Height()) << "in view at the bottom";
}

}  // namespace
}  // namespace kov
