/*
 * Carries each property row's value between the selected objects' keys and the row's editor.
 * Loading reads one text per object, merges them so that differing values become empty, shows the
 * result and lets the dependent rows appear or hide. An edit travels back through HandleEvent,
 * which takes the editor's text and reports it to the list. Value is the text written to the
 * objects and LastShown what the editor last displayed; a change event that brings the same text
 * is dropped as an echo. Suppress silences events while code fills an editor, and Live protects an
 * editor in which the user is typing.
 */
#include "qxKovObjectPropListRows.h"
#include "KovDocBoxKeys.h"
#include "KovDocTextKeys.h"
#include "KovDocTextObjectKeys.h"

#include "qxKovObjectPropList.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectPropUtils.h"
#include "qxKovAddMaskDialog.h"
#include "KovDialogFilters.h"
#include "ProgramTypes.h"
#include "qxRichTextEditorFrame.h"
#include "qxTextTransformOptionsFrame.h"
#include "qxCommandWords.h"
#include "qxFrameMessageBox.h"
#include "qxIconUtils.h"
#include "qyFileUtils.h"
#include "winDialogs.h"
#include "qxKovObjectProps.h"
#include "qxCaseFolding.h"
#include "qxColors.h"
#include "qxControlsCommon.h"
#include "KovLangTexts.h"
#include "KovTextMacrosMenu.h"
#include "qxFormServices.h"
#include "qxFrameColorHelper.h"
#include "qxFrameMemo.h"
#include "qxMenuServices.h"
#include "qxFrameEdit.h"
#include "qxFrameInputBox.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include "qxTextElementEx.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace kov {

namespace {

UnicodeString RowKey(TKovObjectProps* object, const UnicodeString& key)
{
    // Reading adds a missing key with an empty value: saved projects show the rows' keys.
    return TIniItem::GetValue(object->ForceValue(key));
}

void SetRowKey(TKovObjectProps* object, const UnicodeString& key, const UnicodeString& text)
{
    TIniItem::SetValue(object->ForceValue(key), text);
}

// Gives at least one part, since an empty text yields one empty part. Empty parts are kept in
// place: "1|0|" gives "1", "0" and "". Positions matter to the callers, and JoinParts restores the
// same text.
std::vector<UnicodeString> SplitParts(const UnicodeString& text)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find(u'|', start);
        parts.push_back(text.substr(start, bar == UnicodeString::npos ? bar : bar - start));
        if (bar == UnicodeString::npos)
            return parts;
        start = bar + 1;
    }
}

UnicodeString JoinParts(const std::vector<UnicodeString>& parts)
{
    UnicodeString t;
    for (size_t i = 0; i < parts.size(); ++i)
        t += (i ? u"|" : u"") + parts[i];
    return t;
}

// Whether the focus is on an editor or inside it (a memo's proxy holds the memo that has it).
bool HoldsFocus(TFrameControl* editor)
{
    // Follows the chain of active controls inward, so focus on a nested control counts for the
    // outer editor too.
    for (TFrameControl* c = editor; c; c = c->ActiveControl())
        if (c->Focused())
            return true;
    return false;
}

// The memo's text of a stored "Text": one pair of enclosing quotes off, "\\" and "\n" decoded.
UnicodeString StoredTextToMemo(const UnicodeString& stored)
{
    UnicodeString s = stored;
    // The length test keeps a lone quote character from being taken for both the opening and the
    // closing one.
    if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"')
        s = s.substr(1, s.size() - 2);
    UnicodeString out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An unknown escape or a backslash at the very end is copied as it stands. Skipping the
        // second character matters: two backslashes followed by "n" become one backslash and the
        // letter, not a line break.
        if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'n')) {
            out += s[i + 1] == u'n' ? u'\n' : u'\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A whole number in a row's range (no number: 0, then limited).
int64_t RowInteger(const TPropCfg* row, const UnicodeString& text)
{
    double v = 0;
    std::string s = UnicodeToUTF8(Trim(text));
    // A decimal comma is accepted, so "2,5" is read as 2.5 and then rounded to 3, halves going
    // away from zero.
    std::replace(s.begin(), s.end(), ',', '.');
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // The whole text must be a number: "12px" counts as 0, not 12. The limits below still apply,
    // so with a minimum of 1 the result is 1.
    if (s.empty() || !end || *end || !std::isfinite(v))
        v = 0;
    v = std::round(v);
    // Limits apply when the row asks for them and has a real range; a row left at the default 0
    // and 0 is not forced to 0. The bounds are rounded too, so the result stays whole.
    if ((row->RangeFlags & prfClamp) && row->Minimum < row->Maximum)
        v = std::clamp(v, std::round(row->Minimum), std::round(row->Maximum));
    // This last limit holds for rows without a range as well and keeps the conversion to a 64-bit
    // integer defined for huge input such as "1e300".
    return int64_t(std::clamp(v, -9.0e15, 9.0e15));
}

// The display and storage form of a decimal row: parsed like RowInteger, limited, printed with at
// most six decimals and stripped of trailing zeros. With two decimals "1,50" becomes "1.5" and "2"
// stays "2".
UnicodeString RowDecimal(const TPropCfg* row, const UnicodeString& text)
{
    std::string s = UnicodeToUTF8(Trim(text));
    std::replace(s.begin(), s.end(), ',', '.');
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || !end || *end || !std::isfinite(v))
        v = 0;
    if ((row->RangeFlags & prfClamp) && row->Minimum < row->Maximum)
        v = std::clamp(v, row->Minimum, row->Maximum);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(row->Decimals, 0, 6), v);
    std::string r = buf;
    // Zeros are stripped only behind a decimal point; without this test "100" printed with no
    // decimals would shrink to "1".
    if (r.find('.') != std::string::npos) {
        while (r.back() == '0')
            r.pop_back();
        if (r.back() == '.')
            r.pop_back();
    }
    // A small negative number can round away: -0.001 with two decimals prints as "-0.00", is
    // stripped to "-0" and is shown as "0".
    if (r == "-0")
        r = "0";
    return UTF8ToUnicode(r);
}

// Reads a number without any row limits; an empty, partly numeric or infinite text gives 0.
double NumberOf(const UnicodeString& text)
{
    std::string s = UnicodeToUTF8(Trim(text));
    std::replace(s.begin(), s.end(), ',', '.');
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return s.empty() || !end || *end || !std::isfinite(v) ? 0 : v;
}

// Cuts toward zero instead of rounding, so "2.9" gives 2 and "-2.9" gives -2. The limits lie
// inside the 64-bit range, so the conversion cannot overflow.
int64_t WholeOf(const UnicodeString& text)
{
    return int64_t(std::clamp(std::trunc(NumberOf(text)), -9.0e18, 9.0e18));
}

}  // namespace

