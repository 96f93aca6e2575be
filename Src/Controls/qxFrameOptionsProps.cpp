// qxFrameOptionsProps - the row editors of option pages and the texts their values take.
#include "qxFrameOptionsProps.h"
#include "qxByteString.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameColorHelper.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameMediaControls.h"
#include "qxFrameMemo.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxStyledControls.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov {
namespace {

// Builds the editor rows of option pages and turns each editor's state into a text and back. A
// setup string configures some rows first: bar-separated items for lists, named numbers for the
// slider and numeric edit, comma-separated fields for the colour row. A row's value then passes
// through one accessor, which writes the new text when asked and ends by reading the editor, so
// the caller gets what the editor made of the text. Rows needing no state beyond their editor
// share a proxy with a read and a write function; the others override AccessValue, and some keep a
// HasValue flag to tell no value from zero.
enum : int32_t { kParamMin = 0, kParamMax = 1, kParamDecimals = 2, kParamDefault = 3 };

// Built on the first row of each kind, then copied into every row.
TParamInfoList& TrackBarParams()
{
    // The lambda runs once, on the first call. "Dec" and "Decimals" carry the same id, so both
    // spellings reach one case of SetParam.
    static TParamInfoList table = [] {
        TParamInfoList t;
        t.Add(u"Min", kParamMin);
        t.Add(u"Max", kParamMax);
        t.Add(u"Dec", kParamDecimals);
        t.Add(u"Decimals", kParamDecimals);
        return t;
    }();
    return table;
}

// Holds the slider's names plus "Def" and "Default", which set the number used when the edit's
// text does not parse.
TParamInfoList& FloatEditParams()
{
    static TParamInfoList table = [] {
        TParamInfoList t;
        t.Add(u"Min", kParamMin);
        t.Add(u"Max", kParamMax);
        t.Add(u"Dec", kParamDecimals);
        t.Add(u"Decimals", kParamDecimals);
        t.Add(u"Def", kParamDefault);
        t.Add(u"Default", kParamDefault);
        return t;
    }();
    return table;
}

bool ParamNumber(const TByteString& value, double& x)
{
    return TryLocalStrToFloat(value.ToUnicode(), x);
}

// Decimals beyond what a double carries mean nothing; a huge count must not make huge texts.
int32_t ParamDecimals(const TByteString& value)
{
    // The lower bound -1 is kept because the numeric edit takes a negative count as "leave the
    // text unformatted". A setup value of 40 becomes 15, and -7 becomes -1.
    return std::clamp(value.ToInt(), -1, 15);
}

// Accepts plain digits only: no sign, space or separator, and not the empty text. On failure value
// is left untouched, so callers must test the result before using it.
bool IsDecimalInteger(const UnicodeString& t, int64_t& value)
{
    // Eighteen digits reach at most 999999999999999999, which fits in int64_t, so the sum below
    // cannot overflow.
    if (t.empty() || t.size() > 18)
        return false;
    int64_t v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    value = v;
    return true;
}

// Changes only the first match: with '.' to ',' the text 1.2.3 becomes 1,2.3. The text comes in by
// value, so the caller's string stays as it was.
UnicodeString ReplaceFirst(UnicodeString text, char16_t from, char16_t to)
{
    const size_t i = text.find(from);
    if (i != UnicodeString::npos)
        text[i] = to;
    return text;
}

TFrameButton* MakeRowButton(TDrawFrame* frame)
{
    TFrameButton* b = FrameButtonFactory(frame, u"");
    b->SetAutoWidth(0);
    b->SetAutoHeight(0);
    return b;
}

// A list box or memo has no height of its own: such a row starts a few text lines high (the
// page's builder may size it otherwise), or it would take no room on its page at all.
void GiveDefaultHeight(TOptionsProp* row, int32_t designPixels)
{
    // The design size is scaled by the row's style and the fraction dropped: 72 at a scale of 1.5
    // gives 108.
    row->MinHeight = int32_t(designPixels * ControlStylesOf(row)->ScaleX);
}

// Proxy rows write only a text that differs from what they read now.
TOptionsPropProxy* MakeProxy(TDrawFrame* frame,
                             std::function<UnicodeString(TFrameControl* editor)> read,
                             std::function<void(TFrameControl* editor, const UnicodeString& text)>
                                 write,
                             bool alwaysWrite)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    // The functions are captured by value because the accessor is called long after this function
    // has returned. With alwaysWrite set, the comparison is skipped and every write reaches the
    // editor.
    p->Accessor = [read, write, alwaysWrite](UnicodeString& text, TFrameControl* editor,
                                             const UnicodeString& newText, bool doWrite) {
        if (doWrite && (alwaysWrite || read(editor) != newText))
            write(editor, newText);
        // Read again after a write, so the caller receives the editor's own version of the text.
        text = read(editor);
    };
    return p;
}

}  // namespace

