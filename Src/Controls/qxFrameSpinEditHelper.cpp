// qxFrameSpinEditHelper - integer and decimal fields with spin buttons on a framed edit.
#include "qxFrameSpinEditHelper.h"
#include "qxSpinNumberText.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include "qxLocal.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kov {

// Attaches a helper to a framed edit that reads its text as a number, steps it and writes it back
// formatted. The helper is created on first use and stored as a tag of the edit, then driven by
// the events it subscribes to here. Clicks, the wheel and the arrow keys lead to Step, while Enter
// and loss of focus lead to Normalize. Both take the number from the text through GetValue or
// GetIntValue, with Value as the fallback. Formatting writes go through SetEditText, which mutes
// the helper's own change event.
TSpinEditHelper* SpinEditHelperOf(TFrameEdit* edit)
{
    KOV_ASSERT_MSG(edit != nullptr, "No edit for the spin helper");
    if (TSpinEditHelper* h = edit->FindTag<TSpinEditHelper>())
        return h;
    auto n = New<TSpinEditHelper>();
    TSpinEditHelper* h = n.Get();
    h->Edit = edit;
    // Copied once; a later change of the program-wide separator does not reach this helper.
    h->DecimalSeparator = kov::DecimalSeparator;
    double v = 0;
    UnicodeString t = edit->GetText();
    std::replace(t.begin(), t.end(), u',', u'.');
    h->Value = TryParseDecimalText(t, v) ? v : 0;
    edit->SetButtonKind(ebSpin);
    // The tag keeps the helper alive once the local reference ends, so the returned pointer lasts
    // as long as the tag does.
    edit->AddTag(h);
    EnableEditRepeat(edit, 300, 50);
    edit->Editor->GetEvents()->Add(fcChange, h);
    edit->Editor->GetEvents()->Add(fcMouseEvent, h);
    for (int32_t code : {fcClick, fcBubbleKey, fcMouseEvent, fcFocusChanged})
        edit->GetEvents()->Add(code, h);
    return h;
}

void TSpinEditHelper::SetRange(double min, double max)
{
    // The text is left as it is; the range takes effect at the next step or normalising. The event
    // handler asks for clamping only while Min is below Max.
    Min = min;
    Max = max;
}

void TSpinEditHelper::SetNumberKind(uint8_t kind)
{
    NumberKind = kind;
    if (!Edit)
        return;
    // NumberKind is already the new one, so the text is judged by the new rules and emptied if it
    // fails them.
    if (!TryParse(Edit->GetText())) {
        SetEditText(u"");
        return;
    }
    if (kind == 0) {
        // The former number of decimals is lost; going back to decimal needs Decimals set again.
        Decimals = 0;
        SetEditText(IntToStr(GetIntValue()));
    } else {
        SetEditText(FloatToLocalStr(GetValue(), Decimals, DecimalSeparator));
    }
}

bool TSpinEditHelper::TryParse(const UnicodeString& text)
{
    UnicodeString t = text;
    std::replace(t.begin(), t.end(), u',', u'.');
    // An empty field counts as zero here, and a leading point gets its zero, so ".5" is read as
    // "0.5".
    if (t.empty())
        t = u"0";
    else if (t[0] == u'.')
        t.insert(0, u"0");
    KOV_ASSERT_MSG(NumberKind <= 1, "Unknown number kind");
    if (NumberKind == 0) {
        int32_t i = 0;
        return TryParseIntText(t, i);
    }
    double d = 0;
    return TryParseDecimalText(t, d);
}

double TSpinEditHelper::GetValue()
{
    if (!Edit)
        return Value;
    // Read by the same rules as TryParse, which decides whether the text counts: a field that
    // accepts "1,5" must not step from the fallback instead.
    UnicodeString t = Edit->GetText();
    for (char16_t& c : t)
        if (c == DecimalSeparator || c == u',')
            c = u'.';
    // Follows the separator swap, so ",5" has become ".5" by now and ends as "0.5".
    if (!t.empty() && t[0] == u'.')
        t.insert(0, u"0");
    double v = 0;
    return TryParseDecimalText(t, v) ? v : Value;
}

int32_t TSpinEditHelper::GetIntValue()
{
    int32_t v = 0;
    if (Edit && TryParseIntText(Edit->GetText(), v))
        return v;
    // Cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The limits come before the cast because
    // converting a double outside the int32_t range is undefined.
    return int32_t(std::clamp(std::trunc(Value), -2147483648.0, 2147483647.0));
}

