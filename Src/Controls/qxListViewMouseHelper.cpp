// qxListViewMouseHelper - rubber band and drag-out of list boxes.
#include "qxListViewMouseHelper.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxDragDropFrameList.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxVirtualSelection.h"
#include <algorithm>
#include <cstdlib>

namespace kov {

namespace {

// Removes h from each listed code as often as it is registered there, so a handler added twice
// leaves no stray entry behind. A null control is accepted and ignored.
void UnwatchCodes(TFrameControl* c, TEventHandler* h, std::initializer_list<int32_t> codes)
{
    if (!c)
        return;
    for (int32_t code : codes)
        while (c->GetEvents()->Remove(code, h)) {
        }
}

// The control's rectangle in screen coordinates. The band and the items can have different
// parents, so their bounds compare only after conversion to this common space.
TRect ScreenBoundsOf(TFrameControl* c)
{
    const TPoint p = c->ClientToScreen(0, 0);
    return {p.X, p.Y, p.X + c->Width(), p.Y + c->Height()};
}

}  // namespace

TMouseListBoxHelper::TMouseListBoxHelper(TFrameListBox* listBox) : ListBox(listBox)
{
    listBox->Viewport->SetHitMode(1);  // presses on empty space reach the helper
    // The helper holds ListBox as a plain pointer, so it needs fcDestroy to learn when to stop
    // using it.
    for (int32_t code : {fcChange, fcFocusChanged, fcDestroy})
        listBox->GetEvents()->Add(code, this);
    if (listBox->List)
        for (int32_t code : {fcKeyEvent, fcChange})
            listBox->List->GetEvents()->Add(code, this);
    listBox->Content->GetEvents()->Add(fcMoved, this);
    listBox->Viewport->GetEvents()->Add(fcMouseEvent, this);
    listBox->Viewport->GetEvents()->Add(fcMouseLeave, this);
    WatchItems();
}

// Runs at construction and again whenever the list reports fcChange, so items added later are
// watched too. Items already known pass through here again, hence the removal before each Add:
// without it one press would arrive several times.
void TMouseListBoxHelper::WatchItems()
{
    TFrameList* list = ListBox ? ListBox->List : nullptr;
    if (!list)
        return;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        UnwatchCodes(item, this, {fcMouseEvent, fcDestroy});
        item->GetEvents()->Add(fcMouseEvent, this);
        item->GetEvents()->Add(fcDestroy, this);
    }
}

void TMouseListBoxHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Callbacks and cancelled operations below may drop the last outside reference, so a counted
    // helper holds itself until the handler returns. With a count of zero no reference is taken.
    auto keep = RefCount() > 0 ? TRef<TMouseListBoxHelper>::Share(this)
                               : TRef<TMouseListBoxHelper>();
    // Handled before the ListBox check so that pointers are cleared even after the list box has
    // gone. Without its list box the helper ignores all later events.
    if (code == fcDestroy) {
        if (sender == ListBox) {
            ListBox = nullptr;
            RubberBand = nullptr;
            State = 0;
        } else if (sender == RubberBand) {
            RubberBand = nullptr;
            if (State == 2)
                State = 0;
        }
        // A separate test, since the dying control can be a pressed item. State stays 1 in that
        // case, and the next move finds the null pointer and resets.
        if (sender == PressedControl)
            PressedControl = nullptr;
        return;
    }
    if (!ListBox)
        return;
    switch (code) {
    case fcMouseEvent:
        if (param)
            Mouse(static_cast<TFrameControl*>(sender), *static_cast<TMouseEx*>(param));
        return;
    case fcMouseLeave:
        // EndBand and EndDrag act on the current State, so they must run before Reset sets it to
        // 0.
        if (State == 2)
            EndBand(false);
        else if (State == 3)
            EndDrag(true);
        Reset();
        return;
    case fcMoved:
        if (sender == RubberBand) {
            SelectByBand();
        } else if (sender == ListBox->Content && State == 2) {
            // The list scrolled under the band: replay the pointer so the band follows.
            UnwatchCodes(ListBox->Content, this, {fcMoved});
            ListBox->Viewport->Frame()->RefreshMouse();
            // ListBox is tested again because the replayed mouse event may have led to its
            // destruction.
            if (ListBox)
                ListBox->Content->GetEvents()->Add(fcMoved, this);
        }
        return;
    case fcResize:
        if (sender == RubberBand)
            SelectByBand();
        return;
    case fcChange:
        if (ListBox->List && sender == ListBox->List)
            WatchItems();
        return;
    case fcKeyEvent: {
        auto* key = static_cast<TKeyboardData*>(param);
        // Escape is consumed only while a press, band or drag is in progress. In state 0 it stays
        // unhandled for others.
        if (!key || key->Handled || key->Kind != kdKeyDown || key->Key != vkEscape || State == 0)
            return;
        if (State == 2)
            EndBand(false);
        else if (State == 3)
            EndDrag(true);
        Reset();
        key->Handled = true;
        return;
    }
    case fcFocusChanged:
        // Losing focus in mid-band cancels it and restores the earlier selection; a drag in state
        // 3 carries on.
        if (sender == ListBox && !ListBox->Focused() && State == 2)
            EndBand(false);
        return;
    default:
        return;
    }
}

