// qxListView2 - the virtual list view on the list view's machinery.
#include "qxListView2.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxFrameControlStyles.h"
#include "qxStdFrameControls.h"
#include "qxVirtualSelection.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kov {

namespace {

// Shows controls as list items, each inside a wrapper with a selection frame, and bundles the
// wrappers into groups of limited size. CreateChildFrame makes the wrapper first; the caller
// builds its control there, and InsertItem finds the wrapper by walking up the parents. Changes of
// items or sizes lead to Realign, which computes Layout, sizes container and groups, and places
// the wrappers; an open update holds this back. Focus lies on two levels, container to group and
// group to item. ItemAt tests wrapper positions, while the shown range and scrolling to items use
// Layout.
template <class T>
TRef<T> VirtualListKeep(T* obj)
{
    return obj->RefCount() > 0 ? TRef<T>::Share(obj) : TRef<T>();
}

void VirtualListDropEvents(TFrameControl* control, TEventHandler* handler,
                           std::initializer_list<int32_t> codes)
{
    if (!control)
        return;
    // Remove is repeated until it reports nothing left, so a handler registered more than once for
    // a code is gone completely.
    for (int32_t code : codes)
        while (control->GetEvents()->Remove(code, handler)) {
        }
}

bool VirtualRectsMeet(const TRect& a, const TRect& b)
{
    // Edges are half-open: rectangles that merely touch, such as 0 to 10 and 10 to 20, do not
    // meet.
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TRect WrapperRect(const TListViewItem* w)
{
    // The position is relative to the wrapper's group. Callers use it as container coordinates,
    // which holds as long as the groups stay at the container's origin; this view only resizes
    // them.
    const TPoint p = w->GetPosition();
    return {p.X, p.Y, p.X + w->Width(), p.Y + w->Height()};
}

// Item sizes are the view's own, in pixels: no zoom, no style scale.
TSize VirtualItemSize(void*, TSize base, double)
{
    return base;
}

}  // namespace

// --- groups and wrappers ---------------------------------------------------------------------

TFrameViewListGroup::TFrameViewListGroup(TDrawFrame* frame) : TFrameControl(frame)
{
    // A group starts hidden and is shown by ItemShown with its first visible wrapper, so groups
    // without visible items stay out of painting.
    SetVisible(false);
}

void TFrameViewListGroup::Dispose()
{
    // Set before the base class runs: wrappers disposed along with the group still report through
    // ItemShown, which must no longer change the group's visibility.
    Dying = true;
    TFrameControl::Dispose();
}

int32_t TFrameViewListGroup::HitTest(int32_t, int32_t)
{
    // The group spans the whole container, so it reports no hit of its own; otherwise it would
    // catch clicks meant for the space between items.
    return 0;
}

void TFrameViewListGroup::ItemShown(bool shown)
{
    if (Dying)
        return;
    // Each wrapper reports a change once, guarded by its CountedShown, so the count equals the
    // number of visible wrappers. The visibility is switched only when the count leaves or reaches
    // zero.
    Shown += shown ? 1 : -1;
    if (GetVisible() != (Shown > 0))
        SetVisible(Shown > 0);
}

TFrameViewListItem::TFrameViewListItem(TDrawFrame* frame, TVirtualListView* view)
    : TListViewItem(frame, view)
{
    SetVisible(false);
}

void TFrameViewListItem::Dispose()
{
    // The wrapper takes itself out of the group's count while its parent can still be reached,
    // before the base class disposes it. Without this the group would stay visible for a wrapper
    // that no longer exists.
    if (CountedShown) {
        CountedShown = false;
        if (auto* g = dynamic_cast<TFrameViewListGroup*>(Parent()))
            g->ItemShown(false);
    }
    TListViewItem::Dispose();
}

void TFrameViewListItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcResize && Content && sender == Content) {
        // The wrapper and its frame take the control's size; the view lays out again.
        SetSize(Content->Width(), Content->Height());
        return;
    }
    // Evaluated before the base class handles the event, because that handling may change Content
    // and the test would then fail.
    const bool gone = code == fcDestroy && Content && sender == Content;
    TListViewItem::HandleEvent(sender, code, param);
    // Listed is false for wrappers that Delete or an earlier ControlGone has already taken out, so
    // an item leaves the list once.
    if (gone && Listed && View)
        static_cast<TVirtualListView*>(View)->ControlGone(this);
}

