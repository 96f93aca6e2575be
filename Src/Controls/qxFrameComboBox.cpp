// qxFrameComboBox - drop-down list helpers.
#include "qxFrameComboBox.h"
#include "qxBitmap.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxImage.h"
#include "qxInputTypes.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qyClock.h"
#include "qyScreen.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Both values are read at each key press, so a change applies at once to every helper, for opening
// as well as closing.
uint8_t PopupShortcutModifiers = ssAlt;
uint16_t PopupShortcutKey = vkDown;

namespace {

// The reopen guard: a click within this time of closing is the click that closed the list.
constexpr int64_t kReopenGuardMs = 199;
// Type-ahead starts a new search after this pause.
constexpr int64_t kTypeAheadPauseMs = 1000;

// An item shorter than the text is rejected before the compare, so the text may equal the item or
// be its beginning, but not run past it.
bool StartsWithText(const UnicodeString& item, const UnicodeString& text)
{
    const auto n = int32_t(text.size());
    return int32_t(item.size()) >= n && CompareTextPart(item, text, 1, 1, n, n) == 0;
}

// The modifiers must be equal, not merely included: with the defaults Alt+Down matches, while
// Ctrl+Alt+Down and plain Down do not.
bool IsShortcut(const TKeyboardData& key)
{
    return key.Kind == kdKeyDown && key.Key == PopupShortcutKey &&
           KeyModifiersOf(key.Shift) == PopupShortcutModifiers;
}

void EditTextGetter(UnicodeString& text, TFrameControl* editor)
{
    auto* e = dynamic_cast<TFrameEditText*>(editor);
    text = e ? e->GetText() : UnicodeString();
}

// Final writes only; a choice that completes the typed text selects the completed rest.
void EditTextSetter(TFrameControl*, TFrameControl* editor, const UnicodeString& text, bool final)
{
    // TComboHelper::Write passes its setterFinal here. Arrow steps, type-ahead and the closing
    // choice therefore reach the edit, while live updates from plain highlight moves leave the
    // typed text alone.
    auto* e = dynamic_cast<TFrameEditText*>(editor);
    if (!e || !final)
        return;
    const UnicodeString& cur = e->GetText();
    if (!cur.empty() && StartsWithText(text, cur)) {
        // The caret is read before SetText replaces the text. With "Ver" typed and the caret at 3,
        // choosing "Version 11" passes 3 and 10 to Select, so further typing replaces the
        // completed part.
        const int32_t caret = e->Caret;
        e->SetText(text);
        e->Select(caret, int32_t(text.size()));
    } else {
        e->SetText(text);
    }
}

void CaptionGetter(UnicodeString& text, TFrameControl* editor)
{
    auto* c = dynamic_cast<TFrameCaption*>(editor);
    text = c ? c->GetText() : UnicodeString();
}

// The final flag is ignored, so a caption also shows the passing choices of a live update, unlike
// an edit.
void CaptionSetter(TFrameControl*, TFrameControl* editor, const UnicodeString& text, bool)
{
    auto* c = dynamic_cast<TFrameCaption*>(editor);
    if (!c)
        return;
    // The item's text as it is: no accelerator stripping or other filtering.
    const TCaptionTextFilter saved = c->GetTextFilter();
    c->SetTextFilter(nullptr);
    c->SetText(text);
    c->SetTextFilter(saved);
}

// Controls of other types, such as check boxes and radio buttons attached through
// AttachControlCombo, are left as they are.
void ButtonState(TFrameControl* control, bool down)
{
    if (auto* b = dynamic_cast<TFrameButton*>(control))
        b->SetDown(down);
    else if (auto* s = dynamic_cast<TFrameSpeedButton*>(control))
        s->SetDown(down);
}

TFrameControl* HostOf(TFrameControl* host, TFrameControl* control)
{
    return host ? host : GetRootControl(control);
}

}  // namespace

