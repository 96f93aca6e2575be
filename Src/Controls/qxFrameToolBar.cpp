// qxFrameToolBar - tool bars and status bars over a host control's children.
#include "qxFrameToolBar.h"
#include "qxFramePublishButton.h"
#include "qxFrameToolControls.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxStdFrameControls.h"
#include "qxCaseFolding.h"
#include "qxDrawSurface.h"
#include "qxLocal.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// The helper listens to the host for these codes in addition to its items. A host resize lays the
// row out again, while a host fcDestroy reaches HandleEvent and changes no entry.
constexpr int32_t kHostEvents[] = {fcResize, fcDestroy};

// Realign treats these items apart: they keep their width, take nearly the full host height and
// ignore the margin at the end of the row where they stand.
bool IsPublishItem(const TFrameControl* c)
{
    return dynamic_cast<const TFramePublishButton*>(c) != nullptr;
}

bool IsButtonItem(const TFrameControl* c)
{
    return dynamic_cast<const TFrameSpeedButton*>(c) || dynamic_cast<const TFrameButton*>(c);
}

}  // namespace

// ---- separator ----

void TFrameDivControl::Paint(TDrawSurfaceEx* surface)
{
    TFrameControl::Paint(surface);
    TControlStyles* styles = GetStyles();
    // Without a style store there are no ramp colours to ask for, so just the base painting shows.
    if (!styles || !styles->Store)
        return;
    const double s = styles->ScaleX;
    const int32_t inset = int32_t(std::trunc(3 * s));
    const bool dark = styles->IsDark();
    const TColor32 left = styles->Store->RampColor(dark ? -0.2 : 0.4);
    const TColor32 right = styles->Store->RampColor(dark ? 0.5 : -0.1);
    // The two lines meet at the middle: at width 10, x is 5 and they fill columns 5 and 6. The
    // ramp values change sign with the dark style.
    const int32_t x = Width() / 2;
    surface->FillRect({x, inset, x + 1, Height() - inset}, left);
    surface->FillRect({x + 1, inset, x + 2, Height() - inset}, right);
}

// Has the shape of an item factory, so it can be passed to AddItemFromFactory; the status bar also
// calls it directly. The height comes from the root control and is provisional, since both Realign
// methods set it again from the host's height and margins.
TFrameControl* CreateSeparator(TToolBarHelper& helper, TDrawFrame* frame, const void*)
{
    auto* div = HandToParent(new TFrameDivControl(frame), u"separator");
    const double s = helper.Host()->GetStyles() ? helper.Host()->GetStyles()->ScaleX : 1;
    TFrameControl* root = GetRootControl(helper.Host());
    div->SetSize(int32_t(std::trunc(10 * s)),
                 std::max(0, root->Height() - 2 * int32_t(std::trunc(3 * s))));
    return div;
}

TFrameControl* CreateSpacer(TToolBarHelper& helper, TDrawFrame* frame, const void*)
{
    auto* spacer = HandToParent(new TFrameControl(frame), u"spacer");
    const double s = helper.Host()->GetStyles() ? helper.Host()->GetStyles()->ScaleX : 1;
    spacer->SetSize(int32_t(std::trunc(10 * s)), int32_t(std::trunc(10 * s)));
    return spacer;
}

// ---- the helper ----

TToolBarHelper::TToolBarHelper(TFrameControl* host, const UnicodeString& name, bool attach)
    : FHost(host), FName(name)
{
    FEvents = New<TEvents>(this, 16);
    const double s = HostScale();
    // The base margin is 6 and is truncated after scaling: scale 1.5 gives 9 on each side.
    const int32_t m = int32_t(std::trunc(std::round(10 * 0.6) * s));
    FMargins = {m, m, m, m};
    if (attach) {
        host->AddTag(this);
        FAttached = true;
    }
    // Done with or without attach, because the row has to follow the host's size in both cases.
    host->GetEvents()->AddCodes(kHostEvents, this);
}