// Empty parts are kept, since an item's position is its value: "a||b" gives a, an empty item and
// b, and "a|" gives a and an empty item. Only an empty text gives no items at all.
std::vector<UnicodeString> SplitBarList(const UnicodeString& text)
{
    std::vector<UnicodeString> items;
    if (text.empty())
        return items;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find(u'|', start);
        items.push_back(text.substr(start, bar == UnicodeString::npos ? bar : bar - start));
        if (bar == UnicodeString::npos)
            break;
        start = bar + 1;
    }
    return items;
}

// --- slider row --------------------------------------------------------------------------------

TOptionsPropTrackBar::TOptionsPropTrackBar(TDrawFrame* frame) : TOptionsProp(frame)
{
    TParamInfoList::Assign(ParamTable, TrackBarParams());
}

bool TOptionsPropTrackBar::SetParam(int32_t id, const TByteString& value)
{
    // Numbers are parsed into a local first, so a text that is no number leaves Min and Max as
    // they were.
    double x = 0;
    switch (id) {
    case kParamMin:
        if (!ParamNumber(value, x))
            return false;
        Min = x;
        return true;
    case kParamMax:
        if (!ParamNumber(value, x))
            return false;
        Max = x;
        return true;
    case kParamDecimals:
        // The slider always formats its number, so the -1 that ParamDecimals may return is raised
        // to 0 here.
        Decimals = std::max(0, ParamDecimals(value));
        return true;
    default:
        return false;
    }
}

void TOptionsPropTrackBar::SetSetup(const UnicodeString& setup)
{
    // Nothing is reset beforehand: a number that the setup does not name keeps its present value.
    ParseParams(ParamTable, setup,
                [this](int32_t id, const TByteString& v) { return SetParam(id, v); });
}

void TOptionsPropTrackBar::AccessValue(UnicodeString& text, const UnicodeString& newText,
                                       bool write)
{
    // A slider still at zero that was never given a value reads as empty. Once it is seen above
    // zero, HasValue stays set, so moving it back to zero reads as Min instead of empty.
    auto read = [this] {
        if (!Tracker || (!HasValue && !(Tracker->Position > 0)))
            return UnicodeString();
        HasValue = true;
        return FloatToStrTrim(double(Tracker->Position) * (Max - Min) + Min, Decimals);
    };
    // Comparing texts keeps a finer position from being rounded. With Min 0, Max 100 and no
    // decimals, position 0.504 reads as 50, and writing 50 back leaves it at 0.504.
    if (write && Tracker && newText != read()) {
        double v = 0;
        // Max > Min also guards the division below. With Min 10 and Max 20, the text 15 sets
        // position 0.5, which reads back as 0.5 * 10 + 10 = 15. An empty or unparsable text drops
        // the value and sets position 0, so the row reads as empty.
        HasValue = !newText.empty() && Max > Min && TryLocalStrToFloat(newText, v);
        Tracker->SetPosition(HasValue ? (v - Min) / (Max - Min) : 0.0);
    }
    text = read();
}

TOptionsProp* CreateTrackBarProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropTrackBar(frame), u"");
    p->Tracker = CreateMediaTracker(p->CreateChildFrame(), 1, 1);
    p->SetEditor(p->Tracker, nullptr);
    return p;
}

// --- numeric edit row --------------------------------------------------------------------------

TOptionsPropFloatEdit::TOptionsPropFloatEdit(TDrawFrame* frame) : TOptionsProp(frame)
{
    TParamInfoList::Assign(ParamTable, FloatEditParams());
}

