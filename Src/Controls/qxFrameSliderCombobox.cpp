// qxFrameSliderCombobox - the slider combo.
#include "qxFrameSliderCombobox.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include "qxFrameOptionsList.h"
#include "qxPopupForm.h"
#include "qxStdFrameEdit.h"
#include "qxControlsCommon.h"
#include "qxFrameControlStyles.h"
#include "qxStdFrameControls.h"
#include "qxLocal.h"
#include <algorithm>
#include <cmath>

namespace kov {
namespace qxFrameSliderCombobox {

namespace {

// Keeps a number held as text in step with a slider in a popup. Opening the popup reads the text
// through the attachment's getter and places the slider; slider moves update Value and, with
// LiveApply, go out through OnSlide or the setter. Changes of the text arrive as events and are
// put into canonical form at once, or after the focus has left if the field is being edited. The
// functions at the end hang the helper and the number checker on an edit as tags, and both then
// work from its events.
constexpr double kSliderLength = 125;
constexpr double kPopupMargin = 5;
const char16_t* const kScrollerName = u"ID_Scroller";

// The lower bound is tested last and wins when the bounds are reversed: 5 between 10 and 0 gives
// 10. NaN passes through unchanged, so callers test for finite values first.
double ClampTo(double v, double lo, double hi)
{
    if (v > hi)
        v = hi;
    if (v < lo)
        v = lo;
    return v;
}

// The text with its first separator (when it is not ".") turned into ".".
UnicodeString PointText(UnicodeString text, char16_t separator)
{
    if (separator != u'.') {
        const size_t i = text.find(separator);
        if (i != UnicodeString::npos)
            text[i] = u'.';
    }
    return text;
}

// Infinity and NaN count as unreadable even if the parser accepts them, which keeps them out of
// the clamping and slider arithmetic.
bool ReadNumber(const UnicodeString& text, double& v)
{
    return TryLocalStrToFloat(text, v) && std::isfinite(v);
}

// Searches the whole subtree, because the focus may sit on an inner editor rather than on the
// attached control itself.
bool FocusWithin(TFrameControl* c)
{
    if (!c)
        return false;
    if (c->Focused())
        return true;
    for (int32_t i = 0; i < c->ChildCount(); ++i)
        if (FocusWithin(c->GetChild(i)))
            return true;
    return false;
}

}  // namespace

TScrollHelper::TScrollHelper(TFrameControl* host)
    : TPopupHelper(host), DecimalSeparator(kov::DecimalSeparator)
{
}

void TScrollHelper::Dispose()
{
    if (FSlider) {
        FSlider->GetEvents()->RemoveHandler(this);
        FSlider = nullptr;
    }
    if (FFocusWatched) {
        FFocusWatched->GetEvents()->Remove(fcFocusChanged, this);
        FFocusWatched = nullptr;
    }
    if (TPopupForm* p = PopupForm) {
        // The member and OnClose are cleared before the popup is freed, so closing it can't call
        // PopupClosed on a helper that is going away.
        PopupForm = nullptr;
        p->OnClose = nullptr;
        Free(p->FormServices);
    }
    TPopupHelper::Dispose();
}

TComboData* TScrollHelper::Attach(TFrameControl* control, TFrameControl* editor,
                                  TComboGetter getter, TComboSetter setter,
                                  TComboStateCallback state, bool moveFocus)
{
    TComboData* d = TPopupHelper::Attach(control, editor, std::move(getter), std::move(setter),
                                         std::move(state), moveFocus);
    // Changes are heard on the attached control, not on its inner editor, since HandleEvent looks
    // up the attachment by the sender.
    if (d)
        control->GetEvents()->Add(fcChange, this);
    return d;
}

void TScrollHelper::SetDecimals(int32_t n)
{
    Decimals = std::clamp(n, 0, 15);
    SyncSlider();
}

void TScrollHelper::SetValue(double v)
{
    // Moves only Value and the slider; the text of the field stays as it is.
    Value = std::isfinite(v) ? ClampTo(v, Min, Max) : Min;
    SyncSlider();
}

double TScrollHelper::GetValue()
{
    // With an attachment the field's text is the truth and the stored Value is neither used nor
    // updated.
    return Attachments.empty() ? Value : ReadValue(*Attachments.front());
}

double TScrollHelper::ReadValue(TComboData& data)
{
    if (!data.Getter)
        return Value;
    UnicodeString text;
    data.Getter(text, data.Editor);
    double v = 0;
    if (!ReadNumber(PointText(text, DecimalSeparator), v))
        return Min;
    if (v > Max)
        return Max;
    if (v < Min)
        return Min;
    // The rounding goes through the formatter, so the result matches the number as it is shown:
    // 2.346 with two decimals becomes 2.35. Values beyond a limit have already returned as that
    // limit, unrounded.
    if (RoundToDecimals && Decimals > 0) {
        double r = 0;
        if (ReadNumber(FloatToLocalStr(v, Decimals, u'.'), r))
            v = r;
    }
    return v;
}

UnicodeString TScrollHelper::FormatValue()
{
    // Exactly Decimals digits after a "." point, whatever the number's size.
    UnicodeString s = FloatToLocalStr(std::isfinite(Value) ? Value : 0.0, Decimals, u'.');
    // Pads with zeros: with two decimals "3" becomes "3.00" and "3.5" becomes "3.50". Text with an
    // exponent is left alone, as zeros at its end would change the exponent.
    if (Decimals > 0 && s.find_first_of(u"Ee") == UnicodeString::npos) {
        size_t dot = s.find(u'.');
        if (dot == UnicodeString::npos) {
            s += u'.';
            dot = s.size() - 1;
        }
        const size_t digits = s.size() - dot - 1;
        if (digits < size_t(Decimals))
            s.append(size_t(Decimals) - digits, u'0');
    }
    return s;
}

// Works on the characters alone, without checking for a number or the limits, and cuts surplus
// digits instead of rounding. With two decimals and a "," separator, "3,456" becomes "3,45" and
// ",5" becomes "0,50"; with no decimals "7.9" becomes "7". Empty text counts as "0".
bool TScrollHelper::CanonicalText(UnicodeString& text)
{
    UnicodeString t = text.empty() ? UnicodeString(u"0") : text;
    t = PointText(t, DecimalSeparator);
    const size_t p = t.find(u'.');
    if (Decimals < 1) {
        if (p != UnicodeString::npos)
            t = p >= 1 ? t.substr(0, p) : UnicodeString(u"0");
        if (t.empty())
            t = u"0";
    } else {
        if (p == UnicodeString::npos)
            t += u'.';
        if (t[0] == u'.')
            t.insert(t.begin(), u'0');
        const size_t dot = t.find(u'.');
        const size_t digits = t.size() - dot - 1;
        if (digits < size_t(Decimals))
            t.append(size_t(Decimals) - digits, u'0');
        else
            t.resize(dot + 1 + size_t(Decimals));
        // The separator goes back in last, because the steps above look for ".".
        if (DecimalSeparator != u'.')
            t[dot] = DecimalSeparator;
    }
    if (t == text)
        return true;
    text = t;
    return false;
}

// Goes straight to the field through the setter; Value and the slider are not touched here.
void TScrollHelper::WriteValue(TComboData& data, double v)
{
    if (!std::isfinite(v))
        v = Min;
    v = ClampTo(v, Min, Max);
    if (data.Setter)
        data.Setter(data.Control, data.Editor, FloatToLocalStr(v, Decimals, DecimalSeparator),
                    true);
}

TFrameMediaTracker* TScrollHelper::Tracker()
{
    return dynamic_cast<TFrameMediaTracker*>(FSlider);
}

bool TScrollHelper::IsSliding()
{
    if (!PopupOpen)
        return false;
    if (TFrameMediaTracker* t = Tracker())
        return t->Tracking;
    // A slider that is no media tracker offers no tracking flag here, so it counts as sliding for
    // as long as the popup is open.
    return FSlider != nullptr;
}

void TScrollHelper::SyncSlider()
{
    TFrameMediaTracker* t = Tracker();
    if (!t || !(Min < Max))
        return;
    // The helper stops listening while it moves the slider itself; otherwise the move would return
    // as SliderChanged and could write into the field. The position is a fraction: 50 between 0
    // and 200 gives 0.25. The test above keeps an empty range from dividing by zero.
    t->GetEvents()->Remove(fcChange, this);
    t->ChangePosition((Value - Min) / (Max - Min), false);
    t->GetEvents()->Add(fcChange, this);
}

// Runs at each opening. The form and a fitting slider are reused, so a changed SliderKind takes
// effect the next time the popup opens.
void TScrollHelper::PreparePopup()
{
    if (!PopupForm) {
        PopupForm = CreatePopup<TPopupForm>(psmCurrent);
        PopupForm->OnClose = [this](TPopupForm*) { PopupClosed(); };
    }
    TFrameControl* slider = PopupForm->FindControl(kScrollerName, true);
    // A slider of the wrong kind is removed. For kinds above 1 none is made in its place, and the
    // popup gets size 0.
    if (slider && ((SliderKind == 0 && !dynamic_cast<TFrameMediaTracker*>(slider)) ||
                   (SliderKind == 1 && !dynamic_cast<TFrameScrollBar*>(slider)) ||
                   SliderKind > 1)) {
        if (slider == FSlider)
            FSlider = nullptr;
        slider->GetEvents()->RemoveHandler(this);
        Free(slider);
        slider = nullptr;
    }
    const TControlStyles* styles = PopupForm->GetStyles();
    const double scale = styles ? styles->ScaleX : 1.0;
    // Sizes are scaled and cut to whole pixels: a margin of 5 at scale 1.5 is 7.
    const int32_t margin = int32_t(kPopupMargin * scale);
    const int32_t length = int32_t(kSliderLength * scale);
    if (!slider && SliderKind == 0) {
        TFrameMediaTracker* t = CreateMediaTracker(PopupForm->CreateChildFrame(), 1, 1);
        t->SetName(kScrollerName);
        t->SetPosition(margin, margin);
        t->SetSize(length, t->GetHeightForWidth(length));
        slider = t;
    } else if (!slider && SliderKind == 1) {
        TFrameScrollBar* b = CreateVertScrollBar(PopupForm->CreateChildFrame(), kScrollerName);
        b->TFrameControl::SetPosition(margin, margin);
        b->SetSize(b->GetPreferredWidth(), length);
        slider = b;
    }
    // A reused slider is already being heard; adding the handlers only for a new one keeps them
    // from being registered twice.
    if (slider && slider != FSlider) {
        FSlider = slider;
        slider->GetEvents()->Add(fcChange, this);
        slider->GetEvents()->Add(fcDestroy, this);
    }
    SyncSlider();
    int32_t w = 0, h = 0;
    if (slider) {
        w = 2 * margin + slider->Width();
        h = 2 * margin + slider->Height();
    }
    if (PopupForm->FormServices)
        PopupForm->FormServices->SetClientSize(w, h);
    if (TFrameControl* bevel = PopupForm->FindControl(u"bevel", true))
        bevel->SetSize(w, h);
}

void TScrollHelper::DoPopup(TComboData& data)
{
    // A second request closes the popup. If the form is no longer shown although PopupOpen is
    // still set, the state is reset directly.
    if (PopupOpen) {
        if (PopupForm && PopupForm->IsShown())
            PopupForm->Close();
        else
            PopupClosed();
        return;
    }
    PreparePopup();
    if (data.StateCallback)
        data.StateCallback(data.Control, true);
    OpenControl = data.Control;
    ActiveControl = data.Control;
    // OnPopup runs before the text is read, so limits it changes already apply to the value shown
    // in this opening.
    if (OnPopup)
        OnPopup(data.Control);
    if (data.Getter) {
        UnicodeString text;
        data.Getter(text, data.Editor);
        double v = 0;
        // Unreadable text starts the slider at 0, moved into the limits by SetValue, whereas
        // ReadValue would take Min: between -50 and 50 the slider starts in the middle.
        if (!ReadNumber(PointText(text, DecimalSeparator), v))
            v = 0;
        SetValue(v);
    }
    PopupOpen = true;
    if (data.Editor && !data.Editor->Focused())
        data.Editor->SetFocus();
    if (PopupForm)
        PopupForm->PopupAtControl(data.Control, false, false);
}

void TScrollHelper::PopupClosed()
{
    // The control is kept in a local because the members are cleared before the callback runs;
    // PopupOpen is still true during that callback.
    TFrameControl* c = OpenControl;
    OpenControl = nullptr;
    ActiveControl = nullptr;
    if (TComboData* d = FindData(c))
        if (d->StateCallback)
            d->StateCallback(c, false);
    PopupOpen = false;
}

void TScrollHelper::SliderChanged()
{
    TFrameMediaTracker* t = Tracker();
    if (!t || !(Max - Min > 0))
        return;
    // The position from 0 to 1 is mapped onto the limits: 0.25 between 0 and 200 gives 50. Value
    // follows each move, even when LiveApply is off and nothing is written.
    Value = double(t->Position) * (Max - Min) + Min;
    if (!LiveApply)
        return;
    // A set OnSlide takes the place of the setter, so its handler must write the field itself if
    // the text is to change.
    if (OnSlide) {
        OnSlide(this, t, FormatValue(), false);
        return;
    }
    if (TComboData* d = FindData(OpenControl))
        if (d->Setter)
            d->Setter(d->Control, d->Editor, FormatValue(), true);
}

void TScrollHelper::Normalize(TComboData& data)
{
    if (FNormalizing || !data.Getter || !data.Setter)
        return;
    // The setter changes the field and so raises fcChange again; the flag makes HandleEvent and
    // this method ignore that echo.
    FNormalizing = true;
    UnicodeString text;
    data.Getter(text, data.Editor);
    // CanonicalText only decides whether to write; the new text comes from the clamped value. With
    // one decimal and Max 100, "250" becomes "100.0".
    if (Min < Max && NormalizeOnChange && !CanonicalText(text)) {
        Value = ReadValue(data);
        data.Setter(data.Control, data.Editor, FormatValue(), true);
    }
    FNormalizing = false;
}

void TScrollHelper::ControlKeyDown(TComboData& data, TKeyboardData& key)
{
    // Plain Up and Down are marked handled for every kind of key event, but only the key-down
    // steps. Stepping starts from the clamped value and WriteValue clamps again, so 99.5 plus a
    // step of 1 stops at a Max of 100.
    if ((key.Key == vkUp || key.Key == vkDown) && KeyModifiersOf(key.Shift) == 0) {
        if (key.Kind == kdKeyDown)
            WriteValue(data, ReadValue(data) + (key.Key == vkUp ? Step : -Step));
        key.Handled = true;
        return;
    }
    TPopupHelper::ControlKeyDown(data, key);
}

void TScrollHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Holds a reference to the helper for the whole call, since a callback or setter run from here
    // may release the last other one.
    auto keep = TRef<TScrollHelper>::Share(this);
    if (FSlider && sender == FSlider) {
        if (code == fcDestroy)
            FSlider = nullptr;
        else if (code == fcChange)
            SliderChanged();
        return;
    }
    if (FFocusWatched && sender == FFocusWatched && code == fcFocusChanged) {
        // A focus change inside the control is no exit. Once the focus is really outside, the
        // watch ends first and then the text is normalized.
        if (!FocusWithin(FFocusWatched)) {
            TFrameControl* c = FFocusWatched;
            FFocusWatched = nullptr;
            c->GetEvents()->Remove(fcFocusChanged, this);
            if (TComboData* d = FindData(c))
                Normalize(*d);
        }
        return;
    }
    if (code == fcChange && !FNormalizing) {
        auto* c = dynamic_cast<TFrameControl*>(sender);
        if (TComboData* d = FindData(c)) {
            // Text is not rewritten under the user's caret: while the field has the focus, a
            // change only starts the watch, and Normalize waits for the exit. One control is
            // watched at a time, so an earlier one is let go first.
            if (FocusWithin(c)) {
                if (FFocusWatched != c) {
                    if (FFocusWatched)
                        FFocusWatched->GetEvents()->Remove(fcFocusChanged, this);
                    FFocusWatched = c;
                    c->GetEvents()->Add(fcFocusChanged, this);
                }
            } else {
                // A change made without the focus, such as one set by code, has no exit to wait
                // for.
                Normalize(*d);
            }
            return;
        }
    }
    if (code == fcDestroy && sender == FFocusWatched)
        FFocusWatched = nullptr;
    TPopupHelper::HandleEvent(sender, code, param);
}

// --- number checker --------------------------------------------------------------------------

TEditNumChecker::TEditNumChecker(TScrollHelper* helper, TFrameEdit* edit)
    : Helper(helper), Edit(edit)
{
    const UnicodeString t = edit->GetText();
    // Starts from a real number, "0" if need be, so there is something to restore even if the
    // field never held valid text.
    LastValid = IsNumber(t) ? t : UnicodeString(u"0");
    edit->GetEvents()->Add(fcChange, this);
    edit->GetEvents()->Add(fcFocusChanged, this);
    edit->GetEvents()->Add(fcDestroy, this);
}

bool TEditNumChecker::IsNumber(const UnicodeString& text)
{
    UnicodeString t = text;
    // Both "1,5" and "1.5" pass as numbers, whatever separator the helper uses.
    std::replace(t.begin(), t.end(), u',', u'.');
    double v = 0;
    return ReadNumber(t, v);
}

void TEditNumChecker::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (!Edit || sender != Edit)
        return;
    if (code == fcDestroy) {
        Edit = nullptr;
        return;
    }
    const UnicodeString t = Edit->GetText();
    // Each valid state is remembered while typing, and a focus change with unreadable text brings
    // back the last one: after "12" and then "12x" the field returns to "12".
    if (code == fcChange && IsNumber(t))
        LastValid = t;
    else if (code == fcFocusChanged && !IsNumber(t))
        Edit->SetText(LastValid);
}

}  // namespace qxFrameSliderCombobox