// Finds the object that holds the text keys: a text object itself, or a button's first child.
// Other types and a button without children give null, which callers must test before touching a
// key.
TKovObjectProps* GetTextProps(TKovObjectProps* object)
{
    if (!object)
        return nullptr;
    if (object->Type == kotText)
        return object;
    if (object->Type == kotButton && !object->Children.empty())
        return object->Children[0];
    return nullptr;
}

// Merges the texts of several objects into what one editor can show, where empty stands for
// "differs". With parts set, the comparison runs position by position: "1|0|1|255" and "1|1|1|255"
// give "1||1|255".
UnicodeString MergePropTexts(std::span<const UnicodeString> texts, bool parts)
{
    if (texts.empty())
        return {};
    const UnicodeString& first = texts[0];
    // An empty first text settles the result: the others either agree with it or differ, and both
    // come out empty.
    if (first.empty())
        return first;
    if (!parts) {
        for (const UnicodeString& t : texts.subspan(1))
            if (t != first)
                return {};
        return first;
    }
    std::vector<UnicodeString> merged = SplitParts(first);
    for (const UnicodeString& t : texts.subspan(1)) {
        const std::vector<UnicodeString> other = SplitParts(t);
        bool anyAgrees = false;
        // The first object's number of parts is kept. A part missing in another object counts as
        // different, and a part once cleared cannot come back.
        for (size_t i = 0; i < merged.size(); ++i) {
            if (i >= other.size() || other[i] != merged[i])
                merged[i].clear();
            else if (!merged[i].empty())
                anyAgrees = true;
        }
        // At this point all merged parts are empty, so the remaining objects cannot change the
        // result.
        if (!anyAgrees)
            break;
    }
    return JoinParts(merged);
}

UnicodeString FillColorText(const UnicodeString& color, const UnicodeString& alpha)
{
    // Only the low 24 bits hold the colour. Opacity comes from a key of its own, where a missing
    // or unreadable value means 255, fully opaque.
    const int64_t ref = WholeOf(color);
    const int32_t a = std::clamp(StrToIntDef(Trim(alpha), 255), 0, 255);
    const TColor32 c = ColorRefToColor32(TColorRef(uint32_t(ref) & 0xFFFFFF), uint8_t(a));
    return ColorToText(c, 1, true).ToUnicode();
}

void ParseFillColorText(const UnicodeString& text, UnicodeString& color, UnicodeString& alpha)
{
    TByteString b;
    b.SetUnicode(Trim(text));
    // Text that is no colour becomes opaque black. The top byte of the parsed value is the
    // opacity.
    const TColor32 c = TextToColor32Def(b, 0xFF000000);
    color = IntToStr(int32_t(Color32ToColorRef(c)));
    const uint32_t a = c >> 24;
    // Full opacity is stored as an empty key, which FillColorText reads back as 255; a value such
    // as 128 is stored as "128".
    alpha = a == 255 ? UnicodeString() : IntToStr(int32_t(a));
}

// --- editors ------------------------------------------------------------------------------------

int32_t SwapGradientColors(std::span<TKovObjectProps* const> objects)
{
    // Counts the objects really swapped, so that RunCommand can refresh and notify only when
    // something changed.
    int32_t changed = 0;
    for (TKovObjectProps* object : objects) {
        // A fill of one colour, as the box draws it, has no second colour to swap.
        if (ReadDoc(object->Node, DocKey::BoxFill) == DocKey::kBoxFillSolid)
            continue;
        const std::pair<const char16_t*, const char16_t*> pairs[] = {
            {DocKey::BoxColor1.Name, DocKey::BoxColor2.Name},
            {DocKey::BoxAlpha1.Name, DocKey::BoxAlpha2.Name}};
        for (const auto& [first, second] : pairs) {
            // Both values are read before either is written; otherwise the second key would
            // receive its own value back. Colour and opacity move together, so a half-transparent
            // colour stays half-transparent on the other side.
            const UnicodeString a = RowKey(object, first);
            const UnicodeString b = RowKey(object, second);
            SetRowKey(object, first, b);
            SetRowKey(object, second, a);
        }
        ++changed;
    }
    return changed;
}

// Offers saving the font as the default only for a single selected object. The command words must
// match those that MenuChosen compares.
void FillFontTemplateMenu(TMenuDesc* menu, int32_t selectedCount)
{
    menu->AddItem(GetLangText(u"TextEdit", u"SaveFontAsDefault", u""), u"font_set_as_def",
                  selectedCount == 1);
    menu->AddItem(GetLangText(u"TextEdit", u"ResetToFactoryFont", u""),
                  u"font_reset_to_factory");
}

void TSimplePropHelper::SetMainProp(TOptionsProp* editor)
{
    // The helper leaves the previous editor's events first, so a replaced editor can no longer
    // report changes for this row.
    if (MainProp && MainProp->GetEditor())
        MainProp->GetEditor()->GetEvents()->RemoveHandler(this);
    MainProp = editor;
    if (!editor || !editor->GetEditor())
        return;
    TEvents* events = editor->GetEditor()->GetEvents();
    // The change event brings edits in; the focus event lets HandleEvent show the value again once
    // the user leaves the editor.
    events->Add(fcChange, this);
    events->Add(fcFocusChanged, this);
}

// Adds one editor of a compound row. The order of the calls fixes the order of the '|' parts,
// because GetEditorValue and SetEditorValue walk SubProps in the same sequence.
TOptionsProp* TSimplePropHelper::AddSubProp(TOptionsLine* line, TOptionsPropFactory factory,
                                            const UnicodeString& setup)
{
    TOptionsProp* p = line->AddProp(factory, setup);
    SubProps.push_back(p);
    if (p->GetEditor())
        p->GetEditor()->GetEvents()->Add(fcChange, this);
    return p;
}

void TSimplePropHelper::SetRowVisible(bool visible)
{
    if (Visible == visible)
        return;
    Visible = visible;
    // The row owns the lines from FirstLine up to, but not including, EndLine; equal numbers mean
    // it has none of its own.
    for (int32_t i = FirstLine; i < EndLine; ++i)
        if (TOptionsLine* line = List->GetLine(i))
            line->SetVisible(visible);
}

// --- values -------------------------------------------------------------------------------------