// A negative first counts as 0. The result is an index into the whole vector, not an offset from
// first, and -1 means no match.
int32_t FindItemStartingWith(const std::vector<UnicodeString>& items, const UnicodeString& text,
                             int32_t first)
{
    for (int32_t i = std::max(0, first); i < int32_t(items.size()); ++i)
        if (StartsWithText(items[size_t(i)], text))
            return i;
    return -1;
}

namespace {

// The item a control's text shows: the item equal to it (exactly, then ignoring case) before the
// first one it begins ("Version 11" shows "Version 11", not "Version 11 Beta" above it).
int32_t ComboItemOfText(const std::vector<UnicodeString>& items, const UnicodeString& text,
                        int32_t first)
{
    // Each pass covers the whole range before a looser one starts, so an exact match wins even
    // behind a looser one: in "ABC", "abc" the text "abc" gives 1, not 0.
    for (int32_t i = std::max(0, first); i < int32_t(items.size()); ++i)
        if (items[size_t(i)] == text)
            return i;
    for (int32_t i = std::max(0, first); i < int32_t(items.size()); ++i)
        if (SameText(items[size_t(i)], text))
            return i;
    return FindItemStartingWith(items, text, first);
}

}  // namespace

// --- popup helper ----------------------------------------------------------------------------

TPopupHelper::TPopupHelper(TFrameControl* host) : Host(host) {}

// Handlers go first, while the records still name their controls. OnClose is cleared before the
// popup's form services are freed, so that PopupClosed does not run on a helper whose records are
// gone.
void TPopupHelper::Dispose()
{
    for (auto& d : Attachments) {
        if (d->Control)
            d->Control->GetEvents()->RemoveHandler(this);
        if (d->Editor && d->Editor != d->Control)
            d->Editor->GetEvents()->RemoveHandler(this);
    }
    Attachments.clear();
    ActiveControl = nullptr;
    if (TPopupMenu* p = Popup) {
        Popup = nullptr;
        p->OnClose = nullptr;
        Free(p->FormServices);
    }
    TEventHandler::Dispose();
}

// Matches the attached control, not its editor. The record stays owned by Attachments, so the
// pointer is good until the control is detached or the helper disposed.
TComboData* TPopupHelper::FindData(TFrameControl* control) const
{
    if (!control)
        return nullptr;
    for (const auto& d : Attachments)
        if (d->Control == control)
            return d.get();
    return nullptr;
}

// Returns nullptr for a null control and for one that is already attached. Without an editor the
// control serves as its own. Callers may complete the returned record, as AttachEditCombo does
// with CanPopup; each record is allocated separately, so its address survives growth of the
// vector.
TComboData* TPopupHelper::Attach(TFrameControl* control, TFrameControl* editor,
                                 TComboGetter getter, TComboSetter setter,
                                 TComboStateCallback state, bool moveFocus)
{
    if (!control || FindData(control))
        return nullptr;
    auto d = std::make_unique<TComboData>();
    d->Control = control;
    d->Editor = editor ? editor : control;
    d->Getter = std::move(getter);
    d->Setter = std::move(setter);
    d->StateCallback = std::move(state);
    d->MoveFocus = moveFocus;
    // A separate editor needs its own mouse registration for wheel steps. When editor and control
    // are the same, the loop below covers it, and a second registration here would be a duplicate.
    if (d->Editor != control)
        d->Editor->GetEvents()->Add(fcMouseEvent, this);
    for (int32_t code : {fcClick, fcBubbleKey, fcDestroy, fcMouseEvent})
        control->GetEvents()->Add(code, this);
    Attachments.push_back(std::move(d));
    return Attachments.back().get();
}

