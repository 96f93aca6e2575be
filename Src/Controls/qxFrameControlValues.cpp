// qxFrameControlValues - controls bound to option value texts, and the value lists behind
// drop-down buttons.
#include "qxFrameControlValues.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxInputTypes.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include <algorithm>
#include <cmath>

namespace kov {
namespace {

// Moves option values between a control's text and its caller. A read goes from GetControlText
// through GetText, which maps list texts to values, to GetValue, which applies Kind, DefaultText
// and Range. A write goes from SetValue to SetControlText without clamping, so limits take effect
// on reading. Events come in only when the handler passes them to ControlChanged: the edit version
// first applies keys, spin clicks and caption drags, then the base compares GetValue with
// LastValue and calls OnChange.
UnicodeString TrimControls(const UnicodeString& text)
{
    size_t a = 0, b = text.size();
    while (a < b && text[a] <= 32)
        ++a;
    while (b > a && text[b - 1] <= 32)
        --b;
    return text.substr(a, b - a);
}

// Only the first comma changes: "3,5" becomes "3.5", and text without a comma comes back as it
// was.
UnicodeString DotForm(UnicodeString text)
{
    const size_t i = text.find(u',');
    if (i != UnicodeString::npos)
        text[i] = u'.';
    return text;
}

UnicodeString LocalForm(UnicodeString text)
{
    // With "." as the local separator there is nothing to localise, but a comma in the text still
    // has to become a dot.
    if (DecimalSeparator == u'.')
        return DotForm(std::move(text));
    const size_t i = text.find(u'.');
    if (i != UnicodeString::npos)
        text[i] = DecimalSeparator;
    return text;
}

// The last value inside the range: Start 0 and Length 101 give 100. The sum is made in 64 bits so
// that it cannot overflow; callers check Length > 0 first, because a zero Length means no limit.
int64_t ValueRangeLast(const TRange& r) { return int64_t(r.Start) + r.Length - 1; }

}  // namespace

// --- value lists -------------------------------------------------------------------------------

int32_t TVariantList::Add(const UnicodeString& value, const UnicodeString& text,
                          const UnicodeString& hint)
{
    Items.push_back({value, text, hint});
    return Count() - 1;
}

TVariantList* TVariantList::AddFromText(const UnicodeString& text, char16_t separator)
{
    if (text.empty())
        return this;
    // The loop ends only after a piece with no separator behind it, so "a," gives "a" and an empty
    // entry. At that point start equals the text size, which substr accepts.
    for (size_t start = 0;;) {
        const size_t at = text.find(separator, start);
        const UnicodeString piece =
            text.substr(start, at == UnicodeString::npos ? at : at - start);
        Add(piece, piece);
        if (at == UnicodeString::npos)
            break;
        start = at + 1;
    }
    return this;
}

// Value is never changed here, so the same list can be passed through twice, once for Text and
// once for Hint. A negative first starts at entry 0.
TVariantList* TVariantList::TranslateItems(const UnicodeString& section, bool toText,
                                           const UnicodeString& prefix, int32_t first,
                                           const UnicodeString& defaultPrefix)
{
    for (int32_t i = std::max(first, 0); i < Count(); ++i) {
        TVariantItem& it = Items[size_t(i)];
        UnicodeString t;
        if (it.Value == u"-") {
            t = u"-";
        } else {
            t = GetTranslation(section, prefix + it.Value, u"");
            if (t.empty())
                t = defaultPrefix + it.Value;
        }
        (toText ? it.Text : it.Hint) = t;
    }
    return this;
}

// Replaces the values by consecutive numbers and leaves the texts alone: with firstNumber 1 the
// third entry gets "3".
TVariantList* TVariantList::SetValuesToIndexes(int32_t firstNumber)
{
    for (int32_t i = 0; i < Count(); ++i)
        Items[size_t(i)].Value = IntToStr(int64_t(firstNumber) + i);
    return this;
}

// The comparison is exact and the first match wins, so of two entries with the same text GetText
// can only ever return the first one's value.
int32_t TVariantList::IndexOf(int32_t field, const UnicodeString& text) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        const TVariantItem& it = Items[size_t(i)];
        const UnicodeString& f = field == 0 ? it.Value : field == 1 ? it.Text : it.Hint;
        if (f == text)
            return i;
    }
    return -1;
}

std::vector<UnicodeString> TVariantList::GetStrings(int32_t field) const
{
    std::vector<UnicodeString> out;
    for (const TVariantItem& it : Items)
        out.push_back(field == 0 ? it.Value : field == 1 ? it.Text : it.Hint);
    return out;
}

