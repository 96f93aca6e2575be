// qxDragDropFrameList - drag reordering in frame lists.
#include "qxDragDropFrameList.h"
#include "qxAnimationHelper.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxSlideAnimation.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kov {

namespace {

// Height of the strips at the viewport's top and bottom in which a drag scrolls the list.
// ScrollListBox_Start splits off the outer 11 of the 21 for a faster pace.
constexpr int32_t kListBoxEdgeZone = 21;

// Repeats Remove until it reports nothing left, so doubled subscriptions go too. A null control is
// accepted.
void DropSubscriptions(TFrameControl* c, TEventHandler* h, std::initializer_list<int32_t> codes)
{
    if (!c)
        return;
    for (int32_t code : codes)
        while (c->GetEvents()->Remove(code, h)) {
        }
}

TRect ScreenRectOf(TFrameControl* c)
{
    const TPoint p = c->ClientToScreen(0, 0);
    return {p.X, p.Y, p.X + c->Width(), p.Y + c->Height()};
}

void FreeItemHelper(TFrameListItem* item)
{
    if (TItemMoveHelper* h = FindItemMoveAnimationHelper(item))
        h->FreeSelf();
}

}  // namespace

// Adds up heights and does not ask the items for their positions, so a running move animation does
// not change the answer. X is ignored. With two items 20 high, y 19 finds the first, 20 the second
// and 40 none.
TFrameListItem* FrameListItemAtPoint(TFrameList* list, TPoint screen, bool skipSelected)
{
    if (!list)
        return nullptr;
    const int32_t y = list->ScreenToClient(screen.X, screen.Y).Y;
    int32_t top = 0;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        // Skipped items take no space either, so the ones after them count as moved up.
        if (!item->GetVisible() || (skipSelected && item->IsSelected()))
            continue;
        if (y >= top && y < top + item->Height())
            return item;
        top += item->Height();
    }
    return nullptr;
}

void StopListBoxScroll(TFrameListBox* listBox)
{
    StopMoveAnimation(FindMoveHelper(listBox));
}

void ScrollListBox_Start(TPoint screen, TFrameListBox* listBox)
{
    KOV_ASSERT_MSG(listBox, ">> ScrollListBox_Start: FrameListBox has not Assigned <<");
    const TRect v = listBox->Viewport->GetBoundsRect();
    const int32_t listHeight = listBox->List ? listBox->List->Height() : 0;
    // When the whole list fits there is nothing to scroll, and a scroll begun earlier is ended.
    if (v.Height() >= listHeight) {
        StopListBoxScroll(listBox);
        return;
    }
    const TPoint p = listBox->ScreenToClient(screen.X, screen.Y);
    if (p.X >= v.Left && p.X <= v.Right && p.Y >= v.Top + kListBoxEdgeZone &&
        p.Y <= v.Bottom - kListBoxEdgeZone) {
        StopListBoxScroll(listBox);
        return;
    }
    constexpr int32_t half = kListBoxEdgeZone - kListBoxEdgeZone / 2;
    int32_t target = 0, speed = 30;
    if (p.Y > v.Top + kListBoxEdgeZone) {
        // The content position that shows the list's end: a viewport of 200 and a list of 500 give
        // -300. Scrolling up aims at 0.
        target = v.Height() - listHeight;
        // The pace has three levels: 30 in the inner part of the strip, 90 in the outer 11 and 270
        // beyond the viewport's edge.
        speed = p.Y > v.Bottom ? 270 : p.Y > v.Bottom - half ? 90 : 30;
    } else {
        speed = p.Y < v.Top ? 270 : p.Y < v.Top + half ? 90 : 30;
    }
    TFrameControl* content = listBox->Content;
    qxAnimationHelper::TMoveHelper* h = MoveHelperOf(listBox);
    h->SetControl(content, false);
    // Stopped before the position is read, so the new move starts from where the content is now.
    // This runs on each pointer move of a drag.
    h->Stop();
    const int32_t top = content->GetPosition().Y;
    // The duration follows the distance left, which keeps the pace alike for long and short ways:
    // from -100 to -300 at 90 it is 200 / 90 * 100, rounded to 222.
    h->MoveTo(0, target, int32_t(std::lround(std::abs(target - top) / double(speed) * 100)));
}