void TMouseListBoxHelper::Reset()
{
    State = 0;
    PressedControl = nullptr;
}

// Stores one flag per item, by index. The band modes combine with these flags and a cancelled band
// is restored from them, so the snapshot must be taken before the band changes any item.
void TMouseListBoxHelper::SaveSelection()
{
    TFrameList* list = ListBox->List;
    SavedSelection.assign(size_t(list->GetCount()), 0);
    for (int32_t i = 0; i < list->GetCount(); ++i)
        SavedSelection[size_t(i)] = list->GetItem(i)->IsSelected() ? 1 : 0;
}

// The state machine for presses. A left press alone moves state 0 to 1; enough movement then leads
// to 2 from empty space or to 3 from an item. A release applies the result, while a further press
// or a double click cancels it.
void TMouseListBoxHelper::Mouse(TFrameControl* sender, TMouseEx& m)
{
    switch (m.Kind) {
    case fkDown:
        if (State == 0) {
            if (IsLeftPressAlone(m)) {
                PressMouse = m;
                PressedControl = sender;
                PressedOrigin = sender->ClientToScreen(0, 0);
                State = 1;
            }
        } else if (State == 1) {
            // A second button during a plain press abandons it, so later movement starts neither a
            // band nor a drag.
            Reset();
        } else if (State == 2) {
            EndBand(false);
        } else {
            EndDrag(true);
        }
        return;
    case fkMove:
        if (State == 1) {
            if (!PressedControl) {
                Reset();
                return;
            }
            SaveSelection();
            const int32_t dx = std::abs(m.ScreenPos.X - PressMouse.ScreenPos.X);
            const int32_t dy = std::abs(m.ScreenPos.Y - PressMouse.ScreenPos.Y);
            // The kind of control pressed decides the gesture. The limits differ by one pixel:
            // with kThreshold 3, a band starts at a distance of 3 on either axis, a drag only at
            // 4.
            if (!dynamic_cast<TFrameListItem*>(PressedControl)) {
                if (dx >= kThreshold || dy >= kThreshold) {
                    StartBand();
                    FollowBand(m);
                }
            } else if (dx > kThreshold || dy > kThreshold) {
                StartDrag(m);
            }
        } else if (State == 2) {
            FollowBand(m);
        } else if (State == 3) {
            GetDragDropManager()->DoMove(nullptr, m);
            if (OnDragStep)
                OnDragStep(ListBox, 0);
        }
        return;
    case fkUp:
        if (State == 2)
            EndBand(true);
        else if (State == 3)
            EndDrag(false);
        Reset();
        return;
    case fkDoubleClick:
        if (State == 2)
            EndBand(false);
        else if (State == 3)
            EndDrag(true);
        Reset();
        return;
    default:
        return;
    }
}

void TMouseListBoxHelper::StartBand()
{
    TFrameControl* content = ListBox->Content;
    // The anchor is the press point, not the current pointer, so the pixels used up by the
    // threshold still belong to the band. In content coordinates it stays with the items when the
    // list scrolls.
    BandStart = content->ScreenToClient(PressMouse.ScreenPos.X, PressMouse.ScreenPos.Y);
    RubberBand = CreateMouseSelection(content->CreateChildFrame(), BandStart, {0, 0});
    if (RubberBand) {
        // Selection is driven by these events: FollowBand only sets the bounds, and the resulting
        // move or resize leads to SelectByBand.
        RubberBand->GetEvents()->Add(fcMoved, this);
        RubberBand->GetEvents()->Add(fcResize, this);
        RubberBand->GetEvents()->Add(fcDestroy, this);
        RubberBand->SetSelected(true);
        RubberBand->SetActiveLook(ListBox->Focused());
    }
    PressedControl = nullptr;
    State = 2;
}

