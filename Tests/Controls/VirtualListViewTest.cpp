// The virtual list view on a windowless tree: the layout of owner-made item controls, insertion
// and hit tests, selection by click, modifiers, keys and rubber band, scrolling into view, the
// reflow animation and automatic scrolling stepped on the manual clock.
#include "ControlLibTestUtil.h"
#include "SysLock.h"
#include "qxCommFrameControls.h"
#include "qxListView2.h"
#include "qxStdFrameControls.h"
#include "qxVirtualSelection.h"
#include <set>

namespace kov {
namespace {

struct TVlvClock {
    TVlvClock() { SetManualTime(true); }
    ~TVlvClock() { SetManualTime(false); }
};

// A view whose client area is clientW wide, with n items of w x h.
struct TVlv {
    test::TFixedTree T;
    TVirtualListView* View = nullptr;
    TVlv(int32_t n, bool grid, int32_t clientW = 330, int32_t viewH = 200, TSize item = {100, 60})
    {
        View = CreateVirtualListView(T.Root.Get(), u"view");
        View->SetBoundsRect({0, 0, clientW + 40, viewH});
        View->SetGridMode(grid);
        const int32_t extra = View->Width() - View->GetClientSize().Width;
        View->SetBoundsRect({0, 0, clientW + extra, viewH});
        View->SetMultiSelect(true);
        View->BeginUpdate();
        for (int32_t i = 0; i < n; ++i)
            Add(i, item);
        View->EndUpdate(0);
        for (int32_t i = 0; i < n; ++i)
            View->SetSelected(i, false);
    }
    TFrameControl* Add(int32_t at, TSize size = {100, 60})
    {
        TFramePanel* p = CreateFramePanel(View->CreateChildFrame(), u"");
        p->SetSize(size.Width, size.Height);
        View->InsertItem(at, p);
        return p;
    }
    TPoint Pos(int32_t i) { return View->GetItem(i)->GetPosition(); }
    // Screen point of container point p.
    TPoint Screen(TPoint p) { return View->Container->ClientToScreen(p.X, p.Y); }
    TPoint Centre(int32_t i)
    {
        TRect r;
        View->GetItemRect(r, i);
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    void Press(TPoint p, TShiftState mods = 0) { T.Mouse(p, fkDown, fbLeft, ssLeft | mods); }
    void Drag(TPoint p, TShiftState mods = 0) { T.Mouse(p, fkMove, 0, ssLeft | mods); }
    void Release(TPoint p, TShiftState mods = 0) { T.Mouse(p, fkUp, fbLeft, mods); }
    void Click(TPoint p, TShiftState mods = 0)
    {
        Press(p, mods);
        Release(p, mods);
    }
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
            if (View->IsSelected(i))
                s.insert(i);
        return s;
    }
    void Step(uint32_t ms)
    {
        AdvanceManualTime(ms);
        T.Device->ProcessUpdates();
    }
};

TEST(VirtualListView, GridLayoutSpreadsTheSpareWidthOfFullRows)
{
    TVlv v(8, true);
    ASSERT_EQ(v.View->GetClientSize().Width, 330);
    const TPoint want[] = {{0, 0},   {111, 0},  {222, 0},  {0, 64},
                           {111, 64}, {222, 64}, {0, 128}, {111, 128}};
    for (int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v.Pos(i).X, want[i].X);
        EXPECT_EQ(v.Pos(i).Y, want[i].Y);
        EXPECT_TRUE(v.View->GetItem(i)->GetVisible()) << "placed at once and shown";
        EXPECT_EQ(v.View->GetSelectionFrame(i)->Width(), 100) << "the frame takes the size";
    }
    EXPECT_EQ(v.View->GetContentSize().Width, 322);
    EXPECT_EQ(v.View->GetContentSize().Height, 3 * 64);
    EXPECT_EQ(v.View->Layout[0].Right, 111) << "a rectangle reaches the next item";

