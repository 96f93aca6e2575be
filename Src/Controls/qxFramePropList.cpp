// qxFramePropList - the property list and its rows.
#include "qxFramePropList.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

// --- TFramePropList --------------------------------------------------------------------------

TFramePropList::TFramePropList(TDrawFrame* frame) : TFrameScrollBox(frame)
{
    // Both gaps are scaled once, here, in place of the header's plain 8. LayoutRows and the rows'
    // Layout then use them as they stand.
    CaptionGap = ScaleX(8);
    RowGap = ScaleX(8);
}

void TFramePropList::Dispose()
{
    // Rows are unhooked before the base disposes the list. A row whose List was still set would
    // call Remove from its own Dispose, changing Items and laying out a list that is going away.
    for (TFramePropItem* r : Items) {
        r->List = nullptr;
        r->Index = -1;
    }
    Items.clear();
    TFrameScrollBox::Dispose();
}

TFramePropItem* TFramePropList::GetItem(int32_t index) const
{
    return index >= 0 && index < Count() ? Items[size_t(index)] : nullptr;
}

// Both ends are inclusive and are cut to the valid range. Removing the last row therefore passes
// an empty range and does nothing.
void TFramePropList::Renumber(int32_t from, int32_t to)
{
    for (int32_t i = std::max(0, from); i <= to && i < Count(); ++i)
        Items[size_t(i)]->Index = i;
}

int32_t TFramePropList::Add(TFramePropItem* row)
{
    KOV_ASSERT_MSG(row, "A property row is needed");
    // For a row already here, Insert takes the index as the final place, so the end is Count() - 1
    // and not Count().
    if (row->List == this) {
        Insert(Count() - 1, row);
        return row->Index;
    }
    Insert(Count(), row);
    return row->Index;
}

bool TFramePropList::Insert(int32_t index, TFramePropItem* row)
{
    if (!row)
        return false;
    if (row->List == this) {
        if (index < 0 || index >= Count())
            return false;
        // With rows A B C D, Insert(2, A) erases A to leave B C D, then gives B C A D. Only places
        // 0 to 2 changed, so only these are renumbered.
        const int32_t old = row->Index;
        Items.erase(Items.begin() + old);
        Items.insert(Items.begin() + index, row);
        Renumber(std::min(old, index), std::max(old, index));
        LayoutRows();
        return true;
    }
    if (index < 0 || index > Count())
        return false;
    // A row belongs to one list at a time. The old list closes its gap and renumbers before the
    // row is taken in here.
    if (row->List)
        row->List->Remove(row->Index);
    Items.insert(Items.begin() + index, row);
    row->List = this;
    Renumber(index, Count() - 1);
    LayoutRows();
    return true;
}

// Takes the row out of the order only: it is neither freed nor given another parent here, so the
// caller decides what becomes of it.
TFramePropItem* TFramePropList::Remove(int32_t index)
{
    TFramePropItem* r = GetItem(index);
    if (!r)
        return nullptr;
    Items.erase(Items.begin() + index);
    r->List = nullptr;
    r->Index = -1;
    Renumber(index, Count() - 1);
    LayoutRows();
    return r;
}

void TFramePropList::Clear()
{
    // Items is emptied and each row unhooked before it is freed, so a row's Dispose finds no list
    // to leave. That also keeps the loop's vector unchanged and needs just one layout at the end.
    std::vector<TFramePropItem*> rows;
    rows.swap(Items);
    for (TFramePropItem* r : rows) {
        r->List = nullptr;
        r->Index = -1;
        Free(r);
    }
    LayoutRows();
}

// The caption share of the width between the margins, never below 0. A viewport of 400 with side
// margins of 10 leaves 380, and a fraction of 0.6 gives 228.
int32_t TFramePropList::GetCaptionWidth()
{
    const int32_t vw = Viewport ? Viewport->Width() : Width();
    return int32_t(std::lround(std::max(0, vw - MarginLeft - MarginRight) * CaptionFraction));
}