// Keeps one helper per list in the list's tags, and the tag's reference is what holds it after
// this returns. If the helper exists already, listBox is ignored.
TDragDropFrameListHelper* DragDropFrameListHelperOf(TFrameList* list, TFrameListBox* listBox)
{
    if (auto* h = list->FindTag<TDragDropFrameListHelper>())
        return h;
    auto h = New<TDragDropFrameListHelper>(list, listBox);
    list->AddTag(h.Get());
    return h.Get();
}

// The list must be given, while the list box may be nil. Moves of the box's content are followed
// because scrolling shifts the items under a resting pointer, which changes the drop position.
TDragDropFrameListHelper::TDragDropFrameListHelper(TFrameList* list, TFrameListBox* listBox)
    : List(list), ListBox(listBox)
{
    if (listBox && listBox->Content)
        listBox->Content->GetEvents()->Add(fcMoved, this);
    for (int32_t code : {fcChange, fcKeyEvent, fcDestroy})
        list->GetEvents()->Add(code, this);
    WatchItems();
}

void TDragDropFrameListHelper::Dispose()
{
    FloatingControl = nullptr;
    DraggedItem = nullptr;
    DraggedItems.clear();
    TEventHandler::Dispose();
}

// Runs again on each change of the list, so old subscriptions are dropped first; otherwise an item
// would report the same mouse event several times.
void TDragDropFrameListHelper::WatchItems()
{
    if (!List)
        return;
    for (int32_t i = 0; i < List->GetCount(); ++i) {
        TFrameListItem* item = List->GetItem(i);
        DropSubscriptions(item, this, {fcMouseEvent, fcDestroy});
        item->GetEvents()->Add(fcMouseEvent, this);
        item->GetEvents()->Add(fcDestroy, this);
    }
}

void TDragDropFrameListHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    auto keep = RefCount() > 0 ? TRef<TDragDropFrameListHelper>::Share(this)
                               : TRef<TDragDropFrameListHelper>();
    // Handled before the check for List below, so that dying items are still forgotten after the
    // list has gone.
    if (code == fcDestroy) {
        if (sender == List) {
            List = nullptr;
            State = 0;
            return;
        }
        if (sender == FloatingControl) {
            FloatingControl = nullptr;
            return;
        }
        auto it = std::find(DraggedItems.begin(), DraggedItems.end(), sender);
        if (it != DraggedItems.end())
            DraggedItems.erase(it);
        // The pointer is cleared before EndDragging, which would otherwise show the frame of an
        // item that is being destroyed. The item has left DraggedItems just above for the same
        // reason.
        if (sender == DraggedItem) {
            DraggedItem = nullptr;
            EndDragging(nullptr, false);
        }
        return;
    }
    if (!List)
        return;
    switch (code) {
    case fcMouseEvent:
        if (auto* item = dynamic_cast<TFrameListItem*>(sender); item && param)
            ItemMouse(item, *static_cast<TMouseEx*>(param));
        return;
    // Comes from the scrolled content as well as from the floating copy, so MoveFloating need not
    // call UpdateDropPosition itself.
    case fcMoved:
        if (State == 2)
            UpdateDropPosition();
        return;
    case fcChange:
        if (sender == List)
            WatchItems();
        return;
    case fcKeyEvent: {
        auto* key = static_cast<TKeyboardData*>(param);
        if (key && !key->Handled && key->Kind == kdKeyDown && key->Key == vkEscape &&
            State != 0) {
            EndDragging(nullptr, false);
            key->Handled = true;
        }
        return;
    }
    default:
        return;
    }
}