void TFrameViewListItem::VisibleChanged()
{
    TListViewItem::VisibleChanged();
    const bool shown = GetVisible();
    // The base class may call this without a real change; comparing with CountedShown keeps the
    // group's count right.
    if (shown != CountedShown) {
        CountedShown = shown;
        if (auto* g = dynamic_cast<TFrameViewListGroup*>(Parent()))
            g->ItemShown(shown);
    }
    if (shown && Content)
        Content->Moved();
}

// --- view ------------------------------------------------------------------------------------

TVirtualListView* CreateVirtualListView(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TVirtualListView(parent->CreateChildFrame()), name);
}

TVirtualListView::TVirtualListView(TDrawFrame* frame) : TFrameListView(frame)
{
    // This callback hands the base size back unchanged, so item sizes ignore the zoom passed to
    // it.
    ItemSizeCallback = &VirtualItemSize;
    ItemSize = {0, 0};
    // -1 stands for no anchor; BubbleKey tests for this value when Shift goes down.
    Anchor = -1;
    BackgroundColor = 0;
    RevealDistance = qxListView2::kScrollReference;
    RevealTime = 200;
    AutoScrollTime = 300;
}

// Prepares the place for one future item and returns the frame on which the caller must create its
// control. The wrapper is not in the list yet; that happens in InsertItem, which accepts only
// controls created on such a frame.
TDrawFrame* TVirtualListView::CreateChildFrame()
{
    // Full groups are left as they are and a new one is opened. OpenGroup also becomes null when
    // the group is destroyed, see HandleEvent.
    if (!OpenGroup || OpenGroup->ChildCount() >= TFrameViewListGroup::kCapacity) {
        OpenGroup = HandToParent(new TFrameViewListGroup(Container->CreateChildFrame()), u"");
        OpenGroup->SetSize(Container->Width(), Container->Height());
        // The list has to hear focus changes inside a group itself, since the container does not
        // see a move between two items of the same group.
        for (int32_t code : {fcActiveControlChanging, fcActiveControlChanged, fcDestroy})
            OpenGroup->GetEvents()->Add(code, this);
    }
    auto* w = new TFrameViewListItem(OpenGroup->CreateChildFrame(), this);
    if (w->Parent())
        Free(w);  // the container holds it
    if (w->ItemFrame)
        return w->ItemFrame->CreateChildFrame();
    return w->CreateChildFrame();
}

TVirtualSelection* TVirtualListView::InsertItem(int32_t index, TFrameControl* control)
{
    if (!control)
        return nullptr;
    TVirtualSelection* frame = nullptr;
    // The nearest selection frame above the control leads to its wrapper. Controls without one, or
    // with one from another view, are refused below with a null result.
    for (TFrameControl* p = control->Parent(); p && !frame; p = p->Parent())
        frame = dynamic_cast<TVirtualSelection*>(p);
    auto* w = frame ? dynamic_cast<TFrameViewListItem*>(frame->Parent()) : nullptr;
    if (!w || w->View != this || w->ItemFrame != frame)
        return nullptr;
    // Inserting a control that is already listed changes nothing, not even its index.
    if (w->Listed)
        return frame;
    w->Listed = true;
    // Indexes outside the list are moved to its ends: -5 inserts at the front, a large number
    // appends.
    index = std::clamp(index, 0, GetCount());
    Items.insert(Items.begin() + index, w);
    // The saved selection is indexed like Items, so the new item gets an unselected entry at its
    // place; without it all later flags would belong to the wrong items.
    if (!SavedSelection.empty())
        SavedSelection.insert(
            SavedSelection.begin() + std::min<size_t>(size_t(index), SavedSelection.size()), 0);
    // The anchor follows its item: with anchor 3, inserting at 1 or 3 makes it 4, and inserting at
    // 4 leaves it.
    if (Anchor >= index && Anchor >= 0)
        ++Anchor;
    w->SetContent(control);
    frame->SetActiveLook(Focused());
    frame->SetSelected(true);
    w->SetSize(control->Width(), control->Height());
    // The same three codes must be dropped when the item leaves while its wrapper lives on, as
    // Delete and ControlGone do.
    for (int32_t code : {fcMouseEvent, fcDestroy, fcResize})
        w->GetEvents()->Add(code, this);
    Realign();
    return frame;
}