    // A width change lays out once: every item is visited one time.
    const int32_t before = v.View->LayoutVisits;
    v.View->SetBoundsRect({0, 0, v.View->Width() + 120, 200});
    EXPECT_EQ(v.View->LayoutVisits - before, 8);
    EXPECT_EQ(v.Pos(3).Y, 0) << "four fit a row now";

    // A larger control makes its row taller; the wrapper and frame follow the control.
    v.View->GetItemControl(1)->SetSize(100, 90);
    EXPECT_EQ(v.View->GetItem(1)->Height(), 90);
    EXPECT_EQ(v.Pos(4).Y, 94);
}

TEST(VirtualListView, SingleRowAndItemSizes)
{
    TVlv v(3, false, 330, 200);
    const TSize c = v.View->GetClientSize();
    EXPECT_EQ(v.View->GetContentSize().Height, c.Height) << "the row is as high as the client";
    EXPECT_EQ(v.Pos(1).X, 104);
    EXPECT_EQ(v.Pos(2).Y, 0);
    EXPECT_EQ(v.View->GetContentSize().Width, 308);

    v.View->SetItemSize({10, 200});
    EXPECT_EQ(v.View->GetItemControl(0)->Width(), 64) << "never below 64";
    EXPECT_EQ(v.View->GetItemControl(2)->Height(), 200);
    EXPECT_EQ(v.Pos(2).X, 2 * 68);
}

TEST(VirtualListView, InsertIndexAndHitSides)
{
    TVlv v(8, true);
    struct TCase {
        TPoint At;  // container point
        int32_t Insert, Index, Side;
    } cases[] = {
        {{10, 30}, 0, 0, 1},     // left half of item 0
        {{80, 30}, 1, 0, 2},     // right half of item 0
        {{2, 30}, 0, 0, 0},      // its left edge band
        {{105, 30}, 1, 1, 0},    // between 0 and 1: nearer 1's left, in the next wrapper
        {{150, 140}, 7, 7, 1},   // item 7 on the last row
        {{300, 150}, 8, 8, 0},   // empty space after the last item: the end
        {{111 + 99, 62}, 2, 2, 0},  // the gap below a row
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.At.X << "," << c.At.Y);
        EXPECT_EQ(v.View->NearestInsertIndex(v.Screen(c.At)), c.Insert);
        int32_t side = -1;
        EXPECT_EQ(v.View->IndexAtPoint(v.Screen(c.At), side), c.Index);
        EXPECT_EQ(side, c.Side);
    }
    EXPECT_EQ(v.View->ItemAt(v.Screen({150, 140})), v.View->GetItemControl(7));
    EXPECT_EQ(v.View->ItemAt(v.Screen({300, 150})), nullptr);
    EXPECT_EQ(v.View->IndexOfControl(v.View->GetItemControl(5)), 5);
    TVlv empty(0, true);
    EXPECT_EQ(empty.View->NearestInsertIndex({5, 5}), -1);
}

TEST(VirtualListView, ClicksWithModifiers)
{
    TVlv v(8, true);
    v.Click(v.Centre(5), ssShift);
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{0, 1, 2, 3, 4, 5})) << "no anchor: from the first";
    v.View->SetFocusedIndex(3);
    v.Click(v.Centre(4), ssShift);
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{3, 4})) << "focusing sets the anchor";
    v.Click(v.Centre(2));
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{2}));
    EXPECT_EQ(v.View->GetFocusedIndex(), 2);
    v.Click(v.Centre(6), ssShift);
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{2, 3, 4, 5, 6})) << "a range across rows";
    v.Click(v.Centre(4), ssCtrl);
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{2, 3, 5, 6})) << "Ctrl toggles one";

    // A press on a selected item keeps the selection; the release without moving takes it alone.
    v.Press(v.Centre(5));
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{2, 3, 5, 6}));
    v.Release(v.Centre(5));
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{5}));

    // Right clicks: an unselected item alone, a selected one keeps the selection.
    v.Click(v.Centre(0), ssCtrl);
    v.T.Mouse(v.Centre(5), fkDown, fbRight, ssRight);
    v.T.Mouse(v.Centre(5), fkUp, fbRight, 0);
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{0, 5}));
    v.T.Mouse(v.Centre(7), fkDown, fbRight, ssRight);
    v.T.Mouse(v.Centre(7), fkUp, fbRight, 0);
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{7}));

    // A click on empty space clears.
    v.Click(v.Screen({300, 150}));
    EXPECT_TRUE(v.Selected().empty());
}

