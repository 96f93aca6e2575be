// StylePageStyleList - the style list of the Styles page.
#include "StylePageStyleList.h"
#include "StylePageLists.h"
#include "StylePageQueue.h"
#include "qxCaseFolding.h"
#include "qxControlsCommon.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxInputTypes.h"
#include "qxKOVStyleStorage.h"
#include "qxTextServices.h"
#include "qxStringUtils.h"
#include "qyStringUtils.h"
#include <cmath>
#include <vector>

namespace kov {

// Fills a list box with one entry per collected style and turns the list's events into callbacks
// for the owner. FillStyles rebuilds the entries, names each by its style's GUID, puts the
// selection back by that name and lets ApplyHighlight set the bold names again. Selection changes
// and the entries' mouse events come in through HandleEvent, which calls OnChange, OnMenu or
// OnDoubleClick. The set of GUIDs written by SetHighlighted outlives a refill, so the two may be
// called in either order.
TFrameKOVStylePanel::TFrameKOVStylePanel(TDrawFrame* frame) : TFrameControl(frame)
{
    ListBox = CreateFrameListBox(this, u"listbox");
    ListBox->FitWidth = true;
    ListBox->ListFillsContent = true;
    ListBox->ClipContentWidth = true;
    ListBox->SetScrollBars(sbVertical);
    GetList()->MultiSelect = false;
    GetList()->SetColor(0);
    GetList()->GetEvents()->Add(fcActiveControlChanged, this);
}

TFrameList* TFrameKOVStylePanel::GetList() const { return ListBox->List; }

void TFrameKOVStylePanel::FillStyles(const UnicodeString& category, TKOVStyleStorage* store,
                                     bool translate)
{
    TFrameList* list = GetList();
    // Read before Clear, which drops the entries and the selection with them.
    const UnicodeString keep = GetSelectedName();
    list->BeginUpdate();
    list->Clear();
    if (!store) {
        list->EndUpdate();
        return;
    }
    // Cut to whole pixels: where ScaleX(100) is 150, 5 * 150 / 100 = 7.5 gives a gap of 7.
    const int32_t gap = int32_t(std::trunc(5 * ScaleX(100) / 100.0));
    list->InsertDivider(0, gap);
    for (const TStyleListEntry& e : CollectStyleEntries(store, category)) {
        const TStyleInfo* info = store->StyleInfoAt(e.Index);
        if (!info)
            continue;
        // Appended at the current end, so the entries keep the order of CollectStyleEntries and
        // start at index 1, behind the top divider.
        auto* entry = new TFrameStyleListItem(list, list->GetCount());
        entry->SetName(e.GUID);
        entry->GetEvents()->Add(fcMouseEvent, this);
        GetStyleListItemHelper(entry)->SetStyleInfo(*info, translate);
        Free(entry);  // the list owns it
    }
    list->InsertDivider(list->GetCount(), gap);
    list->EndUpdate();
    ListBox->AlignList();
    if (keep.empty() || !SelectByName(keep)) {
        // Index 1 is the first style, or the bottom divider when the category has none; the
        // GetSelectable test keeps a divider from being chosen as a style.
        TFrameListItem* first = list->GetItem(1);
        if (first && first->GetSelectable())
            SelectByName(first->GetName());
    }
    // A line step scrolls by one entry, or stays as it was when the entry has no height yet; the
    // page step in VertSteps.Y is left to Resize.
    if (TFrameListItem* first = list->GetItem(1); first && first->GetSelectable())
        ListBox->SetScrollSteps(first->Height() > 0 ? first->Height() : ListBox->VertSteps.X,
                                ListBox->VertSteps.Y);
    // The entries are new and so are their captions, so the bold names have to be set again.
    ApplyHighlight();
}

UnicodeString TFrameKOVStylePanel::GetSelectedName() const
{
    TFrameListItem* item = GetList()->GetSelected();
    return item && item->IsSelected() ? item->GetName() : UnicodeString();
}

bool TFrameKOVStylePanel::SelectByName(const UnicodeString& guid)
{
    TFrameList* list = GetList();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        if (!item->GetSelectable() || !SameText(item->GetName(), guid))
            continue;
        list->SetActiveControl(item);
        item->SetSelected(true);
        ListBox->ScrollControlIntoView(item);
        return true;
    }
    return false;
}

