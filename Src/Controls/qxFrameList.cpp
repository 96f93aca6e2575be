// qxFrameList - the vertical list control and its items.
#include "qxFrameList.h"
#include "qxFrameListTheme.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxInputTypes.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// Inserts the frame before the frame of the item now at index, so a new item's frame lands in the
// place its index asks for. GetItem gives nil for a negative index or one at or past the count,
// and the frame then goes last.
TDrawFrame* NewListItemFrame(TFrameList* list, int32_t index)
{
    KOV_ASSERT_MSG(list && list->Frame(), "A list item needs its list");
    TDrawFrame* lf = list->Frame();
    if (TFrameListItem* at = list->GetItem(index))
        return lf->InsertChildBefore(at->Frame());
    return lf->InsertChild(lf->ChildCount());
}

// Selection only ever lands on items that can hold it.
void SetItemSelected(TFrameListItem* item, bool b)
{
    item->SetSelected(b && item->GetSelectable());
}

class TListUpdate {
public:
    // The shared reference keeps the list alive until EndUpdate has run: the destructor body runs
    // first and the reference is released after it. This matters when a handler lets go of the
    // list during the update.
    explicit TListUpdate(TFrameList* list) : FList(TRef<TFrameList>::Share(list))
    {
        FList->BeginUpdate();
    }
    ~TListUpdate() { FList->EndUpdate(); }

private:
    TRef<TFrameList> FList;
};

}  // namespace

// --- TFrameList ------------------------------------------------------------------------------

TFrameList::TFrameList(TDrawFrame* frame) : TFrameControl(frame)
{
    // Without a style set FColor stays 0, and its zero alpha makes Paint leave the background
    // alone.
    TControlStyles* s = GetStyles();
    FTheme = TRef<TListTheme>::Share(ListThemeOf(s));
    if (s)
        FColor = Color3ToColor32(s->TxtFont.Colors.Color2, 255);
    SelectionFollowsFocus = true;
    SetTabStop(true);
}

void TFrameList::Dispose()
{
    // Set first, because clearing the active control below ends in Change, which must not lay out
    // or report for a list that is going away.
    FDestroying = true;
    SetActiveControl(nullptr);
    // An item disposed after this finds no list and skips RemoveItem, so it cannot touch the
    // emptied vector.
    for (TFrameListItem* it : FItems) {
        it->FList = nullptr;
        it->FItemIndex = -1;
    }
    FItems.clear();
    Anchor = nullptr;
    TFrameControl::Dispose();
    FTheme.Reset();
}

void TFrameList::BeginUpdate()
{
    ++FUpdateCount;
}

// Closes one level; the outermost one runs what piled up. Change does its own layout, so a pending
// change also covers a pending layout. Ten changes inside two nested updates give one layout and
// one report. A layout pending alone is reported when it alters the content height.
void TFrameList::EndUpdate()
{
    KOV_ASSERT_MSG(FUpdateCount > 0, "EndUpdate without BeginUpdate");
    if (--FUpdateCount > 0)
        return;
    if (FChangePending) {
        // Both flags are cleared before the call, so an update opened by a change handler starts
        // with nothing pending.
        FChangePending = FLayoutPending = false;
        Change(nullptr);
    } else if (FLayoutPending) {
        FLayoutPending = false;
        const int32_t old = FContentHeight;
        LayoutItems();
        if (old != FContentHeight)
            Change(nullptr);
    }
}

void TFrameList::Clear()
{
    TListUpdate u(this);
    // The focus is dropped while the items still belong to the list, because the focus change
    // walks FItems and GetSelected accepts only items whose FList is this list.
    SetActiveControl(nullptr);
    Anchor = nullptr;
    // Taken out of the items first: freeing them one by one would renumber the rest each time.
    for (TFrameListItem* it : FItems) {
        it->FList = nullptr;
        it->FItemIndex = -1;
    }
    FItems.clear();
    FreeChildren();
    Change(nullptr);
}

TFrameListItem* TFrameList::GetItem(int32_t index) const
{
    return (index >= 0 && index < GetCount()) ? FItems[size_t(index)] : nullptr;
}

TFrameListItem* TFrameList::InsertTextItem(int32_t index, const UnicodeString& text)
{
    if (index < 0 || index > GetCount())
        return nullptr;
    TListUpdate u(this);
    // The item's constructor already enters it into FItems; HandToParent then passes the birth
    // reference on. The open update holds the layout back until the caption has its text.
    auto* item = HandToParent(new TFrameListItem(this, index), u"");
    item->GetCaption()->SetText(text);
    return item;
}