void TVariantList::FillButtonList(TFrameControl* button)
{
    // A combo already on the button is reused and refilled instead of attaching a second one.
    TComboHelper* combo = ComboHelperOf(button);
    if (!combo)
        combo = AttachButtonCombo(nullptr, button, true);
    if (!combo)
        return;
    combo->Items.clear();
    // The drop-down receives a list of texts built at this moment; entries added to Items later
    // need another call.
    combo->AddItems(GetStrings(1));
}

// --- number texts ------------------------------------------------------------------------------

bool TextToInt64(const UnicodeString& raw, int64_t& value, bool* negative)
{
    const UnicodeString text = TrimControls(raw);
    if (text.empty())
        return false;
    // The 64-bit integer path.
    size_t i = 0;
    bool neg = false;
    if (text[0] == u'-' || text[0] == u'+') {
        neg = text[0] == u'-';
        i = 1;
    }
    bool digits = i < text.size();
    uint64_t v = 0;
    bool overflow = false;
    // Digits are scanned to the end even after an overflow, because a later "." or exponent must
    // still send the whole text to the floating-point path.
    for (size_t k = i; k < text.size() && digits; ++k) {
        if (text[k] < u'0' || text[k] > u'9') {
            digits = false;
            break;
        }
        const uint64_t d = uint64_t(text[k] - u'0');
        // Tested before multiplying, so v never passes 2^63. That is one more than INT64_MAX,
        // which leaves room for the magnitude of INT64_MIN.
        if (v > (uint64_t(INT64_MAX) + 1 - d) / 10)
            overflow = true;
        else
            v = v * 10 + d;
    }
    if (digits) {
        // Beyond 64 bits: the nearest limit.
        if (overflow || v > uint64_t(INT64_MAX) + (neg ? 1 : 0))
            value = neg ? INT64_MIN : INT64_MAX;
        else
            value = neg ? int64_t(0 - v) : int64_t(v);
        if (negative)
            *negative = neg;
        return true;
    }
    // Reached by anything that is not a plain integer, such as "2,7" or "1e3". NaN is refused,
    // since it has no integer part to return.
    double x = 0;
    if (!TryLocalStrToFloat(DotForm(text), x) || std::isnan(x))
        return false;
    const double t = std::trunc(x);
    // The limits are tested before the cast because converting an out-of-range double to int64_t
    // is undefined. The constant is 2^63 as a double; INT64_MAX itself has no exact double.
    value = t >= 9.2233720368547758e18 ? INT64_MAX : t <= -9.2233720368547758e18 ? INT64_MIN
                                                                                 : int64_t(t);
    if (negative)
        *negative = x < 0 || std::signbit(x);
    return true;
}

UnicodeString FractionPart(const UnicodeString& raw)
{
    // With an exponent the digits after the dot are not the fraction: "1.5e3" has the integer part
    // 1500, and appending ".5e3" to it would give a wrong number.
    if (raw.find(u'e') != UnicodeString::npos || raw.find(u'E') != UnicodeString::npos)
        return {};
    const size_t dot = raw.find(u'.'), comma = raw.find(u',');
    // npos is the largest size_t, so min picks whichever separator exists, or the earlier one when
    // both do.
    const size_t at = std::min(dot, comma);
    if (at == UnicodeString::npos)
        return {};
    UnicodeString f = raw.substr(at);
    while (!f.empty() && f.back() <= 32)
        f.pop_back();
    return f.size() > 1 ? f : UnicodeString();
}

// --- TControlValue -----------------------------------------------------------------------------

TControlValue::TControlValue(TFrameControl* control, TEventHandler* handler) : Control(control)
{
    // Handler is stored only together with the subscription. Without it the base ControlChanged
    // returns early and OnChange is not called.
    if (control && handler) {
        control->GetEvents()->Add(fcChange, handler);
        Handler = handler;
    }
}

void TControlValue::Dispose()
{
    if (TFrameControl* c = Control) {
        // Cleared before the control is freed, so a Change arriving during its destruction no
        // longer matches Control in the base ControlChanged.
        Control = nullptr;
        Free(c);
    }
    TRefObject::Dispose();
}

void TControlValue::GetControlText(UnicodeString& text) { text.clear(); }
void TControlValue::SetControlText(const UnicodeString&) {}
TFrameControl* TControlValue::GetCaptionControl() { return nullptr; }
void TControlValue::SetCaptionControl(TFrameControl* control) { CaptionControl = control; }
void TControlValue::SetFlags(uint8_t flags) { Flags = flags; }