void TSimplePropHelper::ReadFromObject(UnicodeString& text, TKovObjectProps* object)
{
    // Clearing first means that a case which finds nothing to read can simply return and leave an
    // empty value. The role is examined before the kind, since a role may keep the value in
    // another object or compute it; roles without a case of their own go on to the kind.
    text.clear();
    if (!object)
        return;
    TPropCfg* row = Row;
    const UnicodeString& key = row->Key;
    if (row->Role == prHandler) {
        // A handler may decline after it has already written something, so its leftover text is
        // dropped.
        if (!row->LoadValue(Owner->Source, object, text))
            text.clear();
        return;
    }
    switch (row->Role) {
    case prAction:
        if (row->Kind == pkList) {
            TByteString name;
            GetActionName(name, object);
            text = name.ToUnicode();
            return;
        }
        if (row->Kind == pkText) {
            UnicodeString name;
            // Besides the argument text this keeps the kind of action, which SetEditorValue and
            // DropDown use later. With several objects the kind of the last one read remains.
            ActionKind = ParseAction(object, name, text);
            return;
        }
        if (row->Kind == pkColorAlpha) {
            TKovObjectProps* t = GetTextProps(object);
            if (t && !key.empty())
                if (TIniItem* item = t->FindValue(key))
                    text = TIniItem::GetValue(item);
            return;
        }
        break;
    case prTextShadow:
        // The shadow keys belong to the text object, so for a button they are read from its child.
        if (TKovObjectProps* t = GetTextProps(object))
            text = RowKey(t, key);
        return;
    case prMainObject:
        text = RowKey(object, key);
        // "0" says plainly that the object is no main object. An empty text would look the same as
        // a selection whose objects differ, and WriteToObject treats those two cases differently.
        if (text.empty())
            text = u"0";
        return;
    case prFillColor: {
        const bool second = row->Tag == 2;
        const UnicodeString mode = RowKey(object, DocKey::BoxFill.Name);
        if (second && ParseDoc(mode, DocKey::BoxFill) == DocKey::kBoxFillSolid)
            return;  // a fill of one colour, as the box draws it, has no second colour
        const UnicodeString color =
            RowKey(object, (second ? DocKey::BoxColor2 : DocKey::BoxColor1).Name);
        const UnicodeString alpha =
            RowKey(object, (second ? DocKey::BoxAlpha2 : DocKey::BoxAlpha1).Name);
        text = FillColorText(color, alpha);
        return;
    }
    case prAppearance:
        // The end time is kept as a distance from the slide's end but shown counted from its
        // start. With a slide duration of 5000 and a stored distance of 1200 the row shows 3800.
        if (row->Tag == 0)
            text = IntToStr(int32_t(std::round(object->GetDeltaTime(0))));
        else
            text = IntToStr(int32_t(std::round(Owner->SlideDuration - object->GetDeltaTime(1))));
        return;
    case prPictureBorder:
    case prAspectCrop:
    case prCanvasCrop:
        // Without a helper for this object the value stays empty. Width, crop, aspect and border
        // colour are read only while their feature is on.
        if (TKovSimplePropHelper* h = Owner->BoundSimpleHelper(object)) {
            if (row->Kind == pkCheck) {
                const bool on = row->Role == prPictureBorder ? h->GetEnableBorder()
                              : row->Role == prAspectCrop    ? h->GetEnableAspect()
                                                             : h->GetEnableCrop();
                text = on ? u"1" : u"0";
            } else if (row->Kind == pkText && h->GetEnableAspect()) {
                h->GetAspectText(text);
            } else if (row->Kind == pkDecimal) {
                // Border and crop have separate unit settings, entries 3 and 2. The helper gets
                // mode 1 when that setting is 1 and mode 0 otherwise; WriteToObject must choose it
                // the same way, or a number would be stored in the wrong unit.
                const int32_t mode = Owner->MeasureUnits[row->Role == prPictureBorder ? 3 : 2] == 1;
                if (row->Role == prPictureBorder && h->GetEnableBorder())
                    text = RowDecimal(row, FloatToStrTrim(h->GetBorderWidth(mode), 6));
                else if (row->Role == prCanvasCrop && h->GetEnableCrop())
                    text = RowDecimal(row, FloatToStrTrim(h->GetCrop(mode, row->Tag), 6));
            } else if (row->Kind == pkColorAlpha && h->GetEnableBorder()) {
                text = ColorToText(h->GetBorderColor(), 1, true).ToUnicode();
            }
        }
        return;
    default:
        break;
    }
    switch (row->Kind) {
    case pkName:
        if (object->Node)
            text = object->Node->GetName();
        return;
    case pkFile:
        if (Owner->FileNameProvider)
            Owner->FileNameProvider(object, text);
        return;
    case pkMemo:
        if (TKovObjectProps* t = GetTextProps(object))
            text = StoredTextToMemo(RowKey(t, DocKey::ObjectText.Name));
        return;
    case pkFont:
        if (TKovObjectProps* t = GetTextProps(object))
            text = RowKey(t, DocKey::FontName.Name);
        return;
    case pkFontStyle:
        if (TKovObjectProps* t = GetTextProps(object)) {
            // Packs the row into four parts: three style switches, then the text colour. Bits 0
            // and 2 set give "1|0|1|" followed by the colour, in the order of the row's value
            // editors.
            const uint8_t bits = FontStyleFromWords(RowKey(t, DocKey::FontStyle.Name));
            for (int i = 0; i < 3; ++i)
                text += (bits & (1 << i)) ? u"1|" : u"0|";
            text += RowKey(t, DocKey::TextColor.Name);
        }
        return;
    case pkColor:
    case pkColorAlpha:
        // FindValue may answer null, and the text then stays empty; the key is not forced into the
        // object as RowKey would do.
        if (!key.empty())
            if (TIniItem* item = object->FindValue(key))
                text = TIniItem::GetValue(item);
        return;
    case pkInteger:
        // Without a field number the whole key is the number, and "3.7" is shown as "3". With a
        // Tag above 0 the key holds several fields, and the plain binding below picks the right
        // one.
        if (!key.empty() && row->Tag <= 0) {
            const UnicodeString v = RowKey(object, key);
            text = Int64ToStr(WholeOf(v));
            return;
        }
        break;
    default:
        break;
    }
    if (!key.empty()) {
        if (row->Kind == pkCheck || row->Kind == pkCheckButton || row->Kind == pkList ||
            row->Tag > 0) {
            // The key is created first, as RowKey does, because LoadPlainValue is handed the
            // object and not a key that is known to exist.
            object->ForceValue(key);
            LoadPlainValue(row, object, text);
        } else {
            text = RowKey(object, key);
        }
    }
}