void TVirtualListView::Delete(int32_t index, bool freeControl)
{
    TListViewItem* w = GetItem(index);
    if (!w)
        return;
    KOV_ASSERT_MSG(w->Content, ">> TVirtualListView.Delete: not Assigned(Obj) <<");
    // Event handlers run by the steps below could release the last reference to the view; this one
    // holds it until the end.
    auto keep = VirtualListKeep(this);
    // With the update open, ControlGone returns at once and Realign does nothing, so the removal
    // is not handled twice.
    BeginUpdate();
    if (freeControl) {
        Free(w);  // its end takes it out of the list
    } else {
        // The control is to survive, so the wrapper is only detached and hidden. Events go first,
        // so that hiding it and taking its content away no longer reach the list. With Listed
        // cleared, InsertItem can take the control again while it still sits on this wrapper.
        VirtualListDropEvents(w, this, {fcMouseEvent, fcDestroy, fcResize});
        ItemGone(w);
        static_cast<TFrameViewListItem*>(w)->Listed = false;
        w->SetContent(nullptr);
        w->SetVisible(false);
    }
    EndUpdate(0);
}

void TVirtualListView::ControlGone(TFrameViewListItem* w)
{
    // While updating the list ignores its children's events: items leave through Delete.
    if (UpdateCount > 0 || PendingFree())
        return;
    VirtualListDropEvents(w, this, {fcMouseEvent, fcDestroy, fcResize});
    ItemGone(w);
    w->Listed = false;
    w->SetVisible(false);
    // This runs inside the wrapper's own event handler, so the wrapper cannot be freed here. It
    // waits in Orphans until the queued update frees it.
    Orphans.push_back(w);
    QueueUpdate();
    Realign();
}

void TVirtualListView::Update()
{
    TFrameListView::Update();
    std::vector<TFrameViewListItem*> orphans;
    // The list is moved to a local first, so that anything added while the wrappers are freed goes
    // into a fresh Orphans and does not disturb the loop.
    orphans.swap(Orphans);
    for (TFrameViewListItem* w : orphans)
        Free(w);
}

void TVirtualListView::Clear()
{
    TFrameListView::Clear();
    // Anchor and Layout refer to items by index and would point at items that no longer exist.
    Anchor = -1;
    Layout.clear();
}

TFrameControl* TVirtualListView::GetItemControl(int32_t index) const
{
    TListViewItem* w = GetItem(index);
    return w ? w->Content : nullptr;
}

TVirtualSelection* TVirtualListView::GetSelectionFrame(int32_t index) const
{
    TListViewItem* w = GetItem(index);
    return w ? w->ItemFrame : nullptr;
}

TListViewItem* TVirtualListView::FocusedItem() const
{
    // The container's active control is a group, and that group's active control is the item;
    // either step may be missing, which gives null.
    TFrameControl* g = Container ? Container->ActiveControl() : nullptr;
    return g ? dynamic_cast<TListViewItem*>(g->ActiveControl()) : nullptr;
}

void TVirtualListView::ActivateItem(TListViewItem* item)
{
    TFrameControl* g = item ? item->Parent() : nullptr;
    if (!g)
        return;
    // The group gets its active item before the container switches to the group, so handlers of
    // the second change already find the new item through FocusedItem.
    g->SetActiveControl(item);
    Container->SetActiveControl(g);
}