// Drops the pointers without freeing the item controls, which belong to the host.
void TToolBarHelper::Dispose()
{
    FIdIndex.clear();
    FItems.clear();
    FEvents.Reset();
    TEventHandler::Dispose();
}

double TToolBarHelper::HostScale() const
{
    TControlStyles* styles = FHost ? FHost->GetStyles() : nullptr;
    return styles ? styles->ScaleX : 1;
}

// Nested updates count down, and the layout runs once when the outermost one ends. A surplus call
// at zero is ignored, so the count can't go negative here.
void TToolBarHelper::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

// A layout asked for inside an update is skipped here and made up for by the EndUpdate that brings
// the count to zero.
void TToolBarHelper::Changed()
{
    if (!IsUpdating())
        Realign();
}

void TToolBarHelper::Subscribe(TFrameControl* control, bool forwardClick, bool forwardChange)
{
    TEvents* events = control->GetEvents();
    // The makers subscribe the helper to what their items report; only the codes the bar
    // always needs are taken out first, so they are never doubled.
    while (events->Remove(fcDestroy, this)) {
    }
    while (events->Remove(fcResize, this)) {
    }
    // Click and change are not removed beforehand, so what a maker has already registered stays.
    // That is why AddItemFromFactory passes false for both flags.
    if (forwardClick)
        events->Add(fcClick, this);
    if (forwardChange)
        events->Add(fcChange, this);
    events->Add(fcDestroy, this);
    events->Add(fcResize, this);
}

// Several controls may share one id; they are kept in the order they were indexed, which need not
// be their order on the bar.
void TToolBarHelper::Index(const UnicodeString& id, TFrameControl* control)
{
    FIdIndex[id].push_back(control);
}

int32_t TToolBarHelper::InsertItem(int32_t index, const UnicodeString& id, TFrameControl* control,
                                   bool forwardClick, bool forwardChange)
{
    if (!control)
        return -1;
    // The removal comes before the clamp because it shortens the list. With A, B, C on the bar,
    // inserting A at 3 leaves two items, the index becomes 2 and the row reads B, C, A. DeleteItem
    // is virtual, so a status bar drops the old separator on the way.
    if (IndexOfControl(control) >= 0)
        RemoveControl(control);
    index = std::clamp(index, 0, GetCount());
    FItems.insert(FItems.begin() + index, {id, control});
    Changed();
    Subscribe(control, forwardClick, forwardChange);
    Index(id, control);
    return index;
}

// Takes out the row entry and ends the helper's subscriptions to the control. It neither lays the
// row out nor touches the id index; RemoveControl and ExtractItem follow it with Unindex.
bool TToolBarHelper::DeleteItem(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return false;
    TFrameControl* control = FItems[size_t(index)].second;
    FItems.erase(FItems.begin() + index);
    if (control)
        control->GetEvents()->RemoveHandler(this);
    return true;
}

void TToolBarHelper::ExchangeItems(int32_t a, int32_t b)
{
    if (a >= 0 && b >= 0 && a < GetCount() && b < GetCount())
        std::swap(FItems[size_t(a)], FItems[size_t(b)]);
}

// The id must match exactly as stored. The result tells whether the id was known, not whether the
// control was in its list.
bool TToolBarHelper::Unindex(const UnicodeString& id, TFrameControl* control)
{
    auto it = FIdIndex.find(id);
    if (it == FIdIndex.end())
        return false;
    if (!control) {
        FIdIndex.erase(it);
        return true;
    }
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
    // An id whose last control has gone loses its key too, so the index holds no empty lists after
    // this.
    if (list.empty())
        FIdIndex.erase(it);
    return true;
}

bool TToolBarHelper::RemoveControl(TFrameControl* control)
{
    const int32_t i = IndexOfControl(control);
    if (i < 0)
        return false;
    // Copied, because DeleteItem erases the entry that holds the id and Unindex still needs it.
    const UnicodeString id = FItems[size_t(i)].first;
    DeleteItem(i);
    Unindex(id, control);
    return true;
}