// The counterpart of ReadFromObject, with the same order of role before kind. It takes one object
// and one text and does not report the change itself; several paths run callbacks of the owner,
// though.
void TSimplePropHelper::WriteToObject(TKovObjectProps* object, const UnicodeString& text)
{
    if (!object)
        return;
    TPropCfg* row = Row;
    const UnicodeString& key = row->Key;
    if (row->Role == prHandler) {
        // The answer is not needed: a handler that declines leaves the object as it was.
        row->SaveValue(Owner->Source, object, text);
        return;
    }
    switch (row->Role) {
    case prAction:
        if (row->Kind == pkList) {
            // Choosing an action starts it with an empty argument, since the old one belonged to
            // another kind of action.
            SetAction(object, text, UnicodeString());
            return;
        }
        if (row->Kind == pkText) {
            TByteString name;
            GetActionName(name, object);
            // The argument is stored together with the object's own action name, so objects with
            // different actions keep them. An object without an action is left alone.
            if (!name.IsEmpty())
                SetAction(object, name.ToUnicode(), text);
            return;
        }
        if (row->Kind == pkColorAlpha) {
            if (TKovObjectProps* t = GetTextProps(object))
                SetRowKey(t, key, text);
            return;
        }
        break;
    case prTextShadow:
        if (TKovObjectProps* t = GetTextProps(object))
            SetRowKey(t, key, text);
        return;
    case prMainObject:
        // Empty means that the selected objects differ, so writing it would wipe their indexes.
        // "0" is the explicit request to clear and is stored as an empty key.
        if (text.empty())
            return;
        SetRowKey(object, key, text == u"0" ? UnicodeString() : text);
        return;
    case prFillColor: {
        UnicodeString color, alpha;
        ParseFillColorText(text, color, alpha);
        const bool second = row->Tag == 2;
        SetRowKey(object, (second ? DocKey::BoxColor2 : DocKey::BoxColor1).Name, color);
        SetRowKey(object, (second ? DocKey::BoxAlpha2 : DocKey::BoxAlpha1).Name, alpha);
        return;
    }
    case prAppearance: {
        // The text is limited to the row's range first. The end time is turned back into a
        // distance from the slide's end: 3800 on a slide of 5000 is stored as 1200.
        const double v = double(RowInteger(row, text));
        if (row->Tag == 0)
            object->SetDeltaTime(0, v);
        else
            object->SetDeltaTime(1, Owner->SlideDuration - v);
        return;
    }
    case prPictureBorder:
    case prAspectCrop:
    case prCanvasCrop:
        if (TKovSimplePropHelper* h = Owner->BoundSimpleHelper(object)) {
            if (row->Kind == pkCheck) {
                const bool on = text == u"1";
                if (row->Role == prPictureBorder)
                    h->SetEnableBorder(on);
                else if (row->Role == prAspectCrop)
                    h->SetEnableAspect(on);
                else
                    h->SetEnableCrop(on);
            } else if (row->Kind == pkText && h->GetEnableAspect()) {
                h->SetAspectText(text);
            } else if (row->Kind == pkDecimal) {
                const int32_t mode = Owner->MeasureUnits[row->Role == prPictureBorder ? 3 : 2] == 1;
                // Passing through RowDecimal applies the row's limits and decimals, so the stored
                // number is the one the row will show.
                const float v = float(NumberOf(RowDecimal(row, text)));
                // A border width below zero is raised to 0 even when the row sets no lower limit.
                if (row->Role == prPictureBorder && h->GetEnableBorder())
                    h->SetBorderWidth(mode, std::max(0.0f, v));
                else if (row->Role == prCanvasCrop && h->GetEnableCrop())
                    h->SetCrop(mode, row->Tag, v);
            } else if (row->Kind == pkColorAlpha && h->GetEnableBorder()) {
                TByteString b;
                b.SetUnicode(text);
                h->SetBorderColor(TextToColor32Def(b, 0xFF000000));
            }
        }
        return;
    case prAnimatedImage:
        // The owner does the storing here, and it is called only for a text that differs from the
        // stored one.
        if (text != RowKey(object, key))
            Owner->AnimatedPictureChanged(object, key, text);
        return;
    default:
        break;
    }
    switch (row->Kind) {
    case pkName: {
        if (!object->Node)
            return;
        // Leading characters up to code 32, tabs and line breaks among them, and trailing spaces
        // come off. A name of spaces alone becomes empty.
        size_t a = 0, b = text.size();
        while (a < b && text[a] <= 32)
            ++a;
        while (b > a && text[b - 1] == u' ')
            --b;
        object->Node->SetName(text.substr(a, b - a));
        return;
    }
    case pkFile:
        if (Owner->OnSetFile)
            Owner->OnSetFile(object, text);
        return;
    case pkMemo:
        if (TKovObjectProps* t = GetTextProps(object))
            SetRowKey(t, DocKey::ObjectText.Name, text);  // its line breaks stored escaped
        return;
    case pkFont:
        if (TKovObjectProps* t = GetTextProps(object))
            SetRowKey(t, DocKey::FontName.Name, text);
        return;
    case pkFontStyle:
        if (TKovObjectProps* t = GetTextProps(object)) {
            const std::vector<UnicodeString> parts = SplitParts(text);
            // Starts from the object's own style, so an empty part keeps that switch as it is.
            // Text "|1||" on an object with bit 0 set gives bits 0 and 1, and the empty fourth
            // part keeps the text colour.
            uint8_t bits = FontStyleFromWords(RowKey(t, DocKey::FontStyle.Name));
            for (int i = 0; i < 3 && i < int(parts.size()); ++i) {
                if (parts[size_t(i)] == u"1")
                    bits |= uint8_t(1 << i);
                else if (parts[size_t(i)] == u"0")
                    bits &= uint8_t(~(1 << i));
            }
            SetRowKey(t, DocKey::FontStyle.Name, FontStyleWords(bits));
            if (parts.size() > 3 && !parts[3].empty())
                SetRowKey(t, DocKey::TextColor.Name, parts[3]);
        }
        return;
    case pkInteger:
        if (!key.empty() && row->Tag <= 0) {
            SetRowKey(object, key, Int64ToStr(RowInteger(row, text)));
            // The spacing is stored before the callback runs, so OnText finds the new value; it
            // receives this object alone.
            if (row->Role == prLineSpacing && Owner->OnText) {
                TKovObjectProps* one[1] = {object};
                Owner->OnText(one);
            }
            return;
        }
        if (!key.empty()) {
            // A numbered-field key goes through the plain binding, which replaces field Tag and
            // leaves the other fields of the key as they are.
            SavePlainValue(row, object, Int64ToStr(RowInteger(row, text)));
            return;
        }
        return;
    case pkDecimal:
        if (!key.empty())
            SavePlainValue(row, object, RowDecimal(row, text));
        return;
    default:
        break;
    }
    if (!key.empty())
        SavePlainValue(row, object, text);
}

