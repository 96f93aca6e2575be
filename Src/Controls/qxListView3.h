// qxListView3 - the list view: equally sized items in one sideways-scrolling row or in a
// wrapping grid, with zoom, selection by click, modifiers, keys and rubber band, items gliding
// to new places, animated scrolling into view, and dragging items out through the drag-and-drop
// manager.
//
// Every item is a child control hosting a selection frame (made through the selection-frame
// hook) and the caller's content control; the view makes nothing else per item (no bitmap, no
// text), and items outside the viewport are hidden so that painting and hit tests pass them
// over. Animations step in the form's deferred updates on the program clock. Main thread only;
// the parent owns the view, the view its items, bars and helpers.
#pragma once
#include "Dev3DMath.h"
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TDragDropData;
class TFrameListView;
class TFrameScrollBar;
class TListViewItem;
class TVirtualSelection;

namespace qxListView3 {

// An invisible child control without size that steps once per deferred update while running
// and fires event 1 when it starts and when it stops.
class TAnimationHelper : public TFrameControl {
public:
    // Named with a fresh GUID text; data is the caller's (the list view passes nil).
    TAnimationHelper(TDrawFrame* frame, void* data);
    void ProcessUpdate() override;
    void Start();
    void Stop();
    void StartAndNotify();
    void StopAndNotify();
    bool Running() const { return RunCount > 0; }

    int32_t RunCount = 0;
    void* Data = nullptr;
};

// Moves one item to a target over a time, linearly.
class TMoveHelper : public TAnimationHelper {
public:
    // control must be an ancestor of the helper (assertion).
    TMoveHelper(TDrawFrame* frame, void* data, TFrameControl* control);
    void Dispose() override;
    void Update() override;
    int32_t HitTest(int32_t x, int32_t y) override;
    void MoveTo(TPoint target, int32_t duration);
    void Finish();

    TPoint From, To;
    uint32_t StartTime = 0;
    int32_t Duration = 0;
    TFrameControl* Control = nullptr;  // not owned: the helper's ancestor
};

// Moves the two scroll bars (either may be nil) to targets over a time, linearly.
class TScrollHelper : public TAnimationHelper {
public:
    using TAnimationHelper::TAnimationHelper;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Update() override;
    // Duration 0 sets the bars at once and stops.
    void Setup(TFrameScrollBar* horz, TFrameScrollBar* vert, float x, float y, int32_t duration);
    void Finish();

    int32_t Duration = 0;
    TFrameScrollBar* HorzBar = nullptr;  // not owned; forgotten when destroyed
    TFrameScrollBar* VertBar = nullptr;
    TPointF From, To;
    uint32_t StartTime = 0;
};

}  // namespace qxListView3

// The item's move helper, made on first use; FindItemMoveHelper gives nil when there is none.
qxListView3::TMoveHelper* ItemMoveHelperOf(TListViewItem* item);
qxListView3::TMoveHelper* FindItemMoveHelper(TListViewItem* item);
// The default scroll animation (parent owns the result).
qxListView3::TScrollHelper* CreateScrollAnimation(TDrawFrame* frame, void* data,
                                                  TFrameScrollBar* horz, TFrameScrollBar* vert,
                                                  float x, float y, int32_t duration);

// A control that never takes the mouse (viewport and container of the view).
class TFrameTransparentControl : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    int32_t HitTest(int32_t x, int32_t y) override;
};

// A mouse record with the list view's one extra flag.
struct TMouseDataListView : TMouseEx {
    uint8_t SelectOnRelease = 0;
};

class TListViewItem : public TFrameControl {
public:
    TListViewItem(TDrawFrame* frame, TFrameListView* view);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override;
    // Fires event 101 with nil on the item.
    virtual void SelectionChanged();

    // The control the caller made in the frame InsertItem returned; centred, watched for size.
    void SetContent(TFrameControl* control);
    void SetSelectable(bool flag);
    // Moves the item to index in the view's order (inside one update of the view).
    void SetIndex(int32_t index);
    TFrameControl* GetContent() const { return Content; }

    TFrameControl* Content = nullptr;   // not owned (a child)
    TFrameListView* View = nullptr;     // not owned
    // The selection frame (a child; not owned). Named apart from the handler's Frame().
    TVirtualSelection* ItemFrame = nullptr;

private:
    void Centre();
    static bool IsVisibleInView(void* item);
    static bool IsFocusedInView(void* item);
};

// Events: the view fires 18 after the focused item changed; items fire 101 when selected.
enum : int32_t { lvItemSelectionChanged = 101 };
// Action: the mouse gesture that runs.
enum : uint8_t { lvaNone = 0, lvaPressed = 1, lvaSelection = 2, lvaDragging = 3 };

using TListViewScrollFactory = qxListView3::TScrollHelper* (*)(TDrawFrame* frame, void* data,
                                                               TFrameScrollBar* horz,
                                                               TFrameScrollBar* vert, float x,
                                                               float y, int32_t duration);
using TListViewItemSizeCallback = TSize (*)(void* data, TSize base, double zoom);