void TPopupHelper::Detach(TFrameControl* control)
{
    auto it = std::find_if(Attachments.begin(), Attachments.end(),
                           [control](const auto& d) { return d->Control == control; });
    if (it == Attachments.end())
        return;
    // Moved out of the vector, the record lives to the end of this method, so its editor can still
    // be reached after FindData has stopped finding the control.
    std::unique_ptr<TComboData> d = std::move(*it);
    Attachments.erase(it);
    control->GetEvents()->RemoveHandler(this);
    if (d->Editor && d->Editor != control)
        d->Editor->GetEvents()->RemoveHandler(this);
    // The record is gone first: closing writes nothing into the dying control.
    if (ActiveControl == control) {
        ActiveControl = nullptr;
        ClosePopup();
    }
}

// Only asks the popup to close. Writing the choice back and reporting it happen in PopupClosed,
// which GetPopup installs as OnClose.
void TPopupHelper::ClosePopup()
{
    if (Popup && Popup->IsShown())
        Popup->Close();
}

void TPopupHelper::ControlKeyDown(TComboData& data, TKeyboardData& key)
{
    // Setting Handled also tells the override in TComboHelper, which calls this method first, not
    // to treat the same key as a step through the items.
    if (key.Handled || !IsShortcut(key))
        return;
    key.Handled = true;
    DoPopup(data);
}

// The order of the cases matters: destruction comes first, then changes and keys of the active
// editor while the list is open, and last the events that open the list or step through it.
void TPopupHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEventHandler::HandleEvent(sender, code, param);
    auto* c = dynamic_cast<TFrameControl*>(sender);
    if (!c)
        return;
    if (code == fcDestroy) {
        if (FindData(c))
            Detach(c);
        return;
    }
    TComboData* active = ActiveData();
    if (active && c == active->Editor) {
        // A nonzero FWriting means that the helper itself is changing the text. Such a change
        // matches no later branch either, so the list is not moved in answer to its own choice.
        if (code == fcChange && FWriting == 0) {
            SyncListToEditor(*active);
            return;
        }
        if (code == fcKeyEvent && param) {
            PopupKey(*active, *static_cast<TKeyboardData*>(param));
            return;
        }
    }
    TComboData* d = FindData(c);
    if (!d) {
        // An event from a separate editor finds its record here, so the wheel steps over the
        // editor too. The click and key branches below still require the control itself.
        for (auto& a : Attachments)
            if (a->Editor == c)
                d = a.get();
    }
    if (!d)
        return;
    if (code == fcMouseEvent) {
        auto* m = static_cast<TMouseEx*>(param);
        // Only the sign of the delta counts: one wheel event moves one item, whether it reports
        // 120 or 240.
        if (m && m->Kind == fkWheel && m->WheelData.GetDelta() != 0)
            Step(*d, m->WheelData.GetDelta() > 0 ? 1 : -1);
    } else if (code == fcClick && c == d->Control) {
        // An empty CanPopup places no condition on opening.
        if (!d->CanPopup || d->CanPopup(c))
            DoPopup(*d);
    } else if (code == fcBubbleKey && c == d->Control && param) {
        ControlKeyDown(*d, *static_cast<TKeyboardData*>(param));
    }
}

// --- combo helper ----------------------------------------------------------------------------

void TComboHelper::Dispose()
{
    // Must precede the base Dispose, which frees the popup: FHeardList and the handler
    // registrations refer to the popup and its list.
    HearList(false);
    TPopupHelper::Dispose();
    Items.clear();
}

UnicodeString TComboHelper::GetItemText(int32_t index) const
{
    return index >= 0 && index < int32_t(Items.size()) ? Items[size_t(index)] : UnicodeString();
}

void TComboHelper::AddItems(const std::vector<UnicodeString>& texts, int32_t count)
{
    // A negative count takes all texts, and a larger one is cut to what is there: of 5 texts,
    // count 3 appends 3 and count 9 appends 5.
    const size_t n = count < 0 ? texts.size() : std::min(texts.size(), size_t(count));
    Items.insert(Items.end(), texts.begin(), texts.begin() + std::ptrdiff_t(n));
}