// State 0 waits for a press, 1 holds a press that has not moved far enough, and 2 is a running
// drag. A release in state 2 applies the move; an event other than a move or a release abandons
// it.
void TDragDropFrameListHelper::ItemMouse(TFrameListItem*, TMouseEx& m)
{
    switch (State) {
    case 0:
        if (IsLeftPressAlone(m)) {
            // The item is looked up by the pointer's place in the list; the sender is not used.
            DraggedItem = FrameListItemAtPoint(List, m.ScreenPos, false);
            if (DraggedItem) {
                State = 1;
                PressMouse = m;
            }
        }
        return;
    case 1:
        if (m.Kind != fkMove) {
            EndDragging(&m, false);
            return;
        }
        // Measured from the press, not from the previous move, so slow movement adds up. Going
        // past the threshold on one axis is enough.
        if (std::abs(m.ScreenPos.X - PressMouse.ScreenPos.X) <= kDragThreshold &&
            std::abs(m.ScreenPos.Y - PressMouse.ScreenPos.Y) <= kDragThreshold)
            return;
        DoDraggingStart();
        // DoDraggingStart falls back to state 0 when the drag is refused.
        if (State == 2)
            MoveFloating(m);
        return;
    case 2:
        if (m.Kind == fkMove) {
            if (ListBox)
                ScrollListBox_Start(m.ScreenPos, ListBox);
            MoveFloating(m);
        } else {
            EndDragging(&m, m.Kind == fkUp);
        }
        return;
    default:
        return;
    }
}

void TDragDropFrameListHelper::DoDraggingStart()
{
    if (State != 1)
        return;
    const int32_t index = DraggedItem ? DraggedItem->GetIndex() : -1;
    if (!DraggedItem || (CanDrag && !CanDrag(DraggedItem, index))) {
        EndDragging(nullptr, false);
        return;
    }
    DraggedItem->Frame()->SetVisible(false);
    KOV_ASSERT_MSG(!FloatingControl,
                   ">> TDragDropFrameListHelper.DoDragggingStart: Dragging Control is not Free <<");
    TFrameControl* host = HostInListBox && ListBox ? static_cast<TFrameControl*>(ListBox->Viewport)
                                                   : GetRootControl(List);
    auto* copy = HandToParent(new TFrameControl(host->CreateChildFrame()), u"");
    const TPoint s = DraggedItem->ClientToScreen(0, 0);
    // The copy has another parent than the item, so the item's corner goes through screen
    // coordinates into the host's.
    FloatingStart = host->ScreenToClient(s.X, s.Y);
    copy->SetBoundsRect({FloatingStart.X, FloatingStart.Y, FloatingStart.X + DraggedItem->Width(),
                         FloatingStart.Y + DraggedItem->Height()});
    // Stays hidden until MoveFloating has placed it for the first time.
    copy->Frame()->SetVisible(false);
    FloatingControl = copy;
    copy->GetEvents()->Add(fcDestroy, this);
    copy->GetEvents()->Add(fcMoved, this);
    if (OnCreateDragImage) {
        OnCreateDragImage(DraggedItem, copy);
    } else {
        TFrameCaption* c = CreateFrameCaption(copy->CreateChildFrame(), u"");
        const TFrameCaption* source = DraggedItem->FindCaption();
        c->SetText(source ? source->GetText() : UnicodeString());
        c->SetSize(DraggedItem->Width(), DraggedItem->Height());
    }
    List->BeginUpdate();
    // Collected from top to bottom, so the dragged items keep their order when ApplyMove inserts
    // them as a block.
    DraggedItems.clear();
    for (int32_t i = 0; i < List->GetCount(); ++i) {
        TFrameListItem* item = List->GetItem(i);
        if (item->IsSelected()) {
            DraggedItems.push_back(item);
            item->Frame()->SetVisible(false);
        }
    }
    List->EndUpdate();
    // Set last: until here fcMoved events are ignored, since UpdateDropPosition runs in state 2
    // alone.
    State = 2;
}

