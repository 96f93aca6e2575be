// qxListView3 - the list view, its animation helpers and its mouse gestures.
#include "qxListView3.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxKovSelectionTheme.h"
#include "qxStdFrameControls.h"
#include "qxVirtualSelection.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace kov {

namespace {

// Holds obj while a handler runs; nothing for an object already on its way out (its last
// reference is gone and sharing it again would end it twice).
template <class T>
TRef<T> ListViewKeep(T* obj)
{
    return obj->RefCount() > 0 ? TRef<T>::Share(obj) : TRef<T>();
}

// The 64-bit tick count is cut to 32 bits. Callers subtract two readings as unsigned numbers, so
// an interval stays right across the wrap at 2^32 ms as long as it is shorter than that.
uint32_t ListViewNow()
{
    return uint32_t(GetTickMs64());
}

// Edges are half-open: 0..100 and 100..200 only touch and do not meet. A rectangle of zero width
// lying strictly inside the other one still counts as meeting it.
bool RectsMeet(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool RectHolds(const TRect& r, TPoint p)
{
    return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// A negative d shrinks the rectangle; MouseMove uses that for the inner area without automatic
// scrolling. Shrunk by more than half its size it turns inside out, and RectHolds then finds no
// point in it.
TRect GrowRect(const TRect& r, int32_t d)
{
    return {r.Left - d, r.Top - d, r.Right + d, r.Bottom + d};
}

// Unsubscribes handler from every event of control: a walk over all of the handler's
// subscriptions, so not for the view and its thousands of items (see DropEvents).
void LetGo(TFrameControl* control, TEventHandler* handler)
{
    if (control)
        control->GetEvents()->RemoveHandler(handler);
}

// Unsubscribes handler from the given codes of control: a look into that list only.
void DropEvents(TFrameControl* control, TEventHandler* handler,
                std::initializer_list<int32_t> codes)
{
    if (!control)
        return;
    // Remove is repeated until it reports nothing left, so a handler added more than once for the
    // same code is gone completely.
    for (int32_t code : codes)
        while (control->GetEvents()->Remove(code, handler)) {
        }
}

}  // namespace

// --- animation helpers -----------------------------------------------------------------------

namespace qxListView3 {

TAnimationHelper::TAnimationHelper(TDrawFrame* frame, void* data) : TFrameControl(frame), Data(data)
{
    TGUID g;
    CreateGUID(g);
    SetName(GUIDToString(g));
}

void TAnimationHelper::ProcessUpdate()
{
    // Update runs inside the base call and may end the animation, whose listeners can release this
    // helper; the reference keeps it alive for the test of RunCount below.
    auto keep = ListViewKeep(this);
    TFrameControl::ProcessUpdate();
    // This is the animation loop: each update asks for the next one while a start is outstanding.
    // Once Stop brings the count to 0 the chain ends by itself.
    if (RunCount > 0 && !PendingFree())
        QueueUpdate();
}

// Starts are counted. Only the step from 0 to 1 queues an update, because ProcessUpdate renews the
// request from then on.
void TAnimationHelper::Start()
{
    if (++RunCount == 1)
        QueueUpdate();
}

// The count does not go below 0, so a Stop without a Start does no harm; MoveTo relies on this
// when it stops an idle helper.
void TAnimationHelper::Stop()
{
    if (RunCount > 0)
        --RunCount;
}

void TAnimationHelper::StartAndNotify()
{
    // The count changes before listeners are told, so a listener that asks Running() gets the new
    // state. The view depends on this order to recognise a helper that has just stopped.
    Start();
    Change(nullptr);
}

void TAnimationHelper::StopAndNotify()
{
    Stop();
    Change(nullptr);
}

TMoveHelper::TMoveHelper(TDrawFrame* frame, void* data, TFrameControl* control)
    : TAnimationHelper(frame, data)
{
    // The walk up the parents demands that the moved control is an ancestor of the helper. The
    // helper then goes away with the control and does not outlive the one it moves.
    bool owned = false;
    for (TFrameControl* p = Parent(); p && !owned; p = p->Parent())
        owned = p == control;
    KOV_ASSERT_MSG(owned, ">> TMoveHelper.Create: AControl Should be Owner of TMoveHelper <<");
    Control = control;
    // The target starts as the present position, so finishing before the first MoveTo leaves the
    // control where it is.
    To = control->GetPosition();
}

void TMoveHelper::Dispose()
{
    if (Running()) {
        // Outstanding starts are folded into one, so a single stop ends the run and listeners hear
        // of it once. The control is left where the animation had brought it, not moved on to the
        // target.
        RunCount = 1;
        StopAndNotify();
    }
    Control = nullptr;
    TAnimationHelper::Dispose();
}

int32_t TMoveHelper::HitTest(int32_t, int32_t)
{
    return 0;
}

// Interpolates linearly by elapsed time. From X 100 to 300 in 200 ms, after 50 ms f is 0.25 and X
// is 150. A duration of 0 or less finishes at once, which also keeps the division away from zero.
// While the control is disabled it stays put, but the clock runs on, so it jumps ahead when
// enabled again.
void TMoveHelper::Update()
{
    TAnimationHelper::Update();
    if (!Control || !Control->IsEnabled())
        return;
    const uint32_t elapsed = ListViewNow() - StartTime;
    if (Duration <= 0 || elapsed > uint32_t(Duration)) {
        Finish();
        return;
    }
    const double f = double(elapsed) / double(Duration);
    Control->SetPosition(From.X + int32_t(std::lround((To.X - From.X) * f)),
                         From.Y + int32_t(std::lround((To.Y - From.Y) * f)));
}

// Stopping first lets the start below count from 0 to 1 again and queue an update. A helper
// already under way is thus redirected from its current position with the full new duration; the
// inner stop is not announced.
void TMoveHelper::MoveTo(TPoint target, int32_t duration)
{
    Stop();
    const TPoint at = Control ? Control->GetPosition() : target;
    // A control already in place still goes through Finish, so listeners hear the end of a move
    // that never started. The view needs that message to resume hiding items that are out of
    // sight.
    if (at.X == target.X && at.Y == target.Y) {
        To = target;
        Finish();
        return;
    }
    From = at;
    To = target;
    StartTime = ListViewNow();
    Duration = duration;
    StartAndNotify();
}

// Puts the control exactly on the target, without rounding left over, and shows it. The view hides
// it again in Recull if the target lies out of sight.
void TMoveHelper::Finish()
{
    if (Control) {
        Control->SetPosition(To.X, To.Y);
        Control->SetVisible(true);
    }
    StopAndNotify();
}

void TScrollHelper::Dispose()
{
    // The bars must still be known here: a running scroll makes one last update for the time
    // elapsed. It therefore leaves them at the place reached, not at the target.
    Finish();
    LetGo(HorzBar, this);
    LetGo(VertBar, this);
    HorzBar = VertBar = nullptr;
    TAnimationHelper::Dispose();
}

// Forgets a bar that ends during the animation; Update tests both pointers before each use and
// carries on with the other bar.
void TScrollHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (code != fcDestroy)
        return;
    if (sender == HorzBar)
        HorzBar = nullptr;
    if (sender == VertBar)
        VertBar = nullptr;
}

void TScrollHelper::Setup(TFrameScrollBar* horz, TFrameScrollBar* vert, float x, float y,
                          int32_t duration)
{
    // The former bars are released before the new ones are added, so calling this again with the
    // same bar does not subscribe twice.
    LetGo(HorzBar, this);
    LetGo(VertBar, this);
    HorzBar = horz;
    VertBar = vert;
    for (TFrameScrollBar* b : {horz, vert})
        if (b)
            b->GetEvents()->Add(fcDestroy, this);
    Duration = duration;
    StartTime = ListViewNow();
    // A missing bar counts as position 0. Start, target and time are all set before the
    // notification below, since listeners may look at the helper at once.
    From = {horz ? horz->Position() : 0.0f, vert ? vert->Position() : 0.0f};
    To = {x, y};
    // Without a duration Update runs directly: its factor u is then 1, so the bars go straight to
    // the target and the end is announced with no start before it.
    if (duration > 0)
        StartAndNotify();
    else
        Update();
}

// Moves both bars by the same share u of the way, limited to 1. From 0.2 to 0.6 in 400 ms, after
// 100 ms u is 0.25 and the position 0.3. Moving a bar calls its listeners, so the helper holds
// itself and tests VertBar only after HorzBar has moved.
void TScrollHelper::Update()
{
    TAnimationHelper::Update();
    auto keep = ListViewKeep(this);
    const uint32_t elapsed = ListViewNow() - StartTime;
    const double u =
        Duration <= 0 ? 1.0 : std::min(1.0, double(elapsed) / double(Duration));
    // Page is the visible share of the content; a bar with a page of 1 has nothing to scroll and
    // is left alone.
    if (HorzBar && HorzBar->Page() < 1)
        HorzBar->SetParams(float(From.X + u * (To.X - From.X)), HorzBar->Page(), true);
    if (VertBar && VertBar->Page() < 1)
        VertBar->SetParams(float(From.Y + u * (To.Y - From.Y)), VertBar->Page(), true);
    // Goes on until the time is up; equal start and target end the animation on its first update.
    if (Duration > 0 && elapsed < uint32_t(Duration) && !SameVec2F(From, To))
        return;
    StopAndNotify();
}

// Brings the bars up to date for the time elapsed and stops. It does not jump to the target:
// halfway through the duration the bars stay halfway.
void TScrollHelper::Finish()
{
    if (Running())
        Update();
    StopAndNotify();
}

}  // namespace qxListView3

using qxListView3::TMoveHelper;
using qxListView3::TScrollHelper;

// Looks through the direct children only, where ItemMoveHelperOf puts the helper. The result is
// null when the item has none, which is the usual case for an item that was never animated.
qxListView3::TMoveHelper* FindItemMoveHelper(TListViewItem* item)
{
    if (!item)
        return nullptr;
    for (int32_t i = 0; i < item->ChildCount(); ++i)
        if (auto* h = dynamic_cast<TMoveHelper*>(item->GetChild(i)))
            return h;
    return nullptr;
}

qxListView3::TMoveHelper* ItemMoveHelperOf(TListViewItem* item)
{
    if (TMoveHelper* h = FindItemMoveHelper(item))
        return h;
    // The helper's frame is a child of the item it moves, which satisfies the ancestor check in
    // the TMoveHelper constructor.
    auto* h = new TMoveHelper(item->CreateChildFrame(), nullptr, item);
    if (h->Parent())
        Free(h);  // the item holds it now
    return h;
}

qxListView3::TScrollHelper* CreateScrollAnimation(TDrawFrame* frame, void* data,
                                                  TFrameScrollBar* horz, TFrameScrollBar* vert,
                                                  float x, float y, int32_t duration)
{
    auto* h = new TScrollHelper(frame, data);
    if (h->Parent())
        Free(h);
    // Setup announces its start before the caller gets the pointer, so whoever subscribes to the
    // returned helper misses that first change.
    h->Setup(horz, vert, x, y, duration);
    return h;
}

int32_t TFrameTransparentControl::HitTest(int32_t, int32_t)
{
    return 0;
}

// --- item ------------------------------------------------------------------------------------

TListViewItem::TListViewItem(TDrawFrame* frame, TFrameListView* view)
    : TFrameControl(frame), View(view)
{
    const TSize s = view->GetItemSize();
    SetSize(s.Width, s.Height);
    // The frame may be null. Such an item can't be selected: SetItemSelected ignores it and
    // IsItemSelected reports false.
    ItemFrame = CreateKovSelection(CreateChildFrame(), {0, 0}, s);
    if (ItemFrame) {
        ItemFrame->SetCallbacks(&IsVisibleInView, &IsFocusedInView, this);
        for (int32_t code : {fcChange, fcMouseEvent, fcDestroy})
            ItemFrame->GetEvents()->Add(code, this);
    }
}

void TListViewItem::Dispose()
{
    // The subscriptions go before the base class takes the children down, so their end does not
    // call back into a half-dismantled item.
    LetGo(ItemFrame, this);
    LetGo(Content, this);
    ItemFrame = nullptr;
    Content = nullptr;
    TFrameControl::Dispose();
}

// Mouse events of the selection frame and of the content are fired again as the item's own. The
// view subscribes to its items, not to what they contain, so this is how a click on the content
// reaches it.
void TListViewItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == ItemFrame && ItemFrame) {
        if (code == fcChange)
            SelectionChanged();
        else if (code == fcMouseEvent)
            FireEvent(fcMouseEvent, param);
        else if (code == fcDestroy)
            ItemFrame = nullptr;
    } else if (sender == Content && Content) {
        if (code == fcResize)
            Centre();
        else if (code == fcMouseEvent)
            FireEvent(fcMouseEvent, param);
        else if (code == fcDestroy)
            Content = nullptr;
    }
}