int32_t TVirtualListView::IndexOfControl(TFrameControl* control) const
{
    // Walks up to the first wrapper that belongs to this view. Wrappers of another view nested
    // inside an item are passed over, so controls in an inner list still map to the outer item.
    for (TFrameControl* c = control; c && c != Container; c = c->Parent())
        if (auto* w = dynamic_cast<TFrameViewListItem*>(c); w && w->View == this)
            return IndexOfItem(w);
    return -1;
}

TFrameControl* TVirtualListView::ItemAt(TPoint sp)
{
    if (!Container)
        return nullptr;
    const TPoint p = Container->ScreenToClient(sp.X, sp.Y);
    // Searched from the back, so where items overlap, for instance while moving, the later one
    // wins. The cost grows with the number of items.
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
        TListViewItem* w = Items[size_t(i)];
        const TRect r = WrapperRect(w);
        if (p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom)
            return w->Content;
    }
    return nullptr;
}

TListViewItem* TVirtualListView::ItemAt(TPoint sp, bool exact)
{
    const int32_t index = IndexOfControl(ItemAt(sp));
    TListViewItem* item = GetItem(index);
    if (!item)
        return nullptr;
    if (exact && !IsItemSelected(index)) {
        // An unselected item is taken only where its control answers the mouse.
        const TPoint local = item->ScreenToClient(sp.X, sp.Y);
        TPoint at;
        int32_t hit = 0;
        TFrameControl* c = item->FindControlAt(local.X, local.Y, at, hit);
        if (!c || c == item || hit <= 0)
            return nullptr;
    }
    return item;
}

// --- focus and selection ---------------------------------------------------------------------

void TVirtualListView::FocusItem(int32_t index, bool scroll, bool animate)
{
    TListViewItem* w = GetItem(index);
    if (!w)
        return;
    // While a selection or drag is in progress the view does not scroll by itself; the focus still
    // moves.
    if (scroll && Action == lvaNone) {
        // ScrollIntoView takes its duration from RevealTime, so a jump without animation borrows
        // the field and puts it back.
        const int32_t saved = RevealTime;
        if (!animate)
            RevealTime = 0;
        ScrollIntoView(index);
        RevealTime = saved;
    }
    ActivateItem(w);
    Anchor = index;
}

// --- layout ----------------------------------------------------------------------------------

qxListView2::TLayoutParams TVirtualListView::LayoutParams() const
{
    qxListView2::TLayoutParams p;
    p.GridMode = GridMode;
    p.Client = GetClientSize();
    p.ItemSize = ItemSize;
    // ScaledGap is not a const method, hence the cast.
    p.Spacing = const_cast<TVirtualListView*>(this)->ScaledGap();
    return p;
}

TSize TVirtualListView::GetClientSize() const
{
    return Viewport ? TSize{Viewport->Width(), Viewport->Height()} : TSize{0, 0};
}

void TVirtualListView::SetItemSize(TSize size)
{
    // Every resized control would otherwise trigger its own Realign through fcResize; the open
    // update leaves a single layout at the end.
    BeginUpdate();
    ItemSize = {std::max(size.Width, qxListView2::kMinItemExtent),
                std::max(size.Height, qxListView2::kMinItemExtent)};
    for (TListViewItem* w : Items)
        if (w->Content)
            w->Content->SetSize(ItemSize.Width, ItemSize.Height);
    EndUpdate(MoveDuration);
}

void TVirtualListView::BeginUpdate()
{
    // Automatic scrolling stops first, so it does not run on over a layout that is about to
    // change.
    StopAutoScroll();
    TFrameListView::BeginUpdate();
}

void TVirtualListView::EndUpdate(int32_t duration)
{
    TFrameListView::EndUpdate(duration);
}