void TFramePropList::LayoutRows()
{
    if (!Content)
        return;
    int32_t y = MarginTop, widest = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        TFramePropItem* r = Items[size_t(i)];
        if (i > 0)
            y += RowGap;
        // The row is laid out before y advances, because Layout sets the height added below. With
        // a top margin of 5, a gap of 8 and heights 20 and 30, the rows start at 5 and 33, and the
        // content ends at 63 plus the bottom margin.
        r->Layout();
        r->SetPosition(MarginLeft, y);
        y += r->Height();
        widest = std::max(widest, r->Width());
    }
    Content->SetSize(widest + MarginLeft + MarginRight, y + MarginBottom);
}

void TFramePropList::Resize()
{
    TFrameScrollBox::Resize();
    LayoutRows();
}

TFramePropItem* TFramePropList::AddRow(int32_t kind, const UnicodeString& text)
{
    auto* row = HandToParent(new TFramePropItem(CreateChildFrame(), kind), u"");
    // The text is set before Add, whose layout pass measures the row with it.
    row->CaptionControl->SetText(text);
    Add(row);
    return row;
}

TFramePropList* CreateFramePropList(TFrameControl* owner, const UnicodeString& name)
{
    return HandToParent(new TFramePropList(owner->CreateChildFrame()), name);
}

// --- TFramePropItem --------------------------------------------------------------------------

TFramePropItem::TFramePropItem(TDrawFrame* frame, int32_t kind) : TFrameControl(frame)
{
    // Radio and check rows use the caption inside their control. For any other kind the caption
    // itself is the main control, and the row does not listen to its changes.
    if (kind == pkRadio) {
        auto* r = FrameRadioButtonFactory(CreateChildFrame(), u"");
        r->SetChecked(false);
        r->GetEvents()->Add(fcChange, this);
        MainControl = r;
        CaptionControl = r->GetCaption();
    } else if (kind == pkCheck) {
        auto* c = FrameCheckBoxFactory(CreateChildFrame(), u"");
        c->GetEvents()->Add(fcChange, this);
        MainControl = c;
        CaptionControl = c->GetCaption();
    } else {
        CaptionControl = CreateFrameCaption(CreateChildFrame(), u"");
        MainControl = CaptionControl;
    }
    if (CaptionControl)
        CaptionControl->SetEllipsis(true);
}

void TFramePropItem::Dispose()
{
    // A row freed on its own leaves the list first, so Items keeps no pointer to it and the rows
    // below move up.
    if (List)
        List->Remove(Index);
    TFrameControl::Dispose();
}

// Moves the change subscription from the old editor to the new one; nil just drops it. The old
// editor is not freed, and the new one gets its place at the next layout.
void TFramePropItem::SetEditor(TFrameControl* editor)
{
    if (Editor)
        Editor->GetEvents()->Remove(fcChange, this);
    Editor = editor;
    if (Editor)
        Editor->GetEvents()->Add(fcChange, this);
}

void TFramePropItem::Notify()
{
    // A handler that changes rows (this one or others) is not told of its own changes again.
    if (NotifyLock != 0 || !List || !List->OnItemChange || List->FNotifying != 0)
        return;
    // The handler may remove or free this row or the list. The two references keep both alive
    // until the counters are restored, and the local pointer is needed because Remove sets List to
    // nil.
    auto keep = TRef<TFramePropItem>::Share(this);
    auto keepList = TRef<TFramePropList>::Share(List);
    TFramePropList* list = List;
    ++NotifyLock;
    ++list->FNotifying;
    try {
        list->OnItemChange(list, this);
    } catch (...) {
        // Without this a throwing handler would leave the counters raised, and the list would
        // never report again.
        --NotifyLock;
        --list->FNotifying;
        throw;
    }
    --NotifyLock;
    --list->FNotifying;
}

void TFramePropItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    if (code == fcChange && sender == MainControl && MainControl) {
        // Only a radio that is now checked runs the group pass; one that has just been unchecked
        // must not check itself again.
        if (auto* r = dynamic_cast<TFrameRadioButton*>(MainControl); r && r->GetChecked())
            SetChecked(true);
        if (NotifyOnCheck && MainControl != CaptionControl)
            Notify();
    } else if (code == fcChange && sender == Editor && Editor) {
        Notify();
    } else if (code == fcClick && sender == CaptionControl && FLinked) {
        // The reset is the user's change: the list hears it once (an editor that reported
        // its new text already is not reported again by the owner's unchanged value).
        if (SetValue(LinkValue))
            Notify();
    }
}