void TListViewItem::SelectionChanged()
{
    FireEvent(lvItemSelectionChanged, nullptr);
}

void TListViewItem::Resize()
{
    TFrameControl::Resize();
    if (ItemFrame)
        ItemFrame->SetSize(Width(), Height());
    Centre();
}

// With content set, the item is hit only where the content is: the empty border around a centred,
// smaller content counts as a miss. Coordinates are converted to those of the content first.
int32_t TListViewItem::HitTest(int32_t x, int32_t y)
{
    if (!Content)
        return TFrameControl::HitTest(x, y);
    const TPoint p = Content->GetPosition();
    return Content->HitTest(x - p.X, y - p.Y);
}

void TListViewItem::SetContent(TFrameControl* control)
{
    // Releasing the old control first also covers setting the same one again, which would
    // otherwise be subscribed twice. The old control is only let go of here, not freed, and null
    // leaves the item without content.
    LetGo(Content, this);
    Content = control;
    if (control)
        for (int32_t code : {fcResize, fcDestroy, fcMouseEvent})
            control->GetEvents()->Add(code, this);
    Centre();
}

void TListViewItem::SetSelectable(bool flag)
{
    if (ItemFrame)
        ItemFrame->SetSelectable(flag);
}

// The index counts in the list without this item, because the item is taken out before the clamp.
// Moving B to 2 in A B C D gives A C B D, and any index past the end puts it last. The item that
// has the focus keeps it, since the focus belongs to the item and not to a place in the list.
void TListViewItem::SetIndex(int32_t index)
{
    if (!View)
        return;
    auto& items = View->Items;
    auto it = std::find(items.begin(), items.end(), this);
    if (it == items.end())
        return;
    View->BeginUpdate();
    items.erase(it);
    index = std::clamp(index, 0, int32_t(items.size()));
    items.insert(items.begin() + index, this);
    View->EndUpdate(0);
}

void TListViewItem::Centre()
{
    if (!Content)
        return;
    // Content larger than the item starts at 0 and not at a negative place: in an item 100 wide,
    // content of 60 goes to 20, content of 140 to 0.
    Content->SetPosition(std::max(0, Width() - Content->Width()) / 2,
                         std::max(0, Height() - Content->Height()) / 2);
}

// Tests the same area as ItemInView, the viewport widened by the margins, but in screen
// coordinates, so it needs nothing but the item passed as data.
bool TListViewItem::IsVisibleInView(void* data)
{
    auto* item = static_cast<TListViewItem*>(data);
    TFrameListView* v = item->View;
    if (!v || !v->Viewport)
        return false;
    const TPoint a = item->ClientToScreen(0, 0);
    const TPoint b = v->Viewport->ClientToScreen(0, 0);
    const TRect vr{b.X - v->Margins.Left, b.Y - v->Margins.Top,
                   b.X + v->Viewport->Width() + v->Margins.Right,
                   b.Y + v->Viewport->Height() + v->Margins.Bottom};
    return RectsMeet({a.X, a.Y, a.X + item->Width(), a.Y + item->Height()}, vr);
}

bool TListViewItem::IsFocusedInView(void* data)
{
    auto* item = static_cast<TListViewItem*>(data);
    return item->View && item->View->FocusedItem() == item;
}

// --- view: construction and content ----------------------------------------------------------

TFrameListView* CreateFrameListView(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TFrameListView(parent->CreateChildFrame()), name);
}

TFrameListView::TFrameListView(TDrawFrame* frame) : TFrameControl(frame)
{
    SetTabStop(true);
    // The nesting is view, viewport, container, items. The viewport clips and stays in place,
    // while the container has the size of the whole content and is moved beneath it to scroll. The
    // calls name the base class because a subclass may override CreateChildFrame to make items.
    Viewport = HandToParent(new TFrameTransparentControl(TFrameControl::CreateChildFrame()), u"");
    Container = HandToParent(new TFrameTransparentControl(Viewport->CreateChildFrame()),
                             u"container");
    // The focused item is the container's active control, so these two events are how the view
    // learns that the focus moves between items.
    Container->GetEvents()->Add(fcActiveControlChanging, this);
    Container->GetEvents()->Add(fcActiveControlChanged, this);
    // The items' frames see the view's focus through the chain of active children.
    SetActiveControl(Viewport);
    Viewport->SetActiveControl(Container);
    TControlStyles* styles = GetStyles();
    BackgroundColor = styles ? styles->TxtFone : 0xFFFFFFFFu;
    HorzScrollBar = MakeBar(false);
    // Assigns the size to itself for the sake of the Realign that comes with it.
    SetItemSize(ItemSize);
}

void TFrameListView::Dispose()
{
    // Raised and not lowered again: from here on Realign does nothing, and HandleEvent lets only
    // fcDestroy through while the parts go away.
    ++UpdateCount;
    TDragDropManager* mgr = GetDragDropManager();
    if (mgr->IsDragging() && mgr->EventControl == this)
        mgr->EndDrag(this, true);
    StopAutoScroll();
    if (RubberBand) {
        TVirtualSelection* band = RubberBand;
        RubberBand = nullptr;
        DropEvents(band, this, {fcResize, fcDestroy});
        Free(band);
    }
    Action = lvaNone;
    // Unsubscribing comes before freeing, and the list is emptied by the swap before the first
    // item goes. Nothing called during the loop can then find a dying item through Items, and
    // ItemGone does not search the list once for each of them.
    for (auto it = Items.rbegin(); it != Items.rend(); ++it)
        DropEvents(*it, this, {fcMouseEvent, fcDestroy});
    std::vector<TListViewItem*> items;
    items.swap(Items);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        Free(*it);
    LetGo(Container, this);
    LetGo(HorzScrollBar, this);
    LetGo(VertScrollBar, this);
    TFrameControl::Dispose();
}

// Creates an item at the index, clamped to 0..count, and returns a new child frame of it for the
// caller's content. Each call realigns the whole list, so many insertions belong between
// BeginUpdate and EndUpdate.
TDrawFrame* TFrameListView::InsertItem(int32_t index)
{
    auto* item = new TListViewItem(Container->CreateChildFrame(), this);
    if (item->Parent())
        Free(item);  // the container holds it
    // FocusChanged tells only the items that exist at that moment, so a new one has to be given
    // the present look here.
    if (item->ItemFrame)
        item->ItemFrame->SetActiveLook(Focused());
    item->GetEvents()->Add(fcMouseEvent, this);
    item->GetEvents()->Add(fcDestroy, this);
    index = std::clamp(index, 0, GetCount());
    Items.insert(Items.begin() + index, item);
    // The saved selection is matched to the items by index. An unselected entry at the same place
    // keeps the later ones aligned when items arrive during a gesture.
    if (!SavedSelection.empty())
        SavedSelection.insert(SavedSelection.begin() + std::min<size_t>(index, SavedSelection.size()),
                              0);
    // An anchor at or behind the new item moves along with its item: with the anchor at 3, an
    // insertion at 2 makes it 4. An anchor of 0 stays 0.
    if (Anchor >= index && Anchor > 0)
        ++Anchor;
    item->SetVisible(false);  // shown by the layout when it lands in view
    Realign();
    return item->CreateChildFrame();
}