// Computes the whole layout anew and moves the items to it. The order matters: Layout gives the
// content size, container and groups take that size, the scroll bars follow, and only then are the
// items placed.
void TVirtualListView::Realign()
{
    if (UpdateCount > 0 || !Viewport || !Container)
        return;
    // The change event at the end may lead a handler to release the view.
    auto keep = VirtualListKeep(this);
    const bool focused = Focused();
    const int32_t n = GetCount();
    std::vector<TSize> sizes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TListViewItem* w = Items[size_t(i)];
        if (w->ItemFrame && w->ItemFrame->GetActiveLook() != focused)
            w->ItemFrame->SetActiveLook(focused);
        sizes[size_t(i)] = {w->Width(), w->Height()};
    }
    LayoutVisits += n;
    ContentSize = qxListView2::LayoutItems(LayoutParams(), sizes, Layout);
    Container->SetSize(ContentSize.Width, ContentSize.Height);
    // All groups get the container's size, so wrapper positions inside a group are also container
    // positions and no item falls outside its group.
    for (int32_t i = 0; i < Container->ChildCount(); ++i)
        if (auto* g = dynamic_cast<TFrameViewListGroup*>(Container->GetChild(i)))
            g->SetSize(ContentSize.Width, ContentSize.Height);
    UpdateScrollBars();
    // With animated moves, items may travel through the visible part from anywhere, so all count
    // as shown; otherwise the range is worked out from the layout.
    AllShown = MoveDuration != 0;
    for (int32_t i = 0; i < n; ++i)
        PlaceItem(Items[size_t(i)], {Layout[size_t(i)].Left, Layout[size_t(i)].Top});
    if (!AllShown)
        EstimateShownRange(ShownFirst, ShownLast);
    FireEvent(fcChange, nullptr);
}

void TVirtualListView::PlaceItem(TListViewItem* item, TPoint position)
{
    auto* w = static_cast<TFrameViewListItem*>(item);
    if (w->Placed) {
        TFrameListView::PlaceItem(item, position);
        return;
    }
    // The first placing is immediate.
    const int32_t saved = MoveDuration;
    // Without this a new wrapper would glide in from wherever it was created. The duration is put
    // back for the other items.
    MoveDuration = 0;
    TFrameListView::PlaceItem(item, position);
    MoveDuration = saved;
    w->Placed = true;
}

// Gives a half-open range, first included and last not. When Layout does not match the item count,
// it stays at the whole list, so no item is missed.
void TVirtualListView::EstimateShownRange(int32_t& first, int32_t& last)
{
    const int32_t n = GetCount();
    first = 0;
    last = n;
    if (n == 0 || int32_t(Layout.size()) != n || !Viewport)
        return;
    // Rows run down the grid and items along the single row, so the layout is sorted on the
    // scroll axis and the range is found by bisection.
    const TPoint o = Container->GetPosition();
    // The container's position is the negative scroll offset. At -500, with a viewport 300 high
    // and no margins, the visible span is 500 to 800. For rows 100 high without gaps and three
    // columns, rows 5 to 7 are shown, which gives first 15 and last 24.
    if (GridMode) {
        const int32_t top = -o.Y - Margins.Top, bottom = -o.Y + Viewport->Height() + Margins.Bottom;
        first = int32_t(std::partition_point(Layout.begin(), Layout.end(),
                                             [&](const TRect& r) { return r.Bottom <= top; }) -
                        Layout.begin());
        last = int32_t(std::partition_point(Layout.begin(), Layout.end(),
                                            [&](const TRect& r) { return r.Top < bottom; }) -
                       Layout.begin());
    } else {
        const int32_t left = -o.X - Margins.Left, right = -o.X + Viewport->Width() + Margins.Right;
        first = int32_t(std::partition_point(Layout.begin(), Layout.end(),
                                             [&](const TRect& r) { return r.Right <= left; }) -
                        Layout.begin());
        last = int32_t(std::partition_point(Layout.begin(), Layout.end(),
                                            [&](const TRect& r) { return r.Left < right; }) -
                       Layout.begin());
    }
    // Keeps the range from becoming negative when nothing is in view.
    last = std::max(first, last);
}