void TDragDropFrameListHelper::MoveFloating(const TMouseEx& m)
{
    // Must be stored before SetPosition, whose fcMoved event leads to UpdateDropPosition, and that
    // reads LastMouse.
    LastMouse = m;
    if (!FloatingControl)
        return;
    // The copy moves vertically and keeps its X. Started at 40 with the press at 100, it stands at
    // 70 when the pointer is at 130.
    FloatingControl->SetPosition(FloatingStart.X,
                                 FloatingStart.Y + (m.ScreenPos.Y - PressMouse.ScreenPos.Y));
    if (!FloatingControl->Frame()->GetVisible())
        FloatingControl->Frame()->SetVisible(true);
}

// Picks the unselected, permitted item whose middle is nearest to the middle of the floating copy,
// turns it into DropIndex, then slides the items apart to show the gap. On equal distances the
// upper item wins.
void TDragDropFrameListHelper::UpdateDropPosition()
{
    if (!List || !DraggedItem)
        return;
    int32_t probe = LastMouse.ScreenPos.Y;
    if (FloatingControl) {
        const TRect r = ScreenRectOf(FloatingControl);
        probe = (r.Top + r.Bottom) / 2;
    }
    const int32_t n = List->GetCount();
    int32_t nearest = -1, best = 0;
    for (int32_t i = 0; i < n; ++i) {
        TFrameListItem* item = List->GetItem(i);
        if (item->IsSelected() || (CanDropAt && !CanDropAt(DraggedItem, i)))
            continue;
        const TRect r = ScreenRectOf(item);
        const int32_t d = std::abs((r.Top + r.Bottom) / 2 - probe);
        if (nearest < 0 || d < best) {
            nearest = i;
            best = d;
        }
    }
    // The place after the last item has no item of its own to measure, so it is chosen when the
    // last item's bottom edge is nearer than its middle.
    if (nearest == n - 1 && nearest >= 0 && (!CanDropAt || CanDropAt(DraggedItem, n))) {
        const TRect r = ScreenRectOf(List->GetItem(nearest));
        if (std::abs(r.Bottom - probe) < std::abs((r.Top + r.Bottom) / 2 - probe))
            nearest = n;
    }
    // No permitted place was found, so the gap opens where the dragged item stands now.
    if (nearest < 0) {
        nearest = DraggedItem->GetIndex();
    } else if (TFrameListItem* at = List->GetItem(nearest)) {
        const TRect r = ScreenRectOf(at);
        // The pointer decides between before and after, not the copy's middle: if item 2 has its
        // middle at 250 and the pointer is at 255, DropIndex becomes 3.
        if ((r.Top + r.Bottom) / 2 < LastMouse.ScreenPos.Y)
            ++nearest;
    }
    DropIndex = nearest;
    // The gap: the items close up around the dragged ones and leave room at DropIndex.
    int32_t y = 0;
    for (int32_t i = 0; i < n; ++i) {
        TFrameListItem* item = List->GetItem(i);
        // The gap is one dragged item high, however many are dragged. With three items 20 high,
        // the first dragged and DropIndex 2, the second goes to 0 and the third to 40.
        if (i == DropIndex)
            y += DraggedItem->Height();
        if (item->IsSelected())
            continue;
        if (!item->GetVisible())
            continue;
        const TPoint p = item->GetPosition();
        // An item already in its place loses its move helper, so no older animation is left to
        // carry it off.
        if (p.X != 0 || p.Y != y)
            GetItemMoveAnimationHelper(item)->MoveTo(0, true, {0, y});
        else
            FreeItemHelper(item);
        y += item->Height();
    }
}