class TFrameListView : public TFrameControl {
public:
    explicit TFrameListView(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Resize() override;
    void FocusChanged(bool focused) override;
    void BubbleKey(TKeyboardData& key) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;
    void Update() override;

    // Hooks of subclasses.
    virtual void PlaceItem(TListViewItem* item, TPoint position);
    virtual void FillDragData(TDragDropData* data);
    virtual void DragStarted(TDragDropData* data, const TMouseEx& mouse);
    virtual void StartItemDrag(const TMouseEx& mouse);
    virtual int32_t DragOverHook(TFrameControl* target, TDragDropData* data,
                                 const TMouseEx& mouse, int32_t effect);
    virtual bool DragEndHook(TFrameControl* target, TDragDropData* data, const TMouseEx& mouse,
                             bool cancelled);
    // Screen coordinates; empty for an invalid index.
    virtual void GetItemRect(TRect& r, int32_t index);
    virtual void Clear();

    // Content: returns the frame in which the caller makes the content control, then calls
    // the item's SetContent. The index is clamped to 0..count.
    TDrawFrame* InsertItem(int32_t index);
    bool DeleteItem(int32_t index);
    int32_t GetCount() const { return int32_t(Items.size()); }
    TListViewItem* GetItem(int32_t index) const;
    int32_t IndexOfItem(const TListViewItem* item) const;

    // Appearance and layout.
    void SetGridMode(bool flag);
    void SetItemSize(TSize size);
    void SetZoom(double zoom);
    void SetMargins(const TRect& margins);
    void SetBackgroundColor(TColor32 color);
    void BeginUpdate();
    // A non-zero duration makes every item glide to its new place over that many ms.
    void EndUpdate(int32_t moveDuration = 0);
    TSize GetItemSize();
    TSize GetContentSize();
    virtual void Realign();
    void UpdateScrollBars();
    int32_t ScaledGap();
    int32_t ScaledScrollBarSize();

    // Selection and focus.
    void SetMultiSelect(bool flag);
    void SetItemSelected(int32_t index, bool flag);
    bool IsItemSelected(int32_t index) const;
    void SelectAll();
    void SelectAt(int32_t index, uint8_t modifiers);
    int32_t GetFocusedIndex() const;
    void SetFocusedIndex(int32_t index);
    // The focused item (the container's active child here) and making an item the focused one.
    virtual TListViewItem* FocusedItem() const;
    virtual void ActivateItem(TListViewItem* item);
    void ScrollIntoView(int32_t index);
    void ScrollRectIntoView(const TRect& r);
    void RevealItem(int32_t index);
    void StopAutoScroll();
    std::vector<uint8_t> GetSelection() const;

    // Hit testing (screen points).
    int32_t NearestIndexAt(TPoint p);
    virtual int32_t IndexAtPoint(TPoint p, int32_t& side);
    virtual TListViewItem* ItemAt(TPoint p, bool exact);

    // Mouse gestures.
    void MouseWheel(TMouseEx& mouse);
    void UpdateRubberBand(TPoint p);
    void SelectByRubberBand(const TRect& band);
    void DoEndSelection(const TMouseEx* mouse, bool apply);
    void StartAutoScroll(TPoint p);

    bool MultiSelect = false;
    bool GridMode = false;
    TFrameTransparentControl* Container = nullptr;  // parent of the items; its size is the
                                                    // content size, its position the scroll
    TColor32 BackgroundColor = 0;
    TFrameTransparentControl* Viewport = nullptr;
    std::vector<TListViewItem*> Items;  // display order; children of the container
    int32_t UpdateCount = 0;
    TRect Margins{0, 0, 0, 0};
    int32_t FocusedIndex = -1;
    int32_t MoveDuration = 0;
    TFrameScrollBar* HorzScrollBar = nullptr;
    TFrameScrollBar* VertScrollBar = nullptr;
    qxListView3::TScrollHelper* AutoScroll = nullptr;
    double Zoom = 1.0;
    TSize ItemSize{120, 80};
    TPointF ScrollOffset;
    int32_t AutoScrollTime = 300;
    int32_t RevealTime = 200;
    uint8_t Action = lvaNone;
    TMouseDataListView PressMouse;
    TMouseDataListView LastMouse;
    uint8_t Modifiers = 0;
    std::vector<uint8_t> SavedSelection;
    TVirtualSelection* RubberBand = nullptr;
    bool RevealAnimated = true;
    int32_t Anchor = 0;
    TListViewScrollFactory ScrollAnimationFactory = &CreateScrollAnimation;
    uint8_t AutoScrollStates = 12;
    TListViewItemSizeCallback ItemSizeCallback = nullptr;
    void* ItemSizeData = nullptr;

    static constexpr int32_t kGap = 4;
    static constexpr int32_t kScrollBarSize = 10;
    static constexpr int32_t kRevealDistance = 3000;
    static constexpr int32_t kDragThreshold = 5;
    static constexpr int32_t kEdgeZone = 30;
    int32_t RevealDistance = kRevealDistance;  // pixels that take RevealTime to scroll

protected:
    // Items first .. last - 1 may lie in view (the others stay hidden).
    virtual void EstimateShownRange(int32_t& first, int32_t& last);
    void FocusItemWithReveal(int32_t index, int32_t revealTime);
    void LayoutBars();
    bool ItemInView(const TRect& r);
    // Forgets an item leaving the list (its wrapper stays).
    void ItemGone(TListViewItem* item);
    bool AllShown = false;   // during animated moves every item is shown
    int32_t ShownFirst = 0;  // items ShownFirst .. ShownLast - 1 are shown
    int32_t ShownLast = 0;

private:
    friend class TListViewItem;
    TFrameScrollBar* MakeBar(bool vertical);
    void DropBar(TFrameScrollBar*& bar);
    void BarChanged(TFrameScrollBar* bar);
    void ApplySelection(const std::vector<uint8_t>& a);
    void UpdateItemVisibility();
    void Recull();
    void MousePress(TMouseEx& m);
    void MouseMove(TMouseEx& m);
    void MouseRelease(TMouseEx& m);
    void RestoreSavedSelection();
    TRect ContainerScreenRect();
    TRect ViewportScreenRect();
    TPoint StartPoint;      // rubber band start in container coordinates
    bool CullPending = false;
    int32_t LayoutCols = 1;
};

// Subscribes nothing; the view made on a child frame of parent (parent owns it).
TFrameListView* CreateFrameListView(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