// Compares whole texts ignoring case and returns the first match. Unlike ComboItemOfText it
// accepts no mere beginning, so partly typed text gives -1.
int32_t TComboHelper::ItemIndexOf(TFrameControl* control)
{
    TComboData* d = FindData(control);
    if (!d || !d->Getter)
        return -1;
    UnicodeString text;
    d->Getter(text, d->Editor);
    for (int32_t i = 0; i < int32_t(Items.size()); ++i)
        if (SameText(Items[size_t(i)], text))
            return i;
    return -1;
}

TPopupMenu* TComboHelper::GetPopup()
{
    if (!Popup) {
        // Without a host, the root of the first attached control provides the form services. The
        // popup is made once and kept, so later attachments do not change this choice.
        TFrameControl* host = Host ? Host : (Attachments.empty() ? nullptr
                                                                 : GetRootControl(Attachments[0]->Control));
        Popup = TPopupMenu::Create(host ? FormServicesOf(host) : nullptr);
        Popup->OnClose = [this](TPopupForm*) { PopupClosed(); };
        TRect work;
        // Limits the popup to two thirds of the work area as it is on creation: a height of 1040
        // gives 693.
        if (GetScreen() && GetScreen()->GetWorkAreaRect(work))
            Popup->MaxHeight = work.Height() * 2 / 3;
    }
    return Popup;
}