void TControlValue::Subscribe(int32_t code, TEventHandler* handler)
{
    if (Control && handler)
        Control->GetEvents()->Add(code, handler);
}

void TControlValue::SetKind(uint8_t kind)
{
    Kind = kind;
    // An empty default would leave a numeric value nothing to fall back on. Calling SetDefault
    // first keeps both that default and the text now in the control; otherwise both become "0".
    if ((kind == cvkInteger || kind == cvkDecimal) && DefaultText.empty()) {
        DefaultText = u"0";
        SetControlText(u"0");
    }
}

// The limits may come in either order: 100 and 0 give Start 0 and Length 101.
void TControlValue::SetInteger(int32_t min, int32_t max, int32_t def, bool spin)
{
    Kind = cvkInteger;
    Range.Start = std::min(min, max);
    Range.Length = int32_t(std::min<int64_t>(int64_t(std::max(min, max)) - Range.Start + 1,
                                             INT32_MAX));
    DefaultText = IntToStr(def);
    // Range and DefaultText must be set by now: GetValue re-reads the present text through them,
    // so an unreadable text turns into the default and a number too large into the upper limit.
    SetControlText(GetValue());
    SetFlags(uint8_t((Flags & ~1) | (spin ? 1 : 0)));
}

// Setting the same list again does nothing, so a list changed in place is not shown again by this
// call.
void TControlValue::SetList(TVariantList* list)
{
    if (list == List)
        return;
    List = list;
    if (list && dynamic_cast<TFrameButton*>(Control))
        list->FillButtonList(Control);
    SetKind(cvkListEntry);
    if (list && list->NumericValues)
        DefaultText = u"0";
    // The first entry becomes the current one. List is already stored, which the button's
    // SetControlText relies on when it checks the caption's alignment.
    if (list && list->Count() > 0)
        SetControlText(list->Items[0].Text);
}

UnicodeString TControlValue::GetText()
{
    UnicodeString t;
    GetControlText(t);
    if (List) {
        // The control holds the shown text, so it is looked up among the texts to find the value.
        // A text that matches no entry is returned unchanged.
        const int32_t i = List->IndexOf(1, t);
        if (i >= 0)
            return List->Items[size_t(i)].Value;
    }
    return t;
}

// The fraction is carried as text, so the digits the user typed survive without floating-point
// rounding. It includes its separator, and DotForm or LocalForm converts that afterwards.
UnicodeString TControlValue::ClampAndFormat(int64_t integer, const UnicodeString& fraction,
                                            bool negative)
{
    if (Range.Length > 0) {
        // Truncation hides values just under the lower limit: with Start 0, "-0.5" arrives as
        // integer 0, negative, fraction ".5", and must give "0".
        const bool below = integer < Range.Start ||
                           (integer == Range.Start && negative && !fraction.empty());
        if (below)
            return IntToStr(int64_t(Range.Start));
        if (integer >= ValueRangeLast(Range))
            return IntToStr(ValueRangeLast(Range));
    }
    // A value between -1 and 0 keeps its sign although its integer part is 0.
    const bool sign = negative && integer == 0 && !fraction.empty();
    return (sign ? UnicodeString(u"-") : UnicodeString()) + IntToStr(integer) + fraction;
}

UnicodeString TControlValue::DecimalText()
{
    UnicodeString t = GetText();
    int64_t n = 0;
    bool negative = false;
    // Text that is not a number is replaced by the default, which then passes through the same
    // clamping. "1.5e3" comes out as "1500", because FractionPart is empty for it.
    if (!TextToInt64(t, n, &negative)) {
        t = DefaultText;
        if (!TextToInt64(t, n, &negative))
            return u"0";
    }
    return DotForm(ClampAndFormat(n, FractionPart(TrimControls(t)), negative));
}

UnicodeString TControlValue::GetValue()
{
    if (Kind == cvkInteger)
        return IntToStr(GetInt());
    if (Kind == cvkDecimal)
        return DecimalText();
    return GetText();
}