TEST(VirtualListView, RubberBandAcrossRowsAndEscape)
{
    TVlv v(8, true);
    v.Click(v.Centre(7));
    v.Press(v.Screen({300, 150}));
    v.Drag(v.Screen({290, 140}));
    v.Drag(v.Screen({50, 30}));
    ASSERT_NE(v.View->RubberBand, nullptr);
    EXPECT_EQ(v.View->RubberBand->GetName(), u"MouseSelection");
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    v.Drag(v.Screen({180, 100}));
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{4, 5, 7}));
    v.Key(vkEscape);
    EXPECT_EQ(v.View->RubberBand, nullptr);
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{7})) << "Escape restores the selection before";
    v.Release(v.Screen({180, 100}));
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{7}));

    // With Ctrl the band toggles against the saved selection and the release keeps it.
    v.Press(v.Screen({300, 150}), ssCtrl);
    v.Drag(v.Screen({290, 140}), ssCtrl);
    v.Drag(v.Screen({180, 100}), ssCtrl);
    v.Release(v.Screen({180, 100}), ssCtrl);
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{4, 5}));
}

TEST(VirtualListView, NavigationKeysWithWrapRules)
{
    TVlv v(8, true);
    v.Click(v.Centre(0));
    struct TCase {
        uint16_t Key;
        TShiftState Shift;
        int32_t Focus;
        std::set<int32_t> Sel;
    } cases[] = {
        {vkRight, 0, 1, {1}},          {vkRight, 0, 2, {2}},
        {vkRight, 0, 3, {3}},          // wraps to the next row
        {vkLeft, 0, 2, {2}},           // and back
        {vkDown, 0, 5, {5}},           {vkDown, 0, 7, {7}},  // nothing below: the last item
        {vkUp, 0, 4, {4}},             {vkHome, 0, 0, {0}},
        {vkNext, 0, 7, {7}},           // a page down from the first row finds nothing: the last
        {vkEnd, ssShift, 7, {7}},      {vkHome, ssShift, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {vkRight, ssCtrl, 1, {0, 1, 2, 3, 4, 5, 6, 7}},  // focus only
        {vkSpace, ssCtrl, 1, {0, 2, 3, 4, 5, 6, 7}},     // toggles the focused one
        {vkLeft, 0, 0, {0}},           {vkLeft, 0, 0, {0}},  // clamped at the start
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.Key << " shift " << int(c.Shift));
        EXPECT_TRUE(v.Key(c.Key, c.Shift));
        EXPECT_EQ(v.View->GetFocusedIndex(), c.Focus);
        EXPECT_EQ(v.Selected(), c.Sel);
    }
    EXPECT_FALSE(v.Key(vkSpace)) << "Space alone is not the list's";
    EXPECT_FALSE(v.Key(vkF1));
}