TFrameControl* TToolBarHelper::ExtractItem(const UnicodeString& id)
{
    const int32_t i = IndexOfId(id);
    if (i < 0)
        return nullptr;
    TFrameControl* control = FItems[size_t(i)].second;
    // The search above ignores case but the id index does not, so the stored spelling is the one
    // to unindex: asking for "Open" may find an item kept as "open".
    const UnicodeString stored = FItems[size_t(i)].first;
    DeleteItem(i);
    Unindex(stored, control);
    return control;
}

UnicodeString TToolBarHelper::GetItemId(int32_t index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].first : UnicodeString();
}

TFrameControl* TToolBarHelper::GetItemControl(int32_t index) const
{
    return index >= 0 && index < GetCount() ? FItems[size_t(index)].second : nullptr;
}

// A negative start counts as 0. To walk through repeated entries, pass the last result plus one
// until -1 comes back.
int32_t TToolBarHelper::IndexOfControl(const TFrameControl* control, int32_t start) const
{
    for (int32_t i = std::max(start, 0); i < GetCount(); ++i)
        if (FItems[size_t(i)].second == control)
            return i;
    return -1;
}

int32_t TToolBarHelper::IndexOfId(const UnicodeString& id, int32_t start) const
{
    for (int32_t i = std::max(start, 0); i < GetCount(); ++i)
        if (SameText(FItems[size_t(i)].first, id))
            return i;
    return -1;
}

// Uses the hash index, so case matters here, unlike in IndexOfId. Among controls with the same id
// it returns the one indexed first, wherever it stands in the row.
TFrameControl* TToolBarHelper::FindItem(const UnicodeString& id) const
{
    auto it = FIdIndex.find(id);
    return it == FIdIndex.end() || it->second.empty() ? nullptr : it->second.front();
}

int32_t TToolBarHelper::AddItemFromFactory(int32_t index, const TToolItemFactory& factory,
                                           const UnicodeString& id, const void* extra)
{
    if (!factory)
        return -1;
    // The frame is created before the factory runs, and a factory that returns nil makes the whole
    // call return -1 with nothing inserted.
    TFrameControl* control = factory(*this, FHost->CreateChildFrame(), extra);
    if (!control)
        return -1;
    control->SetName(id);
    return InsertItem(index, id, control, false, false);
}

void TToolBarHelper::SetAlignment(uint8_t value)
{
    if (Alignment == value)
        return;
    Alignment = value;
    Changed();
}

void TToolBarHelper::SetSpacing(int32_t pixels)
{
    if (FSpacing == pixels)
        return;
    // Goes straight to Realign, as SetMargins does, so the row is laid out at once even between
    // BeginUpdate and EndUpdate; SetAlignment waits for the end.
    FSpacing = pixels;
    Realign();
}

void TToolBarHelper::SetMargins(const TRect& margins)
{
    FMargins = margins;
    Realign();
}

void TToolBarHelper::Translate(UnicodeString& text, const UnicodeString& key,
                               const UnicodeString& def)
{
    if (OnTranslate)
        OnTranslate(text, key, def);
    else
        text = GetTranslation(u"MainForm", key, def);
}