bool TSimplePropHelper::LoadFromObjects()
{
    // These flags describe the selection for a file row and later choose the filters in
    // BrowseFile; other rows leave them false.
    HasPictures = HasVideos = HasAudio = false;
    const std::vector<TKovObjectProps*>& objects = Owner->Objects;
    UnicodeString merged;
    if (!objects.empty()) {
        if (Row->Kind == pkFile)
            for (TKovObjectProps* o : objects) {
                HasPictures |= o->Type == kotImage || o->Type == kotAniImage;
                HasVideos |= o->Type == kotVideo;
                HasAudio |= o->Type == kotAudio;
            }
        std::vector<UnicodeString> texts;
        texts.reserve(objects.size());
        for (TKovObjectProps* o : objects) {
            UnicodeString t;
            ReadFromObject(t, o);
            texts.push_back(std::move(t));
        }
        // A compound row is merged part by part, so one differing style switch does not blank the
        // others.
        merged = MergePropTexts(texts, HasSubProps());
    }
    Value = merged;
    // The answer says whether a line appeared or vanished, so that the caller can lay the list out
    // again.
    return SetEditorValue(merged);
}

void TSimplePropHelper::WriteToObjects()
{
    // Works on a copy of the selection because writing runs callbacks of the owner, and a replaced
    // list would break the loop. Value must already hold the new text.
    for (TKovObjectProps* o : std::vector<TKovObjectProps*>(Owner->Objects))
        WriteToObject(o, Value);
}

// Turns the editors' state into the row's text form. For a checked main-object row this is more
// than a read: it may choose and display a number.
UnicodeString TSimplePropHelper::GetEditorValue()
{
    if (MainProp) {
        switch (Row->Kind) {
        // The text of a button is its caption, so it must not be taken for a value.
        case pkButton:
            return {};
        case pkCheckButton:
            if (Row->Role == prMainObject) {
                if (MainProp->GetText() != u"1")
                    return u"0";
                UnicodeString caption = Secondary ? Secondary->GetText() : UnicodeString();
                // A box just checked has no number yet, so it gets the owner's next one. Showing
                // it in the second field makes the following call return the same number instead
                // of asking for another.
                if (caption.empty()) {
                    caption = IntToStr(Owner->NextMainObjectIndex());
                    if (Secondary)
                        Secondary->SetText(caption);
                }
                return caption;
            }
            break;
        default:
            break;
        }
        return MainProp->GetText();
    }
    if (Row->Kind == pkMemo)
        return Owner->TextMemo ? Owner->TextMemo->GetText() : UnicodeString();
    if (!SubProps.empty()) {
        const std::vector<UnicodeString> stored = SplitParts(LastShown);
        std::vector<UnicodeString> parts;
        for (size_t i = 0; i < SubProps.size(); ++i) {
            if (!SubProps[i]->IsValueEditor())
                continue;
            UnicodeString t = SubProps[i]->GetText();
            // A toggle left alone keeps a mixed style mixed.
            const size_t k = parts.size();
            // A switch cannot show "differs" and reads "0" in that case. If its shown part was
            // empty the "0" becomes empty again: with "1||0|" shown and nothing touched, the
            // result is still "1||0|". Only the first three parts are switches; the colour is
            // passed on as it is.
            if (t == u"0" && k < 3 && (k >= stored.size() || stored[k].empty()))
                t.clear();
            parts.push_back(t);
        }
        return JoinParts(parts);
    }
    return {};
}

// Shows a text without reporting it as an edit and answers whether any line's visibility changed.
bool TSimplePropHelper::SetEditorValue(const UnicodeString& text)
{
    // While the user types, the text in the editor wins; setting it now could replace half-entered
    // input.
    if (Live > 0)
        return false;
    ++Suppress;
    LastShown = text;
    bool changed = false;
    if (MainProp) {
        switch (Row->Kind) {
        case pkButton:
            // A button whose handler reads a state names it (the clip link: "Not linked",
            // "Master clip", "Linked to: ..."); the others keep their captions.
            if (Row->Handler && !text.empty())
                MainProp->SetText(text);
            break;
        case pkCheckButton:
            if (Row->Role == prMainObject) {
                // The stored index serves two editors: the box is checked for any index other than
                // "0", and the second field shows the number. A differing selection leaves the box
                // off and the field empty.
                const bool on = !text.empty() && text != u"0";
                MainProp->SetText(on ? u"1" : u"0");
                if (Secondary)
                    Secondary->SetText(on ? text : UnicodeString());
            } else {
                MainProp->SetText(text);
            }
            if (Secondary && Secondary->GetEditor())
                Secondary->GetEditor()->SetEnabled(text == u"1" ||
                                                   (Row->Role == prMainObject && text != u"0" &&
                                                    !text.empty()));
            break;
        case pkText:
            if (Row->Role == prAction) {
                TSimplePropHelper* combo = Owner->ActionCombo;
                // The argument line needs an action that takes an argument and one common action
                // in the combo row. The combo's LastShown must therefore be up to date before this
                // row is shown; differing actions leave it empty and hide the line.
                const bool shown = ActionKind != 0 && combo && !combo->LastShown.empty();
                if (FirstLine < EndLine) {
                    TOptionsLine* line = List->GetLine(FirstLine);
                    if (line && line->GetVisible() != shown) {
                        line->SetVisible(shown);
                        changed = true;
                    }
                }
                // Shows, programs, slides and dialogs are chosen from the drop-down button.
                if (auto* edit = dynamic_cast<TFrameEdit*>(MainProp->GetEditor()))
                    edit->SetButtonKind(ActionKind == kakRunPresentation ||
                                                ActionKind == kakRunApp ||
                                                ActionKind == kakGoToSlide ||
                                                ActionKind == kakOpenDialog
                                            ? ebDropDown
                                            : ebNone);
                MainProp->SetText(shown ? text : UnicodeString());
                break;
            }
            MainProp->SetText(text);
            break;
        case pkColor:
        case pkColorAlpha:
            // A disabled colour editor shows no colour at all, whatever the objects hold.
            if (MainProp->GetEditor() && !MainProp->GetEditor()->IsEnabled()) {
                MainProp->SetText({});
                break;
            }
            if (text.empty())
                MainProp->SetText(u"#FFFFFF,255");
            MainProp->SetText(text);
            break;
        default:
            MainProp->SetText(text);
            break;
        }
    } else if (Row->Kind == pkMemo) {
        if (Owner->TextMemo) {
            // The memo reports to the owner and not to this helper, so Suppress would not stop the
            // event. The owner is detached while the text is set and attached again afterwards.
            Owner->TextMemo->GetEditor()->GetEvents()->RemoveHandler(Owner);
            Owner->TextMemo->SetText(text);
            Owner->TextMemo->GetEditor()->GetEvents()->Add(fcChange, Owner);
        }
    } else if (!SubProps.empty()) {
        const std::vector<UnicodeString> parts = SplitParts(text);
        size_t k = 0;
        for (TOptionsProp* p : SubProps) {
            // Editors without a value take no part, exactly as in GetEditorValue; counting them
            // would shift the later values by one. Missing parts clear their editors.
            if (!p->IsValueEditor())
                continue;
            p->SetText(k < parts.size() ? parts[k] : UnicodeString());
            ++k;
        }
    }
    --Suppress;
    return ApplyDependents(text) || changed;
}