TSliderComboHelper* ScrollHelperOf(TFrameControl* control)
{
    return control ? control->FindTag<TSliderComboHelper>() : nullptr;
}

TSliderComboHelper* AttachSliderCombo(TFrameControl* host, TFrameEdit* edit)
{
    if (!edit || !edit->Editor)
        return nullptr;
    // A repeated call returns the existing helper, so an edit doesn't get a second set of handlers
    // or a second checker.
    if (TSliderComboHelper* h = ScrollHelperOf(edit))
        return h;
    auto h = New<TSliderComboHelper>(host ? host : GetRootControl(edit));
    edit->SetButtonKind(ebDropDown);
    TComboData* d = h->Attach(
        edit, edit->Editor,
        [edit](UnicodeString& text, TFrameControl*) { text = edit->GetText(); },
        [edit](TFrameControl*, TFrameControl*, const UnicodeString& text, bool) {
            edit->SetText(text);
        },
        [](TFrameControl*, bool) {}, true);
    // A click into the text places the caret; only the drop-down button opens the slider.
    d->CanPopup = [edit](TFrameControl*) { return edit->HotPart == 1; };
    // The tag keeps the helper alive after the local reference ends, which is why a plain pointer
    // can be returned.
    edit->AddTag(h.Get());
    auto checker = New<TEditNumChecker>(h.Get(), edit);
    edit->AddTag(checker.Get());
    return h.Get();
}

TSliderComboHelper* AttachRowSlider(TOptionsProp* row, double min, double max, int32_t decimals)
{
    auto* edit = row ? dynamic_cast<TFrameEdit*>(row->Editor) : nullptr;
    if (!edit)
        return nullptr;
    // Written again afterwards: under the helper's first limits a value could show clamped.
    const UnicodeString value = row->GetText();
    TSliderComboHelper* slider = AttachSliderCombo(row, edit);
    slider->Min = min;
    slider->Max = max;
    // The limits are plain fields and move nothing by themselves; SetDecimals follows them and so
    // also brings the slider in line with the new range.
    slider->SetDecimals(decimals);
    row->SetText(value);
    return slider;
}

}  // namespace kov
