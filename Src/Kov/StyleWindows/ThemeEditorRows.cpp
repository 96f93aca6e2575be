// ThemeEditorRows - the style rows of the theme editor's options list.
#include "ThemeEditorRows.h"
#include "ThemeEditorTexts.h"
#include "qxKOVStyleStorage.h"
#include "qxTemplateIniUtils.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include "qxFrameListTheme.h"
#include "qxFrameOptionsList.h"
#include "qxControlsCommon.h"
#include "qxControlStyles.h"
#include "qxDrawSurface.h"
#include "qxInputTypes.h"
#include "qxCaseFolding.h"
#include "qxStringUtils.h"
#include <algorithm>
#include <vector>

namespace kov {

namespace {

// The result has at least one part, even for an empty text, so callers may read the first part
// without a check. Empty parts are kept: "a,,b" gives "a", "" and "b".
std::vector<UnicodeString> SplitThemeFields(const UnicodeString& text, char16_t separator)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == UnicodeString::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// A decimal number; def when the text is none (blanks around it are allowed).
int32_t ThemeNumber(const UnicodeString& text, int32_t def)
{
    UnicodeString t = text;
    while (!t.empty() && (t.front() == u' ' || t.front() == u'\t'))
        t.erase(0, 1);
    while (!t.empty() && (t.back() == u' ' || t.back() == u'\t'))
        t.pop_back();
    // At most ten characters, a sign included, are read, so the sum below stays far within 64
    // bits. "9999999999" still passes and is cut to the largest 32-bit value at the end; an
    // eleventh character gives def.
    if (t.empty() || t.size() > 10)
        return def;
    size_t i = (t[0] == u'-' || t[0] == u'+') ? 1 : 0;
    // A sign alone is not a number.
    if (i == t.size())
        return def;
    int64_t n = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return def;
        n = n * 10 + (t[i] - u'0');
    }
    if (t[0] == u'-')
        n = -n;
    return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

}  // namespace

// Reads an item such as "{GUID},Min|2,Max|4". Only the two fields after the key are looked at, in
// either order; a field without a bar or with another name is passed over. The result keeps 1 <=
// Min <= Max.
TThemeItemRange ParseThemeItemValue(const UnicodeString& value)
{
    TThemeItemRange r;
    const std::vector<UnicodeString> fields = SplitThemeFields(value, u',');
    r.Guid = fields[0];
    int32_t min = 1, max = 1;
    bool maxSet = false;
    for (size_t i = 1; i < fields.size() && i < 3; ++i) {
        const size_t bar = fields[i].find(u'|');
        if (bar == UnicodeString::npos)
            continue;
        const UnicodeString key = fields[i].substr(0, bar);
        const int32_t n = std::max(1, ThemeNumber(fields[i].substr(bar + 1), 1));
        if (SameText(key, u"Min")) {
            min = n;
        } else if (SameText(key, u"Max")) {
            max = n;
            maxSet = true;
        }
    }
    r.Min = min;
    // Without a Max field the range is the single number Min: "Min|3" gives 3 to 3. A Max below
    // Min is raised to it, so "Min|3,Max|2" gives 3 to 3 too.
    r.Max = std::max(maxSet ? max : min, min);
    return r;
}

// The counterpart of ParseThemeItemValue, leaving out what that function assumes anyway: 1 to 1
// gives the key alone, 3 to 3 adds ",Min|3", 1 to 4 adds ",Max|4" and 2 to 4 adds both.
UnicodeString ThemeItemValue(const UnicodeString& guid, int32_t min, int32_t max)
{
    UnicodeString value = guid;
    if (min > 1)
        value += u",Min|" + IntToStr(min);
    if (min < max && max > 1)
        value += u",Max|" + IntToStr(max);
    return value;
}

// Reads "3" as 3 to 3 and "2-5" as 2 to 5; "5-2" becomes 5 to 5. A text starting with a minus has
// an empty first part and is refused. On false, min and max are left as they were.
bool ParseRepeatText(const UnicodeString& text, int32_t& min, int32_t& max)
{
    const std::vector<UnicodeString> parts = SplitThemeFields(text, u'-');
    const int32_t first = ThemeNumber(parts[0], -1);
    if (first <= 0)
        return false;
    const int32_t second = parts.size() > 1 ? ThemeNumber(parts[1], first) : first;
    min = first;
    max = std::max(first, second);
    return true;
}

// ---- TFrameLineSelection ----

TFrameLineSelection::TFrameLineSelection(TOptionsLine* line)
    : TFrameControl(line->CreateChildFrame()), Line(line)
{
    SetName(u"line selection");
    // The selection covers the whole line. It follows later resizes through this event and takes
    // the present size at once below.
    line->GetEvents()->Add(fcResize, this);
    SetBoundsRect({0, 0, line->Width(), line->Height()});
}

void TFrameLineSelection::Dispose()
{
    // The list may still hold the subscription made by SetSelected, so it is removed before the
    // line is forgotten.
    if (Line && Line->List)
        Line->List->GetEvents()->Remove(fcFocusChanged, this);
    Line = nullptr;
    TFrameControl::Dispose();
}

TFrameLineSelection* LineSelectionOf(TOptionsLine* line)
{
    if (!line)
        return nullptr;
    for (int32_t i = 0; i < line->ChildCount(); ++i)
        if (auto* s = dynamic_cast<TFrameLineSelection*>(line->GetChild(i)))
            return s;
    return nullptr;
}

void TFrameLineSelection::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Line && sender == Line && code == fcResize) {
        SetBoundsRect({0, 0, Line->Width(), Line->Height()});
        return;
    }
    // The highlight is painted differently while the list has the focus, so a change of focus
    // needs a repaint.
    if (Line && Line->List && sender == Line->List && code == fcFocusChanged) {
        Invalidate();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameLineSelection::Paint(TDrawSurfaceEx* surface)
{
    TFrameControl::Paint(surface);
    if (!Selected)
        return;
    if (TListTheme* theme = ListThemeOf(GetStyles())) {
        const bool active = Line && Line->List && Line->List->Focused();
        theme->PaintItem(active, true, lsSelected | lsFocused, 0, 0, surface,
                         {0, 0, Width(), Height()});
    }
}

void TFrameLineSelection::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    if (mouse.Kind == fkDown && mouse.Button == fbLeft)
        SetSelected(true);
}