bool TOptionsPropFloatEdit::SetParam(int32_t id, const TByteString& value)
{
    double x = 0;
    switch (id) {
    case kParamMin:
    case kParamMax:
    case kParamDefault:
        // As in the slider row, a failed parse returns before the assignment and keeps the old
        // number.
        if (!ParamNumber(value, x))
            return false;
        (id == kParamMin ? Min : id == kParamMax ? Max : Default) = x;
        return true;
    case kParamDecimals:
        Decimals = ParamDecimals(value);
        return true;
    default:
        return false;
    }
}

void TOptionsPropFloatEdit::SetSetup(const UnicodeString& setup)
{
    // Each setup starts afresh, so names it leaves out cannot carry over from the one before.
    // Equal limits mean no limits, and -1 decimals means the text is passed through without number
    // formatting.
    Min = Max = Default = 0;
    Decimals = -1;
    ParseParams(ParamTable, setup,
                [this](int32_t id, const TByteString& v) { return SetParam(id, v); });
}

// Default stands in for text that does not parse, and it is held to the limits too: with Min 1,
// Max 10 and Default 0, such a text gives 1.
double TOptionsPropFloatEdit::Clamp(const UnicodeString& text) const
{
    double v = 0;
    if (!TryLocalStrToFloat(text, v))
        v = Default;
    // Limits apply only when Min is below Max; this also meets std::clamp's demand that the lower
    // bound not exceed the upper.
    if (Min < Max)
        v = std::clamp(v, Min, Max);
    return v;
}

void TOptionsPropFloatEdit::AccessValue(UnicodeString& text, const UnicodeString& newText,
                                        bool write)
{
    // Cleared before newText is read, so a caller must not pass the same string object as both
    // arguments.
    text.clear();
    if (!Edit)
        return;
    if (write) {
        // Without a decimal count the text stays free. Only its first point is swapped for the
        // local separator here and swapped back on reading, so stored texts carry a point whatever
        // the locale.
        if (Decimals < 0) {
            Edit->SetText(ReplaceFirst(newText, u'.', DecimalSeparator));
        } else {
            // An empty text is stored as no value, not as Default; anything else is limited and
            // formatted before it is shown.
            HasValue = !newText.empty();
            Edit->SetText(HasValue ? FloatToLocalStr(Clamp(newText), Decimals) : UnicodeString());
        }
    }
    const UnicodeString shown = Edit->GetText();
    if (Decimals < 0) {
        text = ReplaceFirst(shown, DecimalSeparator, u'.');
        return;
    }
    // A typed text counts as a value even if none was written before. If the user then empties the
    // edit, HasValue is still set and Clamp decides the number, with Default as its fallback.
    HasValue = HasValue || !shown.empty();
    if (HasValue)
        text = FloatToStrTrim(Clamp(shown), Decimals);
}

void TOptionsPropFloatEdit::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Edit && Edit) {
        // An emptied edit does not reset the flag; only writing an empty text through AccessValue
        // does.
        if (code == fcChange && !Edit->GetText().empty())
            HasValue = true;
        else if (code == fcFocusChanged) {
            // Leaving (or entering) the edit shows the value as it will be stored.
            UnicodeString value, ignored;
            // With limits 0 to 100 and a decimal count set, a typed 250 is read as 100 and the
            // next call puts 100 into the edit.
            AccessValue(value, {}, false);
            // Needs its own output string: AccessValue clears the output first, which would wipe
            // value if it were passed for both.
            AccessValue(ignored, value, true);
        }
    }
    TOptionsProp::HandleEvent(sender, code, param);
}

TOptionsProp* CreateFloatEditProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropFloatEdit(frame), u"");
    p->Edit = CreateFrameEdit(p->CreateChildFrame());
    p->SetEditor(p->Edit, nullptr);
    // Subscribes the row to the focus event on which HandleEvent rewrites the edit's text.
    p->Edit->GetEvents()->Add(fcFocusChanged, p);
    return p;
}

// --- drop-down row -----------------------------------------------------------------------------