bool TFrameListView::DeleteItem(int32_t index)
{
    TListViewItem* item = GetItem(index);
    if (!item)
        return false;
    BeginUpdate();
    // Freeing fires fcDestroy, which HandleEvent accepts even during an update; the bracket around
    // it leaves the one Realign to EndUpdate.
    Free(item);  // its end removes it from the list (ItemGone)
    EndUpdate(0);
    return true;
}

// Takes a destroyed item out of the list and shifts everything that counts by index. An item no
// longer listed is ignored.
void TFrameListView::ItemGone(TListViewItem* item)
{
    // From the back: lists are emptied last item first.
    auto rit = std::find(Items.rbegin(), Items.rend(), item);
    if (rit == Items.rend())
        return;
    // Turns the reverse iterator into a forward index: in a list of 5 the last item is found at
    // rbegin, and 5 - 1 gives 4.
    const int32_t index = int32_t(Items.rend() - rit) - 1;
    Items.erase(Items.begin() + index);
    // The per-item arrays and the anchor follow the list, so no entry outlives its item.
    if (index < int32_t(SavedSelection.size()))
        SavedSelection.erase(SavedSelection.begin() + index);
    if (Anchor > index)
        --Anchor;
    // An anchor on the removed item stays at that index and so names its successor. The limit
    // pulls it back when the last item went, and yields -1 for an empty list.
    Anchor = std::min(Anchor, GetCount() - 1);
    // The shown range follows its items, so the next UpdateItemVisibility still looks at those
    // that are visible now.
    if (ShownLast > index)
        --ShownLast;
    if (ShownFirst > index)
        --ShownFirst;
}

void TFrameListView::Clear()
{
    BeginUpdate();
    while (!Items.empty()) {
        TListViewItem* item = Items.back();
        // Each item leaves the list and loses its subscriptions before it is freed, so ItemGone is
        // not run for it and the bookkeeping is reset once, after the loop.
        Items.pop_back();
        DropEvents(item, this, {fcMouseEvent, fcDestroy});
        Free(item);
    }
    SavedSelection.clear();
    Anchor = 0;
    EndUpdate(0);
}

TListViewItem* TFrameListView::GetItem(int32_t index) const
{
    return index >= 0 && index < GetCount() ? Items[size_t(index)] : nullptr;
}

int32_t TFrameListView::IndexOfItem(const TListViewItem* item) const
{
    if (!item)
        return -1;
    auto it = std::find(Items.begin(), Items.end(), item);
    return it == Items.end() ? -1 : int32_t(it - Items.begin());
}

// --- appearance and layout -------------------------------------------------------------------

namespace {

double ListViewScale(TFrameControl* c)
{
    TControlStyles* s = c->GetStyles();
    return s ? s->ScaleX : 1.0;
}

}  // namespace

int32_t TFrameListView::ScaledGap()
{
    return int32_t(kGap * ListViewScale(this));
}

int32_t TFrameListView::ScaledScrollBarSize()
{
    // A styled bar keeps a thickness of its own; the layout follows the bar.
    if (TFrameScrollBar* b = GridMode ? VertScrollBar : HorzScrollBar)
        return GridMode ? b->Width() : b->Height();
    return int32_t(kScrollBarSize * ListViewScale(this));
}

// A callback's result is taken as it is, with neither zoom limit nor display scale applied here.
// Otherwise zoom counts as at least 0.2 and the size is truncated: width 100 at zoom 1.5 and scale
// 1.25 gives 187.
TSize TFrameListView::GetItemSize()
{
    if (ItemSizeCallback)
        return ItemSizeCallback(ItemSizeData, ItemSize, Zoom);
    const double z = std::max(Zoom, 0.2);
    const double s = ListViewScale(this);
    return {int32_t(ItemSize.Width * z * s), int32_t(ItemSize.Height * z * s)};
}

TSize TFrameListView::GetContentSize()
{
    const TSize is = GetItemSize();
    const int32_t w = is.Width, h = is.Height, n = GetCount(), g = ScaledGap();
    if (GridMode) {
        const int32_t W = Viewport ? Viewport->Width() : 0;
        // A column takes the item width plus one pixel: a viewport of 1000 holds 1000 / 101 = 9
        // items of width 100. Realign and NearestIndexAt count columns by the same formula; if one
        // is changed, the rows no longer agree.
        const int32_t c = std::max(1, W / (w + 1));
        const int32_t r = c < 2 ? n : n / c + (n % c ? 1 : 0);
        // There is one gap fewer than rows: 3 rows of 50 with a gap of 4 make 158. Without items
        // the sum would be negative, hence the lower limit of 0.
        return {W, std::max(0, h * r + (r - 1) * g)};
    }
    return {std::max(0, (n - 1) * g + w * n), Viewport ? Viewport->Height() : 0};
}

// Exactly one bar exists after the switch, the one of the new direction. LayoutBars must run
// before Realign, because the bar's thickness decides the viewport size from which the columns are
// counted.
void TFrameListView::SetGridMode(bool flag)
{
    if (GridMode == flag)
        return;
    GridMode = flag;
    if (flag) {
        DropBar(HorzScrollBar);
        VertScrollBar = MakeBar(true);
    } else {
        DropBar(VertScrollBar);
        HorzScrollBar = MakeBar(false);
    }
    LayoutBars();
    Realign();
}

void TFrameListView::SetItemSize(TSize size)
{
    ItemSize = size;
    Realign();
}

void TFrameListView::SetZoom(double zoom)
{
    Zoom = zoom;
    Realign();
}

void TFrameListView::SetMargins(const TRect& margins)
{
    Margins = margins;
    // The margins take effect through the viewport's bounds, so these are set before the items are
    // placed.
    LayoutBars();
    Realign();
}

void TFrameListView::SetBackgroundColor(TColor32 color)
{
    BackgroundColor = color;
    Invalidate();
}

// Calls nest. While the count is above 0, Realign and UpdateItemVisibility return at once and
// HandleEvent takes nothing but fcDestroy; the Realign of the outermost EndUpdate makes up for it.
void TFrameListView::BeginUpdate()
{
    ++UpdateCount;
}

// A moveDuration other than 0 lets the items glide to their places. It holds only for the Realign
// made here, so the duration given to an inner EndUpdate has no effect.
void TFrameListView::EndUpdate(int32_t moveDuration)
{
    MoveDuration = moveDuration;
    if (UpdateCount > 0)
        --UpdateCount;
    if (UpdateCount == 0)
        Realign();
    MoveDuration = 0;
}

TRect TFrameListView::ViewportScreenRect()
{
    const TPoint p = Viewport->ClientToScreen(0, 0);
    return {p.X, p.Y, p.X + Viewport->Width(), p.Y + Viewport->Height()};
}

TRect TFrameListView::ContainerScreenRect()
{
    const TPoint p = Container->ClientToScreen(0, 0);
    return {p.X, p.Y, p.X + Container->Width(), p.Y + Container->Height()};
}

// Sizes the container, adjusts the bars, then places the items. The order matters: the scroll
// range comes from the container's size, and the visibility of a placed item from the container's
// offset, which the bars set.
void TFrameListView::Realign()
{
    if (UpdateCount > 0 || !Viewport || !Container)
        return;
    auto keep = ListViewKeep(this);
    // Whether the focused item is in view has to be measured before anything moves. If it was, it
    // is brought back into view at the end; if the user had scrolled away from it, the view stays
    // where it is.
    const int32_t f = GetFocusedIndex();
    bool focusedInView = false;
    if (f >= 0) {
        TRect r;
        GetItemRect(r, f);
        focusedInView = RectsMeet(r, ViewportScreenRect());
    }
    const TSize cs = GetContentSize();
    Container->SetSize(cs.Width, cs.Height);
    UpdateScrollBars();
    const TSize is = GetItemSize();
    const int32_t w = is.Width, h = is.Height, n = GetCount(), g = ScaledGap();
    int32_t c = n;
    double spare = 0;
    int32_t y = 0;
    if (GridMode) {
        const int32_t cw = Container->Width();
        c = cw / (w + 1);
        if (c < 2) {
            c = 1;
            spare = std::max(0, cw - w);
        } else {
            // The width left over is shared among the columns, half a share going before the
            // first. With 9 columns of 100 in 1000 the share is 11.1, so the first item starts at
            // 5, the second at 116 and the last ends at 993. A single column is centred by the
            // same formula.
            spare = double(cw - w * c) / c;
        }
    } else {
        y = std::max(0, (Container->Height() - h) / 2);
    }
    LayoutCols = std::max(1, c);
    const bool animated = MoveDuration != 0;
    // During an animation items may be anywhere on their way, so hiding by position is suspended
    // until Recull.
    AllShown = animated;
    // In single-row mode c is the item count and the inner loop takes the whole list. An empty
    // list, where c is 0, does not enter the outer loop and so can't stall it.
    for (int32_t i = 0; i < n;) {
        for (int32_t j = 0; j < c && i < n; ++j, ++i) {
            TListViewItem* item = Items[size_t(i)];
            if (item->Width() != w || item->Height() != h)
                item->SetSize(w, h);
            const int32_t x = int32_t(j * w + j * spare + int32_t(spare / 2));
            PlaceItem(item, {x, y});
        }
        y += h + g;
    }
    if (!animated)
        EstimateShownRange(ShownFirst, ShownLast);
    if (focusedInView) {
        // With a reveal time of 0 the scroll is a jump, so the focused item does not visibly
        // travel after each layout. ScrollIntoView also ends a scroll still running.
        const int32_t saved = RevealTime;
        RevealTime = 0;
        ScrollIntoView(f);
        RevealTime = saved;
    }
}