TEST(VirtualListView, OutOfRangeDoesNothingAndDetachedItemsComeBack)
{
    TVlv v(4, true);
    v.View->Delete(-1, true);
    v.View->Delete(4, true);
    v.View->SetSelected(9, true);
    v.View->FocusItem(-1, true, true);
    EXPECT_EQ(v.View->GetCount(), 4);
    EXPECT_FALSE(v.View->IsSelected(9));
    EXPECT_FALSE(v.View->IsSelected(-1));
    EXPECT_EQ(v.View->GetFocusedIndex(), -1);
    EXPECT_EQ(v.View->GetItemControl(4), nullptr);

    TFrameControl* c1 = v.View->GetItemControl(1);
    v.View->Delete(1, false);
    EXPECT_EQ(v.View->GetCount(), 3);
    EXPECT_EQ(v.View->IndexOfControl(c1), -1);
    EXPECT_EQ(v.Pos(1).X, 104) << "the rest close up (a lone row is not spread)";
    ASSERT_NE(v.View->InsertItem(3, c1), nullptr) << "the control survived and goes back in";
    EXPECT_EQ(v.View->IndexOfControl(c1), 3);
    EXPECT_EQ(v.View->InsertItem(0, c1), v.View->GetSelectionFrame(3)) << "already in: kept";
    EXPECT_EQ(v.View->IndexOfControl(c1), 3);

    v.View->Delete(0, true);
    EXPECT_EQ(v.View->GetCount(), 3);

    // A control freed by its owner takes its item out of the list.
    TFrameControl* gone = v.View->GetItemControl(0);
    TFrameControl* next = v.View->GetItemControl(1);
    Free(gone);
    EXPECT_EQ(v.View->GetCount(), 2);
    EXPECT_EQ(v.View->GetItemControl(0), next);
    EXPECT_EQ(v.Pos(0).X, 0);
    v.T.Device->ProcessUpdates();  // the empty wrapper goes now
    EXPECT_EQ(v.View->GetCount(), 2);
    v.View->Clear();
    EXPECT_EQ(v.View->GetCount(), 0);
    EXPECT_EQ(v.View->GetContentSize().Width, 0);
}

TEST(VirtualListView, ReflowAnimationOnTheClock)
{
    TVlvClock clock;
    TVlv v(6, true);
    const TPoint from = v.Pos(2), to = {0, 64};
    v.View->BeginUpdate();
    v.Add(0);
    v.View->EndUpdate(200);
    EXPECT_EQ(v.View->IndexOfControl(v.View->GetItemControl(3)), 3);
    // Item 3 is the old item 2, moving from the end of the first row to the next row.
    auto pos = [&] { return v.Pos(3); };
    EXPECT_TRUE(v.View->IsAnimating());
    v.Step(0);
    EXPECT_EQ(pos().X, from.X);
    EXPECT_EQ(pos().Y, from.Y);
    v.Step(100);
    EXPECT_EQ(pos().X, from.X + (to.X - from.X) / 2);
    EXPECT_EQ(pos().Y, from.Y + (to.Y - from.Y) / 2);
    v.Step(101);
    v.Step(16);
    EXPECT_EQ(pos().X, to.X);
    EXPECT_EQ(pos().Y, to.Y);
    EXPECT_EQ(v.Pos(0).X, 0) << "a new item appears in place";
    v.Step(16);
    EXPECT_FALSE(v.View->IsAnimating());
}

TEST(VirtualListView, ScrollIntoViewTakesTimeByDistance)
{
    TVlvClock clock;
    TVlv v(60, true, 330, 200);  // 20 rows of 64: 1280 high, a client of 200
    v.View->FocusItem(0, false, false);
    v.View->FocusItem(59, true, true);
    v.Step(0);
    EXPECT_EQ(v.View->Container->GetPosition().Y, 0) << "not moved at the start";
    v.Step(300);
    v.Step(16);
    const TRect r = v.View->Layout[59];
    const int32_t y = v.View->Container->GetPosition().Y;
    EXPECT_GE(r.Top + y, 0);
    EXPECT_LE(r.Top + 60 + y, v.View->GetClientSize().Height) << "in view after 300 ms";
    EXPECT_EQ(v.View->GetFocusedIndex(), 59);

    // Scrolling back a short way is quicker: the time follows the distance, capped at 300 ms.
    v.View->FocusItem(56, true, true);
    EXPECT_FALSE(v.View->IsAnimating()) << "already in view: nothing to do";
    v.View->ScrollRangeIntoView(0, 2);
    v.Step(0);
    v.Step(300);
    v.Step(16);
    EXPECT_EQ(v.View->Container->GetPosition().Y, 0);
}