TPopupMenu* TComboHelper::FillPopup(bool refill)
{
    TPopupMenu* p = GetPopup();
    TFrameList* list = p->GetList();
    if (!refill || !list)
        return p;
    list->BeginUpdate();
    try {
        list->Clear();
        // Every entry, dividers included, has to take one row: other methods use list indexes
        // directly as Items indexes, in both directions. An item factory must keep to this as
        // well.
        for (int32_t i = 0; i < int32_t(Items.size()); ++i) {
            const UnicodeString& t = Items[size_t(i)];
            if (ItemFactory) {
                TFrameListItem* item = ItemFactory(list, i, t);
                if (item && ItemClickCloses)
                    item->GetEvents()->Add(fcClick, p);
            } else if (t == u"-") {
                p->AddDivider();
            } else {
                p->AddItem(t);
            }
        }
    } catch (...) {
        // Balances BeginUpdate when a factory or an insertion throws; otherwise the list would
        // stay in its update state.
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
    return p;
}

TFrameList* TComboHelper::GetList()
{
    // The first call creates and fills the popup, so the list can be used before it is ever
    // opened. Later calls return it without refilling.
    if (!Popup)
        FillPopup(true);
    return Popup ? Popup->GetList() : nullptr;
}

// FHeardList records which list the handlers are on, so repeated calls with the same state neither
// add handlers twice nor remove them again. Passing false always ends with no list heard.
void TComboHelper::HearList(bool on)
{
    TFrameList* list = on && Popup ? Popup->GetList() : nullptr;
    if (FHeardList == list)
        return;
    if (FHeardList) {
        FHeardList->GetEvents()->RemoveHandler(this);
        if (Popup)
            Popup->GetEvents()->RemoveHandler(this);
    }
    FHeardList = list;
    if (list) {
        for (int32_t code : {fcChange, fcActiveControlChanged, fcKeyEvent, fcDestroy})
            list->GetEvents()->Add(code, this);
        Popup->GetEvents()->Add(fcBubbleKey, this);
    }
}

// The two flags have different receivers: OnSelect gets final, the setter gets setterFinal.
// OnSelect replaces the setter when assigned, so it must then update the control itself.
void TComboHelper::Write(TComboData& data, const UnicodeString& text, bool final,
                         bool setterFinal)
{
    // A counter rather than a flag, so that nested writes keep the guard up until the outermost
    // ends. The local object lowers it even when a callback throws.
    ++FWriting;
    struct TLeave {
        int32_t& N;
        ~TLeave() { --N; }
    } leave{FWriting};
    if (OnSelect)
        OnSelect(this, data.Editor, text, final);
    else if (data.Setter)
        data.Setter(data.Control, data.Editor, text, setterFinal);
}

void TComboHelper::Step(TComboData& data, int32_t delta)
{
    if (!data.Control->Focused() || !data.Getter)
        return;
    const int32_t count = int32_t(Items.size());
    // Nothing to reach at or after FirstIndex: nothing to write.
    if (FirstIndex >= count)
        return;
    UnicodeString text;
    data.Getter(text, data.Editor);
    // Text that matches nothing gives -1, so a step of 1 reaches item 0. With 10 items and
    // FirstIndex 0, a step of 4 from item 8 gives 12, which is clamped to 9.
    int32_t i = ComboItemOfText(Items, text, FirstIndex) + delta;
    i = std::clamp(i, FirstIndex, count - 1);
    // A divider is no choice: go on in the same direction, or stay when there is none.
    const int32_t dir = delta < 0 ? -1 : 1;
    while (i >= FirstIndex && i < count && Items[size_t(i)] == u"-")
        i += dir;
    if (i < FirstIndex || i >= count)
        return;
    // Reported to OnSelect as not final, since stepping is no closing choice, yet passed to the
    // setter as final so that an edit takes the text. At either end the same item is written
    // again.
    Write(data, Items[size_t(i)], false, true);
}

// The base method goes first, so the popup shortcut wins over stepping. The remaining keys count
// only without modifiers.
void TComboHelper::ControlKeyDown(TComboData& data, TKeyboardData& key)
{
    TPopupHelper::ControlKeyDown(data, key);
    if (key.Handled || key.Kind != kdKeyDown || KeyModifiersOf(key.Shift) != 0)
        return;
    const int32_t count = int32_t(Items.size());
    int32_t delta = 0;
    switch (key.Key) {
    case vkPrior: delta = -4; break;
    case vkNext: delta = 4; break;
    // End and Home step by the whole count, which from any position reaches past the end or the
    // start; the clamp in Step then lands on the last item or on FirstIndex.
    case vkEnd: delta = count; break;
    case vkHome: delta = -count; break;
    case vkUp: delta = -1; break;
    case vkDown: delta = 1; break;
    default: return;
    }
    key.Handled = true;
    Step(data, delta);
}

void TComboHelper::SyncListToEditor(TComboData& data)
{
    TFrameList* list = Popup ? Popup->GetList() : nullptr;
    if (!list || !data.Getter)
        return;
    UnicodeString text;
    data.Getter(text, data.Editor);
    // A selected item that already has this text stays selected. With duplicate texts, the search
    // below would jump back to the first of them.
    if (TFrameListItem* f = list->GetSelected(); f && GetItemText(f->GetIndex()) == text)
        return;
    const int32_t i = ComboItemOfText(Items, text, 0);
    if (i >= 0)
        list->SetActiveControl(list->GetItem(i));
}

void TComboHelper::PopupKey(TComboData&, TKeyboardData& key)
{
    if (key.Kind == kdKeyDown && key.Key == vkEscape) {
        key.Handled = true;
        if (Popup) {
            // Cancelled must be set before closing, because PopupClosed reads it to decide whether
            // to restore the text from before opening. The shortcut below leaves it unset, so a
            // chosen item still counts.
            Popup->Cancelled = true;
            ClosePopup();
        }
    } else if (IsShortcut(key)) {
        key.Handled = true;
        ClosePopup();
    }
}

void TComboHelper::TypeChar(char16_t c)
{
    TFrameList* list = Popup ? Popup->GetList() : nullptr;
    if (!list)
        return;
    const int64_t now = GetTickMs64();
    // A gap of exactly 1000 ms still continues the search; 1001 ms starts a new one. FTypedOnce
    // covers the first character, when LastTypeTime holds no real time yet.
    if (!FTypedOnce || now - LastTypeTime > kTypeAheadPauseMs)
        SearchText.clear();
    LastTypeTime = now;
    FTypedOnce = true;
    SearchText.push_back(c);
    // The current item stays while it still fits the longer search text, even if an earlier item
    // fits as well.
    if (TFrameListItem* f = list->GetSelected();
        f && StartsWithText(GetItemText(f->GetIndex()), SearchText))
        return;
    const int32_t i = FindItemStartingWith(Items, SearchText, FirstIndex);
    // The unmatched character stays in SearchText, so further typing finds nothing either until
    // the pause clears it.
    if (i < 0)
        return;
    // Set around the selection change because LiveUpdateFrom reads it in the events that follow:
    // it lets fcChange through and makes the write final for the setter.
    Searching = true;
    struct TLeave {
        bool& B;
        ~TLeave() { B = false; }
    } leave{Searching};
    list->SetActiveControl(list->GetItem(i));
}

void TComboHelper::DoPopup(TComboData& data)
{
    // Applies to the shortcut as well as to clicks. FClosedOnce keeps the first opening from being
    // measured against a time that was never set.
    if (FClosedOnce && GetTickMs64() - LastCloseTime <= kReopenGuardMs)
        return;
    if (IsOpen()) {
        ClosePopup();
        return;
    }
    TFrameControl* control = data.Control;
    ActiveControl = control;
    // Runs before the fill, so the callback can still change Items for this opening. With
    // RefillOnPopup off, the rows stay as the last fill left them.
    if (BeforePopup)
        BeforePopup(control);
    TPopupMenu* p = FillPopup(RefillOnPopup);
    // The list is not heard during preparation, so selecting the row for the current text is not
    // taken for a user's choice and written back. Hearing resumes once the popup is shown.
    HearList(false);
    p->FitSize(control->Width());
    TFrameList* list = p->GetList();
    UnicodeString text;
    if (data.Getter)
        data.Getter(text, data.Editor);
    const int32_t found = ComboItemOfText(Items, text, 0);
    list->SetActiveControl(found >= 0 ? list->GetItem(found) : nullptr);
    // Kept for cancelling: PopupClosed writes this text back, which undoes live updates made while
    // the list was open.
    data.PopupText = text;
    // The editor's keys and changes matter only while the list is open. PopupClosed removes both
    // registrations, so each path after this point has to end there.
    data.Editor->GetEvents()->Add(fcKeyEvent, this);
    data.Editor->GetEvents()->Add(fcChange, this);
    RefocusControl = data.Editor->Focused() ? data.Editor
                     : control->Focused()    ? control
                                             : nullptr;
    if (data.MoveFocus)
        data.Editor->SetFocus();
    if (data.StateCallback)
        data.StateCallback(control, true);
    p->Cancelled = false;

    bool above = PreferAbove, right = PreferRightAligned;
    const TPoint at = control->ClientToScreen(0, control->Height());
    const TRect pb = TFormServices::GetBoundsRect(p->FormServices);
    const TRect r{at.X, at.Y, at.X + pb.Width(), at.Y + pb.Height()};
    // The popup turns right-aligned when it would pass the monitor's right edge, but goes above
    // only if it fits there. With a monitor from 0 to 1080, a control from 850 to 875 and a popup
    // 300 high, below would end at 1175 and 850 pixels are free above, so it opens above.
    if (qyScreen::TMonitor* m = GetScreen() ? GetScreen()->MonitorOfRect(r) : nullptr) {
        const TRect mon = qyScreen::TMonitor::GetBoundsRect(m);
        if (!right && r.Right > mon.Right)
            right = true;
        const int32_t controlTop = control->ClientToScreen(0, 0).Y;
        if (!above && r.Bottom > mon.Bottom && controlTop - mon.Top >= pb.Height())
            above = true;
    }
    if (!p->PopupAtControl(control, above, right)) {
        // Not shown (no window to show it for): nothing stays open.
        PopupClosed();
        return;
    }
    if (data.MoveFocus)
        control->SetFocus();
    HearList(true);
    list->SetFocus();
    if (list->GetCount() > 0) {
        // The small step is one row, the large one a viewport less one row, so a row stays in
        // view. Rows of 20 in a viewport of 200 give 180; in a viewport of 30 the 10 left is under
        // a row, so two rows, 40, are used. The first row's height stands for all.
        const int32_t ih = list->GetItem(0)->Height();
        const int32_t vh = p->ListBox->Viewport->Height();
        p->ListBox->SetScrollSteps(ih, vh - ih < ih ? 2 * ih : vh - ih);
    }
}

void TComboHelper::LiveUpdateFrom(int32_t code)
{
    TComboData* d = ActiveData();
    TFrameList* list = FHeardList;
    if (!LiveUpdate || !d || !list || FWriting > 0)
        return;
    TFrameListItem* f = list->GetSelected();
    if (!f || dynamic_cast<TDivItem*>(f))
        return;
    // A plain change event counts only during type-ahead; other moves are taken from
    // fcActiveControlChanged, where hover can be told apart and skipped.
    if (code == fcChange && !Searching)
        return;
    if (code == fcActiveControlChanged && LiveUpdateSkipsHover && list->HotTrackFocusing)
        return;
    // Not final for OnSelect. The setter sees a final write only during type-ahead, which decides
    // whether an edit's text changes.
    Write(*d, GetItemText(f->GetIndex()), false, Searching);
}

void TComboHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (FHeardList && sender == FHeardList) {
        if (code == fcDestroy) {
            // The list is going away, so the pointer is dropped without removing handlers; a later
            // HearList(false) then has nothing to touch.
            FHeardList = nullptr;
        } else if (code == fcKeyEvent && param) {
            auto* k = static_cast<TKeyboardData*>(param);
            // Characters below 32 are control codes such as Backspace, Enter and Escape, and are
            // not added to the search text.
            if (k->Kind == kdChar && k->Key >= 32 && !k->Handled) {
                TypeChar(char16_t(k->Key));
                k->Handled = true;
            }
        } else {
            LiveUpdateFrom(code);
        }
        return;
    }
    if (Popup && sender == Popup && code == fcBubbleKey && param) {
        // Keys of the owner window reach the open list: the shortcut closes it there too.
        auto* k = static_cast<TKeyboardData*>(param);
        if (!k->Handled && IsShortcut(*k)) {
            k->Handled = true;
            ClosePopup();
        }
        return;
    }
    TPopupHelper::HandleEvent(sender, code, param);
}