int32_t TVirtualListView::GetPreferredWidth()
{
    const int32_t sb = int32_t(kScrollBarSize * (GetStyles() ? GetStyles()->ScaleX : 1.0));
    if (GridMode)
        return ItemSize.Width + sb + Margins.Left + Margins.Right;
    return GetCount() * ItemSize.Width + Margins.Left + Margins.Right;
}

int32_t TVirtualListView::GetHeightForWidth(int32_t width)
{
    const int32_t sb = int32_t(kScrollBarSize * (GetStyles() ? GetStyles()->ScaleX : 1.0));
    if (!GridMode)
        return ItemSize.Height + sb + Margins.Top + Margins.Bottom;
    // Rounds down to whole columns but at least one, which also covers an item width of 0. At a
    // width of 650 and items 200 wide there are 3.
    const int32_t cols = std::max(1, ItemSize.Width > 0 ? width / ItemSize.Width : 1);
    // Rounds up: 7 items in 3 columns need (7 + 2) / 3 = 3 rows, with two gaps between them.
    const int32_t rows = (GetCount() + cols - 1) / cols;
    return std::max(0, rows - 1) * ScaledGap() + rows * ItemSize.Height + sb + Margins.Top +
           Margins.Bottom;
}

bool TVirtualListView::IsAnimating()
{
    if (AutoScroll && AutoScroll->Running())
        return true;
    for (TListViewItem* w : Items)
        if (qxListView3::TMoveHelper* h = FindItemMoveHelper(w); h && h->Running())
            return true;
    return false;
}

void TVirtualListView::ScrollTo(float position, bool vertical)
{
    if (!Container || !Viewport)
        return;
    const int32_t range = vertical ? Container->Height() - Viewport->Height()
                                   : Container->Width() - Viewport->Width();
    // The position is a fraction of the overflow. A container of 1000 in a viewport of 400 has a
    // range of 600, so 0.5 moves it to -300; content that fits stays at 0.
    const int32_t offset = range > 0 ? -int32_t(std::lround(double(range) * position)) : 0;
    const TPoint p = Container->GetPosition();
    if (vertical) {
        Container->SetPosition(p.X, offset);
        ScrollOffset.Y = float(offset);
    } else {
        Container->SetPosition(offset, p.Y);
        ScrollOffset.X = float(offset);
    }
    TFrameScrollBar* bar = vertical ? VertScrollBar : HorzScrollBar;
    if (bar && bar->IsEnabled())
        bar->SetParams(position, bar->Page(), true);
    else if (bar)
        bar->SetParams(position, bar->Page(), false);
}

void TVirtualListView::ScrollRangeIntoView(int32_t a, int32_t b)
{
    const int32_t n = int32_t(Layout.size());
    const bool va = a >= 0 && a < n, vb = b >= 0 && b < n;
    // One valid index is enough; with two, the rectangle around both items is used.
    if (!va && !vb)
        return;
    TRect r = va ? Layout[size_t(a)] : Layout[size_t(b)];
    if (va && vb) {
        const TRect& s = Layout[size_t(b)];
        r = {std::min(r.Left, s.Left), std::min(r.Top, s.Top), std::max(r.Right, s.Right),
             std::max(r.Bottom, s.Bottom)};
    }
    const TSize client = GetClientSize();
    // A range larger than the viewport cannot be shown whole, so the position is left alone.
    if (r.IsEmpty() || r.Width() > client.Width || r.Height() > client.Height)
        return;
    // Layout is in container coordinates, while ScrollRectIntoView is given screen coordinates.
    const TPoint o = Container->ClientToScreen(0, 0);
    ScrollRectIntoView(OffsetRect(r, o.X, o.Y));
}