// The position the rubber band's automatic scroll reaches after 240 ms stepped in frames of
// frame ms.
float AutoScrollAfter(uint32_t frame)
{
    TVlvClock clock;
    TVlv v(60, true, 330, 200);
    const int32_t h = v.View->GetClientSize().Height;
    v.Press(v.Screen({300, 10}));
    v.Drag(v.Screen({290, 20}));
    v.Drag({200, h - 5});  // 5 pixels from the bottom edge
    for (uint32_t t = 0; t < 240; t += frame)
        v.Step(frame);
    const float p = v.View->VertScrollBar->Position();
    v.Release({200, h - 5});
    return p;
}

TEST(VirtualListView, AutoScrollSpeedDoesNotDependOnTheFrameRate)
{
    const float slow = AutoScrollAfter(40), fast = AutoScrollAfter(10);
    EXPECT_GT(slow, 0.05f) << "it scrolls towards the end";
    EXPECT_LT(slow, 1.0f);
    EXPECT_NEAR(slow, fast, 0.01f);
}

TEST(VirtualListView, GroupsOutOfViewAreHiddenAndFocusCrossesThem)
{
    TVlvClock clock;
    TVlv v(600, true);  // three groups of items
    auto group = [&](int32_t i) { return v.View->GetItem(i)->Parent(); };
    ASSERT_NE(group(0), group(599));
    EXPECT_TRUE(group(0)->GetVisible());
    EXPECT_FALSE(group(599)->GetVisible()) << "nothing of it in view";
    v.Click(v.Centre(1));
    EXPECT_TRUE(v.Key(vkEnd));
    EXPECT_EQ(v.View->GetFocusedIndex(), 599);
    v.Step(0);
    v.Step(400);
    v.Step(16);
    EXPECT_TRUE(group(599)->GetVisible()) << "scrolled into view";
    EXPECT_FALSE(group(0)->GetVisible());
    EXPECT_TRUE(v.View->GetSelectionFrame(599)->IsFocusedInOwner());
    EXPECT_FALSE(v.View->GetSelectionFrame(1)->IsFocusedInOwner());
    EXPECT_TRUE(v.Key(vkLeft));
    EXPECT_EQ(v.View->GetFocusedIndex(), 598) << "within one group";
    EXPECT_EQ(v.Selected(), (std::set<int32_t>{598}));
    EXPECT_TRUE(v.Key(vkHome));
    EXPECT_EQ(v.View->GetFocusedIndex(), 0);
    v.Step(0);
    v.Step(400);
    v.Step(16);
    EXPECT_TRUE(group(0)->GetVisible()) << "scrolled back into view";
    EXPECT_FALSE(group(599)->GetVisible());
}

TEST(VirtualListView, ForeignDragsScrollOnlyBesideTheInnerArea)
{
    TVlvClock clock;
    TVlv v(60, true, 330, 200);
    const TPoint o = v.View->Viewport->ClientToScreen(0, 0);
    const TSize c = v.View->GetClientSize();
    auto over = [&](TPoint at) {
        TMouseEx m{};
        m.ScreenPos = {o.X + at.X, o.Y + at.Y};
        v.View->AutoScrollOrStop(m);
        return v.View->IsAnimating();
    };
    EXPECT_FALSE(over({c.Width / 2, c.Height / 2})) << "inside the inner area";
    EXPECT_FALSE(over({5, c.Height - 5})) << "a corner: not beside the inner columns";
    EXPECT_TRUE(over({c.Width / 2, c.Height - 5})) << "below the inner area";
    v.Step(50);
    const float p = v.View->VertScrollBar->Position();
    EXPECT_GT(p, 0.0f);
    EXPECT_TRUE(over({c.Width / 2, c.Height - 5})) << "the same point keeps the scroll going";
    v.Step(50);
    EXPECT_GT(v.View->VertScrollBar->Position(), p);
    EXPECT_FALSE(over({c.Width / 2, c.Height / 2})) << "back inside: stops";
}

}  // namespace
}  // namespace kov