void TToolBarHelper::UpdateCaptions()
{
    // New texts can resize many items. Inside the bracket their resize events are ignored, and
    // EndUpdate lays the row out once.
    BeginUpdate();
    for (const auto& [id, control] : FItems) {
        // The drive chooser's caption names the chosen folder, so a translation must not overwrite
        // it.
        if (SameText(id, u"drive") || !control)
            continue;
        TFrameCaption* caption = nullptr;
        if (auto* b = dynamic_cast<TFrameButton*>(control))
            caption = b->GetCaption();
        else if (auto* sb = dynamic_cast<TFrameSpeedButton*>(control))
            caption = sb->GetCaption();
        else if (auto* pb = dynamic_cast<TFramePublishButton*>(control))
            caption = pb->GetCaption();
        else if (auto* comment = dynamic_cast<TFrameToolComment*>(control))
            caption = comment->Label;
        else
            caption = dynamic_cast<TFrameCaption*>(control);
        if (!caption)
            continue;
        UnicodeString text;
        // The item's id is the translation key, so an id doubles as the name of its text.
        Translate(text, id, UnicodeString());
        caption->SetText(text);
        // The gap between an icon and its text shows only with a text.
        if (TFrameControl* gap = caption->FindControl(u"spacer", false))
            gap->SetVisible(!text.empty());
    }
    EndUpdate();
}

void TToolBarHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Realign resizes items and their resize events come back here; dropping them while the count
    // is above zero keeps a layout from starting another one.
    if (IsUpdating())
        return;
    auto* control = dynamic_cast<TFrameControl*>(sender);
    // The host gets -1 like a stranger, so apart from the resize case its events end at the index
    // test below.
    const int32_t index = control && control != FHost ? IndexOfControl(control) : -1;
    if (code == fcDestroy) {
        if (control && control != FHost && index >= 0) {
            // No entry outlives its control.
            const UnicodeString id = FItems[size_t(index)].first;
            FItems.erase(FItems.begin() + index);
            Unindex(id, control);
        }
        return;
    }
    if (code == fcResize) {
        if (control == FHost || index >= 0)
            Realign();
        return;
    }
    if (index < 0)
        return;
    // With OnClick set, a click goes there and is not fired again. Other codes, and clicks without
    // OnClick, go to the bar's own listeners with the item as sender.
    if (code == fcClick && OnClick) {
        OnClick(*this, index);
        return;
    }
    FEvents->FireFrom(control, code, param);
}

// Works in two passes: the first sizes the items and sums their widths, the second places them
// from a start that depends on that sum. It ignores the update count, so a direct call lays out
// even during an update.
void TToolBarHelper::Realign()
{
    if (FItems.empty() || !FHost)
        return;
    const double s = HostScale();
    const int32_t one = int32_t(std::trunc(1 * s));
    const int32_t L = FMargins.Left, T = FMargins.Top, R = FMargins.Right, B = FMargins.Bottom;
    const int32_t H = FHost->Height(), W = FHost->Width();
    const int32_t inner = H - (T + B);
    int32_t total = 0;
    BeginUpdate();  // the items' own resize events change nothing while the row is laid
    for (const auto& [id, c] : FItems) {
        if (!c)
            continue;
        if (IsPublishItem(c)) {
            c->SetSize(c->Width(), H - one);
        } else {
            // The requested width is never below the current one, so items grow here but don't
            // shrink. For a button with width 20, preferred width 60 and inner height 24, the
            // first layout asks for 24 and the next for 60.
            int32_t w = std::max(c->GetPreferredWidth(), c->Width());
            // A button narrower than the row becomes square once; the next layout, finding it
            // no longer narrower, gives it its own width.
            if (IsButtonItem(c) && c->Width() < inner)
                w = inner;
            c->SetSize(w, inner);
        }
        // A spacing is counted after the last item as well, so a row packed to the right ends one
        // spacing before its margin.
        total += c->Width() + FSpacing;
    }
    TFrameControl* first = FItems.front().second;
    TFrameControl* last = FItems.back().second;
    int32_t x = 0;
    if (Alignment == 0) {
        x = first && IsPublishItem(first) ? one : L;
    } else if (Alignment == 2) {
        // With W 200, R 6 and a total of 56, the row starts at 138. If the last item is a publish
        // button, R is given back and the row moves to one scaled pixel from the edge.
        x = W - R - total;
        if (last && IsPublishItem(last))
            x += R - one;
    }
    for (const auto& [id, c] : FItems) {
        if (!c)
            continue;
        // Centres an item that kept a height of its own: with H 36, margins of 6 and height 16, y
        // is 10. An item taller than the inner height would come out above the margin, so T is the
        // floor.
        const int32_t y = IsPublishItem(c) ? 0 : std::max(T, (H - c->Height() - (T + B)) / 2 + T);
        c->SetPosition(x, y);
        x += c->Width() + FSpacing;
    }
    // EndUpdate would call Changed at zero and so start Realign again without end; this just
    // lowers the count.
    LeaveLayout();
}