void TMouseListBoxHelper::FollowBand(const TMouseEx& m)
{
    if (!RubberBand)
        return;
    TFrameControl* vp = ListBox->Viewport;
    TPoint v = vp->ScreenToClient(m.ScreenPos.X, m.ScreenPos.Y);
    // The free corner is held inside the visible area, so the band reaches unseen items only as
    // scrolling brings them into view.
    v.X = std::clamp(v.X, 0, vp->Width());
    v.Y = std::clamp(v.Y, 0, vp->Height());
    const TPoint s = vp->ClientToScreen(v.X, v.Y);
    const TPoint c = ListBox->Content->ScreenToClient(s.X, s.Y);
    // Sorting the corners lets the band grow in any direction: an anchor of (50, 80) and a pointer
    // at (20, 120) give left 20, top 80, right 50, bottom 120.
    RubberBand->SetBoundsRect({std::min(BandStart.X, c.X), std::min(BandStart.Y, c.Y),
                               std::max(BandStart.X, c.X), std::max(BandStart.Y, c.Y)});
    // Scrolling gets the unclamped pointer position, which still tells how far outside the
    // viewport it is.
    ScrollListBox_Start(m.ScreenPos, ListBox);
}

void TMouseListBoxHelper::SelectByBand()
{
    if (!RubberBand || !ListBox || !ListBox->List)
        return;
    TRect band = ScreenBoundsOf(RubberBand);
    band.Right = std::max(band.Right, band.Left + 1);  // a line still touches
    band.Bottom = std::max(band.Bottom, band.Top + 1);
    // The modifiers are those held at the press, so letting go of a key in mid-band does not
    // change the mode.
    const uint8_t mods = KeyModifiersOf(PressMouse.Shift);
    TFrameList* list = ListBox->List;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        const bool hit = !IntersectRects(band, ScreenBoundsOf(item)).IsEmpty();
        // Items beyond the snapshot, added since it was taken, count as not selected before.
        const bool saved = i < int32_t(SavedSelection.size()) && SavedSelection[size_t(i)];
        // Each pass computes from the snapshot, not from the current selection, so items the band
        // leaves again return to their proper state. For an item that was selected and is now hit,
        // no modifier, Shift and Ctrl+Shift give selected, Ctrl gives unselected.
        bool sel = hit;
        if (mods == ssShift)
            sel = hit || saved;
        else if (mods == ssCtrl)
            sel = hit != saved;
        else if (mods == (ssCtrl | ssShift))
            sel = hit && saved;
        item->SetSelected(sel);
    }
}

// With apply the selection already shown simply stays; without it the snapshot is written back,
// but only in state 2. Scrolling stops either way.
void TMouseListBoxHelper::EndBand(bool apply)
{
    if (ListBox)
        StopListBoxScroll(ListBox);
    if (State == 2 && !apply && ListBox && ListBox->List) {
        TFrameList* list = ListBox->List;
        for (int32_t i = 0; i < list->GetCount() && i < int32_t(SavedSelection.size()); ++i)
            list->GetItem(i)->SetSelected(SavedSelection[size_t(i)] != 0);
    }
    if (TVirtualSelection* band = RubberBand) {
        // The pointer is cleared and the handlers removed before Free, so the band's own
        // destruction does not come back into HandleEvent.
        RubberBand = nullptr;
        UnwatchCodes(band, this, {fcMoved, fcResize, fcDestroy});
        Free(band);
    }
    State = 0;
}

void TMouseListBoxHelper::StartDrag(const TMouseEx& m)
{
    TDragDropManager* mgr = GetDragDropManager();
    // The manager is shared, so a drag already running elsewhere wins and this press is dropped.
    if (mgr->IsDragging()) {
        Reset();
        return;
    }
    State = 3;
    TDragDropData* data = mgr->StartDragDrop(nullptr, nullptr, m, nullptr, nullptr);
    if (OnStartDrag)
        OnStartDrag(data, m);
    else
        data->SetImage(nullptr, {0, 0});
    if (OnDragStep)
        OnDragStep(ListBox, 0);
}

// Closes the manager's drag first and then tells the owner, so OnDragEnd runs with the drag
// already ended. State is still 3 during the callback.
void TMouseListBoxHelper::EndDrag(bool cancelled)
{
    GetDragDropManager()->EndDrag(nullptr, cancelled);
    if (OnDragEnd)
        OnDragEnd(ListBox, cancelled);
    State = 0;
}

}  // namespace kov