void TFrameListView::PlaceItem(TListViewItem* item, TPoint position)
{
    if (MoveDuration != 0) {
        TMoveHelper* h = ItemMoveHelperOf(item);
        // Dropping before adding leaves one subscription however often the item is moved. It must
        // stand before MoveTo, since an item already in place finishes within that call and the
        // view has to hear it.
        DropEvents(h, this, {fcChange});
        h->GetEvents()->Add(fcChange, this);
        item->SetVisible(true);  // seen on its way
        h->MoveTo(position, MoveDuration);
        return;
    }
    // A helper left from an earlier animation would pull the item back towards its old target, so
    // it goes before the item is placed. Its events are dropped first so that its end does not ask
    // for another cull.
    if (TMoveHelper* h = FindItemMoveHelper(item)) {
        DropEvents(h, this, {fcChange});
        Free(h);
    }
    item->SetPosition(position.X, position.Y);
    item->SetVisible(ItemInView({position.X, position.Y, position.X + item->Width(),
                                 position.Y + item->Height()}));
}

bool TFrameListView::ItemInView(const TRect& r)
{
    // The container's position is the negative scroll offset. At -300, with a viewport of 500 and
    // margins of 10, the visible part in container coordinates runs from 290 to 810.
    const TPoint o = Container->GetPosition();
    const TRect v{-o.X - Margins.Left, -o.Y - Margins.Top,
                  -o.X + Viewport->Width() + Margins.Right,
                  -o.Y + Viewport->Height() + Margins.Bottom};
    return RectsMeet(r, v);
}

// Computes which indices can be in view from the scroll offset alone, as a range whose last is
// exclusive. It is deliberately a row or column too wide on either side: callers test each item
// exactly, so a wide guess costs little while a narrow one would leave items hidden.
void TFrameListView::EstimateShownRange(int32_t& first, int32_t& last)
{
    const int32_t n = GetCount();
    first = last = 0;
    if (n == 0)
        return;
    const TSize is = GetItemSize();
    const TPoint o = Container->GetPosition();
    if (GridMode) {
        const int32_t rowH = std::max(1, is.Height + ScaledGap());
        const int64_t top = int64_t(-o.Y) - Margins.Top;
        const int64_t bottom = int64_t(-o.Y) + Viewport->Height() + Margins.Bottom;
        // With rows of 100, 5 columns, an offset of 1000 and a viewport of 500, rows 10 to 14 are
        // in view; r0 is 9 and r1 is 16, giving indices 45 up to 85. The arithmetic is in 64 bits
        // so that the products can't overflow before they are limited to n.
        const int64_t r0 = std::max<int64_t>(0, top / rowH - 1);
        const int64_t r1 = std::max<int64_t>(0, bottom / rowH + 1);
        first = int32_t(std::min<int64_t>(n, r0 * LayoutCols));
        last = int32_t(std::min<int64_t>(n, (r1 + 1) * LayoutCols));
    } else {
        const int32_t colW = std::max(1, is.Width);
        const int64_t left = int64_t(-o.X) - Margins.Left;
        const int64_t right = int64_t(-o.X) + Viewport->Width() + Margins.Right;
        first = int32_t(std::clamp<int64_t>(left / colW - 1, 0, n));
        last = int32_t(std::clamp<int64_t>(right / colW + 2, 0, n));
    }
}

// Shows and hides items after a scroll without touching the whole list. It relies on items outside
// the last shown range being hidden already.
void TFrameListView::UpdateItemVisibility()
{
    if (AllShown || UpdateCount > 0)
        return;
    int32_t a = 0, b = 0;
    EstimateShownRange(a, b);
    const int32_t n = GetCount();
    // The loop spans the old and the new range: the old one to hide what left, the new one to show
    // what came in. After a far jump, say from 0..20 to 500..520, the indices in between are
    // visited too.
    const int32_t lo = std::max(0, std::min(a, ShownFirst));
    const int32_t hi = std::min(n, std::max(b, ShownLast));
    for (int32_t i = lo; i < hi; ++i) {
        TListViewItem* item = Items[size_t(i)];
        const TPoint p = item->GetPosition();
        item->SetVisible(ItemInView({p.X, p.Y, p.X + item->Width(), p.Y + item->Height()}));
    }
    ShownFirst = a;
    ShownLast = b;
}

// Tests every item once, since after an animation visible ones may be anywhere, and then lets the
// cheap range check of UpdateItemVisibility take over again.
void TFrameListView::Recull()
{
    AllShown = false;
    for (TListViewItem* item : Items) {
        const TPoint p = item->GetPosition();
        item->SetVisible(ItemInView({p.X, p.Y, p.X + item->Width(), p.Y + item->Height()}));
    }
    EstimateShownRange(ShownFirst, ShownLast);
}

void TFrameListView::Update()
{
    TFrameControl::Update();
    if (!CullPending)
        return;
    // Helpers that stop one after another only set this flag, so their ends lead to one full pass
    // here and not one each. Nothing is hidden while another item is still moving.
    CullPending = false;
    for (TListViewItem* item : Items)
        if (TMoveHelper* h = FindItemMoveHelper(item); h && h->Running())
            return;  // the last one to stop asks again
    Recull();
}

TFrameScrollBar* TFrameListView::MakeBar(bool vertical)
{
    // The view's own frames: a subclass may hand out item frames from CreateChildFrame.
    TFrameScrollBar* bar = vertical ? CreateVertScrollBar(TFrameControl::CreateChildFrame(), u"")
                                    : CreateHorzScrollBar(TFrameControl::CreateChildFrame(), u"");
    // A bar starts out disabled; UpdateScrollBars enables it once the content is larger than the
    // viewport.
    bar->SetEnabled(false);
    for (int32_t code : {fcChange, fcMouseEvent, fcDestroy})
        bar->GetEvents()->Add(code, this);
    return bar;
}

void TFrameListView::DropBar(TFrameScrollBar*& bar)
{
    if (!bar)
        return;
    TFrameScrollBar* b = bar;
    // The member, passed by reference, is cleared before the bar is freed, so code called in
    // between sees no bar.
    bar = nullptr;
    if (AutoScroll) {
        // The running animation must not hold the bar going away.
        if (AutoScroll->HorzBar == b)
            AutoScroll->HorzBar = nullptr;
        if (AutoScroll->VertBar == b)
            AutoScroll->VertBar = nullptr;
    }
    DropEvents(b, this, {fcChange, fcMouseEvent, fcDestroy});
    Free(b);
}

// Places the bar along its edge and gives the viewport what remains within the margins. Sizes are
// set first and then read back, because a bar may keep a thickness of its own.
void TFrameListView::LayoutBars()
{
    if (!Viewport)
        return;
    const int32_t W = Width(), H = Height();
    const int32_t sb = int32_t(kScrollBarSize * ListViewScale(this));
    int32_t vw = 0, hh = 0;
    if (HorzScrollBar) {
        HorzScrollBar->SetSize(W, sb);
        hh = HorzScrollBar->Height();
        // The base class call places the control itself; a bar's Position() is its scroll position
        // from 0 to 1.
        HorzScrollBar->TFrameControl::SetPosition(0, H - hh);
    }
    if (VertScrollBar) {
        VertScrollBar->SetSize(sb, H);
        vw = VertScrollBar->Width();
        VertScrollBar->TFrameControl::SetPosition(W - vw, 0);
    }
    const int32_t l = Margins.Left, t = Margins.Top;
    const int32_t r = GridMode ? W - vw - Margins.Right : W - Margins.Right;
    const int32_t b = GridMode ? H - Margins.Bottom : H - hh - Margins.Bottom;
    // The limits keep the rectangle from turning inside out when the view is smaller than its
    // margins and bar; the viewport is then empty.
    Viewport->SetBoundsRect({l, t, std::max(l, r), std::max(t, b)});
    Viewport->Frame()->SetClip({0, 0, Viewport->Width(), Viewport->Height()}, true);
}

void TFrameListView::Resize()
{
    TFrameControl::Resize();
    LayoutBars();
    // Realign sets this size as well, but returns early during an update. Doing it here keeps the
    // container in step with the viewport in that case too.
    const TSize cs = GetContentSize();
    Container->SetSize(cs.Width, cs.Height);
    Realign();
    if (Frame())
        Frame()->SetClip({0, 0, Width(), Height()}, Width() > 0 && Height() > 0);
}

void TFrameListView::UpdateScrollBars()
{
    if (!Viewport || Viewport->Width() <= 0 || Viewport->Height() <= 0)
        return;
    TFrameScrollBar* bar = GridMode ? VertScrollBar : HorzScrollBar;
    if (!bar)
        return;
    const TSize is = GetItemSize();
    const int32_t content = GridMode ? Container->Height() : Container->Width();
    const int32_t view = GridMode ? Viewport->Height() : Viewport->Width();
    const int32_t ext = GridMode ? is.Height : is.Width;
    // A bar's position runs from 0 to 1 over the hidden part of the content. With content of 2000,
    // a viewport of 500 and an item plus gap of 100, one line is 100 / 1500 and a page 500 / 2000
    // = 0.25.
    const float line =
        content > view ? float(ScaledGap() + ext) / float(content - view) : 1.0f;
    float page = content > 0 ? float(view) / float(content) : 1.0f;
    // A page of 1 stands for nothing to scroll, and the bar is disabled below. It also covers
    // empty content.
    if (page > 1 || page <= 0)
        page = 1;
    bar->SetEnabled(page < 1);
    bar->SetSmallStep(line);
    bar->SetLargeStep(page);
    bar->SetParams(bar->Position(), page, true);
    BarChanged(bar);  // the range may have changed under an unchanged position
}