bool TSimplePropHelper::ApplyDependents(const UnicodeString& text)
{
    bool changed = false;
    for (TSimplePropHelper* d : Dependents) {
        // A row hidden for this selection is skipped, so its rule cannot bring its lines back.
        if (!d->Visible)
            continue;
        // A row becomes a dependent only together with a rule; without one the call below would go
        // through a null pointer.
        KOV_ASSERT_MSG(d->Row->DependPredicate != nullptr, "invalid vis_slave link");
        if (d->Row->DependPredicate(d->MainProp, text))
            changed = true;
        // A pair's caption on a line of its own goes with its values' line.
        TOptionsLine* values = d->MainProp ? d->MainProp->Line : nullptr;
        TOptionsLine* caption = d->CaptionProp ? d->CaptionProp->Line : nullptr;
        if (values && caption && caption != values &&
            caption->GetVisible() != values->GetVisible()) {
            caption->SetVisible(values->GetVisible());
            changed = true;
        }
    }
    return changed;
}

// Passes the new Value on to the owner, so it has to be set before this call.
void TSimplePropHelper::Changed(bool cancelled)
{
    Owner->RowValueChanged(this, cancelled);
}

void TSimplePropHelper::EditMainObjectIndex()
{
    if (Owner->Objects.empty() || !Secondary)
        return;
    UnicodeString text = Secondary->GetText();
    // The owner's callback, when set, replaces the input box; both work on the same text and
    // answer false when the user gives up.
    const bool ok =
        Owner->OnAskMainObjectIndex
            ? Owner->OnAskMainObjectIndex(text)
            : InputQuery(FormServicesOf(Owner), text, {},
                         GetLangText(u"Objects", u"M_Obj_MainObjectIndex", u""),
                         GetLangText(u"Objects", u"M_Obj_MainObject", u""), {}, {}, false);
    if (!ok)
        return;
    const int32_t n = StrToIntDef(Trim(text), 0);
    if (n <= 0)
        return;  // not a positive whole number: ignored
    int32_t changed = 0;
    // Only pictures, animated pictures and videos can be main objects, so others in a mixed
    // selection are passed over. If none qualifies, nothing is shown or reported.
    for (TKovObjectProps* o : Owner->Objects)
        if (o->Type == kotImage || o->Type == kotAniImage || o->Type == kotVideo) {
            SetMainObjectIndex(o, n, nullptr);
            ++changed;
        }
    if (changed == 0)
        return;
    Value = LastShown = IntToStr(n);
    // Suppress covers the field's own change event; the new index is reported once, by the call
    // after it.
    ++Suppress;
    Secondary->SetText(Value);
    --Suppress;
    Changed(false);
}

// Accepts a value chosen in a dialog or menu. Value and LastShown are set before the editor, so
// its echo finds nothing new and the change is reported once. The same value again does nothing.
void TSimplePropHelper::TakeValue(const UnicodeString& text)
{
    if (text == Value)
        return;
    Value = LastShown = text;
    SetEditorValue(text);
    Changed(false);
}

// Ends a command that changed the objects directly: the rows are read again first, and then the
// change is announced with this row's key.
void TSimplePropHelper::CommandDone()
{
    Owner->RefreshStaticValues();
    Owner->NotifyChange(pckStatic, Row->Key);
}

void TSimplePropHelper::EditRichText()
{
    if (Owner->Objects.empty())
        return;
    std::vector<TIniList*> nodes;
    // Objects without a node have nothing to edit and are left out; if none remains, the editor is
    // not opened.
    for (TKovObjectProps* o : Owner->Objects)
        if (o->Node)
            nodes.push_back(o->Node);
    if (nodes.empty())
        return;
    TIniFile* settings = Owner->SettingsFile ? Owner->SettingsFile() : nullptr;
    if (OpenRichTextEditor(nodes, settings))
        CommandDone();
}

void TSimplePropHelper::EditTextAnimation()
{
    if (Owner->Objects.empty())
        return;
    TIniFile* settings = Owner->SettingsFile ? Owner->SettingsFile() : nullptr;
    if (kov::EditTextAnimation(Owner->Objects, settings, FormServicesOf(Owner), {}))
        CommandDone();
}

