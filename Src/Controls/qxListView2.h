// qxListView2 - the virtual list view: a row or a wrapping grid of item controls that the owner
// makes and inserts (one control per item, of any size), laid out in one pass with the spare
// width of each full row spread between its items, gliding to new places, scrolling with an
// animation, and selecting by click, modifiers, keys and rubber band.
//
// It is the list view of qxListView3 with its own layout rules (qxListView2Layout): the mouse
// gestures, the rubber band, automatic scrolling and the animation helpers are that view's.
// The owner asks CreateChildFrame for the frame of a new item, makes its control there and
// hands it to InsertItem; the control lives inside the item's selection frame. Subclasses
// decide what a drag carries. Main thread only; the parent owns the view, the view its items.
#pragma once
#include "qxListView3.h"
#include "qxListView2Layout.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TDragDropData;
class TVirtualListView;
class TVirtualSelection;

// A group of item wrappers inside the view's container, at its origin and of its size, shown
// only while one of its items is: painting and layout passes step over the items of a hidden
// group at once, so a long list costs little more than the part in view.
class TFrameViewListGroup : public TFrameControl {
public:
    explicit TFrameViewListGroup(TDrawFrame* frame);
    void Dispose() override;
    int32_t HitTest(int32_t x, int32_t y) override;
    void ItemShown(bool shown);

    int32_t Shown = 0;  // items of the group now visible
    bool Dying = false;
    static constexpr int32_t kCapacity = 256;
};

// The wrapper of one item: holds its selection frame (with the owner's control inside) and
// takes the control's size. Hidden until the first layout places it, without animation.
class TFrameViewListItem : public TListViewItem {
public:
    TFrameViewListItem(TDrawFrame* frame, TVirtualListView* view);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Shown again (scrolled into view): the control hears it as a move on screen.
    void VisibleChanged() override;

    bool Placed = false;
    bool Listed = false;  // in its view's items
    bool CountedShown = false;  // counted as shown by its group
};

class TVirtualListView : public TFrameListView {
public:
    explicit TVirtualListView(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BubbleKey(TKeyboardData& key) override;
    // The frame in which the owner makes a new item's control (inside a new selection frame).
    // Other children of the view (markers, overlays) take TFrameControl::CreateChildFrame().
    TDrawFrame* CreateChildFrame() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t width) override;
    void Realign() override;
    void Update() override;
    TListViewItem* FocusedItem() const override;
    void ActivateItem(TListViewItem* item) override;
    void PlaceItem(TListViewItem* item, TPoint position) override;
    void Clear() override;
    int32_t IndexAtPoint(TPoint p, int32_t& side) override;
    TListViewItem* ItemAt(TPoint p, bool exact) override;

    // Drag and drop of the selection (the base adds nothing and accepts what it is offered).
    virtual int32_t MakeDragData(TDragDropData* data);
    virtual void MakeDragImage(TDragDropData* data, const TMouseEx& mouse);
    virtual void StartDrag(TFrameControl* item, const TMouseEx& mouse);
    virtual bool DragMoved(TFrameControl* target, TDragDropData* data, const TMouseEx& mouse,
                           bool accepted);
    virtual void DragEnded(TFrameControl* target, TDragDropData* data, const TMouseEx& mouse,
                           bool cancelled);

    // Content. InsertItem takes a control made in a frame from CreateChildFrame and answers its
    // selection frame (nil for a control made elsewhere); a control already in the list keeps
    // its place. Delete without freeing leaves wrapper, frame and control alive and detached,
    // ready to be inserted again. Out-of-range indexes do nothing.
    TVirtualSelection* InsertItem(int32_t index, TFrameControl* control);
    void Delete(int32_t index, bool freeControl);
    TFrameControl* GetItemControl(int32_t index) const;
    TVirtualSelection* GetSelectionFrame(int32_t index) const;
    // The item holding control (any descendant of an item), or -1.
    int32_t IndexOfControl(TFrameControl* control) const;
    using TFrameListView::ItemAt;
    // The owner's control under a screen point, or nil.
    TFrameControl* ItemAt(TPoint p);

    // Focus and selection.
    void FocusItem(int32_t index, bool scroll, bool animate);
    // Focuses with an animated scroll into view; the item becomes the anchor.
    void SetFocusedIndex(int32_t index) { FocusItem(index, true, true); }
    bool IsSelected(int32_t index) const { return IsItemSelected(index); }
    void SetSelected(int32_t index, bool flag) { SetItemSelected(index, flag); }

    // Layout and scrolling. Item sizes are raised to 64 x 64; every item control gets it.
    void SetItemSize(TSize size);
    TSize GetClientSize() const;
    TSize GetContentSize() const { return ContentSize; }
    void BeginUpdate();
    void EndUpdate(int32_t duration = 0);
    bool IsUpdating() const { return UpdateCount > 0; }
    bool IsAnimating();
    // Moves the content to position (0..1) of the scroll range on one axis.
    void ScrollTo(float position, bool vertical);
    void ScrollRangeIntoView(int32_t first, int32_t last);
    // For a drag from elsewhere over the list: stops inside the client area shrunk by the edge
    // zone, scrolls when the pointer is beside that inner area along the scroll axis (within
    // its columns in a grid, its rows in a single row), else stops. A repeated point does
    // nothing while the scroll runs.
    void AutoScrollOrStop(const TMouseEx& mouse);

    // Hit testing (screen points).
    int32_t NearestInsertIndex(TPoint p);
    int32_t LayoutIndexAt(TPoint p);
    // Whether the item's wrapper overlaps r (container coordinates).
    bool ItemInRect(int32_t index, const TRect& r) const;

    std::vector<TRect> Layout;  // item rectangles of the last layout (container coordinates)
    int32_t LayoutVisits = 0;   // items visited by layouts so far
    int32_t& ScrollDuration = RevealTime;
    int32_t& AutoScrollDuration = AutoScrollTime;

protected:
    void EstimateShownRange(int32_t& first, int32_t& last) override;
    void FillDragData(TDragDropData* data) override;
    void DragStarted(TDragDropData* data, const TMouseEx& mouse) override;
    int32_t DragOverHook(TFrameControl* target, TDragDropData* data, const TMouseEx& mouse,
                         int32_t effect) override;
    bool DragEndHook(TFrameControl* target, TDragDropData* data, const TMouseEx& mouse,
                     bool cancelled) override;

private:
    friend class TFrameViewListItem;
    // An item whose control went without Delete: out of the list now, its wrapper freed on the
    // next deferred update (the control is still going inside it).
    void ControlGone(TFrameViewListItem* w);
    std::vector<TFrameViewListItem*> Orphans;
    TFrameViewListGroup* OpenGroup = nullptr;  // where new items go while it has room
    qxListView2::TLayoutParams LayoutParams() const;
    TPoint LastAutoScrollPoint{-2147483647 - 1, 0};
    TSize ContentSize{0, 0};
};

// The view made on a child frame of parent (parent owns it).
TVirtualListView* CreateVirtualListView(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