// Ends every opening, including one that could not be shown. Cancelling restores the old text, a
// choice writes the item's text, and closing without a choice writes nothing, so what a live
// update wrote remains. That last case is reported as cancelled with an empty text.
void TComboHelper::PopupClosed()
{
    HearList(false);
    TComboData* d = ActiveData();
    ActiveControl = nullptr;
    RefocusControl = nullptr;
    if (!d) {
        Closed(true, UnicodeString());
        return;
    }
    if (d->StateCallback)
        d->StateCallback(d->Control, false);
    // Removed before the closing write, so the editor's change from that write does not come back
    // through these registrations.
    d->Editor->GetEvents()->Remove(fcKeyEvent, this);
    d->Editor->GetEvents()->Remove(fcChange, this);
    const bool cancelled = !Popup || Popup->Cancelled;
    if (cancelled) {
        ChosenText = d->PopupText;
        Write(*d, ChosenText, true, true);
        Closed(true, ChosenText);
        return;
    }
    const int32_t i = Popup->ChosenIndex();
    if (i >= 0) {
        ChosenText = GetItemText(i);
        Write(*d, ChosenText, true, true);
        Closed(false, ChosenText);
    } else {
        Closed(true, UnicodeString());
    }
}

void TComboHelper::Closed(bool cancelled, const UnicodeString& text)
{
    // Stamped before OnClosed runs, so an attempt to reopen from inside that callback normally
    // falls within the reopen guard.
    LastCloseTime = GetTickMs64();
    FClosedOnce = true;
    if (OnClosed)
        OnClosed(this, cancelled, text);
}

