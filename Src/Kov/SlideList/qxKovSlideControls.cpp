/*
 * Runs a duration field in which the typed text and the stored Value may differ until the edit
 * ends. TUndoProxy checks a replacement before the editor makes it; HandleEvent then notes the
 * change and, with the focus here, mirrors it into the linked fields. Losing the focus either puts
 * the formatted values back or parses the texts, partners first, and a new value is reported as
 * fcChange. FApplying and FSeenText keep the field's own writes from counting as typing. A link
 * made by LinkEdit raises the partner's UpdateCount, which UnlinkAll must lower again.
 */
#include "qxKovSlideControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxKovTimeText.h"
#include "qxLocal.h"
#include "qxStdFrameEdit.h"
#include <algorithm>

namespace kov {

namespace {

constexpr int32_t kTimeEditMarginX = 3;
constexpr int32_t kTimeEditMarginY = 2;

// Moves the three colour channels w256/256 of the way from a to b: with 64, a channel of 200 going
// to 100 becomes 200 - 25 = 175. The top byte comes out as 0, so the caller adds its own alpha.
TColor32 BlendTowards(TColor32 a, TColor32 b, int32_t w256)
{
    auto ch = [&](int s) {
        const int32_t x = int32_t((a >> s) & 255), y = int32_t((b >> s) & 255);
        return uint32_t(x + (y - x) * w256 / 256) << s;
    };
    return ch(16) | ch(8) | ch(0);
}

}  // namespace

// --- TUndoProxy ----------------------------------------------------------------------------

TUndoProxy::TUndoProxy(TFrameEditText* editor, char16_t point)
    : TEditTextUndo(editor), Point(point)
{
    editor->GetUndo();  // the editor's own, made on first use
    // SetUndo returns the object it replaces, so the getter has to run first: Inner would
    // otherwise have no history to forward to.
    Inner = editor->SetUndo(this);
}

bool TUndoProxy::BeforeReplace(const UnicodeString& text)
{
    const UnicodeString& now = Editor->GetText();
    // Caret and anchor may stand in either order. With "12.5", anchor 3, caret 1 and "0" typed,
    // the text checked is "1" + "0" + "5" = "105".
    const int32_t a = std::min(Editor->Caret, Editor->Anchor);
    const int32_t b = std::max(Editor->Caret, Editor->Anchor);
    const UnicodeString result = now.substr(0, size_t(a)) + text + now.substr(size_t(b));
    // Refused before Inner is asked, so Inner hears nothing of a rejected key.
    if (!qxKovSlideControls::IsValidDurationText(result, Point))
        return false;
    return !Inner || Inner->BeforeReplace(text);
}

void TUndoProxy::SelectionChanging(int32_t caret, int32_t anchor)
{
    if (Inner)
        Inner->SelectionChanging(caret, anchor);
}

bool TUndoProxy::Undo(bool redo)
{
    return Inner && Inner->Undo(redo);
}

bool TUndoProxy::CanUndo(bool redo)
{
    return Inner && Inner->CanUndo(redo);
}

// --- TSlideTimeEdit ------------------------------------------------------------------------

TSlideTimeEdit::TSlideTimeEdit(TDrawFrame* frame) : TFrameControl(frame)
{
    Point = DecimalSeparator;  // the program language's, as the field is made
    if (TControlStyles* s = GetStyles()) {
        const TColor32 back = s->TxtFone;
        NormalColors[0] = FocusedColors[0] = LinkedColors[0] = s->Light3D;
        NormalColors[1] = FocusedColors[1] = back;
        LinkedColors[1] = BlendTowards(back, s->SelFone, 64) | 224u << 24;
    }
    SetTabStop(false);
    Edit = HandToParent(new TFrameEditText(CreateChildFrame()), u"edit");
    Edit->SetTabStop(false);
    Edit->GetEvents()->Add(fcChange, this);
    Edit->GetEvents()->Add(fcMouseEvent, this);
    Layout();
}

void TSlideTimeEdit::Dispose()
{
    // Must come before the field goes: partners whose count stayed up would keep the linked
    // colours, and ShowTimes would pass them over.
    UnlinkAll();
    Edit = nullptr;
    TFrameControl::Dispose();
}

UnicodeString TSlideTimeEdit::GetText() const
{
    return Edit ? Edit->GetText() : qxKovSlideControls::FormatDuration(Value, Point);
}

void TSlideTimeEdit::Layout()
{
    if (!Edit)
        return;
    const int32_t oldW = Width();
    int32_t w = Edit->GetPreferredWidth() + 1;
    // The margins come off on both sides: a MaxWidth of 74 leaves the editor 68. Values up to 6,
    // and so the initial 0, set no limit.
    if (MaxWidth > 2 * kTimeEditMarginX)
        w = std::min(w, MaxWidth - 2 * kTimeEditMarginX);
    const int32_t h = Edit->GetHeightForWidth(w);
    Edit->SetBoundsRect({kTimeEditMarginX, kTimeEditMarginY, kTimeEditMarginX + w,
                         kTimeEditMarginY + h});
    const int32_t nw = w + 2 * kTimeEditMarginX, nh = h + 2 * kTimeEditMarginY;
    // Growing text moves the left edge: at X 100, going from width 40 to 50 puts it at 90. With no
    // old width there is no right edge to hold.
    if (AlignRight && oldW > 0) {
        const TPoint p = GetPosition();
        SetBoundsRect({p.X + oldW - nw, p.Y, p.X + oldW, p.Y + nh});
    } else {
        SetSize(nw, nh);
    }
}

void TSlideTimeEdit::SetValue(int32_t ms)
{
    // Done before the early return, because SetHideZero calls this with the unchanged Value just
    // to refresh the visibility.
    SetVisible(!(HideZero && ms < 1));
    // An empty editor is filled even for an equal value, so the first SetValue(0) still shows a
    // text.
    if (ms == Value && Edit && !Edit->GetText().empty())
        return;
    Value = ms;
    const UnicodeString text = qxKovSlideControls::FormatDuration(ms, Point);
    if (Edit && Edit->GetText() != text) {
        ++FApplying;
        Edit->SetText(text);
        FSeenText = text;
        --FApplying;
        Layout();
    }
}

void TSlideTimeEdit::SetHideZero(bool hide)
{
    if (hide == HideZero)
        return;
    HideZero = hide;
    SetValue(Value);
}

void TSlideTimeEdit::SetMaxWidth(int32_t w)
{
    w = std::max(0, w);
    if (w == MaxWidth)
        return;
    MaxWidth = w;
    Layout();
}

int32_t TSlideTimeEdit::LinkEdit(TSlideTimeEdit* other)
{
    if (!other || other == this)
        return -1;
    // Several fields may link to one partner; its colours change at the first link and the last
    // release, so it repaints just then.
    if (++other->UpdateCount == 1 && other->Frame())
        other->Frame()->Invalidate();
    Linked.push_back(other);
    if (Focused() && other->Edit) {
        ++other->FApplying;
        other->Edit->SetText(qxKovSlideControls::FormatDuration(Value, Point));
        --other->FApplying;
        other->Layout();
    }
    return int32_t(Linked.size()) - 1;
}

void TSlideTimeEdit::UnlinkAll()
{
    std::vector<TSlideTimeEdit*> linked;
    linked.swap(Linked);
    for (TSlideTimeEdit* l : linked)
        l->EndLinkedUpdate();
}

void TSlideTimeEdit::EndLinkedUpdate()
{
    KOV_ASSERT_MSG(UpdateCount >= 1, "qxKovSlideControls: a linked update ended twice");
    if (--UpdateCount == 0 && Frame())
        Frame()->Invalidate();
}

void TSlideTimeEdit::Paint(TDrawSurfaceEx* surface)
{
    const TColor32* c = UpdateCount > 0 ? LinkedColors : Focused() ? FocusedColors : NormalColors;
    const TRect r{0, 0, Width(), Height()};
    surface->FillRect(r, c[0]);
    surface->FillRect({1, 1, r.Right - 1, r.Bottom - 1}, c[1]);
}

void TSlideTimeEdit::ResetText()
{
    if (!Edit)
        return;
    ++FApplying;
    Edit->SetText(qxKovSlideControls::FormatDuration(Value, Point));
    FSeenText = Edit->GetText();
    --FApplying;
    Layout();
}

void TSlideTimeEdit::ApplyText()
{
    if (!Edit)
        return;
    // An emptied field is no zero duration: the value stands.
    const UnicodeString text = Edit->GetText();
    const bool empty = text.find_first_not_of(u' ') == UnicodeString::npos;
    const int64_t ms = empty ? -1 : qxKovSlideControls::ParseDuration(text, Point);
    // Unreadable text and an unchanged value both end in the formatted Value without an event, so
    // listeners hear of real changes only.
    if (ms < 0 || ms == Value) {
        ++FApplying;
        Edit->SetText(qxKovSlideControls::FormatDuration(Value, Point));
        FSeenText = Edit->GetText();
        --FApplying;
        Layout();
        return;
    }
    SetValue(int32_t(ms));
    FireEvent(fcChange, nullptr);
}

void TSlideTimeEdit::FocusChanged(bool focused)
{
    // Listeners run while the values are applied and may let go of the field; this reference holds
    // it until the method is done.
    auto keep = TRef<TSlideTimeEdit>::Share(this);
    if (focused) {
        Committed = false;
        // The test keeps a second focus from wrapping the proxy in another proxy.
        if (Edit && !dynamic_cast<TUndoProxy*>(Edit->ExistingUndo()))
            Free(new TUndoProxy(Edit, Point));  // the editor holds it
    } else {
        if (!Committed) {  // left without an edit, or after Escape: the values stand
            ResetText();
            for (TSlideTimeEdit* l : Linked)
                l->ResetText();
        }
        if (Parent() && Parent()->ActiveControl() == this)
            Parent()->SetActiveControl(nullptr);
        // A copy, because a listener may call UnlinkAll during the loop and empty the list.
        std::vector<TSlideTimeEdit*> linked = Linked;
        for (TSlideTimeEdit* l : linked)
            l->ApplyText();
        ApplyText();
    }
    if (Frame())
        Frame()->Invalidate();
    TFrameControl::FocusChanged(focused);
}

void TSlideTimeEdit::Mirror()
{
    for (TSlideTimeEdit* l : Linked)
        if (l->Edit && l->Edit->GetText() != Edit->GetText()) {
            // Raised on the partner, so that it does not take the mirrored text for its own typing
            // and set its Committed.
            ++l->FApplying;
            l->Edit->SetText(Edit->GetText());
            --l->FApplying;
            l->Layout();
        }
}

void TSlideTimeEdit::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Edit && Edit) {
        if (code == fcChange && FApplying == 0 && Edit->GetText() != FSeenText) {
            FSeenText = Edit->GetText();
            Committed = true;
            Layout();
            if (Focused())
                Mirror();
            return;
        }
        if (code == fcMouseEvent && param) {
            auto* m = static_cast<TMouseEx*>(param);
            if (!HandleWheel(*m))
                TFrameControl::MouseEvent(*m);
            return;
        }
    }
    TFrameControl::HandleEvent(sender, code, param);
}