TFrameListItem* TFrameList::AddTextItem(const UnicodeString& text)
{
    return InsertTextItem(GetCount(), text);
}

TDivItem* TFrameList::InsertDivider(int32_t index, int32_t height)
{
    if (index < 0 || index > GetCount())
        return nullptr;
    TListUpdate u(this);
    return HandToParent(new TDivItem(this, index, height), u"");
}

// Reports the focused item, which need not be highlighted. The FList test turns away an active
// child that SetIndex(-1) has taken out of the items.
TFrameListItem* TFrameList::GetSelected()
{
    auto* it = dynamic_cast<TFrameListItem*>(ActiveControl());
    return it && it->FList == this ? it : nullptr;
}

int32_t TFrameList::GetSelectedIndex()
{
    TFrameListItem* it = GetSelected();
    return it ? it->FItemIndex : -1;
}

void TFrameList::SetColor(TColor32 color)
{
    if (color == FColor)
        return;
    FColor = color;
    Invalidate();
}

void TFrameList::SelectAll()
{
    // One update gathers the rows' changes, so the list reports once instead of once per row.
    TListUpdate u(this);
    for (TFrameListItem* it : FItems)
        if (it->GetSelectable())
            it->SetSelected(true);
}

void TFrameList::ClearSelection()
{
    TListUpdate u(this);
    for (TFrameListItem* it : FItems)
        if (it->GetSelectable())
            it->SetSelected(false);
}

TItemPadding TFrameList::GetItemPadding()
{
    if (!FTheme)
        return {};
    return {ScaleX(FTheme->PaddingLeft), ScaleX(FTheme->PaddingTop), ScaleX(FTheme->PaddingRight),
            ScaleX(FTheme->PaddingBottom)};
}

// upper_bound finds the first row whose top lies below y, so the candidate is the row before it.
// With rows at 0, 20 and 40 and y = 25 it returns row 2, and row 1 holds 20 to 39. The upper bound
// of the list is exclusive: y equal to the content height gives nil.
TFrameListItem* TFrameList::ItemAtY(int32_t y)
{
    if (y < 0 || y >= FContentHeight)
        return nullptr;
    // Rows lie in index order: a binary search finds the candidate, hidden rows aside.
    auto it = std::upper_bound(FItems.begin(), FItems.end(), y,
                               [](int32_t v, TFrameListItem* item) {
                                   return v < item->GetPosition().Y;
                               });
    // Steps back over hidden rows, at most 64 of them. A visible row that does not hold y ends the
    // walk and leaves the answer to the full scan.
    for (int32_t i = int32_t(it - FItems.begin()) - 1, tries = 0; i >= 0 && tries < 64;
         --i, ++tries) {
        TFrameListItem* item = FItems[size_t(i)];
        if (!item->GetVisible())
            continue;
        const TRect r = item->GetBoundsRect();
        if (y >= r.Top && y < r.Bottom)
            return item;
        break;
    }
    // LayoutItems does not move hidden rows, so their old positions can be out of order and
    // mislead the binary search. This scan looks at visible rows alone and does not rely on order.
    for (TFrameListItem* item : FItems) {
        if (!item->GetVisible())
            continue;
        const TRect r = item->GetBoundsRect();
        if (y >= r.Top && y < r.Bottom)
            return item;
    }
    return nullptr;
}

// Stacks the visible rows from the top. AdjustSize sizes a row for the width and returns the
// height to add. Rows of 20, hidden and 5 give tops 0 and 20 and a content height of 25; the
// hidden row takes no space and keeps its old position.
void TFrameList::LayoutItems()
{
    int32_t y = 0;
    const int32_t w = Width();
    for (TFrameListItem* it : FItems) {
        if (!it->GetVisible())
            continue;
        it->SetPosition(0, y);
        y += it->AdjustSize(w);
    }
    FContentHeight = y;
}

// Stops at the end without wrapping and returns nil; KeyEvent wraps by calling again with a nil
// start.
TFrameListItem* TFrameList::FindNext(TFrameListItem* start, bool selectableOnly)
{
    for (int32_t i = start ? start->FItemIndex + 1 : 0; i < GetCount(); ++i) {
        TFrameListItem* it = FItems[size_t(i)];
        if (it->IsEnabled() && (!selectableOnly || it->GetSelectable()))
            return it;
    }
    return nullptr;
}