namespace {

// A program the system can start: one named ".exe", or an executable file.
bool IsProgramFile(const UnicodeString& file)
{
    // The name alone is enough for ".exe": the file need not exist or carry the execute
    // permission.
    if (SameText(ExtractFileExt(file), u".exe"))
        return true;
    struct stat st {};
    const std::string path = UnicodeToUTF8(file);
    // Directories usually carry the execute permission too, so the regular-file test is what keeps
    // them out.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Chooses the filters in the order they are offered. The modes for shows and programs decide
// first; the kinds of selected objects matter in the plain mode only.
std::vector<int32_t> BrowseFilterKinds(uint8_t mode, bool pictures, bool videos, bool audio)
{
    if (mode == bfShow)
        return {dfShows};
    // All files must stay second, because BrowseFile selects that filter by its number, 2.
    if (mode == bfApplication)
        return {dfApplications, dfAllFiles};
    // True when the selection has both pictures and other media, or neither; both cases get the
    // combined filter.
    if (pictures == (videos || audio))
        return {dfImagesAndVideo};
    // Audio goes before video here, so a selection of both still offers the two filters.
    if (audio)
        return {dfAudio, dfVideo};
    if (videos)
        return {dfVideo};
    return {dfImages};
}

void FillArgumentListMenu(TMenuDesc* menu, const std::vector<UnicodeString>& entries)
{
    if (entries.empty()) {
        // The placeholder is disabled and has an empty command, which MenuChosen ignores as well.
        menu->AddItem(GetTranslation(u"Objects", u"EmptyList", u"!empty list"), u"", false);
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const UnicodeString n = IntToStr(int32_t(i + 1)) + u". ";
        // An entry's name is its command and becomes the action's argument. An unnamed entry falls
        // back to its position, so the third one is stored as "3".
        if (entries[i].empty())
            menu->AddItem(n + GetTranslation(u"Objects", u"NoItemName", u"!no name"),
                          IntToStr(int32_t(i + 1)));
        else
            menu->AddItem(n + entries[i], entries[i]);
    }
}

void TSimplePropHelper::BrowseFile(uint8_t mode)
{
    if (Owner->Objects.empty())
        return;
    auto dialog = New<TOpenDialog>(FormServicesOf(Owner));
    UnicodeString current = Value;
    // Commands are kept quoted. The quotes must come off before the folder is taken from the path,
    // and they go back on before the choice is stored.
    if (mode != bfPlain)
        current = UnquotePath(current);
    dialog->InitialDir = ExtractFilePath(current, false);
    const std::vector<int32_t> kinds = BrowseFilterKinds(mode, HasPictures, HasVideos, HasAudio);
    dialog->Filter = BuildDialogFilter(kinds);
    // A command that is no program starts on the all-files filter.
    if (mode == bfApplication && !current.empty() && !IsProgramFile(current))
        dialog->FilterIndex = 2;
    if (!dialog->Execute() || dialog->FileName.empty())
        return;
    UnicodeString chosen = dialog->FileName;
    if (mode == bfShow) {
        TKovProgram* program = GetKovProgram();
        const int32_t check =
            CheckShowExecutable(chosen, program ? program->GetVersionText(true) : UnicodeString());
        // A failed check only informs the user; the chosen show is still stored below.
        if (check != 0) {
            const UnicodeString text =
                GetLangText(u"ProjectOptions", check == 1 ? u"RunApp_Error1" : u"RunApp_Error2",
                            u"") +
                u"\n\n" + GetLangText(u"ProjectOptions", u"RunApp_Error3", u"") + u"\n\n" +
                GetLangText(u"ProjectOptions", u"RunApp_Error4", u"") + u"\n";
            if (Owner->OnMessage) {
                Owner->OnMessage(text);
            } else {
                TIconRef icon;
                GetMessageIcon(icon, sikInformation);
                ShowMessageBox(FormServicesOf(Owner), text,
                               GetTranslation(u"CommonDialogs", u"Information", u"!Information"),
                               {GetTranslation(u"CommonDialogs", u"OK", u"Ok")}, icon, 0, 0);
            }
        }
    }
    if (mode != bfPlain)
        chosen = QuotePath(chosen);
    TakeValue(chosen);
}

// The drop-down button's action depends on the row: a file row opens a mask or file dialog, and an
// action argument a list or a file dialog, by ActionKind. Other kinds of action do nothing.
void TSimplePropHelper::DropDown()
{
    if (Owner->Objects.empty() || !MainProp)
        return;
    TFrameControl* edit = MainProp->GetEditor();
    if (edit)
        edit->SetFocus();
    if (Row->Kind == pkFile) {
        UnicodeString name = Value;
        // A preset mask is a name and not a path, so it is changed in the mask dialog instead of
        // the file dialog.
        if (IsPresetMaskName(name)) {
            int32_t mode = 0;
            const bool ok =
                Owner->OnAddMaskDialog
                    ? Owner->OnAddMaskDialog(name, mode)
                    : ShowAddMaskDialog(FormServicesOf(Owner), name, mode,
                                        AddMaskPurpose(0, name), false);
            if (ok && name != Value)
                TakeValue(name);
            return;
        }
        BrowseFile(bfPlain);
        return;
    }
    if (ActionKind == kakGoToSlide || ActionKind == kakOpenDialog) {
        if (!Owner->ListProvider)
            return;
        // The provider is asked with 0 for slides and 1 for dialogs.
        const std::vector<UnicodeString> entries =
            Owner->ListProvider(ActionKind == kakGoToSlide ? 0 : 1);
        auto* menu = new TMenuDesc(u"ArgumentList");
        FillArgumentListMenu(menu, entries);
        menu->AddClickHandler(this, true, fcClick);
        TFormServices* fs = edit ? FormServicesOf(edit) : nullptr;
        LastMenu = menu;
        if (!fs)
            return;  // no window (tests read LastMenu before freeing it)
        LastMenu = nullptr;
        // The menu opens at the editor's lower left corner. The editor cannot be null here,
        // because without one there would be no window services.
        const TPoint at = edit->ClientToScreen(0, edit->Height());
        PopupMenu(fs, menu, at.X, at.Y, true);
        return;
    }
    if (ActionKind == kakRunPresentation || ActionKind == kakRunApp)
        BrowseFile(ActionKind == kakRunPresentation ? bfShow : bfApplication);
}

void TSimplePropHelper::MenuChosen(TMenuDesc* menu)
{
    const UnicodeString command = UTF8ToUnicode(menu->GetSelectedCommand());
    // One handler serves all menus, told apart by the titles given in DropDown and RunCommand.
    if (menu->Title == u"ArgumentList") {
        if (!command.empty())
            TakeValue(command);
    } else if (menu->Title == u"TextMacros") {
        const UnicodeString macro = TextMacroById(command);
        auto* memo = Owner->TextMemo ? dynamic_cast<TFrameMemo*>(Owner->TextMemo->GetEditor())
                                     : nullptr;
        // The macro goes into the memo itself, replacing the selection, and the memo's change
        // event then carries the text to the owner.
        if (memo && !macro.empty())
            memo->ReplaceSelection(macro);
    } else if (menu->Title == u"FontTemplate") {
        // The selection is counted again because it may have changed while the menu was open.
        if (SameText(command, u"font_set_as_def") && Owner->Objects.size() == 1) {
            if (Owner->OnFontTemplate)
                Owner->OnFontTemplate(true);
        } else if (SameText(command, u"font_reset_to_factory") && !Owner->Objects.empty()) {
            // The rows are read again only when the callback reports that the reset was done.
            if (Owner->OnFontTemplate && Owner->OnFontTemplate(false)) {
                Owner->RefreshStaticValues();
                Owner->NotifyChange(pckStatic);
            }
        }
    }
}

// Lets a colour row show its colour on the objects while the dialog is still open. Rows without a
// swatch keep PreviewSwatch as it was, and HandleEvent then treats their changes as ordinary
// edits.
void TSimplePropHelper::AttachColorPreview()
{
    auto* color = dynamic_cast<TOptionsProp_Color*>(MainProp);
    if (!color || !color->Swatch)
        return;
    PreviewSwatch = color->Swatch;
    PreviewSwatch->LivePreview = true;
    PreviewSwatch->GetEvents()->Add(fcChange, this);
}

TKovObjectProps* TSimplePropHelper::FindPreviewed(const TByteString& guid) const
{
    for (TKovObjectProps* o : Owner->Objects)
        if (o->GUID.SameBytes(guid))
            return o;
    // The selection changed while the dialog was open: the object is still in the slide.
    for (TKovObjectProps* o : Owner->Objects) {
        // Climbs to the top of the tree and searches it whole, so an object no longer selected is
        // found through one that is. With nothing selected the answer is null.
        TKovObjectProps* root = o;
        while (root->Parent)
            root = root->Parent;
        if (TKovObjectProps* found = root->FindInTree(guid))
            return found;
    }
    return nullptr;
}

// Follows the colour dialog: state 1 shows a colour on trial, 2 accepts it, 3 cancels.
void TSimplePropHelper::ColorPreviewStep(uint8_t state)
{
    if (state == 1) {
        if (Owner->Objects.empty())
            return;
        // Saved on the first step only; a later step would read the trial colour instead of the
        // original. One text per object is kept, so objects with different colours get their own
        // back.
        if (PreviewSaved.empty())
            for (TKovObjectProps* o : Owner->Objects) {
                UnicodeString text;
                ReadFromObject(text, o);
                PreviewSaved.emplace_back(o->GUID, text);
            }
        const UnicodeString text = GetEditorValue();
        // The trial colour goes to the objects but not into Value, which keeps the earlier text
        // for a cancel.
        for (TKovObjectProps* o : Owner->Objects)
            WriteToObject(o, text);
        if (Owner->OnPreview)
            Owner->OnPreview(Owner->Objects);
    } else if (state == 2) {
        PreviewSaved.clear();
        Value = LastShown = GetEditorValue();
        Changed(false);
    } else if (state == 3) {
        // Cancelled: every previewed object gets its first value back, found by GUID so that
        // a selection changed meanwhile does not keep the previewed colour.
        std::vector<TKovObjectProps*> restored;
        for (const auto& [guid, text] : PreviewSaved)
            if (TKovObjectProps* o = FindPreviewed(guid)) {
                WriteToObject(o, text);
                restored.push_back(o);
            }
        PreviewSaved.clear();
        if (!restored.empty() && Owner->OnPreview)
            Owner->OnPreview(restored);
        // Value was not touched by the trial steps, so it still holds what the editor must show
        // again.
        SetEditorValue(Value);
    }
}

// Runs the command behind a row's button or caption. The order of the tests matters: rows with a
// dialog of their own are caught before the general test for a Tag, which would hand them to
// OnActionButton. False means that the row has no command.
bool TSimplePropHelper::RunCommand()
{
    if (Row->Role == prMainObject) {
        EditMainObjectIndex();
        return true;
    }
    if (Row->Kind == pkLink && (Row->Tag == 1 || Row->Tag == 2) && CaptionProp) {
        TFrameControl* link = CaptionProp->GetEditor();
        auto* menu = new TMenuDesc(Row->Tag == 1 ? u"TextMacros" : u"FontTemplate");
        if (Row->Tag == 1)
            FillTextMacrosMenu(menu, u"TextMacros");
        else
            FillFontTemplateMenu(menu, int32_t(Owner->Objects.size()));
        menu->AddClickHandler(this, true, fcClick);
        LastMenu = menu;
        TFormServices* fs = link ? FormServicesOf(link) : nullptr;
        if (!fs) {
            return true;  // no window (tests read LastMenu before freeing it)
        }
        // The right edges of menu and link line up: with a width of 240 and a link 100 wide the
        // menu starts 140 to the left of the link.
        const int32_t width = std::max(link->ScaleX(240), link->GetPreferredWidth());
        const TPoint at = link->ClientToScreen(link->Width() - width, link->Height());
        LastMenu = nullptr;
        PopupMenu(fs, menu, at.X, at.Y, true);
        return true;
    }
    if (Row->Role == prRichText) {
        EditRichText();
        return true;
    }
    if (Row->Kind == pkCheckButton) {
        if (Row->Role == prTextShadow || Row->Role == prObjectShadow) {
            Owner->OpenShadowDialog(this, Row->Role == prTextShadow);
            return true;
        }
        if (Row->Role == prTextAnimation) {
            EditTextAnimation();
            return true;
        }
    }
    // The rows that start one of the editor's commands (masks, clip times, keys, clip links).
    if ((Row->Kind == pkButton || Row->Kind == pkCheckButton) && Row->Tag > 0) {
        // The row counts as handled even when no callback is set.
        if (Owner->OnActionButton)
            Owner->OnActionButton(Row->Tag);
        return true;
    }
    if (Row->Kind == pkColorAlpha && Row->Caption == u"-") {
        // The second gradient colour's caption swaps the two colours.
        if (SwapGradientColors(Owner->Objects) > 0) {
            Owner->RefreshStaticValues();
            Owner->NotifyChange(pckStatic);
        }
        return true;
    }
    return false;
}

// Receives the events of the row's editors, its swatch and its menus. A change gets through only
// if it is not the code's own doing, and only if its text differs from the one last shown.
void TSimplePropHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick) {
        if (auto* menu = dynamic_cast<TMenuDesc*>(sender))
            MenuChosen(menu);
        return;
    }
    if (code == fcFocusChanged) {
        // Leaving the editor shows the value again, normalizing what was typed.
        if (MainProp && sender == MainProp->GetEditor() && !MainProp->GetEditor()->Focused() &&
            Live == 0 && Visible)
            SetEditorValue(Value);
        return;
    }
    if (code != fcChange || Suppress > 0)
        return;
    if (PreviewSwatch) {
        if (sender == PreviewSwatch) {
            // The swatch reports through the preview steps alone, and only while its dialog has a
            // state and the row is visible.
            if (PreviewSwatch->DialogState != 0 && Visible)
                ColorPreviewStep(PreviewSwatch->DialogState);
            return;
        }
        // The dialog's own steps report the colour; the button's echo of them is not a change.
        if (PreviewSwatch->DialogState != 0)
            return;
    }
    // The second field follows the check box or the index dialog, so its own change is not an
    // edit.
    if (Secondary && sender == Secondary->GetEditor())
        return;
    const UnicodeString text = GetEditorValue();
    if (text == LastShown)
        return;
    Value = LastShown = text;
    // Live is raised only when the event comes from the main editor and the focus is in it, so a
    // reload set off by the report leaves the user's text alone.
    const bool typing = MainProp && sender == MainProp->GetEditor() &&
                        HoldsFocus(MainProp->GetEditor());
    if (typing)
        ++Live;
    Changed(false);
    if (typing)
        --Live;
    // An edit does not pass through the whole of SetEditorValue, so the second field is enabled or
    // disabled here as well. The main-object row is left out because its value is an index and not
    // "1".
    if (Secondary && Secondary->GetEditor() && Row->Role != prMainObject)
        Secondary->GetEditor()->SetEnabled(Value == u"1");
}

}  // namespace kov