void TVirtualListView::AutoScrollOrStop(const TMouseEx& mouse)
{
    if (!Viewport)
        return;
    const TPoint p = mouse.ScreenPos;
    const TPoint v = Viewport->ClientToScreen(0, 0);
    const TRect inner{v.X + kEdgeZone, v.Y + kEdgeZone, v.X + Viewport->Width() - kEdgeZone,
                      v.Y + Viewport->Height() - kEdgeZone};
    const bool inside = p.X >= inner.Left && p.X < inner.Right && p.Y >= inner.Top &&
                        p.Y < inner.Bottom;
    // Scrolling starts only when the pointer has left the inner area along the scroll axis;
    // leaving it sideways stops the scrolling.
    const bool beside = GridMode ? p.X >= inner.Left && p.X < inner.Right
                                 : p.Y >= inner.Top && p.Y < inner.Bottom;
    if (inside || !beside) {
        StopAutoScroll();
        // A point no mouse reports, so the next entry into the edge zone counts as new. It is
        // written as a subtraction because 2147483648 is no int literal.
        LastAutoScrollPoint = {-2147483647 - 1, 0};
        return;
    }
    // A pointer at rest leaves the running scroll alone instead of starting it anew with each
    // event.
    if (p.X == LastAutoScrollPoint.X && p.Y == LastAutoScrollPoint.Y && AutoScroll &&
        AutoScroll->Running())
        return;
    LastAutoScrollPoint = p;
    StartAutoScroll(p);
}

// --- hit testing -----------------------------------------------------------------------------

int32_t TVirtualListView::NearestInsertIndex(TPoint sp)
{
    if (!Container || GetCount() == 0)
        return -1;
    std::vector<TRect> rects(Items.size());
    // Uses the present wrapper positions, which differ from Layout while items are still moving.
    for (size_t i = 0; i < Items.size(); ++i)
        rects[i] = WrapperRect(Items[i]);
    return qxListView2::NearestInsertIndex(rects, Container->ScreenToClient(sp.X, sp.Y),
                                           GridMode);
}

int32_t TVirtualListView::IndexAtPoint(TPoint sp, int32_t& side)
{
    side = 0;
    const int32_t hit = IndexOfControl(ItemAt(sp));
    if (hit >= 0) {
        TListViewItem* w = Items[size_t(hit)];
        const int32_t x = w->ScreenToClient(sp.X, sp.Y).X, W = w->Width();
        const int32_t zone = qxListView2::kInsertSideZone;
        if (x >= zone && x < W - zone)
            side = x < W / 2 ? 1 : 2;
        return hit;
    }
    const int32_t nearest = NearestInsertIndex(sp);
    // A point off the items and nearest to the last one means appending. An empty list also ends
    // here: nearest is -1, equal to the count minus one, and the result is 0.
    if (nearest != 0 && nearest == GetCount() - 1)
        return GetCount();
    return nearest;
}

int32_t TVirtualListView::LayoutIndexAt(TPoint sp)
{
    if (!Container)
        return -1;
    return qxListView2::LayoutIndexAt(Layout, Container->ScreenToClient(sp.X, sp.Y),
                                      ScaledGap());
}

bool TVirtualListView::ItemInRect(int32_t index, const TRect& r) const
{
    TListViewItem* w = GetItem(index);
    // The rectangle is expected in container coordinates, like the wrapper's own.
    return w && VirtualRectsMeet(WrapperRect(w), r);
}

// --- events and keys -------------------------------------------------------------------------

void TVirtualListView::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (auto* g = dynamic_cast<TFrameViewListGroup*>(sender)) {
        if (code == fcDestroy) {
            // Without this, CreateChildFrame would go on putting wrappers into a destroyed group.
            if (g == OpenGroup)
                OpenGroup = nullptr;
        } else if (UpdateCount == 0 && g == (Container ? Container->ActiveControl() : nullptr)) {
            // The focus moved inside the focused group: the container saw nothing.
            TFrameListView::HandleEvent(Container, code, param);
        }
        return;
    }
    if (code == fcResize) {
        if (auto* w = dynamic_cast<TFrameViewListItem*>(sender); w && w->View == this) {
            // During an update the final Realign covers all resized items at once.
            if (UpdateCount == 0 && !PendingFree())
                Realign();
            return;
        }
    }
    TFrameListView::HandleEvent(sender, code, param);
}