TFrameListItem* TFrameList::FindPrev(TFrameListItem* start, bool selectableOnly)
{
    for (int32_t i = start ? start->FItemIndex - 1 : GetCount() - 1; i >= 0; --i) {
        TFrameListItem* it = FItems[size_t(i)];
        if (it->IsEnabled() && (!selectableOnly || it->GetSelectable()))
            return it;
    }
    return nullptr;
}

// Restores the rule that FItems[i]->FItemIndex == i, which neighbour lookup, ranges and removal
// rely on. Both ends are included, and indexes outside the items are left out.
void TFrameList::Renumber(int32_t from, int32_t to)
{
    for (int32_t i = std::max(0, from); i <= to && i < GetCount(); ++i)
        FItems[size_t(i)]->FItemIndex = i;
}

// Adds an item that has no list yet, or moves one already here. A new item with an index outside 0
// to count is left out without an error.
void TFrameList::InsertItem(TFrameListItem* item, int32_t index)
{
    KOV_ASSERT_MSG(item->Parent() == this, "A list item must be a child of its list");
    if (!item->FList) {
        if (index < 0 || index > GetCount())
            return;
        FItems.insert(FItems.begin() + index, item);
        item->FList = this;
        Renumber(index, GetCount() - 1);
    } else {
        const int32_t old = item->FItemIndex;
        KOV_ASSERT(old >= 0 && old < GetCount() && FItems[size_t(old)] == item);
        if (old == index)
            return;
        // After the erase, index counts places without the item, so it ends up exactly there.
        // Moving B from 1 to 3 in A B C D E gives A C D B E, and only places 1 to 3 need new
        // numbers. The index must be below the count; SetIndex clamps it.
        FItems.erase(FItems.begin() + old);
        FItems.insert(FItems.begin() + index, item);
        Renumber(std::min(old, index), std::max(old, index));
    }
    Change(nullptr);
}

// Takes the item out of the items but leaves it a child of the list, so SetIndex can put it back
// later. The update merges the focus change and the removal into one report.
void TFrameList::RemoveItem(TFrameListItem* item)
{
    const int32_t index = item->FItemIndex;
    KOV_ASSERT(item->FList == this && index >= 0 && index < GetCount() &&
               FItems[size_t(index)] == item);
    TListUpdate u(this);
    // With FList cleared, GetSelected no longer returns this item during the focus change below.
    // It stays in FItems with its index until that is done, so the numbers the search and range
    // selection use still fit the vector.
    item->FList = nullptr;
    if (Anchor == item)
        Anchor = nullptr;
    if (ActiveControl() == item) {
        // The focused item leaves: the focus goes to the next item that can take it, else
        // to the one before.
        TFrameListItem* to = nullptr;
        for (int32_t i = index + 1; i < GetCount() && !to; ++i)
            if (FItems[size_t(i)]->IsEnabled() && FItems[size_t(i)]->GetSelectable())
                to = FItems[size_t(i)];
        for (int32_t i = index - 1; i >= 0 && !to; --i)
            if (FItems[size_t(i)]->IsEnabled() && FItems[size_t(i)]->GetSelectable())
                to = FItems[size_t(i)];
        if (to)
            SetActiveControl(to);
        else
            SetActiveControl(nullptr);
    }
    FItems.erase(FItems.begin() + index);
    Renumber(index, GetCount() - 1);
    item->FItemIndex = -1;
    Change(nullptr);
}

bool TFrameList::ListActive()
{
    return Focused() || AlwaysActive;
}

// While a tab stop is wanted, either the focused item or the list itself has it, so Tab meets the
// list once. The base SetTabStop is called directly: the override would overwrite the request in
// FListTabStop and come back here.
void TFrameList::UpdateTabStops()
{
    TFrameListItem* f = GetSelected();
    if (f)
        f->SetTabStop(FListTabStop);
    TFrameControl::SetTabStop(FListTabStop && !f);
}

void TFrameList::FocusItem(TFrameListItem* item)
{
    SetActiveControl(item);
}

void TFrameList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameList::Paint(TDrawSurfaceEx* surface)
{
    // The top byte is alpha; 0x00FFFFFF, for instance, paints nothing.
    if ((FColor >> 24) != 0)
        surface->FillRect({0, 0, Width(), Height()}, FColor);
}