void TFrameLineSelection::SetSelected(bool selected)
{
    // Leaving early on an unchanged value keeps each subscription below paired with one removal,
    // and spares listeners an event without a change.
    if (Selected == selected)
        return;
    Selected = selected;
    if (Line && Line->List) {
        if (selected)
            Line->List->GetEvents()->Add(fcFocusChanged, this);
        else
            Line->List->GetEvents()->Remove(fcFocusChanged, this);
    }
    Invalidate();
    // The event comes last, so listeners already read the new state from IsSelected.
    FireEvent(kLineSelectionChanged, this);
}

// ---- TStyleThemeItem ----

namespace qxThemeEditControls {

TStyleThemeItem::TStyleThemeItem(const UnicodeString& value, TOptionsLine* line,
                                 TThemeStyleLookup lookup)
    : Lookup(std::move(lookup)), Line(line)
{
    line->AddTag(this);
    // The line's selection has to exist before the item is made; without it the item gets no
    // selection events, and opening the repeat edit does not select the line.
    Selection = LineSelectionOf(line);
    if (Selection)
        Selection->GetEvents()->Add(kLineSelectionChanged, this);
    const TThemeItemRange range = ParseThemeItemValue(value);
    Guid = range.Guid;

    TOptionsProp* name = line->AddProp(&CreateCaptionProp);
    name->SetEditorName(u"theme_EditName");
    // The cast gives null if the cell's editor is not a caption, so both cells are checked
    // wherever they are used.
    NameCell = dynamic_cast<TFrameCaption*>(name->GetEditor());
    TOptionsProp* link = line->AddProp(&CreateCaptionProp);
    link->SetName(u"theme_LinkRepeat");
    link->SetEditorName(u"theme_LinkRepeat");
    Link = dynamic_cast<TFrameCaption*>(link->GetEditor());
    if (Link) {
        HyperlinkHelperOf(Link)->SetInactive(false);
        Link->GetEvents()->Add(fcClick, this);
    }
    if (!Guid.empty())
        UpdateCaption();
    SetRepeat(range.Min, std::max(range.Max, range.Min));
}

void TStyleThemeItem::UpdateCaption()
{
    if (NameCell)
        NameCell->SetText(GetNameText());
}

// Shows the translated style name, or the plain key when there is no lookup or it does not know
// the style.
UnicodeString TStyleThemeItem::GetNameText() const
{
    TStyleInfo info;
    if (Lookup && Lookup(Guid, info, true))
        return ThemeNameText(TextToLangKey(info.Name), info.Name);
    return Guid;
}

// With the default texts, 2 to 2 reads "repeat: 2", 1 to 3 reads "repeat: 1-3" and 1 to 1 reads
// "not repeated".
UnicodeString TStyleThemeItem::GetLinkText() const
{
    if (Min > 1 || Max > 1) {
        UnicodeString text = ThemeText(u"RepeatStyle", u"repeat:") + u" " + IntToStr(Min);
        if (Max != Min)
            text += u"-" + IntToStr(Max);
        return text;
    }
    return ThemeText(u"NoRepeatStyle", u"not repeated");
}

void TStyleThemeItem::SetRepeat(int32_t min, int32_t max)
{
    // Keeps 1 <= Min <= Max for any input: 0 and 0 become 1 and 1, and 4 and 2 become 4 and 4.
    Min = std::max(min, 1);
    Max = std::max(max, Min);
    if (Link)
        Link->SetText(GetLinkText());
}

bool TStyleThemeItem::ParseRepeat(const UnicodeString& text)
{
    int32_t min = 0, max = 0;
    if (!ParseRepeatText(text, min, max))
        return false;
    SetRepeat(min, max);
    return true;
}

void TStyleThemeItem::OpenRepeatEdit()
{
    // The line is selected before the edit opens, because a newly selected line takes the focus
    // for itself; the edit then gets it at the end.
    if (Selection)
        Selection->SetSelected(true);
    if (!Link || !Line)
        return;
    TFrameControl* cell = Link->Parent() ? Link->Parent() : Link;
    // The edit is a child of the line, made once and reused. It takes its left and right edges
    // from the link's cell and its height from the line.
    if (!RepeatEdit) {
        RepeatEdit = CreateFrameEdit(Line->CreateChildFrame());
        RepeatEdit->SetName(u"theme_EditRepeat");
        RepeatEdit->SetAutoHeight(true);
        RepeatEdit->GetEvents()->Add(fcBubbleKey, this);
        RepeatEdit->GetEvents()->Add(fcFocusChanged, this);
    }
    const TRect r = cell->GetBoundsRect();
    RepeatEdit->SetBoundsRect({r.Left, 0, r.Right, Line->Height()});
    // The text is written in the form that ParseRepeatText reads, so closing without a change
    // gives the same range.
    RepeatEdit->SetText(Min == Max ? IntToStr(Min) : IntToStr(Min) + u"-" + IntToStr(Max));
    RepeatEdit->SetVisible(true);
    RepeatEdit->SetFocus();
}

void TStyleThemeItem::CloseRepeatEdit(bool apply)
{
    // Closing an edit that is already hidden does nothing, so the several events that can end one
    // edit apply it only once.
    if (!RepeatEdit || !RepeatEdit->GetVisible())
        return;
    // A text that cannot be read is dropped and the old range stays.
    if (apply)
        ParseRepeat(RepeatEdit->GetText());
    RepeatEdit->SetVisible(false);
}

void TStyleThemeItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Link && code == fcClick) {
        OpenRepeatEdit();
        return;
    }
    if (RepeatEdit && sender == RepeatEdit) {
        if (code == fcBubbleKey && param) {
            auto* key = static_cast<TKeyboardData*>(param);
            if (key->Kind != kdKeyDown || key->Handled)
                return;
            if (key->Key == vkReturn) {
                // Marking the key as handled keeps the dialog from taking the same Enter as its
                // Ok; Escape below is marked likewise and drops the text.
                key->Handled = true;
                CloseRepeatEdit(true);
            } else if (key->Key == vkEscape) {
                key->Handled = true;
                CloseRepeatEdit(false);
            }
            return;
        }
        // Leaving the edit applies its text. The focus may sit in the inner editor, which still
        // counts as being in the edit.
        if (code == fcFocusChanged && RepeatEdit->GetVisible() && !RepeatEdit->Focused() &&
            !(RepeatEdit->Editor && RepeatEdit->Editor->Focused()))
            CloseRepeatEdit(true);
        return;
    }
    if (Selection && sender == Selection && code == kLineSelectionChanged) {
        // Losing the selection applies an open edit. Gaining it moves the focus to the line,
        // unless the edit is open and needs the focus itself.
        if (!Selection->IsSelected()) {
            CloseRepeatEdit(true);
        } else if (!(RepeatEdit && RepeatEdit->GetVisible())) {
            Selection->SetFocus();
        }
        return;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

}  // namespace qxThemeEditControls

}  // namespace kov