// --- attaching -------------------------------------------------------------------------------

TComboHelper* ComboHelperOf(TFrameControl* control)
{
    return control ? control->FindTag<TComboHelper>() : nullptr;
}

TComboHelper* AttachEditCombo(TFrameControl* host, TFrameEdit* edit, bool withButton)
{
    if (!edit || !edit->Editor)
        return nullptr;
    // A second call returns the existing helper unchanged; host and withButton then have no
    // effect.
    if (TComboHelper* h = ComboHelperOf(edit))
        return h;
    auto h = New<TComboHelper>(HostOf(host, edit));
    if (withButton)
        edit->SetButtonKind(1);
    TComboData* d = h->Attach(edit, edit->Editor, &EditTextGetter, &EditTextSetter, nullptr, true);
    // A click into the text places the caret; only the drop-down button opens the list.
    d->CanPopup = [edit](TFrameControl*) { return edit->HotPart == 1; };
    edit->AddTag(h.Get());
    return h.Get();
}

// The control itself may be the caption. A null control fails every cast and gives nullptr, as
// does a type not listed here.
TFrameCaption* CaptionOfControl(TFrameControl* control)
{
    if (auto* c = dynamic_cast<TFrameCaption*>(control))
        return c;
    if (auto* b = dynamic_cast<TFrameButton*>(control))
        return b->GetCaption();
    if (auto* s = dynamic_cast<TFrameSpeedButton*>(control))
        return s->GetCaption();
    if (auto* c = dynamic_cast<TFrameCheckBox*>(control))
        return c->GetCaption();
    if (auto* r = dynamic_cast<TFrameRadioButton*>(control))
        return r->GetCaption();
    return nullptr;
}