void TVirtualListView::BubbleKey(TKeyboardData& key)
{
    auto keep = VirtualListKeep(this);
    TFrameControl::BubbleKey(key);
    if (key.Handled || !IsEnabled() || key.Kind != kdKeyDown)
        return;
    Modifiers = KeyModifiersOf(key.Shift);
    const int32_t n = GetCount();
    const int32_t f = GetFocusedIndex();
    const uint16_t k = key.Key;
    if (k == vkEscape) {
        // Not handled: the key goes on to the parent.
        if (Action == lvaSelection) {
            DoEndSelection(nullptr, false);
        } else if (Action == lvaDragging) {
            TDragDropManager* mgr = GetDragDropManager();
            // The drag is ended only when this view started it; the manager may be serving another
            // control.
            if (mgr->IsDragging() && mgr->EventControl == this)
                mgr->EndDrag(this, true);
            StopAutoScroll();
            Action = lvaNone;
        }
        return;
    }
    if (n == 0)
        return;
    if (k == vkShift) {
        // Pressing Shift alone marks the focused item as the start of a range, before any arrow
        // key arrives.
        if (Anchor == -1)
            Anchor = f;
        return;
    }
    int32_t t = qxListView2::NavigationTarget(k, Modifiers, f, LayoutParams(), Layout);
    if (t < 0)
        return;
    // Marked as handled before the test of Action, so navigation keys pressed during a drag or
    // selection do nothing and do not reach the parent either.
    key.Handled = true;
    if (Action != lvaNone)
        return;
    const bool shift = (Modifiers & ssShift) != 0;
    if (!shift)
        Anchor = -1;
    // Taken before SelectAt changes anything.
    SavedSelection = GetSelection();
    t = std::clamp(t, 0, n - 1);
    // Ctrl alone with a navigation key moves the focus and leaves the selection as it is. Ctrl
    // with Space, or with Shift added, still selects.
    if (!(Modifiers == ssCtrl && k != vkSpace))
        SelectAt(t, Modifiers);
    const int32_t anchor = Anchor;
    FocusItem(t, true, true);
    // FocusItem moves the anchor to the new item. Restoring it lets repeated Shift moves from item
    // 3 extend 3 to 4, then 3 to 5; otherwise each step would begin a new range.
    if (shift)
        Anchor = anchor;
}

// --- drag and drop ---------------------------------------------------------------------------

int32_t TVirtualListView::MakeDragData(TDragDropData*)
{
    return 0;
}

void TVirtualListView::MakeDragImage(TDragDropData*, const TMouseEx&) {}

void TVirtualListView::StartDrag(TFrameControl*, const TMouseEx& mouse)
{
    StartItemDrag(mouse);
}

bool TVirtualListView::DragMoved(TFrameControl*, TDragDropData*, const TMouseEx&, bool accepted)
{
    // By default the decision already made stands; a derived view can override this to refuse a
    // target.
    return accepted;
}

void TVirtualListView::DragEnded(TFrameControl*, TDragDropData*, const TMouseEx&, bool) {}

void TVirtualListView::FillDragData(TDragDropData* data)
{
    MakeDragData(data);
}

void TVirtualListView::DragStarted(TDragDropData* data, const TMouseEx& mouse)
{
    MakeDragImage(data, mouse);
}

int32_t TVirtualListView::DragOverHook(TFrameControl* target, TDragDropData* data,
                                       const TMouseEx& mouse, int32_t effect)
{
    // A refusal turns the effect into none. The reverse is not possible: accepting a drag whose
    // effect is already 0 still returns 0.
    return DragMoved(target, data, mouse, effect != 0) ? effect : 0;
}

bool TVirtualListView::DragEndHook(TFrameControl* target, TDragDropData* data,
                                   const TMouseEx& mouse, bool cancelled)
{
    DragEnded(target, data, mouse, cancelled);
    // DragEnded is only informed; it cannot change whether the drag counts as cancelled.
    return cancelled;
}

}  // namespace kov
