// qxFrameSpinHelper - integers-only fields on a framed edit.
#include "qxFrameSpinHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameSpinEditHelper.h"
#include "qxStdFrameEdit.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov {

// Holds a framed edit to integer text by listening to events of the edit and of its inner editor.
// EditChanged judges each new text: it either records text and selection as the last good state or
// puts that state back. Clicks, wheel turns and keys all read GetValue, add or subtract a step and
// end in SetValue, which clamps and writes the text. Edit is shared by these paths and becomes
// null on the edit's fcDestroy, so GetValue, SetValue and HandleEvent test it before use.
TSpinHelper::TSpinHelper(TFrameEdit* edit, int32_t kind, bool attach) : Edit(edit), ButtonKind(kind)
{
    if (attach)
        edit->AddTag(this);
    edit->GetEvents()->Add(fcDestroy, this);
    edit->GetEvents()->Add(fcChange, this);
    for (int32_t code : {fcFocusChanged, fcBubbleKey, fcMouseEvent})
        edit->Editor->GetEvents()->Add(code, this);
    edit->SetButtonKind(kind);
    edit->Editor->NotifySelection = true;
    if (kind == ebSpin) {
        EnableEditRepeat(edit, 0, 0);
        edit->GetEvents()->Add(fcClick, this);
    }
    // The starting text and selection are the first state to fall back on, so even a refused first
    // keystroke has something to return to.
    LastText = edit->GetText();
    LastAnchor = edit->Editor->Anchor;
    LastCaret = edit->Editor->Caret;
}

TSpinHelper* SpinHelperOf(TFrameEdit* edit, int32_t kind)
{
    // A later call gets the helper already attached, and its kind is then ignored.
    if (TSpinHelper* h = edit->FindTag<TSpinHelper>())
        return h;
    auto h = New<TSpinHelper>(edit, kind, true);
    return h.Get();
}

void TSpinHelper::SetSteps(int32_t small, int32_t large)
{
    SmallStep = small;
    LargeStep = large;
}

void TSpinHelper::SetRange(int32_t min, int32_t max, bool on)
{
    Min = min;
    Max = max;
    // An inverted range such as 10 to 5 turns the limits off, because std::clamp is undefined when
    // its low bound exceeds its high one.
    RangeOn = on && min <= max;
    // 5 to 20 gives 5, -3 to 8 gives 0, and -20 to -5 gives -5. With the range off, DefaultValue
    // stays as it was.
    if (RangeOn)
        DefaultValue = min >= 1 ? min : (max >= 0 ? 0 : max);
}

int32_t TSpinHelper::GetValue()
{
    const UnicodeString t = Edit ? Edit->GetText() : UnicodeString();
    int32_t v = 0;
    if (t.empty() || !TryParseIntText(t, v))
        return DefaultValue;
    return RangeOn ? std::clamp(v, Min, Max) : v;
}

void TSpinHelper::SetValue(int64_t v)
{
    if (!Edit || !Edit->Editor->IsEnabled())
        return;
    // Callers add steps in 64 bits, so 2147483647 + 10 arrives here as 2147483657 and is cut back
    // to 2147483647.
    v = std::clamp<int64_t>(v, -2147483648LL, 2147483647LL);
    if (RangeOn)
        v = std::clamp<int64_t>(v, Min, Max);
    const UnicodeString t = Int64ToStr(v);
    if (t != Edit->GetText())
        Edit->SetText(t);
    if (SelectOnSet)
        Edit->Editor->SelectAll();
}

void TSpinHelper::EditChanged()
{
    TFrameEditText* e = Edit->Editor;
    // The rollback below sets text itself and must not be judged again. With FreeTyping,
    // unfinished text may stand until the focus loss in HandleEvent settles it.
    if (FRestoring || (FreeTyping && Edit->Focused()))
        return;
    const UnicodeString t = Edit->GetText();
    if (t == LastText) {
        LastAnchor = e->Anchor;
        LastCaret = e->Caret;
        return;
    }
    int32_t v = 0;
    // Empty text and a lone minus are steps on the way to a number, so both are accepted with
    // Value 0.
    if (t.empty() || t == u"-" || TryParseIntText(t, v)) {
        Value = v;
        LastText = t;
        LastAnchor = e->Anchor;
        LastCaret = e->Caret;
        return;
    }
    // Refused: the keystroke leaves no trace.
    const int32_t caret = LastCaret, anchor = LastAnchor;
    // Cleared on an exception too, or later text would pass unchecked.
    FRestoring = true;
    try {
        // With LastText 12, typing x gives 12x; that does not parse, so 12 returns together with
        // the selection copied above.
        Edit->SetText(LastText);
        e->Select(caret, anchor);
    } catch (...) {
        FRestoring = false;
        throw;
    }
    FRestoring = false;
    LastAnchor = e->Anchor;
    LastCaret = e->Caret;
}

void TSpinHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (!Edit)
        return;
    // The edit announces its end from inside its own freeing: no reference may be taken then.
    if (code == fcDestroy) {
        if (sender == Edit)
            Edit = nullptr;
        return;
    }
    // Writing text can run handlers that let go of the edit, so it is held until this call ends.
    auto keep = TRef<TFrameEdit>::Share(Edit);
    TFrameEditText* e = Edit->Editor;
    switch (code) {
    case fcChange:
        if (sender == Edit)
            EditChanged();
        return;
    case fcFocusChanged:
        if (sender == e && !e->Focused()) {
            // Leaving the field settles its text: with a range of 5 to 20, an empty field becomes
            // 5 and 99 becomes 20.
            const UnicodeString t = IntToStr(GetValue());
            if (t != Edit->GetText())
                Edit->SetText(t);
        }
        return;
    case fcMouseEvent: {
        auto* m = static_cast<TMouseEx*>(param);
        // Just the sign of Delta counts, so each wheel event moves by one SmallStep.
        if (sender == e && m && m->Kind == fkWheel && m->WheelData.Delta != 0)
            SetValue(int64_t(GetValue()) + (m->WheelData.Delta > 0 ? SmallStep : -SmallStep));
        return;
    }
    case fcClick:
        if (sender != Edit)
            return;
        if (Edit->HotPart == 1)
            SetValue(int64_t(GetValue()) - SmallStep);
        else if (Edit->HotPart == 2)
            SetValue(int64_t(GetValue()) + SmallStep);
        return;
    case fcBubbleKey: {
        auto* k = static_cast<TKeyboardData*>(param);
        if (sender != e || !k || k->Handled || k->Kind != kdKeyDown || k->Key <= 32)
            return;
        const int64_t v = GetValue();
        if ((k->Shift & ssCtrl) == 0) {
            switch (k->Key) {
            case vkPrior: SetValue(v + LargeStep); break;
            case vkNext: SetValue(v - LargeStep); break;
            case vkUp: SetValue(v + SmallStep); break;
            case vkDown: SetValue(v - SmallStep); break;
            // Leaves before Handled is set, so other keys stay open to other handlers.
            default: return;
            }
            k->Handled = true;
        } else if (RangeOn && (k->Key == vkPrior || k->Key == vkNext)) {
            SetValue(k->Key == vkPrior ? Max : Min);
            k->Handled = true;
        }
        return;
    }
    default:
        return;
    }
}

}  // namespace kov