// ---- status bars ----

void TToolBarHelper_StatusBar::Dispose()
{
    FSeparators.clear();
    FMinWidths.clear();
    TToolBarHelper::Dispose();
}

TFrameDivControl* TToolBarHelper_StatusBar::GetSeparator(int32_t index) const
{
    // Out of range gives nil, which callers rely on while an item has been inserted and its
    // separator has not.
    return index >= 0 && index < int32_t(FSeparators.size()) ? FSeparators[size_t(index)]
                                                              : nullptr;
}

int32_t TToolBarHelper_StatusBar::InsertItem(int32_t index, const UnicodeString& id,
                                             TFrameControl* control, bool forwardClick,
                                             bool forwardChange)
{
    // The base call already lays the row out through the virtual Realign, at a moment when this
    // item has no separator or least width yet. Both are then inserted at the same index, since
    // the three lists run parallel.
    const int32_t at = TToolBarHelper::InsertItem(index, id, control, forwardClick, forwardChange);
    if (at < 0)
        return at;
    auto* separator =
        static_cast<TFrameDivControl*>(CreateSeparator(*this, FHost->CreateChildFrame(), nullptr));
    FSeparators.insert(FSeparators.begin() + std::min<size_t>(size_t(at), FSeparators.size()),
                       separator);
    FMinWidths.insert(FMinWidths.begin() + std::min<size_t>(size_t(at), FMinWidths.size()),
                      control->Width());
    // Repeats the layout now that the new field has its own separator.
    Changed();
    return at;
}

bool TToolBarHelper_StatusBar::DeleteItem(int32_t index)
{
    if (!TToolBarHelper::DeleteItem(index))
        return false;
    if (index < int32_t(FSeparators.size())) {
        FMinWidths.erase(FMinWidths.begin() + index);
        TFrameDivControl* separator = FSeparators[size_t(index)];
        FSeparators.erase(FSeparators.begin() + index);
        // The bar made the separator itself, so it frees it, while the item's control stays alive
        // for the caller. The pointer leaves the list first.
        Free(separator);
    }
    return true;
}

int32_t TToolBarHelper_StatusBar::ContentRight() const
{
    // From the fields' widths as the next layout places them, not from where they stand: the
    // bar beside may be laid out first.
    const int32_t n = GetCount();
    // Follows the left-packed layout: with a margin of 6, slots of 60 and 40 and separators of 10,
    // the result is 116. The last field's separator is hidden there and so isn't counted.
    int32_t right = FMargins.Left;
    for (int32_t d = 0; d < n; ++d) {
        const TFrameControl* c = FItems[size_t(d)].second;
        if (!c || !c->GetVisible())
            continue;
        right += std::max(c->Width(), d < int32_t(FMinWidths.size()) ? FMinWidths[size_t(d)] : 0);
        if (const TFrameDivControl* separator = GetSeparator(d); separator && d != n - 1)
            right += separator->Width();
    }
    return right;
}