TComboProp::TComboProp(TDrawFrame* frame) : TOptionsProp(frame) {}

void TComboProp::SetSetup(const UnicodeString& setup)
{
    ComboItems = SplitBarList(setup);
    if (Combo) {
        Combo->Items.clear();
        Combo->AddItems(ComboItems);
    }
    // The first item is shown at once, so the row reads as 0 until another index is written. An
    // empty list leaves the caption alone.
    if (Button && !ComboItems.empty())
        Button->GetCaption()->SetText(ComboItems[0]);
    Layout();
}

// Returns the whole item list joined by bars, not the caption shown on the button. It reverses
// SplitBarList exactly, empty items included.
UnicodeString TComboProp::GetCaption()
{
    UnicodeString all;
    for (size_t i = 0; i < ComboItems.size(); ++i) {
        if (i)
            all += u'|';
        all += ComboItems[i];
    }
    return all;
}

void TComboProp::AccessValue(UnicodeString& text, const UnicodeString& newText, bool write)
{
    text.clear();
    if (!Button)
        return;
    TFrameCaption* caption = Button->GetCaption();
    int64_t index = 0;
    // The value is an item's index. An index past the end blanks the caption, while a text that is
    // no plain number leaves the present choice.
    if (write && IsDecimalInteger(newText, index))
        caption->SetText(index < int64_t(ComboItems.size()) ? ComboItems[size_t(index)]
                                                             : UnicodeString());
    const UnicodeString& shown = caption->GetText();
    // The index is recovered from the caption by searching from the end, so the last of several
    // equal items wins: with "a|b|a", a caption of a reads as 2. No match leaves the text empty.
    for (size_t i = ComboItems.size(); i-- > 0;)
        if (ComboItems[i] == shown) {
            text = IntToStr(int32_t(i));
            return;
        }
}

TOptionsProp* CreateComboProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TComboProp(frame), u"");
    p->Button = MakeRowButton(p->CreateChildFrame());
    p->Combo = AttachButtonCombo(p, p->Button, true);
    TFrameCaption* caption = p->Button->GetCaption();
    caption->SetCentered(2);
    p->SetEditor(p->Button, caption);
    return p;
}

// --- colour row --------------------------------------------------------------------------------

TOptionsProp_Color::TOptionsProp_Color(TDrawFrame* frame) : TOptionsProp(frame) {}

void TOptionsProp_Color::SetSetup(const UnicodeString& setup)
{
    const size_t comma = setup.find(u',');
    // Without a comma, substr takes the whole setup as the kind. An unknown kind leaves Format
    // unchanged.
    const UnicodeString kind = setup.substr(0, comma);
    if (kind == u"Color_INT")
        Format = 0;
    else if (kind == u"Color_HEX")
        Format = 1;
    else if (kind == u"Color_RGB")
        Format = 2;
    if (Swatch) {
        UnicodeString second;
        if (comma != UnicodeString::npos) {
            const size_t next = setup.find(u',', comma + 1);
            second = setup.substr(comma + 1,
                                  next == UnicodeString::npos ? next : next - comma - 1);
        }
        // Alpha is allowed only if the second field is exactly "usealpha", as in
        // "Color_HEX,usealpha"; a missing field turns it off.
        Swatch->AllowAlpha = second == u"usealpha";
    }
}

void TOptionsProp_Color::AccessValue(UnicodeString& text, const UnicodeString& newText,
                                     bool write)
{
    text.clear();
    if (!Swatch)
        return;
    if (write) {
        if (newText.empty()) {
            Swatch->SetUndefined(true);
        } else {
            TByteString b;
            b.SetUnicode(newText);
            // The present colour is the fallback, so a text that is no colour does not change the
            // swatch.
            Swatch->SetColor(TextToColor32Def(b, Swatch->GetColor()));
        }
        LastText = newText;
    }
    // An undefined swatch has no colour to format, so the last written text is returned instead;
    // after an empty write that is the empty text.
    if (Swatch->IsUndefined())
        text = LastText;
    else
        text = ColorToText(Swatch->GetColor(), Format, Swatch->AllowAlpha).ToUnicode();
}

