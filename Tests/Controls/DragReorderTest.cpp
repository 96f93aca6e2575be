// Drag reordering in a frame list inside a list box: the threshold, the drop of a selection
// below other items, Escape, refusing callbacks, and the list box scrolling at its edges.
#include "ControlLibTestUtil.h"
#include "SysLock.h"
#include "qxAnimationHelper.h"
#include "qxDragDropFrameList.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include <vector>

namespace kov {
namespace {

class TReorderRow : public TFrameListItem {
public:
    // A row is appended at the end, so its tag equals its first index. The tag stays with the row
    // when it moves, which is how Order shows the new sequence.
    TReorderRow(TFrameList* list, int32_t tag) : TFrameListItem(list, list->GetCount()), Tag(tag)
    {
        FSelectable = true;
    }
    int32_t GetHeightForWidth(int32_t) override { return kH; }
    int32_t GetPreferredWidth() override { return 40; }
    static constexpr int32_t kH = 20;
    int32_t Tag;
};

struct TReorder {
    // With manual time the clock moves by AdvanceManualTime and not by itself, so scroll distances
    // come out exact. The destructor has to switch it back for the tests that follow.
    TReorder() { SetManualTime(true); }
    ~TReorder() { SetManualTime(false); }
    test::TFixedTree T;
    TFrameListBox* Box = CreateFrameListBox(T.Root.Get(), u"box");
    TFrameList* List = Box->List;
    TDragDropFrameListHelper* H = nullptr;
    // Has to be called before anything else, since H is null until then. The rows are laid out at
    // the end, as At needs their final positions.
    void Rows(int32_t n, int32_t height = 300)
    {
        Box->SetBoundsRect({0, 0, 200, height});
        List->MultiSelect = true;
        List->BeginUpdate();
        for (int32_t i = 0; i < n; ++i)
            Free(new TReorderRow(List, i));
        List->EndUpdate();
        List->LayoutItems();
        H = DragDropFrameListHelperOf(List, Box);
    }
    std::vector<int32_t> Order()
    {
        std::vector<int32_t> o;
        for (int32_t i = 0; i < List->GetCount(); ++i)
            o.push_back(static_cast<TReorderRow*>(List->GetItem(i))->Tag);
        return o;
    }
    // The point is in screen coordinates, at half the row's height. The tests take it before the
    // drag starts, because rows move during a drag.
    TPoint At(int32_t i, int32_t dy = 0)
    {
        const TPoint p = List->GetItem(i)->ClientToScreen(20, TReorderRow::kH / 2);
        return {p.X, p.Y + dy};
    }
    void Press(TPoint p) { T.Mouse(p, fkDown, fbLeft, ssLeft); }
    // A move names no button as its own but reports the left one as held. A release is the
    // reverse: it names the button, and nothing is held any more.
    void Drag(TPoint p) { T.Mouse(p, fkMove, 0, ssLeft); }
    void Release(TPoint p) { T.Mouse(p, fkUp, fbLeft, 0); }
};

TEST(DragReorder, ThreePixelsIsNoDragFourIs)
{
    TReorder r;
    r.Rows(5);
    const TPoint p = r.At(1);
    r.Press(p);
    EXPECT_EQ(r.H->State, 1);
    // Each axis is measured on its own: 3 across and 3 up is more than 4 pixels in a straight
    // line, yet it starts no drag.
    r.Drag({p.X + 3, p.Y - 3});
    EXPECT_EQ(r.H->State, 1);
    r.Drag({p.X, p.Y + 4});
    EXPECT_EQ(r.H->State, 2);
    EXPECT_NE(r.H->FloatingControl, nullptr);
    // The item is hidden but keeps its place in the list, so index 1 still finds it during the
    // drag.
    EXPECT_FALSE(r.List->GetItem(1)->GetVisible()) << "the dragged item hides";
    r.Release({p.X, p.Y + 4});
    EXPECT_EQ(r.H->State, 0);
    EXPECT_EQ(r.H->FloatingControl, nullptr);
    EXPECT_TRUE(r.List->GetItem(1)->GetVisible());
    EXPECT_EQ(r.Order(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(DragReorder, ASelectionDroppedBelowTwoItemsKeepsItsOrder)
{
    TReorder r;
    r.Rows(8);
    for (int32_t i : {0, 1, 2})
        r.List->GetItem(i)->SetSelected(true);
    // Both start as the opposite of what is expected, so the checks fail if the callback does not
    // run.
    bool ended = false, cancelled = true;
    r.H->OnDragEnd = [&](TFrameListItem*, bool c) {
        ended = true;
        cancelled = c;
    };
    const TPoint p = r.At(0);
    r.Press(p);
    r.Drag({p.X, p.Y + 5});
    ASSERT_EQ(r.H->State, 2);
    // Pressing on one selected row takes the whole selection along.
    EXPECT_EQ(r.H->DraggedItems.size(), 3u);
    // The copy's centre about over the third item after the two that stay.
    r.Drag({p.X, p.Y + TReorderRow::kH * 3 - 2});
    // The index counts in the unchanged list, with the dragged rows still in it: 5 means in front
    // of the row with tag 5. Once the three are taken out this becomes 2, where the selection is
    // found after the drop.
    EXPECT_EQ(r.H->DropIndex, 5);
    EXPECT_EQ(r.List->GetItem(3)->GetPosition().Y, 0) << "the others close up";
    // Rows 3 and 4 fill 0 to 40 and row 5 starts at 60, so the gap is one row high although three
    // rows are dragged.
    EXPECT_EQ(r.List->GetItem(5)->GetPosition().Y, 3 * TReorderRow::kH) << "after a gap";
    r.Release({p.X, p.Y + TReorderRow::kH * 3 - 2});
    EXPECT_EQ(r.Order(), (std::vector<int32_t>{3, 4, 0, 1, 2, 5, 6, 7}));
    EXPECT_TRUE(ended);
    EXPECT_FALSE(cancelled);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(r.List->GetItem(i)->GetPosition().Y, i * TReorderRow::kH);
        EXPECT_EQ(r.List->GetItem(i)->IsSelected(), i >= 2 && i <= 4);
    }
}

TEST(DragReorder, EscapeAndRefusingCallbacksLeaveTheOrder)
{
    struct TWay {
        const char* Why;
        bool RefuseDrop, RefuseDrag, Escape;
    };
    for (const TWay& w : {TWay{"Escape", false, false, true},
                          TWay{"no index allowed", true, false, false},
                          TWay{"the item may not be dragged", false, true, false}}) {
        SCOPED_TRACE(w.Why);
        TReorder r;
        r.Rows(6);
        if (w.RefuseDrop)
            r.H->CanDropAt = [](TFrameListItem*, int32_t) { return false; };
        if (w.RefuseDrag)
            r.H->CanDrag = [](TFrameListItem*, int32_t) { return false; };
        const TPoint p = r.At(1);
        r.Press(p);
        // 50 pixels is far past the threshold, so it is the callback that keeps the state at 0
        // when dragging is refused.
        r.Drag({p.X, p.Y + 50});
        EXPECT_EQ(r.H->State, w.RefuseDrag ? 0 : 2);
        if (w.RefuseDrop) {
            EXPECT_EQ(r.H->DropIndex, 1) << "the dragged item's own index";
        }
        if (w.Escape) {
            TKeyboardData k{vkEscape, 0, kdKeyDown, false};
            r.T.Root->DispatchKey(k);
            EXPECT_TRUE(k.Handled);
            EXPECT_EQ(r.H->State, 0);
        }
        // After Escape the button is still down, so its release comes later and must not drop
        // anything.
        r.Release({p.X, p.Y + 50});
        EXPECT_EQ(r.Order(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        for (int32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(r.List->GetItem(i)->GetPosition().Y, i * TReorderRow::kH);
            EXPECT_TRUE(r.List->GetItem(i)->GetVisible());
        }
        EXPECT_EQ(r.H->FloatingControl, nullptr);
    }
}

TEST(DragReorder, TheListBoxScrollsAtThreeSpeedsAndStopsAtTheEnd)
{
    struct TSpeed {
        int32_t FromBottom;  // the point's distance above the viewport's bottom (negative: below)
        int32_t Pixels;      // in 100 ms
    };
    for (const TSpeed& s : {TSpeed{-5, 270}, TSpeed{5, 90}, TSpeed{15, 30}}) {
        SCOPED_TRACE(s.Pixels);
        TReorder r;
        // 40 rows of 20 make 800 pixels in a box 100 high. This leaves more than 600 to scroll, so
        // even the fastest case, 270, is not cut short by the end.
        r.Rows(40, 100);
        const TRect v = r.Box->Viewport->GetBoundsRect();
        ASSERT_GT(r.List->Height(), v.Height() + 600);
        // A negative distance puts the point below the viewport, where scrolling is fastest. The
        // speed falls to a third with each zone further inside: 270, 90, 30.
        const TPoint p = r.Box->ClientToScreen(50, v.Bottom - s.FromBottom);
        ScrollListBox_Start(p, r.Box);
        AdvanceManualTime(100);
        r.T.Root->QueueUpdate();
        r.T.Device->ProcessUpdates();
        // Scrolling down moves the content up, hence the minus.
        EXPECT_EQ(r.Box->Content->GetPosition().Y, -s.Pixels);
        // Inside the middle band it stops.
        ScrollListBox_Start(r.Box->ClientToScreen(50, v.Top + v.Height() / 2), r.Box);
        AdvanceManualTime(100);
        r.T.Device->ProcessUpdates();
        EXPECT_EQ(r.Box->Content->GetPosition().Y, -s.Pixels);
    }
    TReorder r;
    r.Rows(40, 100);
    ScrollListBox_Start(r.Box->ClientToScreen(50, 150), r.Box);
    // Ten steps at the top speed would cover 2700 pixels, far more than the content has, so the
    // end is certain to be reached.
    for (int32_t i = 0; i < 10; ++i) {
        AdvanceManualTime(100);
        r.T.Device->ProcessUpdates();
    }
    EXPECT_EQ(r.Box->Content->GetPosition().Y, r.Box->Viewport->Height() - r.List->Height())
        << "stops at the content's end";
    // Reaching the end also stops the movement itself, not just the position.
    EXPECT_FALSE(FindMoveHelper(r.Box)->Running);
}

}  // namespace
}  // namespace kov