TComboHelper* AttachControlCombo(TFrameControl* host, TFrameControl* control, bool withArrow)
{
    if (TComboHelper* h = ComboHelperOf(control))
        return h;
    TFrameCaption* caption = CaptionOfControl(control);
    if (!caption)
        return nullptr;
    // Reached only for a control that has a caption and no helper yet, so repeated attaching does
    // not add a second arrow.
    if (withArrow)
        AddDropDownArrow(caption);
    auto h = New<TComboHelper>(HostOf(host, control));
    h->Attach(control, caption, &CaptionGetter, &CaptionSetter, &ButtonState, false);
    // The local reference ends on return, so the tag is what keeps the helper with its control and
    // lets ComboHelperOf find it.
    control->AddTag(h.Get());
    return h.Get();
}

TComboHelper* AttachButtonCombo(TFrameControl* host, TFrameControl* button, bool withArrow)
{
    return AttachControlCombo(host, button, withArrow);
}

TRef<TImage> MakeDropDownArrowBitmap(TFrameControl* control)
{
    TControlStyles* st = control ? control->GetStyles() : nullptr;
    if (!st)
        return nullptr;
    // Both sides use ScaleX, which keeps the proportions, and fractions are dropped: scale 1 gives
    // 7 x 4, scale 1.5 gives 10 x 6. At least one pixel remains either way.
    const int32_t w = std::max(1, int32_t(st->ScaleX * 7)), h = std::max(1, int32_t(st->ScaleX * 4));
    auto bmp = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
    const TColor32 c = st->TxtFrameColor | 0xFF000000u;
    for (int32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<TColor32*>(bmp->Row(y));
        // Each row loses a pixel at both ends, which draws a triangle pointing down: 7, 5, 3 and 1
        // pixels at scale 1. At 10 x 6 the last row runs from 5 to 4 and stays unpainted.
        for (int32_t x = y; x <= w - 1 - y; ++x)
            row[x] = c;
    }
    return CreateImageFromBitmap(bmp.Get(), true, u"");
}

void AddDropDownArrow(TFrameCaption* caption)
{
    if (!caption)
        return;
    if (TRef<TImage> img = MakeDropDownArrowBitmap(caption))
        caption->AddImage(img.Get(), true);  // the image control takes its own reference
}

}  // namespace kov