TOptionsProp* CreateColorProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsProp_Color(frame), u"");
    p->Button = MakeRowButton(p->CreateChildFrame());
    p->Swatch = ColorDlgHelperOf(p->Button);
    p->SetEditor(p->Button, nullptr);
    return p;
}

// --- list row ----------------------------------------------------------------------------------

TOptionsProp_ListBox::TOptionsProp_ListBox(TDrawFrame* frame) : TOptionsProp(frame) {}

void TOptionsProp_ListBox::SetSetup(const UnicodeString& setup)
{
    // The items are kept even when there is no list box to fill yet.
    ListItems = SplitBarList(setup);
    if (!ListBox || !ListBox->List)
        return;
    TFrameList* list = ListBox->List;
    list->BeginUpdate();
    list->Clear();
    for (const UnicodeString& item : ListItems)
        list->AddTextItem(item);
    list->EndUpdate();
    ListBox->AlignList();
}

void TOptionsProp_ListBox::AccessValue(UnicodeString& text, const UnicodeString& newText,
                                       bool write)
{
    text.clear();
    if (!ListBox || !ListBox->List)
        return;
    TFrameList* list = ListBox->List;
    int64_t index = 0;
    // An index beyond the list or a text that is no number changes nothing. The empty text fails
    // the digit test and so reaches the second branch, which clears the selection.
    if (write && IsDecimalInteger(newText, index) && index < list->GetCount())
        list->SetActiveControl(list->GetItem(int32_t(index)));
    else if (write && newText.empty())
        list->ClearSelection();
    // No selection becomes -1 and reads as empty, matching what an empty write produces.
    const int32_t selected = list->GetSelected() ? list->GetSelectedIndex() : -1;
    if (selected >= 0)
        text = IntToStr(selected);
}

TOptionsProp* CreateListBoxProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsProp_ListBox(frame), u"");
    p->ListBox = CreateFrameListBox(p, u"");
    p->ListBox->Options = lboStepsFollowItems | lboWheelByLineStep;
    GiveDefaultHeight(p, 72);
    p->SetEditor(p->ListBox, nullptr);
    return p;
}

// --- proxy rows --------------------------------------------------------------------------------

TOptionsProp* CreateCheckBoxProp(TDrawFrame* frame)
{
    TOptionsPropProxy* p = MakeProxy(
        frame,
        [](TFrameControl* e) -> UnicodeString {
            // Control states and stored texts are numbered differently: state 2 is stored as "1"
            // and state 1 as "2". The write function below must mirror this mapping, and it
            // unchecks the box for any other text.
            const uint8_t s = static_cast<TFrameCheckBox*>(e)->GetState();
            return s == 2 ? u"1" : s == 1 ? u"2" : u"0";
        },
        [](TFrameControl* e, const UnicodeString& t) {
            auto* c = static_cast<TFrameCheckBox*>(e);
            if (t == u"2")
                c->SetState(1);
            else
                c->SetChecked(t == u"1");
        },
        false);
    TFrameCheckBox* c = FrameCheckBoxFactory(p->CreateChildFrame(), u"");
    c->SetAutoSize(false);
    TFrameCaption* caption = c->GetCaption();
    if (caption)
        caption->SetCentered(2);
    p->SetEditor(c, caption);
    return p;
}

TOptionsProp* CreateRadioProp(TDrawFrame* frame)
{
    TOptionsPropProxy* p = MakeProxy(
        frame,
        [](TFrameControl* e) -> UnicodeString {
            return static_cast<TFrameRadioButton*>(e)->GetChecked() ? u"1" : u"0";
        },
        [](TFrameControl* e, const UnicodeString& t) {
            static_cast<TFrameRadioButton*>(e)->SetChecked(t == u"1");
        },
        false);
    TFrameRadioButton* r = FrameRadioButtonFactory(p->CreateChildFrame(), u"");
    r->SetAutoSize(false);
    r->SetChecked(false);
    TFrameCaption* caption = r->GetCaption();
    if (caption)
        caption->SetCentered(2);
    p->SetEditor(r, caption);
    return p;
}