// Row heights can depend on the width, so a new size needs a new layout. Inside an update it is
// only noted, and EndUpdate runs it.
void TFrameList::Resize()
{
    if (FUpdateCount > 0)
        FLayoutPending = true;
    else
        LayoutItems();
    TFrameControl::Resize();
}

void TFrameList::FocusChanged(bool focused)
{
    TFrameControl::FocusChanged(focused);
    // The list's focus changes the colours of its selected rows.
    for (TFrameListItem* it : FItems)
        if (it->FSelected && it != ActiveControl())
            it->FontAndRepaint();
}

// Runs while GetSelected still names the old item, the last chance to take its tab stop away. The
// BeginUpdate here is closed by the EndUpdate in ActiveControlChanged, so the two calls must come
// in pairs.
void TFrameList::ActiveControlChanging()
{
    TFrameControl::ActiveControlChanging();
    BeginUpdate();
    if (TFrameListItem* f = GetSelected()) {
        f->SetTabStop(false);
        f->FontAndRepaint();
    }
}

// Turns a focus change into a selection change, steered by the SelectMode that KeyEvent or
// SelectByMouse set just before. Without MultiSelect it acts as plain whatever the mode says.
void TFrameList::ActiveControlChanged()
{
    UpdateTabStops();
    const int32_t mode = MultiSelect ? SelectMode : smPlain;
    TFrameListItem* f = GetSelected();
    if (f)
        f->FontAndRepaint();
    switch (mode) {
    case smPlain:
        if (SelectionFollowsFocus)
            for (TFrameListItem* it : FItems)
                SetItemSelected(it, it == f);
        // A plain focus change moves the anchor, while range and extend leave it, so repeated
        // Shift moves grow and shrink from the same row.
        Anchor = f;
        break;
    case smRange:
        if (SelectionFollowsFocus) {
            // Selects the rows between anchor and focus and clears the rest. With the anchor at 2,
            // focus on 5 selects 2 to 5; going back to 3 then leaves 2 to 3.
            if (Anchor && f) {
                const int32_t lo = std::min(Anchor->FItemIndex, f->FItemIndex);
                const int32_t hi = std::max(Anchor->FItemIndex, f->FItemIndex);
                for (TFrameListItem* it : FItems)
                    SetItemSelected(it, it->FItemIndex >= lo && it->FItemIndex <= hi);
            } else {
                for (TFrameListItem* it : FItems)
                    it->SetSelected(false);
            }
        }
        break;
    // The focus moves without touching the selection; SelectByMouse flips the row afterwards, and
    // Ctrl+Space does so from the keyboard.
    case smToggle:
        break;
    case smExtend:
        if (SelectionFollowsFocus && Anchor && f) {
            // Copies the anchor's state over the range and leaves rows outside it as they were. An
            // unselected anchor therefore clears the range.
            const bool state = Anchor->FSelected;
            const int32_t lo = std::min(Anchor->FItemIndex, f->FItemIndex);
            const int32_t hi = std::max(Anchor->FItemIndex, f->FItemIndex);
            for (int32_t i = lo; i <= hi; ++i)
                SetItemSelected(FItems[size_t(i)], state);
        }
        break;
    default:
        AssertFailed("Unknown selection mode", __FILE__, __LINE__);
    }
    EndUpdate();
    TFrameControl::ActiveControlChanged();
}

// Inside an update the call is only remembered, and obj is lost: the report at the end passes nil.
// Otherwise the layout comes first, so listeners see the new content height.
void TFrameList::Change(void* obj)
{
    if (FDestroying)
        return;
    if (FUpdateCount > 0) {
        FChangePending = true;
        return;
    }
    LayoutItems();
    TFrameControl::Change(obj);
}

bool TFrameList::GetTabStop()
{
    return TFrameControl::GetTabStop();
}

// Keeps the request apart from the list's own tab stop, which changes as an item gains or loses
// the focus.
void TFrameList::SetTabStop(bool b)
{
    FListTabStop = b;
    UpdateTabStops();
}