bool TSlideTimeEdit::HandleWheel(TMouseEx& mouse)
{
    if (mouse.Kind != fkWheel || !Focused())
        return false;
    const int32_t d = mouse.WheelData.Delta;
    if (d != 0)
        Step(d > 0 ? kDurationStepMs : -kDurationStepMs);
    return true;
}

void TSlideTimeEdit::Step(int32_t delta)
{
    if (!Edit)
        return;
    // A step starts from the text on show, so a half-finished edit counts; text that does not
    // parse falls back on Value. From 200 ms a step down gives -300, which the clamp turns into 0.
    int64_t ms = qxKovSlideControls::ParseDuration(Edit->GetText(), Point);
    if (ms < 0)
        ms = Value;
    ms = std::clamp<int64_t>(ms + delta, 0, qxKovSlideControls::kMaxDurationMs);
    Edit->UndoSuspended = true;  // a step is no typing: the proxy need not check it
    Edit->SetText(qxKovSlideControls::FormatDuration(ms, Point));
    Edit->UndoSuspended = false;
    if (StepApplies) {
        auto keep = TRef<TSlideTimeEdit>::Share(this);
        Mirror();
        std::vector<TSlideTimeEdit*> linked = Linked;
        for (TSlideTimeEdit* l : linked)
            l->ApplyText();
        ApplyText();
        Committed = false;  // applied: leaving has nothing more to do
    }
    if (Focused())
        Edit->SelectAll();
}

void TSlideTimeEdit::BubbleKey(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown) {
        switch (key.Key) {
        case 0x0D:  // Enter
        case 0x1B:  // Escape
            // Set before the focus goes, since FocusChanged reads it to choose between applying
            // and restoring.
            Committed = key.Key == 0x0D;
            if (Parent() && Parent()->ActiveControl() == this)
                Parent()->SetActiveControl(nullptr);
            key.Handled = true;
            return;
        case 0x26:  // Up
            Step(kDurationStepMs);
            key.Handled = true;
            return;
        case 0x28:  // Down
            Step(-kDurationStepMs);
            key.Handled = true;
            return;
        default:
            break;
        }
    }
    TFrameControl::BubbleKey(key);
}

void TSlideTimeEdit::MouseEvent(TMouseEx& mouse)
{
    if (HandleWheel(mouse))
        return;
    TFrameControl::MouseEvent(mouse);
}

TSlideTimeEdit* CreateSlideTimeEdit(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TSlideTimeEdit(parent->CreateChildFrame()), name);
}

}  // namespace kov