// Cuts at the commas, trims each part and skips blank ones: "a, b," gives A and B. The last start
// may equal the length (5 here), where substr still yields an empty string and the loop then ends.
void TFrameKOVStylePanel::SetHighlighted(const UnicodeString& guids)
{
    FHighlighted.clear();
    FHasHighlight = !guids.empty();
    size_t start = 0;
    while (FHasHighlight && start <= guids.size()) {
        size_t comma = guids.find(u',', start);
        if (comma == UnicodeString::npos)
            comma = guids.size();
        UnicodeString one = Trim(guids.substr(start, comma - start));
        if (!one.empty())
            FHighlighted.insert(UpperCase(one));
        start = comma + 1;
    }
    ApplyHighlight();
}

bool TFrameKOVStylePanel::IsHighlighted(const UnicodeString& guid) const
{
    return FHighlighted.count(UpperCase(guid)) != 0;
}

void TFrameKOVStylePanel::ApplyHighlight()
{
    TFrameList* list = GetList();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        if (!dynamic_cast<TFrameStyleListItem*>(item))
            continue;
        TStyleListItemHelper* h = GetStyleListItemHelper(item);
        if (!h->NameCaption)
            continue;
        TFontParams font;
        h->NameCaption->GetFont(font);
        const bool bold = FHasHighlight && IsHighlighted(item->GetName());
        // The bit is cleared as well as set, since a name made bold by an earlier call may have
        // left the set. Only the style field is written back, so the caption keeps the rest of its
        // font.
        font.Style = uint8_t(bold ? (font.Style | fsBold) : (font.Style & ~fsBold));
        h->NameCaption->SetFontFields(font, ffStyle);
    }
}

void TFrameKOVStylePanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcActiveControlChanged && sender == GetList()) {
        if (!GetSelectedName().empty() && OnChange)
            OnChange(this);
        return;
    }
    if (code == fcMouseEvent && param && dynamic_cast<TFrameStyleListItem*>(sender)) {
        auto* entry = static_cast<TFrameStyleListItem*>(sender);
        auto& mouse = *static_cast<TMouseEx*>(param);
        const bool plain = (mouse.Shift & kModifierBits) == 0;
        if (plain && mouse.Kind == fkUp && mouse.Button == fbRight) {
            // The entry is selected before OnMenu runs, so the owner's GetSelectedName already
            // gives the style under the mouse.
            GetList()->SetFocus();
            SelectByName(entry->GetName());
            if (OnMenu)
                OnMenu(this, &mouse);
        } else if (plain && mouse.Kind == fkDown && mouse.Button == fbLeft) {
            // The list reports no change for a press on the entry it has selected already, as
            // the first entry of a fill is before anything was chosen: the owner hears of it
            // here (it ignores a press on the style it has chosen).
            if (OnChange && SameText(GetSelectedName(), entry->GetName()))
                OnChange(this);
        } else if (plain && mouse.Kind == fkDoubleClick && mouse.Button == fbLeft) {
            if (OnDoubleClick)
                OnDoubleClick(this);
        }
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameKOVStylePanel::BubbleKey(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown && key.Key == vkApps) {
        // The key counts as handled even when no OnMenu is set, and the base class does not see
        // it.
        key.Handled = true;
        if (OnMenu)
            OnMenu(this, nullptr);
        return;
    }
    TFrameControl::BubbleKey(key);
}

void TFrameKOVStylePanel::Resize()
{
    TFrameControl::Resize();
    ListBox->SetBoundsRect({0, 0, Width(), Height()});
    // A page step is the panel's height, at least 1 so that a panel without height gives no zero
    // step; the line step from FillStyles is kept.
    if (GetList()->GetCount() > 0)
        ListBox->SetScrollSteps(ListBox->VertSteps.X, std::max(Height(), 1));
}

TFrameKOVStylePanel* CreateStylePanel(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TFrameKOVStylePanel(parent->CreateChildFrame()), name);
}

}  // namespace kov