// The base gets the key first, and a handled key goes no further. Handlers run by a focus change
// or click may release the list, so keep holds it to the end of the method.
void TFrameList::KeyEvent(TKeyboardData& key)
{
    auto keep = TRef<TFrameList>::Share(this);
    TListUpdate u(this);
    TFrameControl::KeyEvent(key);
    if (key.Handled)
        return;
    if (key.Kind == kdKeyDown) {
        const bool shift = (key.Shift & ssShift) != 0, ctrl = (key.Shift & ssCtrl) != 0;
        // The mode must be set before FocusItem, because ActiveControlChanged reads it during that
        // call. It goes back to plain after the switch, so a later focus change from code is not
        // taken for a Shift or Ctrl move.
        SelectMode = smPlain;
        if (MultiSelect) {
            if (shift)
                SelectMode = ctrl ? smExtend : smRange;
            else if (ctrl)
                SelectMode = smToggle;
        }
        TFrameListItem* f = GetSelected();
        switch (key.Key) {
        case vkHome:
            if (GetCount() > 0)
                FocusItem(FindNext(nullptr, true));
            key.Handled = true;
            break;
        case vkEnd:
            if (GetCount() > 0)
                FocusItem(FindPrev(nullptr, true));
            key.Handled = true;
            break;
        case vkUp:
        case vkDown: {
            const bool up = key.Key == vkUp;
            // With no focused item, Down starts at the first row and Up at the last. If no row is
            // found and WrapAround is off, the focus stays and the key still counts as handled.
            TFrameListItem* t = up ? FindPrev(f, true) : FindNext(f, true);
            if (!t && WrapAround)
                t = up ? FindPrev(nullptr, true) : FindNext(nullptr, true);
            if (t)
                FocusItem(t);
            key.Handled = true;
            break;
        }
        case vkLeft:
        case vkRight:
            key.Handled = true;
            break;
        case vkSpace:
            // Requires Ctrl as the sole modifier. It flips the focused row in place and makes it
            // the start of the next Shift range.
            if ((key.Shift & kModifierBits) == ssCtrl && f) {
                if (f->GetSelectable())
                    f->SetSelected(!f->FSelected);
                Anchor = f;
            }
            break;
        default:
            break;
        }
        SelectMode = smPlain;
    } else if (key.Kind == kdChar && key.Key == vkReturn) {
        if (TFrameListItem* f = GetSelected())
            f->Click();
        key.Handled = true;
    }
}

int32_t TFrameList::HitTest(int32_t, int32_t)
{
    return 0;  // the empty area below the items belongs to the host
}

// The widest row decides. Hidden rows count here, whereas GetHeightForWidth leaves them out.
int32_t TFrameList::GetPreferredWidth()
{
    int32_t w = 0;
    for (TFrameListItem* it : FItems)
        w = std::max(w, it->GetPreferredWidth());
    return w;
}

int32_t TFrameList::GetHeightForWidth(int32_t w)
{
    int32_t h = 0;
    for (TFrameListItem* it : FItems)
        if (it->GetVisible())
            h += it->GetHeightForWidth(w);
    return h;
}

TFrameList* CreateFrameList(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameList(frame), name);
}

// --- TFrameListItem --------------------------------------------------------------------------

TFrameListItem::TFrameListItem(TFrameList* list, int32_t index)
    : TFrameControl(NewListItemFrame(list, index))
{
    // InsertItem asserts that the item is a child of the list, which holds because the base was
    // built on a frame made among the list's.
    if (index >= 0)
        list->InsertItem(this, index);
    // Virtual calls in a constructor stay at this class, so this sets FSelectable even for a
    // TDivItem, whose own SetSelectable does nothing.
    SetSelectable(true);
}

// Leaves the list first, so that FItems, the anchor and the focus keep no pointer to a disposed
// item. Clear and the list's Dispose have reset FList already, which skips this.
void TFrameListItem::Dispose()
{
    if (FList)
        FList->RemoveItem(this);
    TFrameControl::Dispose();
}

// Negative values all count as -1. An item in the list is clamped to the last place, one outside
// it to the end: with 4 items, SetIndex(10) moves a member to 3 and adds an outsider at 4.
void TFrameListItem::SetIndex(int32_t index)
{
    if (index < 0)
        index = -1;
    if (index == FItemIndex)
        return;
    if (FList) {
        if (index < 0)
            FList->RemoveItem(this);
        else
            FList->InsertItem(this, std::min(index, FList->GetCount() - 1));
    } else if (auto* l = dynamic_cast<TFrameList*>(Parent()); l && index >= 0) {
        l->InsertItem(this, std::min(index, l->GetCount()));
    }
}

TFrameCaption* TFrameListItem::FindCaption() const
{
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (auto* c = dynamic_cast<TFrameCaption*>(GetChild(i)))
            return c;
    return nullptr;
}