// Turns a bar's position into the container's offset: with 1500 hidden pixels, position 0.5 moves
// the container to -750. A disabled or full bar gives offset 0, which brings shrunken content back
// to its start. Bars that are not the view's own are ignored.
void TFrameListView::BarChanged(TFrameScrollBar* bar)
{
    if (!bar || !Container || !Viewport)
        return;
    const bool vertical = bar == VertScrollBar;
    if (!vertical && bar != HorzScrollBar)
        return;
    const int32_t range = vertical ? Container->Height() - Viewport->Height()
                                   : Container->Width() - Viewport->Width();
    int32_t offset = 0;
    if (bar->IsEnabled() && bar->Page() < 1 && range > 0)
        offset = -int32_t(std::lround(double(range) * bar->Position()));
    const TPoint p = Container->GetPosition();
    if (vertical) {
        Container->SetPosition(p.X, offset);
        ScrollOffset.Y = float(offset);
    } else {
        Container->SetPosition(offset, p.Y);
        ScrollOffset.X = float(offset);
    }
    UpdateItemVisibility();
    // The content moved under a resting pointer, so the band is drawn anew from its start point,
    // fixed to the content, to the last known pointer position.
    if (Action == lvaSelection && RubberBand)
        UpdateRubberBand(LastMouse.ScreenPos);
}

int32_t TFrameListView::GetPreferredWidth()
{
    const TSize is = GetItemSize();
    const int32_t sb = int32_t(kScrollBarSize * ListViewScale(this));
    if (GridMode)
        return is.Width + sb + Margins.Left + Margins.Right;
    return GetCount() * is.Width + Margins.Left + Margins.Right;
}

int32_t TFrameListView::GetHeightForWidth(int32_t width)
{
    const TSize is = GetItemSize();
    const int32_t sb = int32_t(kScrollBarSize * ListViewScale(this));
    const int32_t g = ScaledGap(), n = GetCount();
    int32_t h = is.Height;
    if (GridMode) {
        const int32_t d = width - sb;
        int32_t c = is.Width > 0 ? d / is.Width : 1;
        if (c < 2)
            c = 1;
        const int32_t r = c < 2 ? n : n / c + (n % c ? 1 : 0);
        h = std::max(0, r * is.Height + (r - 1) * g);
    }
    return h + Margins.Top + Margins.Bottom + sb;
}

void TFrameListView::Paint(TDrawSurfaceEx* surface)
{
    // The top byte is the opacity; a fully transparent background is not filled at all.
    if (BackgroundColor >> 24)
        surface->FillRect({0, 0, Width(), Height()}, BackgroundColor);
}

// --- selection and focus ---------------------------------------------------------------------

void TFrameListView::SetMultiSelect(bool flag)
{
    if (MultiSelect == flag)
        return;
    MultiSelect = flag;
    if (flag)
        return;
    // Leaving multiple selection keeps at most the focused item, and only if it was selected. Its
    // state is read before the loop starts changing it; without a focused item everything is
    // deselected.
    const int32_t f = GetFocusedIndex();
    const bool keep = IsItemSelected(f);
    for (int32_t i = 0; i < GetCount(); ++i)
        SetItemSelected(i, i == f && keep);
}

void TFrameListView::SetItemSelected(int32_t index, bool flag)
{
    if (TListViewItem* item = GetItem(index); item && item->ItemFrame)
        item->ItemFrame->SetSelected(flag);
}

bool TFrameListView::IsItemSelected(int32_t index) const
{
    TListViewItem* item = GetItem(index);
    return item && item->ItemFrame && item->ItemFrame->GetSelected();
}

std::vector<uint8_t> TFrameListView::GetSelection() const
{
    std::vector<uint8_t> a(Items.size(), 0);
    for (size_t i = 0; i < Items.size(); ++i)
        a[i] = IsItemSelected(int32_t(i)) ? 1 : 0;
    return a;
}

void TFrameListView::ApplySelection(const std::vector<uint8_t>& a)
{
    // A shorter vector leaves the items beyond its end as they are.
    for (int32_t i = 0; i < GetCount() && i < int32_t(a.size()); ++i)
        SetItemSelected(i, a[size_t(i)] != 0);
}

void TFrameListView::SelectAll()
{
    BeginUpdate();
    for (int32_t i = 0; i < GetCount(); ++i)
        SetItemSelected(i, true);
    EndUpdate(0);
}

// Sets the selection for a click or key on p; p may be -1 for a spot without an item, which
// without modifiers deselects everything. Callers must store SavedSelection before the call for
// Ctrl, and move the focus after it, because Ctrl with Shift reads the state of the item focused
// until now.
void TFrameListView::SelectAt(int32_t p, uint8_t modifiers)
{
    const uint8_t m = modifiers & kModifierBits;
    const int32_t n = GetCount();
    const bool valid = p >= 0 && p < n;
    if (!MultiSelect) {
        BeginUpdate();
        // In single selection p is selected and the rest cleared; Ctrl alone toggles p, so the
        // selected item can be deselected.
        for (int32_t i = 0; i < n; ++i)
            SetItemSelected(i, i == p ? (m == ssCtrl ? !IsItemSelected(i) : true) : false);
        EndUpdate(0);
        return;
    }
    std::vector<uint8_t> a(size_t(n), 0);
    if (valid)
        a[size_t(p)] = 1;
    const int32_t lo = std::max(0, std::min(Anchor, p));
    const int32_t hi = std::min(n - 1, std::max(Anchor, p));
    // Ctrl with Shift gives the range from the anchor to p the focused item's state and leaves the
    // others alone.
    if (m == (ssCtrl | ssShift)) {
        a = GetSelection();
        const uint8_t state = IsItemSelected(GetFocusedIndex()) ? 1 : 0;
        for (int32_t i = lo; i <= hi; ++i)
            a[size_t(i)] = state;
    } else if (m == ssShift) {
        // Shift selects exactly the range between anchor and p, dropping what lay outside, so
        // moving back shrinks it. On an empty spot the selection stays as it is.
        if (p == -1) {
            a = GetSelection();
        } else {
            std::fill(a.begin(), a.end(), 0);
            for (int32_t i = lo; i <= hi; ++i)
                a[size_t(i)] = 1;
        }
    } else if (m == ssCtrl) {
        // Only p is set in a, so the exclusive or flips p and restores the rest. Saved 1 0 1 with
        // p = 2 gives 1 0 0.
        for (size_t i = 0; i < a.size() && i < SavedSelection.size(); ++i)
            a[i] ^= SavedSelection[i];
    }
    ApplySelection(a);
}

TListViewItem* TFrameListView::FocusedItem() const
{
    // The container has other children besides items, such as the rubber band, hence the checked
    // cast.
    return Container ? dynamic_cast<TListViewItem*>(Container->ActiveControl()) : nullptr;
}

void TFrameListView::ActivateItem(TListViewItem* item)
{
    Container->SetActiveControl(item);
}

int32_t TFrameListView::GetFocusedIndex() const
{
    if (!Container)
        return -1;
    return IndexOfItem(FocusedItem());
}

// Focuses the item and scrolls it into view. An index without an item leaves the focus alone.
// GetFocusedIndex does not read the stored number but looks up the active item.
void TFrameListView::SetFocusedIndex(int32_t index)
{
    FocusedIndex = index;
    TListViewItem* item = GetItem(index);
    if (!item)
        return;
    ActivateItem(item);
    ScrollIntoView(index);
}

// Lends the given time to the one scroll that SetFocusedIndex starts; a time of 0 makes it a jump.
// The scroll's duration is worked out during the call, so the old value can be put back right
// after it.
void TFrameListView::FocusItemWithReveal(int32_t index, int32_t revealTime)
{
    const int32_t saved = RevealTime;
    RevealTime = revealTime;
    SetFocusedIndex(index);
    RevealTime = saved;
}

void TFrameListView::GetItemRect(TRect& r, int32_t index)
{
    TListViewItem* item = GetItem(index);
    if (!item) {
        r = kEmptyRect;
        return;
    }
    const TPoint p = item->ClientToScreen(0, 0);
    r = {p.X, p.Y, p.X + item->Width(), p.Y + item->Height()};
}

void TFrameListView::ScrollIntoView(int32_t index)
{
    // Must come before the rectangle is measured: ending a running scroll moves the bars one last
    // time, and the item with them. An index without an item gives an empty rectangle and no
    // scroll.
    StopAutoScroll();
    TRect r;
    GetItemRect(r, index);
    if (!r.IsEmpty())
        ScrollRectIntoView(r);
}

void TFrameListView::ScrollRectIntoView(const TRect& R)
{
    const TRect P = ViewportScreenRect();
    if (R.Left >= P.Left && R.Right <= P.Right && R.Top >= P.Top && R.Bottom <= P.Bottom)
        return;
    // These are the distances by which the container must move. The left and top tests come last
    // and win, so an item larger than the viewport is aligned at its start.
    int32_t dx = 0, dy = 0;
    if (R.Right >= P.Right)
        dx = P.Right - R.Right;
    if (R.Left <= P.Left)
        dx = P.Left - R.Left;
    if (R.Bottom >= P.Bottom)
        dy = P.Bottom - R.Bottom;
    if (R.Top <= P.Top)
        dy = P.Top - R.Top;
    float xt = HorzScrollBar ? HorzScrollBar->Position() : 0.0f;
    float yt = VertScrollBar ? VertScrollBar->Position() : 0.0f;
    const TPoint c = Container->GetPosition();
    int32_t distance = 0;
    if (GridMode && Container->Height() > Viewport->Height()) {
        // Converts the new container offset to a bar position. A container at -200 that has to
        // move by another -50, with 1000 pixels hidden, gives 0.25. Only the scrolling direction
        // of the current mode is changed.
        yt = -float(c.Y + dy) / float(Container->Height() - Viewport->Height());
        distance = std::abs(dy);
    } else if (!GridMode && Container->Width() > Viewport->Width()) {
        xt = -float(c.X + dx) / float(Container->Width() - Viewport->Width());
        distance = std::abs(dx);
    }
    // The time grows with the way to go, so a far jump takes longer than a near one.
    const int32_t duration =
        RevealAnimated ? int32_t(std::lround(
                             RevealTime * std::min(1.5, double(distance) / RevealDistance)))
                       : 0;
    if (ScrollAnimationFactory && IsEnabled() && duration != 0) {
        StopAutoScroll();
        AutoScroll = ScrollAnimationFactory(TFrameControl::CreateChildFrame(), nullptr, HorzScrollBar,
                                            VertScrollBar, xt, yt, duration);
        if (AutoScroll) {
            AutoScroll->GetEvents()->Add(fcChange, this);
            AutoScroll->GetEvents()->Add(fcDestroy, this);
            // The helper's own first change may have passed before the view subscribed, so it is
            // fired once more for the view to hear.
            AutoScroll->FireEvent(fcChange, nullptr);
        }
        return;
    }
    if (HorzScrollBar)
        HorzScrollBar->SetParams(xt, HorzScrollBar->Page(), true);
    if (VertScrollBar)
        VertScrollBar->SetParams(yt, VertScrollBar->Page(), true);
}