// Tries the text, then the default, then gives 0. The fraction is cut toward zero, and the last
// clamp keeps the cast valid when no Range is set.
int32_t TControlValue::GetInt()
{
    int64_t n = 0;
    if (!TextToInt64(GetText(), n) && !TextToInt64(DefaultText, n))
        return 0;
    if (Range.Length > 0)
        n = std::clamp<int64_t>(n, Range.Start, ValueRangeLast(Range));
    return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// Goes through DecimalText, so default and range apply here too, whatever the Kind.
double TControlValue::GetFloat()
{
    double x = 0;
    return TryLocalStrToFloat(DecimalText(), x) ? x : 0;
}

void TControlValue::SetValue(const UnicodeString& text)
{
    UnicodeString shown = text;
    // The decimal kind is tested before List, so a decimal value with a list is written as a
    // number and not looked up.
    if (Kind == cvkDecimal) {
        shown = LocalForm(text);
    } else if (List) {
        const int32_t i = List->IndexOf(0, text);
        if (i >= 0)
            shown = List->Items[size_t(i)].Text;
    }
    SetControlText(shown);
}

void TControlValue::SetInt(int32_t n) { SetValue(IntToStr(n)); }

void TControlValue::SetFloat(double x) { SetValue(FloatToStrTrim(x, 16)); }

// Unlike SetValue this limits before writing: with a range of 0 to 100, stepping from 95 to 105
// writes 100.
void TControlValue::StepTo(double x)
{
    if (Range.Length > 0) {
        const float f = float(x);
        if (f < float(Range.Start)) {
            SetInt(Range.Start);
            return;
        }
        if (f > float(ValueRangeLast(Range))) {
            SetInt(int32_t(ValueRangeLast(Range)));
            return;
        }
    }
    SetFloat(x);
}

void TControlValue::ControlChanged(TRefObject* sender, int32_t code, void*)
{
    if (code != fcChange || sender != Control || !Handler)
        return;
    const UnicodeString v = GetValue();
    if (v == LastValue)
        return;
    // Stored before the callback, so an OnChange that causes another Change with the same value
    // does not report it again.
    LastValue = v;
    if (OnChange)
        OnChange(this, v);
}

// --- check box ---------------------------------------------------------------------------------

TCheckBoxValue::TCheckBoxValue(TFrameControl* parent)
    : TControlValue(FrameCheckBoxFactory(parent->CreateChildFrame(), u""), parent)
{
    CheckBox = static_cast<TFrameCheckBox*>(Control);
    CheckBox->SetAutoSize(false);
}

void TCheckBoxValue::GetControlText(UnicodeString& text)
{
    const uint8_t s = CheckBox ? CheckBox->GetState() : 0;
    text = s == 2 ? u"1" : s == 1 ? u"2" : u"0";
}

void TCheckBoxValue::SetControlText(const UnicodeString& text)
{
    // "0" clears the box and "1" gives state 2; any other text gives state 1, which GetControlText
    // reads back as "2".
    if (CheckBox)
        CheckBox->SetState(text == u"0" ? 0 : text == u"1" ? 2 : 1);
}

TFrameControl* TCheckBoxValue::GetCaptionControl()
{
    return CheckBox ? CheckBox->GetCaption() : nullptr;
}

// --- button ------------------------------------------------------------------------------------

TBtnValue::TBtnValue(TFrameControl* parent)
    : TControlValue(FrameButtonFactory(parent->CreateChildFrame(), u""), parent)
{
    Button = static_cast<TFrameButton*>(Control);
    Button->SetAutoWidth(0);
    Button->SetAutoHeight(0);
    // The base constructor subscribes parent to Change only; clicks need their own subscription.
    Button->GetEvents()->Add(fcClick, parent);
}

void TBtnValue::GetControlText(UnicodeString& text)
{
    text = Button ? Button->GetCaption()->GetText() : UnicodeString();
}

void TBtnValue::SetControlText(const UnicodeString& text)
{
    if (!Button)
        return;
    TFrameCaption* c = Button->GetCaption();
    c->SetText(text);
    if (List && c->Alignment() != 2)
        c->SetCentered(2);
}

// --- edit --------------------------------------------------------------------------------------

TEditValue::TEditValue(TFrameControl* parent)
    : TControlValue(CreateFrameEdit(parent->CreateChildFrame()), parent)
{
    Edit = static_cast<TFrameEdit*>(Control);
    // Focus and key events drive ControlChanged, keys coming from the inner Editor. The parent
    // must pass on both, or leaving the field will not normalise it and the arrow keys will not
    // step it.
    Edit->GetEvents()->Add(fcFocusChanged, parent);
    if (Edit->Editor)
        Edit->Editor->GetEvents()->Add(fcKeyEvent, parent);
}

void TEditValue::GetControlText(UnicodeString& text)
{
    text = Edit ? Edit->GetText() : UnicodeString();
}

void TEditValue::SetControlText(const UnicodeString& text)
{
    if (!Edit)
        return;
    const bool focused = Edit->Focused() || (Edit->Editor && Edit->Editor->Focused());
    // While a number is being typed, values are compared instead of texts: with "007" in a focused
    // integer edit, writing "7" leaves the typing alone.
    const UnicodeString current =
        focused && (Kind == cvkInteger || Kind == cvkDecimal) ? GetValue() : Edit->GetText();
    if (text != current)
        Edit->SetText(text);
}

void TEditValue::SetCaptionControl(TFrameControl* control)
{
    CaptionControl = control;
    if (control && Handler) {
        control->GetEvents()->Add(fcMouseEvent, Handler);
        // The caption must receive the mouse itself, or dragging on it could not change the value.
        if (auto* c = dynamic_cast<TFrameCaption*>(control))
            c->SetMouseTransparent(false);
    }
}

void TEditValue::SetFlags(uint8_t flags)
{
    if (Edit && ((flags ^ Flags) & 1)) {
        if (flags & 1) {
            Edit->SetButtonKind(ebSpin);
            if (Handler)
                Edit->GetEvents()->Add(fcClick, Handler);
        } else {
            Edit->SetButtonKind(ebNone);
        }
    }
    Flags = flags;
}

void TEditValue::ControlChanged(TRefObject* sender, int32_t code, void* param)
{
    const bool numeric = Kind == cvkInteger || Kind == cvkDecimal;
    if (Edit && numeric) {
        if (code == fcFocusChanged && sender == Edit) {
            // Focus may sit on the frame or on its inner editor, so the number is rewritten only
            // when both have lost it.
            const bool focused = Edit->Focused() || (Edit->Editor && Edit->Editor->Focused());
            if (!focused)
                Edit->SetText(LocalForm(GetValue()));
        } else if (code == fcMouseEvent && sender == CaptionControl && CaptionControl && param &&
                   !(Flags & 1)) {
            auto& m = *static_cast<TMouseEx*>(param);
            const int32_t x = m.ScreenPos.X;
            if (m.Kind == fkDown && m.Button == fbLeft && !m.Captured) {
                UnicodeString t;
                GetControlText(t);
                int64_t n = 0;
                bool negative = false;
                if (!TextToInt64(t, n, &negative)) {
                    Edit->SetText(DefaultText);
                    t = DefaultText;
                    if (!TextToInt64(t, n, &negative))
                        n = 0;
                }
                DragFraction = FractionPart(TrimControls(t));
                DragNegative = negative;
                // Holds the value minus the pointer position, so a move only adds the new x.
                // Pressing on 20 at x 300 stores -280, and moving to 305 gives 25.
                DragBase = n - x;
                m.Cursor = 1;
            } else if ((m.Kind == fkDown && m.Button == fbMiddle) || m.Kind == 3) {
                Edit->SetText(LocalForm(DefaultText));
                m.Cursor = 1;
            } else if (m.Kind == fkMove && ((m.Captured && m.CaptureButton == fbLeft) ||
                                            (m.Shift & ssLeft))) {
                const int64_t n = DragBase + x;
                // The fraction saved at the press is added again at each move, so "20.5" dragged
                // five pixels right becomes "25.5".
                Edit->SetText(LocalForm(ClampAndFormat(n, DragFraction, n == 0 && DragNegative)));
                m.Cursor = 1;
            } else {
                m.Cursor = 1;
            }
        } else if (code == fcClick && sender == Edit) {
            UnicodeString t;
            GetControlText(t);
            int64_t n = 0;
            bool negative = false;
            if (TextToInt64(t, n, &negative)) {
                const int64_t step = Edit->PressedPart == 2 ? 1 : Edit->PressedPart == 1 ? -1 : 0;
                const UnicodeString f = FractionPart(TrimControls(t));
                // Only the integer part steps. From "-1.5" one step up gives 0 with the sign kept,
                // hence "-0.5".
                SetControlText(LocalForm(ClampAndFormat(n + step, f, n + step == 0 && negative)));
            } else {
                Edit->SetText(DefaultText);
            }
        } else if (code == fcKeyEvent && Edit->Editor && sender == Edit->Editor && param) {
            auto& key = *static_cast<TKeyboardData*>(param);
            if (key.Kind == kdKeyDown) {
                double delta = 0;
                switch (key.Key) {
                case vkPrior: delta = 10; break;
                case vkNext: delta = -10; break;
                case vkUp: delta = 1; break;
                case vkDown: delta = -1; break;
                default: break;
                }
                if (delta != 0) {
                    StepTo(GetFloat() + delta);
                    // Set even when the range stopped the step, so the key counts as used at the
                    // limits too.
                    key.Handled = true;
                }
            }
        }
    }
    // The base reports for fcChange only; the focus, mouse, click and key events handled above do
    // not call OnChange there.
    TControlValue::ControlChanged(sender, code, param);
}

}  // namespace kov