// Can return nil: an item with no caption and no parent gets none.
TFrameCaption* TFrameListItem::GetCaption()
{
    TFrameCaption* c = FindCaption();
    if (c || !Parent())
        return c;
    c = CreateFrameCaption(CreateChildFrame(), u"");
    DropSizeCache();
    const TItemPadding p = GetPadding();
    // The max calls stop a small item from giving an inverted rectangle. With left and right
    // padding of 4 and a width of 6, the right edge becomes 4 instead of 2 and the caption has no
    // width.
    c->SetBoundsRect({p.Left, p.Top, std::max(p.Left, Width() - p.Right),
                      std::max(p.Top, Height() - p.Bottom)});
    Invalidate();
    return c;
}

uint8_t TFrameListItem::StateBits() const
{
    uint8_t s = FSelected ? lsSelected : 0;
    if (FList && FList->ActiveControl() == this)
        s |= lsFocused;
    return s;
}

// Joins the bounds of the children other than captions. The first one found starts the union, so
// the placeholder value never enters it; with none the result is all zeros.
TRect TFrameListItem::GetChildrenRect()
{
    TRect r = kEmptyRect;
    bool any = false;
    for (int32_t i = 0; i < ChildCount(); ++i) {
        TFrameControl* c = GetChild(i);
        if (dynamic_cast<TFrameCaption*>(c))
            continue;
        r = any ? UnionRect(r, c->GetBoundsRect()) : c->GetBoundsRect();
        any = true;
    }
    return any ? r : TRect{0, 0, 0, 0};
}

void TFrameListItem::SetSelectable(bool b)
{
    FSelectable = b;
}

// Does not ask whether the item is selectable; callers check that first. The flag changes before
// the font broadcast because GetFont reads it through StateBits.
void TFrameListItem::SetSelected(bool b)
{
    if (b == FSelected)
        return;
    FSelected = b;
    BroadcastFontChanged();
    Invalidate();
    // The row below draws its top line by this row's state.
    if (FList)
        if (TFrameListItem* below = FList->GetItem(FItemIndex + 1))
            below->Invalidate();
    Change(nullptr);
}

bool TFrameListItem::GetSelectable()
{
    return FSelectable;
}

TItemPadding TFrameListItem::GetPadding()
{
    return FList ? FList->GetItemPadding() : TItemPadding{};
}

void TFrameListItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    if (code != fcChange)
        return;
    auto* c = dynamic_cast<TFrameControl*>(sender);
    // Reacts to direct children alone. The cached sizes go before Change, since Change may lay out
    // the list at once and ask for this row's height.
    if (c && c->Parent() == this) {
        DropSizeCache();
        Change(nullptr);
    }
}

void TFrameListItem::Paint(TDrawSurfaceEx* surface)
{
    if (!FList || FList->OwnerDraw || !FList->Theme())
        return;
    // The neighbours' states go to the theme as well; the first and last rows pass 0 for the
    // missing one.
    const TFrameListItem* above = FList->GetItem(FItemIndex - 1);
    const TFrameListItem* below = FList->GetItem(FItemIndex + 1);
    FList->Theme()->PaintItem(FList->ListActive(), IsEnabled(), StateBits(),
                              above ? above->StateBits() : 0, below ? below->StateBits() : 0,
                              surface, {0, 0, Width(), Height()});
}

// Turns a mouse event into a focus change with the mode its modifiers ask for. The item must be in
// a list. The previous mode is put back at the end.
void TFrameListItem::SelectByMouse(TMouseEx& mouse)
{
    TFrameList* list = FList;
    auto keep = TRef<TFrameList>::Share(list);
    TListUpdate u(list);
    const int32_t saved = list->SelectMode;
    const TShiftState mods = mouse.Shift & kModifierBits;
    if (mods == 0)
        list->SelectMode = smPlain;
    else if (mods == ssShift)
        list->SelectMode = smRange;
    else if (mods == ssCtrl)
        list->SelectMode = smToggle;
    else if (mods == (ssShift | ssCtrl))
        list->SelectMode = smExtend;
    list->HotTrackFocusing = list->HotTrack && mouse.Kind == fkMove;
    // A held mouse dragged over other rows picks the row under it.
    TFrameListItem* target = nullptr;
    if (mouse.Pos.X >= 0 && mouse.Pos.X < Width() && mouse.Pos.Y >= 0 && mouse.Pos.Y < Height()) {
        target = this;
    } else {
        // Mouse positions are relative to this item, so its own position is added. For an item at
        // Y 40, a mouse Y of -5 means list Y 35, which is in the row above.
        const TPoint p = GetPosition();
        if (p.X + mouse.Pos.X >= 0 && p.X + mouse.Pos.X < list->Width())
            target = list->ItemAtY(p.Y + mouse.Pos.Y);
    }
    // A disabled or unselectable row under the mouse counts as none, and the focus is then
    // cleared.
    if (target && !(target->GetSelectable() && target->IsEnabled()))
        target = nullptr;
    int32_t selected = 0;
    if (target && target == list->GetSelected())
        for (TFrameListItem* it : list->FItems)
            if (it->FSelected && ++selected > 1)
                break;
    if (selected > 1) {
        // Clear and set again, so the mode applies again: a plain click on one of several
        // selected rows keeps only that one.
        list->SetActiveControl(nullptr);
        list->SetActiveControl(target);
    } else {
        list->SetActiveControl(target);
    }
    list->HotTrackFocusing = false;
    // Comes after the focus change, which in toggle mode leaves the selection alone; flipping here
    // makes one change per click.
    if (list->SelectMode == smToggle && list->MultiSelect && target)
        target->SetSelected(!target->FSelected);
    list->SelectMode = saved;
}