// Puts the items back without animation, visible ones closed up from 0. Helpers are freed first,
// as a running one could move the item again afterwards.
void TDragDropFrameListHelper::Restack(bool onlyMoved)
{
    int32_t y = 0;
    for (int32_t i = 0; i < List->GetCount(); ++i) {
        TFrameListItem* item = List->GetItem(i);
        FreeItemHelper(item);
        if (!item->GetVisible())
            continue;
        const TPoint p = item->GetPosition();
        if (!onlyMoved || p.X != 0 || p.Y != y)
            item->SetPosition(0, y);
        y += item->Height();
    }
}

void TDragDropFrameListHelper::EndDragging(const TMouseEx*, bool apply)
{
    auto keep = RefCount() > 0 ? TRef<TDragDropFrameListHelper>::Share(this)
                               : TRef<TDragDropFrameListHelper>();
    const int32_t was = State;
    // Reset before anything else, so the fcMoved events caused by the clean-up no longer compute a
    // drop position.
    State = 0;
    if (ListBox)
        StopListBoxScroll(ListBox);
    // What the drag hid comes back in either case.
    if (DraggedItem)
        DraggedItem->Frame()->SetVisible(true);
    for (TFrameListItem* item : DraggedItems)
        item->Frame()->SetVisible(true);
    if (List) {
        // From state 1 neither branch runs, because no item has been moved yet.
        if (apply && was == 2)
            ApplyMove(DropIndex);
        else if (was == 2)
            Restack(true);
    }
    // Kept for OnDragEnd, as the field is cleared before that call. It is nil when the dragged
    // item was destroyed during the drag.
    TFrameListItem* dragged = DraggedItem;
    DraggedItem = nullptr;
    if (TFrameControl* copy = FloatingControl) {
        FloatingControl = nullptr;
        // Unsubscribed before the copy is freed, so its end is not reported back here.
        DropSubscriptions(copy, this, {fcDestroy, fcMoved});
        Free(copy);
    }
    DraggedItems.clear();
    // Called last, when the helper is idle again and holds nothing of the old drag. A press that
    // never became a drag is not reported.
    if (was == 2 && OnDragEnd)
        OnDragEnd(dragged, !apply);
}

void TDragDropFrameListHelper::ApplyMove(int32_t a)
{
    if (!List)
        return;
    // Remembered and put back at the end, so reordering and activating the item leave the list
    // scrolled where the user dropped.
    const TPoint contentPos = ListBox && ListBox->Content ? ListBox->Content->GetPosition()
                                                          : TPoint{0, 0};
    List->BeginUpdate();
    for (TFrameListItem* d : DraggedItems)
        if (d->GetIndex() < a)
            --a;
    std::vector<TFrameListItem*> order;
    for (int32_t i = 0; i < List->GetCount(); ++i) {
        TFrameListItem* item = List->GetItem(i);
        if (std::find(DraggedItems.begin(), DraggedItems.end(), item) == DraggedItems.end())
            order.push_back(item);
    }
    a = std::clamp(a, 0, int32_t(order.size()));
    // The dragged items go in as one block. With B dragged out of A B C D, order holds A C D, and
    // inserting at 2 gives A C B D.
    order.insert(order.begin() + a, DraggedItems.begin(), DraggedItems.end());
    for (size_t i = 0; i < order.size(); ++i) {
        // Indexes are given from the top down, so the places before i are already final when item
        // i is set.
        order[i]->SetIndex(int32_t(i));
        order[i]->Invalidate();
        FreeItemHelper(order[i]);
    }
    // The item may have left this list during the drag.
    if (DraggedItem && DraggedItem->GetList() == List)
        List->SetActiveControl(DraggedItem);
    for (TFrameListItem* d : DraggedItems)
        d->SetSelected(true);
    List->EndUpdate();
    List->LayoutItems();
    if (ListBox && ListBox->Content)
        ListBox->Content->SetPosition(contentPos.X, contentPos.Y);
}

}  // namespace kov