// The pointer is cleared and the events dropped before the helper is freed. A running helper
// brings the bars up to the present moment as it ends, so the view stops where it has scrolled to
// and does not jump.
void TFrameListView::StopAutoScroll()
{
    if (!AutoScroll)
        return;
    TScrollHelper* h = AutoScroll;
    AutoScroll = nullptr;
    DropEvents(h, this, {fcChange, fcDestroy});
    Free(h);
}

// Works in container coordinates and judges only the scrolling direction, so an item cut off
// across it causes no scroll.
void TFrameListView::RevealItem(int32_t index)
{
    TListViewItem* item = GetItem(index);
    if (!item)
        return;
    const TPoint p = item->GetPosition();
    TRect r{p.X, p.Y, p.X + item->Width(), p.Y + item->Height()};
    const TPoint o = Container->GetPosition();
    bool outside;
    if (GridMode) {
        // A start less than one item from the beginning counts as 0, so revealing the first row
        // shows the content from its very start.
        if (r.Top < item->Height())
            r.Top = 0;
        outside = r.Top + o.Y < 0 || r.Bottom + o.Y > Viewport->Height();
    } else {
        if (r.Left < item->Width())
            r.Left = 0;
        outside = r.Left + o.X < 0 || r.Right + o.X > Viewport->Width();
    }
    if (!outside)
        return;
    const TPoint s = Container->ClientToScreen(0, 0);
    ScrollRectIntoView(OffsetRect(r, s.X, s.Y));
}

// --- hit testing -----------------------------------------------------------------------------

int32_t TFrameListView::NearestIndexAt(TPoint sp)
{
    // In a grid the row follows from p.Y alone: with 5 columns and rows of 100, Y 250 is row 2
    // with items 10 to 14. Above the content the result is -1, below the last row the item count,
    // so callers must be ready for an index without an item.
    const TPoint p = Container->ScreenToClient(sp.X, sp.Y);
    const int32_t n = GetCount();
    const TSize is = GetItemSize();
    int32_t first = 0, last = n - 1;
    if (GridMode) {
        if (p.Y <= 0)
            return -1;
        const int32_t c = std::max(1, Viewport->Width() / (is.Width + 1));
        const int64_t row = p.Y / std::max(1, is.Height + ScaledGap());
        const int64_t start = row * c;
        if (start >= n)
            return n;
        first = int32_t(start);
        last = int32_t(std::min<int64_t>(start + c - 1, n - 1));
    }
    int32_t result = first;
    // Left edges rise along a row, so the last one left of the point wins and the search can stop
    // at the first that is not. A point before all of them gives the row's first item.
    for (int32_t i = first; i <= last; ++i) {
        if (Items[size_t(i)]->GetPosition().X < p.X)
            result = i;
        else
            break;
    }
    return std::min(result, n);
}

// Returns the item under the point, or failing that the nearest index, which may be -1 or the
// count. side is 1 in the left half, 2 in the right half and 0 within 4 pixels of either edge or
// without a hit: for a width of 100, X 4 to 49 gives 1 and 50 to 95 gives 2.
int32_t TFrameListView::IndexAtPoint(TPoint sp, int32_t& side)
{
    side = 0;
    const TPoint p = Container->ScreenToClient(sp.X, sp.Y);
    const int32_t nearest = NearestIndexAt(sp);
    auto contains = [&](int32_t i) {
        TListViewItem* item = GetItem(i);
        if (!item)
            return false;
        const TPoint q = item->GetPosition();
        return RectHolds({q.X, q.Y, q.X + item->Width(), q.Y + item->Height()}, p);
    };
    int32_t hit = -1;
    if (contains(nearest)) {
        hit = nearest;
    } else if (AllShown) {  // items on their way may be anywhere
        for (int32_t i = 0; i < GetCount() && hit < 0; ++i)
            if (contains(i))
                hit = i;
    }
    if (hit >= 0) {
        TListViewItem* item = Items[size_t(hit)];
        const int32_t x = p.X - item->GetPosition().X, W = item->Width();
        if (x >= 4 && x < W / 2)
            side = 1;
        else if (x >= W / 2 && x < W - 4)
            side = 2;
        return hit;
    }
    // A miss next to the last item means the place after the end. With a single item the nearest
    // index 0 is returned instead.
    if (nearest != 0 && nearest == GetCount() - 1)
        return GetCount();
    return nearest;
}

TListViewItem* TFrameListView::ItemAt(TPoint sp, bool exact)
{
    const int32_t index = NearestIndexAt(sp);
    TListViewItem* item = GetItem(index);
    if (!item)
        return nullptr;
    const TPoint local = item->ScreenToClient(sp.X, sp.Y);
    const bool inside = local.X >= 0 && local.Y >= 0 && local.X < item->Width() &&
                        local.Y < item->Height();
    // Content may reach beyond the item's bounds, so a point outside them still counts if the
    // item's hit test accepts it.
    if (!inside && item->HitTest(local.X, local.Y) <= 0)
        return nullptr;
    // With exact, an unselected item counts only where the pointer is over one of its child
    // controls, while a selected one counts as a whole. A press on the bare part of an unselected
    // item can therefore begin a rubber band, and on a selected item a drag.
    if (exact && !IsItemSelected(index)) {
        TPoint at;
        int32_t hit = 0;
        TFrameControl* c = item->FindControlAt(local.X, local.Y, at, hit);
        if (!c || c == item || hit <= 0)
            return nullptr;
    }
    return item;
}

// --- events and keys -------------------------------------------------------------------------

void TFrameListView::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    auto keep = ListViewKeep(this);
    // Handled before the update check: pointers to ended objects have to be dropped during an
    // update as well.
    if (code == fcDestroy) {
        if (auto* item = dynamic_cast<TListViewItem*>(sender)) {
            const int32_t before = GetCount();
            ItemGone(item);
            // The list is laid out again only if the item was really removed here, and not while
            // an update or the view's own end is in progress.
            if (GetCount() != before && UpdateCount == 0 && !PendingFree())
                Realign();
            return;
        }
        if (sender == HorzScrollBar)
            HorzScrollBar = nullptr;
        if (sender == VertScrollBar)
            VertScrollBar = nullptr;
        if (sender == AutoScroll)
            AutoScroll = nullptr;
        if (sender == RubberBand) {
            RubberBand = nullptr;
            if (Action == lvaSelection)
                Action = lvaNone;
        }
        return;
    }
    if (UpdateCount > 0)
        return;
    switch (code) {
    case fcChange:
        if (auto* bar = dynamic_cast<TFrameScrollBar*>(sender)) {
            BarChanged(bar);
        } else {
            if (Action == lvaSelection && RubberBand)
                UpdateRubberBand(LastMouse.ScreenPos);
            // The end of an item's move is only noted; the cull waits for Update, because other
            // items may still be under way.
            if (auto* h = dynamic_cast<TMoveHelper*>(sender); h && !h->Running() && AllShown) {
                CullPending = true;
                QueueUpdate();
            }
        }
        return;
    case fcResize:
        if (sender == RubberBand && RubberBand)
            SelectByRubberBand(RubberBand->GetBoundsRect());
        return;
    case fcMouseEvent:
        if (auto* m = static_cast<TMouseEx*>(param)) {
            // Of a bar's mouse events only the wheel is passed on, so pressing or dragging the bar
            // does not act as a press on the list.
            if (dynamic_cast<TFrameScrollBar*>(sender)) {
                if (m->Kind == fkWheel)
                    MouseEvent(*m);
            } else {
                MouseEvent(*m);
            }
        }
        return;
    case fcActiveControlChanging:
    case fcActiveControlChanged:
        if (sender == Container) {
            if (TListViewItem* f = GetItem(GetFocusedIndex()); f && f->ItemFrame)
                f->ItemFrame->Invalidate();
            if (code == fcActiveControlChanged)
                FireEvent(fcActiveControlChanged, nullptr);
        }
        return;
    default:
        return;
    }
}

void TFrameListView::FocusChanged(bool focused)
{
    TFrameControl::FocusChanged(focused);
    for (TListViewItem* item : Items)
        if (item->ItemFrame)
            item->ItemFrame->SetActiveLook(focused);
}

void TFrameListView::RestoreSavedSelection()
{
    ApplySelection(SavedSelection);
}