// Selection comes first, then the base handling, then the click. The shared reference keeps the
// item valid if a handler removes it on the way.
void TFrameListItem::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkWheel) {
        if (FList)
            FList->MouseEvent(mouse);
        return;
    }
    if (!GetSelectable() || !IsEnabled())
        return;
    auto keep = TRef<TFrameListItem>::Share(this);
    if (FList) {
        const bool press = mouse.Kind == fkDown;
        const bool plainPress = press && mouse.Button == fbLeft && !mouse.Captured;
        if (plainPress)
            FList->SetFocus();
        if (press)
            FClickPending = false;
        // A press on a row that is selected but not focused waits for the release, so a selection
        // of several rows survives while the button is held. Presses on other rows select at once.
        if (plainPress && FSelected && FList->GetSelected() != this)
            FClickPending = true;
        const bool hotMove = FList->HotTrack && mouse.Kind == fkMove;
        if ((plainPress && !FClickPending) || hotMove) {
            SelectByMouse(mouse);
        } else if (FClickPending && mouse.Kind == fkUp && mouse.Button == fbLeft) {
            FClickPending = false;
            if (FList)
                SelectByMouse(mouse);
        }
    }
    TFrameControl::MouseEvent(mouse);
    // A click needs the left button released while it is captured by a left press, so a release
    // whose press began elsewhere does not count.
    if (mouse.Kind == fkUp && mouse.Button == fbLeft && mouse.Captured &&
        mouse.CaptureButton == fbLeft) {
        Click();
    } else if (mouse.Kind == fkDoubleClick && mouse.Button == fbLeft &&
               (!mouse.Captured || mouse.CaptureButton == fbLeft) && FList) {
        FList->Click();
    }
}

void TFrameListItem::MouseLeave()
{
    // With hot tracking the focus follows the mouse, so it goes when the mouse leaves the focused
    // row.
    if (FList && FList->HotTrack && FList->GetSelected() == this)
        FList->SetActiveControl(nullptr);
    TFrameControl::MouseLeave();
}

void TFrameListItem::FontAndRepaint()
{
    if (FList && FList->OwnerDraw)
        return;
    BroadcastFontChanged();
    Invalidate();
}

void TFrameListItem::EnabledChanged()
{
    FontAndRepaint();
    TFrameControl::EnabledChanged();
}

// Hidden rows take no space, so showing or hiding one calls for a new layout.
void TFrameListItem::VisibleChanged()
{
    if (FList)
        FList->Change(nullptr);
    TFrameControl::VisibleChanged();
}

// Fits the caption to the padding box again. FindCaption is used so that a resize does not create
// one.
void TFrameListItem::Resize()
{
    if (TFrameCaption* c = FindCaption()) {
        const TItemPadding p = GetPadding();
        c->SetBoundsRect({p.Left, p.Top, std::max(p.Left, Width() - p.Right),
                          std::max(p.Top, Height() - p.Bottom)});
    }
    TFrameControl::Resize();
}

void TFrameListItem::FocusChanged(bool focused)
{
    FontAndRepaint();
    TFrameControl::FocusChanged(focused);
}

// Listening for the child's changes is what brings them to HandleEvent; ChildRemoved must undo it
// for the same event code.
void TFrameListItem::ChildAdded(TFrameControl* child)
{
    TFrameControl::ChildAdded(child);
    child->GetEvents()->Add(fcChange, this);
    DropSizeCache();
}