// Checking a radio row unchecks the other radio rows of the list with the same Group. Group starts
// at 0, so the radios of a list form one group until told otherwise. Rows without a radio button
// are passed over, and a row in no list changes only itself.
void TFramePropItem::SetChecked(bool flag)
{
    if (auto* r = dynamic_cast<TFrameRadioButton*>(MainControl)) {
        r->SetChecked(flag);
        if (flag && List)
            for (TFramePropItem* other : List->Items)
                if (other != this && other->Group == Group)
                    if (auto* o = dynamic_cast<TFrameRadioButton*>(other->MainControl))
                        o->SetChecked(false);
    } else if (auto* c = dynamic_cast<TFrameCheckBox*>(MainControl)) {
        c->SetChecked(flag);
    }
}

bool TFramePropItem::GetChecked()
{
    if (auto* r = dynamic_cast<TFrameRadioButton*>(MainControl))
        return r->GetChecked();
    // Only state 2 counts as checked; any other state reads as false.
    if (auto* c = dynamic_cast<TFrameCheckBox*>(MainControl))
        return c->GetState() == 2;
    return false;
}

bool TFramePropItem::SetValue(const UnicodeString& text)
{
    // A setter replaces the built-in handling altogether. Its result matters: the reset click in
    // HandleEvent reports to the list only on true.
    if (ValueSetter)
        return ValueSetter(this, text);
    if (auto* p = dynamic_cast<TFramePanel*>(Editor)) {
        p->SetCaption(text);
        return true;
    }
    if (auto* e = dynamic_cast<TFrameEdit*>(Editor)) {
        e->SetText(text);
        return true;
    }
    if (auto* e = dynamic_cast<TFrameEditText*>(Editor)) {
        e->SetText(text);
        return true;
    }
    return false;
}

void TFramePropItem::GetValue(UnicodeString& text, const UnicodeString& def)
{
    if (ValueGetter) {
        ValueGetter(text, this, def);
        return;
    }
    if (auto* e = dynamic_cast<TFrameEdit*>(Editor)) {
        text = e->GetText();
        return;
    }
    if (auto* e = dynamic_cast<TFrameEditText*>(Editor)) {
        text = e->GetText();
        return;
    }
    text = def;
}

void TFramePropItem::SetLink(const UnicodeString& value)
{
    // The click is subscribed once. Later calls only replace the value a click puts back.
    if (!FLinked && CaptionControl) {
        HyperlinkHelperOf(CaptionControl);
        CaptionControl->GetEvents()->Add(fcClick, this);
        FLinked = true;
    }
    LinkValue = value;
}

void TFramePropItem::Layout()
{
    if (!List)
        return;
    const int32_t vw = List->Viewport ? List->Viewport->Width() : List->Width();
    const int32_t w = std::max(0, vw - List->MarginLeft - List->MarginRight);
    const int32_t c = List->GetCaptionWidth();
    const bool mainShown = MainControl && MainControl->GetVisible();
    // The height depends on the width the text may wrap in: the caption part when there is an
    // editor, the whole row otherwise.
    const int32_t g = mainShown ? MainControl->GetHeightForWidth(Editor ? c : w) : 0;
    int32_t h = g;
    if (Editor) {
        // The editor is sized first, since its resulting height and width are read below. With w
        // 380, c 228 and a gap of 8 it is offered 144. A caption 18 high beside an editor 24 high
        // gives a row of 24, with the caption from 3 to 21 and the editor at the right edge.
        Editor->AdjustSize(std::max(0, w - c - List->CaptionGap));
        h = std::max(Editor->Height(), g);
        if (mainShown)
            MainControl->SetBoundsRect({0, (h - g) / 2, c, (h - g) / 2 + g});
        Editor->SetPosition(w - Editor->Width(), (h - Editor->Height()) / 2);
    } else if (mainShown) {
        MainControl->SetBoundsRect({0, 0, w, g});
    }
    SetSize(w, h);
}

}  // namespace kov