// The base class goes first and may handle the key. The rest finds a target t, stores the
// selection, selects and then moves the focus. In an empty list only Escape is looked at.
void TFrameListView::BubbleKey(TKeyboardData& key)
{
    auto keep = ListViewKeep(this);
    TFrameControl::BubbleKey(key);
    if (key.Handled || !IsEnabled() || key.Kind != kdKeyDown)
        return;
    Modifiers = KeyModifiersOf(key.Shift);
    const int32_t n = GetCount();
    uint16_t k = key.Key;
    if (n == 0 && k != vkEscape)
        return;
    if (!GridMode && k == vkUp)
        k = vkPrior;
    if (!GridMode && k == vkDown)
        k = vkNext;
    const int32_t f = GetFocusedIndex();
    const TSize is = GetItemSize();
    auto centreOf = [&](int32_t i) {
        TRect r;
        GetItemRect(r, std::max(0, i));
        return TPoint{r.Left + (r.Right - r.Left) / 2, r.Top + (r.Bottom - r.Top) / 2};
    };
    int32_t t = 0;
    switch (k) {
    case vkShift:
        // Pressing Shift fixes the start of a range at the focused item, unless an anchor is
        // already set. From item 2, Shift with Right twice selects 2 to 4, and Left then shrinks
        // it to 2 to 3.
        if (Anchor == -1)
            Anchor = f;
        return;
    case vkEscape:
        if (Action == lvaSelection) {
            DoEndSelection(nullptr, false);
            key.Handled = true;
        }
        return;
    case vkSpace:
        if (Modifiers != ssCtrl)
            return;
        t = f;
        break;
    case vkPrior:
    case vkNext: {
        TPoint c = centreOf(f);
        // A page is the viewport's extent but at least one item, so the keys still move on when
        // the viewport is smaller than an item. The target is looked up from the focused item's
        // centre shifted by that much, or from the first item's without a focus.
        const int32_t d = GridMode ? std::max(is.Height, Viewport->Height())
                                   : std::max(is.Width, Viewport->Width());
        (GridMode ? c.Y : c.X) += k == vkPrior ? -d : d;
        t = NearestIndexAt(c);
        break;
    }
    case vkEnd:
        t = n - 1;
        break;
    case vkHome:
        t = 0;
        break;
    case vkLeft:
        t = f - 1;
        break;
    case vkRight:
        t = f + 1;
        break;
    case vkUp:
    case vkDown: {
        TPoint c = centreOf(f);
        c.Y += (k == vkUp ? -1 : 1) * (is.Height + ScaledGap());
        // A point that leaves the content by more than a pixel means there is no further row, and
        // the focus stays where it is.
        t = RectHolds(GrowRect(ContainerScreenRect(), 1), c) ? NearestIndexAt(c) : f;
        break;
    }
    default:
        return;
    }
    key.Handled = true;
    // The key counts as handled during a mouse gesture but changes nothing, since the gesture
    // works with SavedSelection.
    if (Action != lvaNone)
        return;
    const bool shift = (Modifiers & ssShift) != 0;
    if (!shift)
        Anchor = -1;
    SavedSelection = GetSelection();
    // Brings targets such as -1 or n, from the arrow keys or NearestIndexAt, back to the first or
    // last item.
    t = std::clamp(t, 0, n - 1);
    // Ctrl with a navigation key moves only the focus; Ctrl with Space then toggles the item
    // reached.
    if (!(Modifiers == ssCtrl && k != vkSpace))
        SelectAt(t, Modifiers);
    FocusItemWithReveal(t, 0);
}

// --- mouse -----------------------------------------------------------------------------------

void TFrameListView::MouseEvent(TMouseEx& mouse)
{
    auto keep = ListViewKeep(this);
    TFrameControl::MouseEvent(mouse);
    if (!IsEnabled() || PendingFree())
        return;
    // Kept because scrolling can move the content while the pointer rests, and the rubber band is
    // then updated from this position.
    static_cast<TMouseEx&>(LastMouse) = mouse;
    Modifiers = KeyModifiersOf(mouse.Shift);
    switch (mouse.Kind) {
    case fkWheel:
        MouseWheel(mouse);
        return;
    case fkDown:
        MousePress(mouse);
        return;
    case fkMove:
        MouseMove(mouse);
        return;
    case fkUp:
        MouseRelease(mouse);
        return;
    case 3:  // a double click
        if (Action == lvaSelection)
            DoEndSelection(&mouse, false);
        else if (Action == lvaDragging)
            StopAutoScroll();
        Action = lvaNone;
        PressMouse.SelectOnRelease = 0;
        PressMouse.Shift = 0;
        return;
    default:
        return;
    }
}

void TFrameListView::MousePress(TMouseEx& m)
{
    if ((PressMouse.Shift & ssRight) && !(m.Shift & ssRight)) {
        PressMouse.Shift = 0;
        Action = lvaNone;
        return;
    }
    const uint8_t was = Action;
    // Copies only the TMouseEx part; SelectOnRelease is a field of the press record itself and is
    // decided further down.
    static_cast<TMouseEx&>(PressMouse) = m;
    if (m.Captured) {
        SetFocus();
        return;
    }
    const uint8_t mods = KeyModifiersOf(m.Shift);
    // Another button cancels a rubber band and restores the selection. A plain right click selects
    // an unselected item, but leaves a selection alone when it hits one of its items, so a
    // multiple selection survives the click.
    if (m.Button != fbLeft) {
        if (Action == lvaSelection)
            DoEndSelection(&m, false);
        Action = lvaNone;
        PressMouse.SelectOnRelease = 0;
        if (m.Button == fbRight && was == lvaNone && mods == 0) {
            int32_t side = 0;
            const int32_t index = IndexAtPoint(m.ScreenPos, side);
            if (!IsItemSelected(index)) {
                SelectAt(index, 0);
                if (GetItem(index))
                    SetFocusedIndex(index);
            }
        }
        SetFocus();
        return;
    }
    // Taken before any change, as SelectAt with Ctrl and the rubber band both compute from the
    // state at the press.
    SavedSelection = GetSelection();
    TListViewItem* item = ItemAt(m.ScreenPos, true);
    const int32_t index = IndexOfItem(item);
    // A press with Ctrl or on a selected item may begin a drag of the whole selection, so the
    // change waits for the release. Other presses select at once, and one on an empty spot passes
    // index -1.
    PressMouse.SelectOnRelease = item && (mods == ssCtrl || IsItemSelected(index)) ? 1 : 0;
    Action = lvaPressed;
    if (!PressMouse.SelectOnRelease) {
        SelectAt(index, mods);
        if (index >= 0) {
            FocusItemWithReveal(index, 50);
            // A Shift click leaves the anchor in place, so the next one spans a range from the
            // same start.
            if (mods != ssShift)
                Anchor = GetFocusedIndex();
        }
    }
    SetFocus();
}

void TFrameListView::MouseMove(TMouseEx& m)
{
    if (m.Shift != PressMouse.Shift) {
        // A button or modifier changed under the gesture: it ends without a trace.
        if (Action == lvaSelection)
            DoEndSelection(&m, false);
        else if (Action == lvaDragging)
            StopAutoScroll();
        Action = lvaNone;
        PressMouse.Shift = 0;
        return;
    }
    const TPoint p = m.ScreenPos;
    if (Action == lvaPressed) {
        // The pointer must travel kDragThreshold in at least one direction before a press becomes
        // a gesture, so a slightly shaky click stays a click.
        if (std::abs(p.X - PressMouse.ScreenPos.X) < kDragThreshold &&
            std::abs(p.Y - PressMouse.ScreenPos.Y) < kDragThreshold)
            return;
        // The press position decides, not the present one: over an item it becomes a drag,
        // elsewhere a rubber band.
        if (TListViewItem* item = ItemAt(PressMouse.ScreenPos, true)) {
            Action = lvaDragging;
            if (PressMouse.SelectOnRelease) {
                // An item pressed with Ctrl may still be unselected; it is selected now so that
                // the drag includes it.
                SetItemSelected(IndexOfItem(item), true);
                PressMouse.SelectOnRelease = 0;
            }
            StartItemDrag(PressMouse);
        } else {
            Action = lvaSelection;
            UpdateRubberBand(p);
        }
    }
    if (Action != lvaSelection && Action != lvaDragging)
        return;
    const TRect vr = ViewportScreenRect();
    const int32_t zone = int32_t(kEdgeZone * ListViewScale(this));
    // Well inside the viewport nothing scrolls. Near or beyond the edge a rubber band scrolls at
    // any distance, a drag only within the zone: with a viewport of 0 to 500 and a zone of 30, X
    // 480 scrolls both, X 600 only the band. AutoScrollStates holds one permission bit for each
    // action.
    if (RectHolds(GrowRect(vr, -zone), p))
        StopAutoScroll();
    else if ((Action == lvaSelection || RectHolds(GrowRect(vr, zone), p)) &&
             (AutoScrollStates & (1u << Action)))
        StartAutoScroll(p);
    else
        StopAutoScroll();
    if (Action == lvaSelection)
        UpdateRubberBand(p);
}

void TFrameListView::MouseRelease(TMouseEx& m)
{
    switch (Action) {
    case lvaPressed:
        // Makes up for the selection put off at the press, with the position and modifiers of the
        // press. SavedSelection is still the one from then, so Ctrl toggles correctly.
        if (PressMouse.SelectOnRelease) {
            const uint8_t mods = KeyModifiersOf(PressMouse.Shift);
            const int32_t index = IndexOfItem(ItemAt(PressMouse.ScreenPos, true));
            SelectAt(index, mods);
            if (index >= 0) {
                FocusItemWithReveal(index, 50);
                if (mods != ssShift)
                    Anchor = GetFocusedIndex();
            }
        } else if (RevealAnimated) {
            RevealItem(GetFocusedIndex());
        }
        break;
    case lvaSelection:
        DoEndSelection(&m, true);
        break;
    case lvaDragging:
        StopAutoScroll();
        break;
    default:
        break;
    }
    Action = lvaNone;
    // The release becomes the new reference, so the next move compares its buttons and modifiers
    // with those held after the release.
    static_cast<TMouseEx&>(PressMouse) = m;
    PressMouse.SelectOnRelease = 0;
}

