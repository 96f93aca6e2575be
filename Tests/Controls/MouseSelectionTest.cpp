// Rubber bands and drags out of a list box: thresholds, the band's modifier rules against the
// selection from before, Escape and focus loss, and a band held below the box.
#include "ControlLibTestUtil.h"
#include "SysLock.h"
#include "qxDragDrop.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxListViewMouseHelper.h"
#include "qxVirtualSelection.h"
#include "qxCommFrameControls.h"
#include <set>

namespace kov {
namespace {

// A selectable row of fixed size, 20 high, appended at the end of its list. Row i therefore covers
// y from 20 * i to 20 * i + 20, which the coordinates in the tests rely on.
class TBandRow : public TFrameListItem {
public:
    explicit TBandRow(TFrameList* list) : TFrameListItem(list, list->GetCount())
    {
        FSelectable = true;
    }
    int32_t GetHeightForWidth(int32_t) override { return 20; }
    int32_t GetPreferredWidth() override { return 40; }
};

// A list box in a test tree with the mouse helper attached, driven by simulated mouse events and a
// manual clock. T is declared before Box because the box is created under its root. Rows has to be
// called before the mouse methods, once for each TBand, since it fills the list and adds the
// helper.
struct TBand {
    TBand() { SetManualTime(true); }
    ~TBand()
    {
        // A test that stops at a failed assertion may leave a drag running in the shared manager.
        // It is ended here, while the tree still exists, so that the next test starts without it.
        if (GetDragDropManager()->IsDragging())
            GetDragDropManager()->EndDrag(nullptr, true);
        SetManualTime(false);
    }
    test::TFixedTree T;
    TFrameListBox* Box = CreateFrameListBox(T.Root.Get(), u"box");
    TMouseListBoxHelper* H = nullptr;
    void Rows(int32_t n, int32_t height = 300)
    {
        Box->SetBoundsRect({0, 0, 200, height});
        Box->List->MultiSelect = true;
        Box->List->BeginUpdate();
        for (int32_t i = 0; i < n; ++i)
            Free(new TBandRow(Box->List));
        Box->List->EndUpdate();
        // Rows need their bounds before a test can aim at them by coordinates.
        Box->List->LayoutItems();
        auto h = New<TMouseListBoxHelper>(Box);
        // The tag has to keep the helper alive after h goes out of scope, because H is a plain
        // pointer.
        Box->AddTag(h.Get());
        H = h.Get();
    }
    std::set<int32_t> Selected()
    {
        std::set<int32_t> s;
        for (int32_t i = 0; i < Box->List->GetCount(); ++i)
            if (Box->List->GetItem(i)->IsSelected())
                s.insert(i);
        return s;
    }
    void Select(std::set<int32_t> s)
    {
        // Sets or clears each row, so the result does not depend on what was selected before.
        for (int32_t i = 0; i < Box->List->GetCount(); ++i)
            Box->List->GetItem(i)->SetSelected(s.count(i) > 0);
    }
    TPoint Box2Screen(int32_t x, int32_t y) { return Box->ClientToScreen(x, y); }
    void Press(TPoint p, TShiftState m = 0) { T.Mouse(p, fkDown, fbLeft, ssLeft | m); }
    void Drag(TPoint p, TShiftState m = 0) { T.Mouse(p, fkMove, 0, ssLeft | m); }
    // The button is up by now, so ssLeft is left out of the shift state, unlike in Press and Drag.
    void Release(TPoint p, TShiftState m = 0) { T.Mouse(p, fkUp, fbLeft, m); }
};

TEST(MouseListBoxHelper, ADragNeedsFourPixelsABandThree)
{
    {
        TBand b;
        b.Rows(6);
        // State reads 0 when idle, 1 after a press, 2 with a rubber band and 3 during a drag.
        const TPoint p = b.Box2Screen(20, 30);  // on item 1
        b.Press(p);
        EXPECT_EQ(b.H->State, 1);
        // Three pixels on both axes do not start a drag, though the straight distance is about
        // 4.2: the axes are compared one by one.
        b.Drag({p.X + 3, p.Y + 3});
        EXPECT_EQ(b.H->State, 1);
        // Four from the press point but just one down from the last position, so the distance is
        // taken from the press.
        b.Drag({p.X, p.Y + 4});
        EXPECT_EQ(b.H->State, 3);
        EXPECT_TRUE(GetDragDropManager()->IsDragging());
        b.Release({p.X, p.Y + 4});
        EXPECT_EQ(b.H->State, 0);
        EXPECT_FALSE(GetDragDropManager()->IsDragging());
    }
    {
        TBand b;
        b.Rows(6);
        // Six rows end at y 120, so this press lands on the viewport instead of an item. That
        // makes it the start of a band, not of a drag.
        const TPoint p = b.Box2Screen(100, 200);  // below the items
        b.Press(p);
        ASSERT_EQ(b.H->State, 1);
        EXPECT_EQ(b.H->PressedControl, b.Box->Viewport);
        b.Drag({p.X, p.Y - 3});
        EXPECT_EQ(b.H->State, 2);
        ASSERT_NE(b.H->RubberBand, nullptr);
        b.Release({p.X, p.Y - 3});
        EXPECT_EQ(b.H->RubberBand, nullptr);
    }
}

TEST(MouseListBoxHelper, TheBandCombinesWithTheSavedSelectionByModifier)
{
    // Rows 0 to 2 are selected before and the band touches 1 to 5. Shift gives the union, Ctrl
    // flips the touched rows, so 1 and 2 go off and 3 to 5 on, and both together give the
    // intersection.
    struct TBandCase {
        TShiftState Mods;
        std::set<int32_t> Expected;
        const char* Why;
    };
    const TBandCase cases[] = {
        {0, {1, 2, 3, 4, 5}, "none: what it touches"},
        {ssShift, {0, 1, 2, 3, 4, 5}, "Shift: added"},
        {ssCtrl, {0, 3, 4, 5}, "Ctrl: toggled"},
        {ssCtrl | ssShift, {1, 2}, "Ctrl+Shift: touched and selected before"},
    };
    for (const TBandCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TBand b;
        b.Rows(6);
        b.Select({0, 1, 2});
        const TPoint p = b.Box2Screen(100, 200);
        b.Press(p, c.Mods);
        // The band spans y 25 to 200; row 0 ends at 20 and stays outside.
        b.Drag(b.Box2Screen(10, 25), c.Mods);  // up and left over items 1 to 5
        EXPECT_EQ(b.Selected(), c.Expected);
        b.Release(b.Box2Screen(10, 25), c.Mods);
        EXPECT_EQ(b.Selected(), c.Expected) << "kept";
    }
}

TEST(MouseListBoxHelper, EscapeAndFocusLossGiveTheSelectionBack)
{
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "focus loss");
        TBand b;
        b.Rows(6);
        // The focus must be inside the box for its loss to mean something. The selection is set
        // afterwards, so whatever focusing does to it is overwritten.
        b.Box->List->GetItem(0)->SetFocus();
        b.Select({0});
        const TPoint p = b.Box2Screen(100, 200);
        b.Press(p);
        b.Drag(b.Box2Screen(10, 25));
        // Row 0 has dropped out by now, so finding it alone at the end proves a restore.
        EXPECT_EQ(b.Selected(), (std::set<int32_t>{1, 2, 3, 4, 5}));
        if (escape) {
            TKeyboardData k{vkEscape, 0, kdKeyDown, false};
            b.T.Root->DispatchKey(k);
            EXPECT_TRUE(k.Handled);
        } else {
            // A panel in a frame of its own takes the focus away from the list.
            TFramePanel* other = CreateFramePanel(b.T.Root->CreateChildFrame(), u"");
            other->SetFocus();
        }
        // No release was sent: the band has to end and restore the selection while the button is
        // still down.
        EXPECT_EQ(b.Selected(), (std::set<int32_t>{0}));
        EXPECT_EQ(b.H->State, 0);
        EXPECT_EQ(b.H->RubberBand, nullptr);
    }
}