TOptionsProp* CreateEditProp(TDrawFrame* frame)
{
    TOptionsPropProxy* p = MakeProxy(
        frame, [](TFrameControl* e) { return static_cast<TFrameEdit*>(e)->GetText(); },
        [](TFrameControl* e, const UnicodeString& t) { static_cast<TFrameEdit*>(e)->SetText(t); },
        false);
    p->SetEditor(CreateFrameEdit(p->CreateChildFrame()), nullptr);
    return p;
}

TOptionsProp* CreateEditTextProp(TDrawFrame* frame)
{
    TOptionsPropProxy* p = MakeProxy(
        frame, [](TFrameControl* e) { return static_cast<TFrameEditText*>(e)->GetText(); },
        [](TFrameControl* e, const UnicodeString& t) {
            static_cast<TFrameEditText*>(e)->SetText(t);
        },
        false);
    p->SetEditor(CreateEditText(p->CreateChildFrame(), u""), nullptr);
    return p;
}

TOptionsProp* CreateMultilineProp(TDrawFrame* frame)
{
    TOptionsPropProxy* p = MakeProxy(
        frame, [](TFrameControl* e) { return static_cast<TFrameMultiline*>(e)->Text; },
        [](TFrameControl* e, const UnicodeString& t) {
            auto* m = static_cast<TFrameMultiline*>(e);
            UnicodeString old;
            // Positions start at 1, so this range covers the whole text and the replacement leaves
            // nothing of the old one.
            m->SetSelRange(1, m->GetTextLength());
            m->ReplaceSelText(old, t);
            // The length is asked for again because the text has changed: after writing "ab" the
            // empty selection sits at 3, behind the last character.
            m->SetSelRange(m->GetTextLength() + 1, 0);
        },
        false);
    auto* m = HandToParent(new TFrameMultiline(p->CreateChildFrame()), u"");
    m->SetWordWrap(true);
    p->SetEditor(m, nullptr);
    return p;
}

TOptionsProp* CreateMemoProp(TDrawFrame* frame)
{
    TOptionsPropProxy* p = MakeProxy(
        frame,
        [](TFrameControl* e) {
            // The row's value is the escaped text, so MakeProxy compares it with the new text in
            // that form; writing undoes the escaping before the memo gets it.
            return EscapeIniText(static_cast<TFrameMemo*>(e)->GetText()).ToUnicode();
        },
        [](TFrameControl* e, const UnicodeString& t) {
            auto* m = static_cast<TFrameMemo*>(e);
            m->SelectAll();
            m->ReplaceSelection(UnescapeIniTextKeepingStrays(t));
            m->CaretToStart();
        },
        false);
    TFrameMemo* m = CreateMemo(p->CreateChildFrame(), u"");
    m->SetWordWrap(true);
    m->SetAlignment(1);
    m->SetWheelEnabled(true);
    GiveDefaultHeight(p, 60);
    p->SetEditor(m, nullptr);
    return p;
}

TOptionsProp* CreateButtonProp(TDrawFrame* frame)
{
    TOptionsPropProxy* p = MakeProxy(
        frame,
        [](TFrameControl* e) { return static_cast<TFrameButton*>(e)->GetCaption()->GetText(); },
        [](TFrameControl* e, const UnicodeString& t) {
            static_cast<TFrameButton*>(e)->GetCaption()->SetText(t);
        },
        true);
    TFrameButton* b = MakeRowButton(p->CreateChildFrame());
    p->SetEditor(b, b->GetCaption());
    return p;
}

TOptionsProp* CreateSpeedButtonProp(TDrawFrame* frame)
{
    TOptionsPropProxy* p = MakeProxy(
        frame,
        [](TFrameControl* e) -> UnicodeString {
            return static_cast<TFrameSpeedButton*>(e)->GetDown() ? u"1" : u"0";
        },
        [](TFrameControl* e, const UnicodeString& t) {
            static_cast<TFrameSpeedButton*>(e)->SetDown(t == u"1");
        },
        false);
    TFrameSpeedButton* b = FrameSpeedButtonFactory(p->CreateChildFrame(), u"");
    // The row's value is the button's down state, so the button is made a toggle.
    b->Toggle = true;
    p->SetEditor(b, b->GetCaption());
    return p;
}

}  // namespace kov