void TFrameListItem::ChildRemoved(TFrameControl* child)
{
    TFrameControl::ChildRemoved(child);
    child->GetEvents()->Remove(fcChange, this);
    DropSizeCache();
}

void TFrameListItem::Change(void* obj)
{
    TFrameControl::Change(obj);
    if (FList)
        FList->Change(this);
}

// Keys the item does not handle go to the list, which does the navigation.
void TFrameListItem::KeyEvent(TKeyboardData& key)
{
    TFrameControl::KeyEvent(key);
    if (FList && !key.Handled)
        FList->KeyEvent(key);
}

void TFrameListItem::GetFont(TFontParams& font)
{
    TControlStyles* s = GetStyles();
    font = s ? s->DefFont : TFontParams{};
    if (FList && FList->Theme())
        FList->Theme()->GetItemFont(FList->Focused() && !FList->OwnerDraw, IsEnabled(),
                                    StateBits(), font);
}

// Outside a list this is the present width. Inside, it is the visible caption's width plus
// padding, kept until DropSizeCache; without a visible caption the padding alone remains.
int32_t TFrameListItem::GetPreferredWidth()
{
    if (!FList)
        return Width();
    if (!FSizeValid) {
        const TItemPadding p = GetPadding();
        TFrameCaption* c = FindCaption();
        FPreferredWidth =
            (c && c->GetVisible() ? c->GetPreferredWidth() : 0) + p.Left + p.Right;
        FSizeValid = true;
    }
    return FPreferredWidth;
}

// An item without a visible caption keeps its present height, so rows with other content must be
// sized by whoever fills them.
int32_t TFrameListItem::GetHeightForWidth(int32_t w)
{
    if (!FList)
        return Height();
    TFrameCaption* c = FindCaption();
    if (!c || !c->GetVisible())
        return Height();
    for (int32_t i = 0; i < FHeightCount; ++i)
        if (FCachedWidths[i] == w)
            return FCachedHeights[i];
    const TItemPadding p = GetPadding();
    const int32_t h = c->GetHeightForWidth(std::max(0, w - p.Left - p.Right)) + p.Top + p.Bottom;
    // When both slots are taken, the older entry makes room: after widths 100, 200 and 300 the
    // cache holds 200 and 300.
    if (FHeightCount == 2) {
        FCachedWidths[0] = FCachedWidths[1];
        FCachedHeights[0] = FCachedHeights[1];
        FHeightCount = 1;
    }
    FCachedWidths[FHeightCount] = w;
    FCachedHeights[FHeightCount] = h;
    ++FHeightCount;
    return h;
}

// --- TDivItem --------------------------------------------------------------------------------

TDivItem::TDivItem(TFrameList* list, int32_t index, int32_t height)
    : TFrameListItem(list, index), DivHeight(height)
{
    // Set directly, because the base constructor turned it on and this class's SetSelectable does
    // nothing.
    FSelectable = false;
    DropSizeCache();
    // Entering the list in the base constructor may already have laid it out, before DivHeight was
    // set and with the base class's height rule. This second change gives the row its real height.
    if (GetList())
        GetList()->Change(nullptr);
}

// The width plays no part. A height of 0 or more is used as given; a negative one gives the
// padding plus 2 pixels for the lines, so padding of 3 above and below makes 8.
int32_t TDivItem::GetHeightForWidth(int32_t)
{
    if (DivHeight >= 0)
        return DivHeight;
    if (!GetList())
        return 2;
    const TItemPadding p = GetPadding();
    return p.Top + p.Bottom + 2;
}

void TDivItem::Paint(TDrawSurfaceEx* surface)
{
    if (DivHeight >= 0)
        return;
    TControlStyles* s = GetStyles();
    if (!s || !s->Store)
        return;
    const TItemPadding p = GetPadding();
    const bool dark = s->IsDark();
    const TColor32 first = s->Store->RampColor(dark ? -0.2 : 0.4);
    const TColor32 second = s->Store->RampColor(dark ? 0.5 : -0.1);
    const int32_t r = Width() - p.Right;
    // Two lines of one pixel each, directly below one another, fill the 2 pixels GetHeightForWidth
    // adds between the paddings.
    surface->FillRect({p.Left, p.Top, r, p.Top + 1}, first);
    surface->FillRect({p.Left, p.Top + 1, r, p.Top + 2}, second);
}

}  // namespace kov