void TFrameListView::MouseLeave()
{
    auto keep = ListViewKeep(this);
    TFrameControl::MouseLeave();
    switch (Action) {
    case lvaSelection:
        DoEndSelection(nullptr, false);
        break;
    case lvaDragging: {
        TDragDropManager* mgr = GetDragDropManager();
        if (mgr->IsDragging() && mgr->EventControl == this)
            mgr->EndDrag(this, true);
        break;
    }
    default:
        break;
    }
    // DoEndSelection has already reset the action; this part remains for a press or a drag.
    if (Action != lvaNone) {
        Action = lvaNone;
        StopAutoScroll();
    }
}

void TFrameListView::MouseWheel(TMouseEx& m)
{
    if (KeyModifiersOf(m.Shift) != 0)
        return;
    StopAutoScroll();
    TFrameScrollBar* bar = GridMode ? VertScrollBar : HorzScrollBar;
    if (!bar || !bar->IsEnabled())
        return;
    const int32_t content = GridMode ? Container->Height() : Container->Width();
    const int32_t view = GridMode ? Viewport->Height() : Viewport->Width();
    TWheelParams& w = m.WheelData;
    float change = 0;
    if (w.Flag) {
        // Tested before the delta is taken, so a list with nothing to scroll leaves it alone, and
        // the division below can't meet zero.
        if (content <= view)
            return;
        const float d = GridMode ? w.TakeDeltaY(this) : w.TakeDeltaX(this);
        TControlStyles* st = GetStyles();
        // Pixels become a share of the hidden part: a delta of 60 at scale 1 with 1500 pixels
        // hidden changes the position by -0.04, towards the start.
        change = -d * float(st ? st->ScaleY : 1.0) / float(content - view);
    } else {
        if (!TryClaimWheel(w, this))
            return;
        // A single row takes the horizontal notches if there are any and otherwise the vertical
        // ones, so an ordinary wheel scrolls it too. Each notch moves by one item.
        const int32_t notches = GridMode || w.DeltaH == 0 ? w.Delta : w.DeltaH;
        change = -float(notches) * bar->SmallStep();
    }
    if (change != 0)
        bar->SetParams(bar->Position() + change, bar->Page(), true);
}

void TFrameListView::UpdateRubberBand(TPoint sp)
{
    const TPoint cp = Container->ScreenToClient(sp.X, sp.Y);
    if (!RubberBand) {
        // The start is kept in container coordinates, so it stays on the same spot of the content
        // while the view scrolls.
        StartPoint = Container->ScreenToClient(PressMouse.ScreenPos.X, PressMouse.ScreenPos.Y);
        RubberBand = CreateMouseSelection(Container->CreateChildFrame(), StartPoint, {0, 0});
        if (!RubberBand)
            return;
        RubberBand->SetSelected(true);
        RubberBand->SetName(u"MouseSelection");
        RubberBand->GetEvents()->Add(fcResize, this);
        RubberBand->GetEvents()->Add(fcDestroy, this);
    }
    const TPoint o = Container->GetPosition();
    // The band may cover the content and the blank visible area around it, but not more, however
    // far outside the pointer is.
    const int32_t boxL = std::min(0, -o.X), boxR = std::max(Container->Width(), -o.X + Viewport->Width());
    const int32_t boxT = std::min(0, -o.Y),
                  boxB = std::max(Container->Height(), -o.Y + Viewport->Height());
    // The extra pixel includes the pointer's own: from 100 back to 40 the band spans 40 to 101,
    // and it is not empty even when both points coincide.
    const TRect r{std::clamp(std::min(StartPoint.X, cp.X), boxL, boxR),
                  std::clamp(std::min(StartPoint.Y, cp.Y), boxT, boxB),
                  std::clamp(std::max(StartPoint.X, cp.X) + 1, boxL, boxR),
                  std::clamp(std::max(StartPoint.Y, cp.Y) + 1, boxT, boxB)};
    const TRect before = RubberBand->GetBoundsRect();
    RubberBand->SetBoundsRect(r);
    // A band that only moved (the view scrolled under it) selects anew as well.
    if (RubberBand && before.Width() == r.Width() && before.Height() == r.Height() &&
        !SameRect(before, r))
        SelectByRubberBand(r);
}

// Each call works from the saved selection and not the current one, so items the band leaves again
// return to their state before the gesture. Shift adds the hits to that state, Ctrl inverts it
// under the band, and otherwise only the hits are selected.
void TFrameListView::SelectByRubberBand(const TRect& band)
{
    const uint8_t mods = KeyModifiersOf(PressMouse.Shift);
    for (int32_t i = 0; i < GetCount(); ++i) {
        TListViewItem* item = Items[size_t(i)];
        const TPoint p = item->GetPosition();
        const bool hit = RectsMeet({p.X, p.Y, p.X + item->Width(), p.Y + item->Height()}, band);
        const bool saved = i < int32_t(SavedSelection.size()) && SavedSelection[size_t(i)];
        bool sel = hit;
        if (mods == ssShift)
            sel = saved || hit;
        else if (mods == ssCtrl)
            sel = hit != saved;
        SetItemSelected(i, sel);
    }
}

void TFrameListView::DoEndSelection(const TMouseEx*, bool apply)
{
    KOV_ASSERT_MSG(Action == lvaSelection,
                   ">> TVirtualListView.DoEndSelection: fAction <> lvaSelection <<");
    // Ending the scroll can move the bars once more and update the band's selection, so it has to
    // happen before the old selection is restored.
    StopAutoScroll();
    if (!apply)
        RestoreSavedSelection();
    if (RubberBand) {
        TVirtualSelection* band = RubberBand;
        RubberBand = nullptr;
        DropEvents(band, this, {fcResize, fcDestroy});
        Free(band);
    }
    Action = lvaNone;
}

// Starts a scroll towards the edge near sp, replacing a running one. It is called for each pointer
// move at the edge, so speed and direction follow the pointer.
void TFrameListView::StartAutoScroll(TPoint sp)
{
    StopAutoScroll();
    const TPoint v = Viewport->ScreenToClient(sp.X, sp.Y);
    const int32_t A = AutoScrollTime;
    float xt = HorzScrollBar ? HorzScrollBar->Position() : 0.0f;
    float yt = VertScrollBar ? VertScrollBar->Position() : 0.0f;
    int32_t duration = 0;
    auto axis = [&](TFrameScrollBar* bar, int32_t c, int32_t V, bool vertical, float& target) {
        if (!bar || !bar->IsEnabled())
            return;
        int32_t T = 0;
        if (!vertical) {
            // T is the time for one page: A in the outermost 10 pixels and beyond, 3 times A up to
            // 20 and 9 times A up to 30, so scrolling is faster the nearer the pointer is to the
            // edge. Elsewhere it is 0 and the axis rests.
            T = c < 10 ? A : c < 20 ? 3 * A : c <= 30 ? 9 * A : c > V - 10 ? A
                : c > V - 20 ? 3 * A : c >= V - 30 ? 9 * A : 0;
        } else {
            T = c <= 10 ? A : c < 20 ? 3 * A : c < 30 ? 9 * A : c > V - 10 ? A
                : c > V - 20 ? 3 * A : c >= V - 30 ? 9 * A : 0;
        }
        if (T <= 0 || bar->Page() <= 0)
            return;
        const float pos = bar->Position();
        // The target is the very start or end, and the duration grows with the way left, which
        // keeps the speed even. From 0.5 to 0 with a page of 0.25 and T of 100 it takes 200 ms.
        // Both axes share one animation, so the longer time counts.
        target = c <= 90 ? 0.0f : c >= V - 90 ? 1.0f : pos;
        duration = std::max(duration,
                            std::abs(int32_t(std::lround((target - pos) * T / bar->Page()))));
    };
    axis(HorzScrollBar, v.X, Viewport->Width(), false, xt);
    axis(VertScrollBar, v.Y, Viewport->Height(), true, yt);
    if (ScrollAnimationFactory && IsEnabled() && duration != 0) {
        AutoScroll = ScrollAnimationFactory(TFrameControl::CreateChildFrame(), nullptr, HorzScrollBar,
                                            VertScrollBar, xt, yt, duration);
        if (AutoScroll) {
            AutoScroll->GetEvents()->Add(fcChange, this);
            AutoScroll->GetEvents()->Add(fcDestroy, this);
            AutoScroll->FireEvent(fcChange, nullptr);
        }
        return;
    }
    if (HorzScrollBar)
        HorzScrollBar->SetParams(xt, HorzScrollBar->Page(), true);
    if (VertScrollBar)
        VertScrollBar->SetParams(yt, VertScrollBar->Page(), true);
}

// --- dragging items out ----------------------------------------------------------------------

void TFrameListView::StartItemDrag(const TMouseEx& mouse)
{
    TDragDropManager* mgr = GetDragDropManager();
    if (mgr->IsDragging())
        return;  // another drag holds the manager
    // The callbacks capture the view by plain pointer, which is why Dispose ends a drag that still
    // belongs to it.
    TDragDropData* data = mgr->StartDragDrop(
        this, this, mouse,
        [this](TFrameControl* t, TDragDropData* d, const TMouseEx& m, int32_t e) {
            return DragOverHook(t, d, m, e);
        },
        [this](TFrameControl* t, TDragDropData* d, const TMouseEx& m, bool c) {
            return DragEndHook(t, d, m, c);
        });
    // Data is null when no drag came about, and then neither hook is called. Otherwise a subclass
    // fills the data first and is told of the start afterwards.
    if (data) {
        FillDragData(data);
        DragStarted(data, mouse);
    }
}

void TFrameListView::FillDragData(TDragDropData*) {}

void TFrameListView::DragStarted(TDragDropData*, const TMouseEx&) {}

// By default the proposed effect is accepted as it is; a subclass can override this to change it.
int32_t TFrameListView::DragOverHook(TFrameControl*, TDragDropData*, const TMouseEx&,
                                     int32_t effect)
{
    return effect;
}

// By default the cancelled flag is handed back unchanged.
bool TFrameListView::DragEndHook(TFrameControl*, TDragDropData*, const TMouseEx&,
                                 bool cancelled)
{
    return cancelled;
}

}  // namespace kov