void TSpinEditHelper::Step(int32_t part)
{
    if (!Edit || Edit->Editor->ReadOnly || (part != 1 && part != 2))
        return;
    const double sign = part == 2 ? 1.0 : -1.0;
    if (!TryParse(Edit->GetText()))
        return;
    if (NumberKind == 0) {
        int64_t delta = int64_t(std::clamp(std::trunc(StepSize), -2147483647.0, 2147483647.0));
        // A step such as 0.5 truncates to 0 and would leave the value standing, so it becomes 1.
        if (delta == 0)
            delta = 1;
        // Summed in 64 bits: 2147483647 plus 1 is held correctly and then brought back to the
        // upper bound.
        int64_t v = int64_t(GetIntValue()) + int64_t(sign) * delta;
        const int64_t lo = int64_t(std::clamp(std::trunc(Min), -2147483648.0, 2147483647.0));
        const int64_t hi = int64_t(std::clamp(std::trunc(Max), -2147483648.0, 2147483647.0));
        if (v < lo)
            v = lo;
        if (v > hi)
            v = hi;
        v = std::clamp<int64_t>(v, -2147483648LL, 2147483647LL);
        Edit->SetText(Int64ToStr(v));
        return;
    }
    const double delta = StepSize != 0 ? StepSize : 1.0;
    double v = GetValue() + sign * delta;
    v = std::max(v, Min);
    if (v > Max)
        v = Max;
    // Unlike SetEditText, this leaves the change event subscribed, so LiveNormalize can react to a
    // step.
    Edit->SetText(FloatToLocalStr(v, Decimals, DecimalSeparator));
    Normalize(Min < Max, false);
}

void TSpinEditHelper::Normalize(bool clamp, bool force)
{
    if (!Edit)
        return;
    double v = GetValue();
    if (clamp) {
        v = std::max(v, Min);
        if (v > Max)
            v = Max;
    }
    // Without force, unreadable text stays for the user to finish. With force it is replaced by
    // the formatted fallback from GetValue.
    if (!force && !TryParse(Edit->GetText()))
        return;
    if (NumberKind == 0)
        v = std::clamp(v, -2147483648.0, 2147483647.0);
    const UnicodeString s = FormatSpinNumber(v, Decimals, MaxDecimals, DecimalSeparator);
    // Skipping an equal text also leaves the caret and selection alone.
    if (s == Edit->GetText())
        return;
    SetEditText(s);
    if (Edit->Focused())
        Edit->Editor->SelectAll();
}

void TSpinEditHelper::SetEditText(const UnicodeString& text)
{
    // Our own writes are no typing to normalise.
    TEvents* ev = Edit->Editor->GetEvents();
    // Restored only if it was there before. With LiveNormalize on, a write that still raised the
    // event would enter Normalize again from inside itself.
    const bool subscribed = ev->Remove(fcChange, this);
    Edit->SetText(text);
    if (subscribed)
        ev->Add(fcChange, this);
}

void TSpinEditHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (!Edit)
        return;
    // The edit announces its end from inside its own freeing: no reference may be taken then.
    if (code == fcDestroy) {
        if (sender == Edit)
            Edit = nullptr;
        return;
    }
    // Stepping and normalising raise events whose handlers may free the edit; this reference holds
    // it until the call returns.
    auto keep = TRef<TFrameEdit>::Share(Edit);
    const bool fromEditor = sender == Edit->Editor;
    switch (code) {
    case fcChange:
        // SavedText is the result of the last live pass, so a change event carrying that same text
        // is ignored.
        if (fromEditor && LiveNormalize && Edit->Focused() && Edit->GetText() != SavedText) {
            Normalize(Min < Max, true);
            SavedText = Edit->GetText();
        }
        return;
    case fcFocusChanged:
        if (sender == Edit && !Edit->Focused())
            Normalize(Min < Max, true);
        return;
    case fcMouseEvent: {
        auto* m = static_cast<TMouseEx*>(param);
        // The wheel counts only while the editor has the focus, so scrolling over an idle field
        // does not alter it.
        if (m && m->Kind == fkWheel && m->WheelData.Delta != 0 && Edit->Editor->Focused())
            Step(m->WheelData.Delta > 0 ? 2 : 1);
        return;
    }
    case fcClick:
        if (sender != Edit)
            return;
        // A click on no spin part steps nothing, yet the field still takes the focus and selects
        // its text.
        Step(Edit->HotPart);
        if (!Edit->Editor->Focused())
            Edit->Editor->SetFocus();
        Edit->Editor->SelectAll();
        return;
    case fcBubbleKey: {
        auto* k = static_cast<TKeyboardData*>(param);
        if (sender != Edit || !k || k->Handled || k->Key <= 12)
            return;
        // Handled stays unset for Enter, so the key can still serve whoever sees it next.
        if ((k->Kind == kdKeyDown || k->Kind == kdChar) && k->Key == vkReturn) {
            Normalize(Min < Max, true);
        } else if (k->Kind == kdKeyDown && (k->Key == vkUp || k->Key == vkDown)) {
            // Arrow codes are keys only: as characters they are "&" and "(".
            Step(k->Key == vkUp ? 2 : 1);
            k->Handled = true;
        }
        return;
    }
    default:
        return;
    }
}

}  // namespace kov