TEST(MouseListBoxHelper, ABandHeldBelowTheBoxScrollsItAndGrows)
{
    TBand b;
    b.Rows(30, 100);
    // With the list 60 wide in a box of 200, x 150 hits the viewport beside the rows. The 30 rows
    // are 600 high and would leave no room below them.
    b.Box->List->SetSize(60, b.Box->List->Height());  // room beside the rows
    const TPoint p = b.Box2Screen(150, 50);
    b.Press(p);
    ASSERT_EQ(b.H->PressedControl, b.Box->Viewport);
    b.Drag(b.Box2Screen(10, 150));  // below the box, over the rows
    ASSERT_EQ(b.H->State, 2);
    // Taken before the clock moves, so the growth measured later comes from scrolling alone; the
    // mouse stays where it is.
    const int32_t h0 = b.H->RubberBand->Height();
    for (int32_t i = 0; i < 3; ++i) {
        // Scrolling follows the manual clock: each round advances it by 100 ms and then lets the
        // device process its updates.
        AdvanceManualTime(100);
        b.T.Device->ProcessUpdates();
    }
    EXPECT_LT(b.Box->Content->GetPosition().Y, -200) << "scrolled at the fastest speed";
    EXPECT_GT(b.H->RubberBand->Height(), h0 + 200) << "the band grew with the content";
    // Row 12 lies at y 240 to 260, outside the 100 pixels shown at first, so the band reaches it
    // only through scrolling.
    EXPECT_TRUE(b.Box->List->GetItem(12)->IsSelected());
    b.Release(b.Box2Screen(10, 150));
}

}  // namespace
}  // namespace kov