void TToolBarHelper_StatusBar::FitToRoom(int32_t room)
{
    const int32_t n = GetCount();
    int32_t total = 0;
    TFrameCaption* first = nullptr;
    int32_t firstIndex = -1;
    for (int32_t d = 0; d < n; ++d) {
        TFrameControl* c = FItems[size_t(d)].second;
        if (!c || !c->GetVisible())
            continue;
        if (auto* text = dynamic_cast<TFrameCaption*>(c)) {
            // Back to the preferred width first, so that a cut made by an earlier layout does not
            // last once there is room again.
            text->SetSize(text->GetPreferredWidth(), text->Height());
            if (!first) {
                first = text;
                firstIndex = d;
            }
        }
        total += std::max(c->Width(), d < int32_t(FMinWidths.size()) ? FMinWidths[size_t(d)] : 0);
        // In a row packed to the right a separator stands left of its field, so the field at index
        // 0 has none to count.
        if (TFrameDivControl* separator = GetSeparator(d); separator && d > 0)
            total += separator->Width();
    }
    if (first && total > room) {
        // The cut field takes its slot from its cut width, not from its first width.
        const int32_t slot = std::max(first->Width(), firstIndex < int32_t(FMinWidths.size())
                                                          ? FMinWidths[size_t(firstIndex)]
                                                          : 0);
        // Just the first text field gives way. With a total of 300, room for 250 and a slot of
        // 120, it is cut to 70; if the excess is larger than the slot, the width stops at 0.
        // Lowering its least width too is what frees the space.
        const int32_t width = std::max(0, slot - (total - room));
        if (firstIndex < int32_t(FMinWidths.size()))
            FMinWidths[size_t(firstIndex)] = std::min(FMinWidths[size_t(firstIndex)], width);
        first->SetEllipsis(true);
        first->SetSize(width, first->Height());
    }
}

// Alignment 1 leaves the fields where they are. Alignment 0 walks from the left margin to the
// right; alignment 2 starts at the right margin and walks the fields backwards to the left.
void TToolBarHelper_StatusBar::Realign()
{
    if (Alignment == 1 || FItems.empty() || !FHost)
        return;
    const int32_t L = FMargins.Left, T = FMargins.Top, R = FMargins.Right, B = FMargins.Bottom;
    const int32_t H = FHost->Height(), W = FHost->Width();
    const int32_t n = GetCount();
    int32_t x = Alignment == 0 ? L : W - R;
    BeginUpdate();
    // Runs inside the update bracket because it resizes fields. The limit is an x position, so
    // with W 400, R 6 and a limit of 150 the room is 244.
    if (Alignment == 2 && LeftLimit)
        FitToRoom(W - R - LeftLimit());
    for (int32_t k = 0; k < n; ++k) {
        const int32_t d = Alignment == 0 ? k : n - 1 - k;
        TFrameControl* c = FItems[size_t(d)].second;
        if (!c || !c->GetVisible())
            continue;
        c->SetSize(c->Width(), H - T - B);
        const int32_t y = (H - c->Height() - (T + B)) / 2 + T;
        // A field narrower than its least width still takes the whole slot, so its neighbours stay
        // put when its text gets shorter.
        const int32_t slot =
            std::max(c->Width(), d < int32_t(FMinWidths.size()) ? FMinWidths[size_t(d)] : 0);
        if (Alignment == 2) {
            x -= slot;
            c->SetPosition(x, y);
        } else {
            c->SetPosition(x, y);
            x += slot;
        }
        TFrameDivControl* separator = GetSeparator(d);
        if (!separator)
            continue;
        // Separators stand between fields, never at the outer end of the row. For alignment 2 with
        // W 400, R 6, fields of 50 and 60 and separators of 10, the fields land at 274 and 334
        // with the separator at 324.
        const bool shown = (Alignment == 0 && d != n - 1) || (Alignment == 2 && d > 0);
        separator->SetVisible(shown);
        if (!shown)
            continue;
        separator->SetSize(separator->Width(), H - T - B);
        if (Alignment == 2) {
            x -= separator->Width();
            separator->SetPosition(x, y);
        } else {
            separator->SetPosition(x, y);
            x += separator->Width();
        }
    }
    LeaveLayout();
}

}  // namespace kov
