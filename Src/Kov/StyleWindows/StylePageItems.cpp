// StylePageItems - the list items of the style property panel.
#include "StylePageItems.h"
#include "KovLangTexts.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include "qxFrameGroupPanel.h"
#include "qxFrameMemo.h"
#include "qxFrameSliderCombobox.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include "qxStrings.h"
#include "qxTemplateIniUtils.h"
#include "qxTemplates.h"
#include "qxWizardBuilder.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {


namespace {

// Row height and edit width are unscaled; they go through ScaleY or ScaleX where they are used, so
// a size added here needs the same.
constexpr int32_t kRowHeight = 23;
constexpr int32_t kNumberEditWidth = 75;
constexpr int32_t kCaptionLimit = 240;
// A style may ask for any number of decimals; more than this only shows noise.
constexpr int32_t kMaxPropDecimals = 6;

// A null param counts as no wheel, so handlers can hand over an event's param unchecked.
bool IsWheel(void* param)
{
    return param && static_cast<TMouseEx*>(param)->Kind == fkWheel;
}

// A wheel turned over an edit that is not being typed into scrolls the host list instead.
bool PassWheelToList(TFrameListItem* item, TFrameEdit* edit, void* param)
{
    // A focused edit keeps the wheel for itself. Otherwise the event is fired again on the list
    // the item sits in, and the result is true even when the item has no list.
    if (!IsWheel(param) || edit->Editor->Focused())
        return false;
    if (TFrameList* list = item->GetList())
        list->FireEvent(fcMouseEvent, param);
    return true;
}

// This gives only the look and behaviour of a link. The click is handled by the items, which
// subscribe to the caption's fcMouseEvent and put the default back.
TFrameCaption* MakeLinkCaption(TFrameControl* parent, const UnicodeString& name)
{
    TFrameCaption* c = CreateFrameCaption(parent->CreateChildFrame(), name);
    HyperlinkHelperOf(c);
    return c;
}

// y of a caption whose text baseline meets the edit's.
int32_t BaselineY(TFrameCaption* caption, TFrameEdit* edit)
{
    // The caption is measured at its current width, so callers must set its bounds before asking.
    // The result centres it on the edit: an edit 23 high at y 0 and a caption 15 high give 4.
    const int32_t ch = caption->GetHeightForWidth(caption->Width());
    return edit->GetPosition().Y + (edit->Height() - ch) / 2;
}

}  // namespace

UnicodeString LookUpStyleText(std::initializer_list<const char16_t*> sections,
                              const UnicodeString& key, const UnicodeString& fallback)
{
    for (const char16_t* section : sections) {
        TIniSection* s = FindLangSection(section);
        // Testing for the key itself, not comparing the result with fallback, lets a text that
        // happens to equal the fallback still end the search. A section that is not found is
        // passed over.
        if (s && TIniList::FindKey(s, key))
            return GetLangText(section, key, fallback);
    }
    return fallback;
}

UnicodeString GetStyleText(const UnicodeString& key, const UnicodeString& fallback)
{
    // The order decides when several sections hold the key. Here StyleCategory comes before
    // StyleName, while GetStyleNameText asks StyleName first, so the two functions can give
    // different texts for one key.
    return LookUpStyleText({u"SlideStyles", u"SlideThemes", u"StyleCategory", u"StyleInstall",
                            u"StyleName", u"StyleValue", u"Themes", u"Common"},
                           key, fallback);
}

UnicodeString GetStyleNameText(const UnicodeString& key, const UnicodeString& fallback)
{
    return LookUpStyleText({u"StyleName", u"ThemeName", u"StyleCategory"}, key, fallback);
}

UnicodeString GetStyleOptionText(const UnicodeString& key, const UnicodeString& fallback)
{
    return LookUpStyleText({u"StyleOptions"}, key, fallback);
}

UnicodeString UnquoteStyleText(const UnicodeString& text)
{
    // Just one pair goes: ""hi"" becomes "hi", a pair with nothing inside becomes the empty text,
    // and a lone quote stays. This undoes exactly what TStyleTextItem::SaveTo adds, so quotes the
    // user typed survive saving and loading.
    if (text.size() > 1 && text.front() == u'"' && text.back() == u'"')
        return text.substr(1, text.size() - 2);
    return text;
}

// ---- the information group ----

TStyleInfoListItem::TStyleInfoListItem(TFrameList* list, int32_t index)
    : TFrameStylePropListItem(list, index)
{
    Group = CreateGroupPanel(this);
    Group->SetInset(Gap() / 2);
}

void TStyleInfoListItem::SetCaption(const UnicodeString& text) { Group->SetCaption(text); }

int32_t TStyleInfoListItem::AddRow(const UnicodeString& name, const UnicodeString& text,
                                   bool asMemo, bool readOnly)
{
    TFrameControl* row = nullptr;
    // asMemo is looked at first, so a read-only memo stays a wrapping memo and does not become a
    // label.
    if (asMemo) {
        TFrameMemo* memo = CreateMemo(Group->CreateChildFrame(), name);
        memo->SetWordWrap(true);
        memo->AutoHeight = true;  // as tall as its wrapped lines: the group lays it out so
        memo->AppendText(text);
        memo->ReadOnly = readOnly;
        memo->SetColor(0);
        if (readOnly) {
            memo->SetBorderWidth(0);
            memo->SetMargins(0, 0);
        }
        row = memo;
    } else if (readOnly) {
        TFrameCaption* c = CreateFrameCaption(Group->CreateChildFrame(), name);
        c->SetText(text);
        row = c;
    } else {
        TFrameEdit* e = Named(CreateFrameEdit(Group->CreateChildFrame()), name);
        e->SetText(text);
        row = e;
    }
    Rows.push_back(row);
    // The new row changes the item's height, so remembered sizes have to go before the layout and
    // before the list asks for the height again.
    DropSizeCache();
    Resize();
    return int32_t(Rows.size()) - 1;
}

TFrameControl* TStyleInfoListItem::GetRowControl(int32_t index) const
{
    // Takes the index AddRow returned. With three rows, both -1 and 3 give null.
    return index >= 0 && index < RowCount() ? Rows[size_t(index)] : nullptr;
}

// The width left for a row: two gaps on each side inside the padding. With no padding and a gap of
// 10, an item 400 wide gives 360. Resize and GetHeightForWidth both use it, so wrapped memos are
// measured at the width they really get.
int32_t TStyleInfoListItem::RowsWidth(int32_t w)
{
    const TItemPadding p = GetPadding();
    return std::max(0, w - p.Left - p.Right - 4 * Gap());
}

void TStyleInfoListItem::Resize()
{
    TFrameListItem::Resize();
    const TItemPadding p = GetPadding();
    const int32_t g = Gap();
    const int32_t rowW = RowsWidth(Width());
    // y runs down inside the group and ends one gap below the last row, which makes it the group's
    // height too. Caption 20, gap 10 and rows of 15 and 30 give 30, 55, then 95.
    int32_t y = Group->GetCaptionHeight() + g;
    for (TFrameControl* row : Rows) {
        const int32_t h = row->GetHeightForWidth(rowW);
        row->SetBoundsRect({2 * g, y, 2 * g + rowW, y + h});
        y += h + g;
    }
    Group->SetBoundsRect({p.Left, p.Top, Width() - p.Right, p.Top + y});
}

int32_t TStyleInfoListItem::GetPreferredWidth()
{
    TFrameList* list = GetList();
    // Follows the list's current width, less four gaps; an item without a list asks for 0.
    return std::max(0, (list ? list->Width() : 0) - 4 * Gap());
}

int32_t TStyleInfoListItem::GetHeightForWidth(int32_t w)
{
    const TItemPadding p = GetPadding();
    const int32_t rowW = RowsWidth(w);
    // Must add up the same parts as Resize (caption, a gap, each row with its gap), or the group
    // would be cut off or leave an empty strip.
    int32_t h = Group->GetCaptionHeight() + Gap();
    for (TFrameControl* row : Rows)
        h += row->GetHeightForWidth(rowW) + Gap();
    return h + p.Top + p.Bottom;
}

// ---- the text comment ----

TStyleTextItem::TStyleTextItem(TFrameList* list, int32_t index)
    : TFrameStylePropListItem(list, index)
{
    Background = CreateFramePanel(CreateChildFrame(), u"bkgnd");
    Background->SetColor(list->GetColor());
    Caption = MakeLinkCaption(Background, u"caption");
    Edit = Named(CreateFrameEdit(Background->CreateChildFrame()), u"edit");
    Caption->GetEvents()->Add(fcMouseEvent, this);
    Edit->GetEvents()->Add(fcChange, this);
    Edit->GetEvents()->Add(fcMouseEvent, this);
    // Comes last because RefreshCaption also lays the item out and needs Background, Caption and
    // Edit to exist. Without a look-up it sets the plain caption, which TStyleOptionsItem::Fill
    // later replaces.
    RefreshCaption(nullptr);
}

void TStyleTextItem::PutText(const UnicodeString& text)
{
    // Setting the text raises fcChange on the edit; the flag makes HandleEvent ignore it, so
    // values set by the program are not reported as the user's.
    FQuiet = true;
    Edit->SetText(text);
    FQuiet = false;
}

void TStyleTextItem::SetDefaultText(const UnicodeString& text)
{
    DefaultText = UnquoteStyleText(text);
    if (Edit->GetText().empty())
        PutText(DefaultText);
}

void TStyleTextItem::SetText(const UnicodeString& text)
{
    PutText(UnquoteStyleText(text));
    LastText = text;
}

UnicodeString TStyleTextItem::GetText() const { return Edit->GetText(); }

void TStyleTextItem::SaveTo(TIniList* values)
{
    TIniList::WriteString(values, u"Text", u"\"" + Edit->GetText() + u"\"");
}

void TStyleTextItem::RefreshCaption(TStyleTextLookup lookup)
{
    Caption->SetText(lookup ? lookup(u"Caption", u"?Text Comment")
                            : UnicodeString(u"Text Comment"));
    Resize();
}

void TStyleTextItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Edit && code == fcChange) {
        if (FQuiet)
            return;
        const UnicodeString now = Edit->GetText();
        if (now != LastText)
            FireEvent(kStyleValueChanged, nullptr);
        LastText = now;
        return;
    }
    if (sender == Edit && code == fcMouseEvent) {
        PassWheelToList(this, Edit, param);
        return;
    }
    if (sender == Caption && code == fcMouseEvent && param) {
        auto* m = static_cast<TMouseEx*>(param);
        // Sets the edit directly and not through PutText, so the fcChange branch above treats the
        // restored default like typed text.
        if (IsLeftPressAlone(*m))
            Edit->SetText(DefaultText);
        return;
    }
    TFrameStylePropListItem::HandleEvent(sender, code, param);
}

void TStyleTextItem::Resize()
{
    TFrameListItem::Resize();
    const int32_t g = Gap();
    const int32_t w = Width();
    Background->SetBoundsRect({0, 0, std::max(0, w - g), Height()});
    // The edit's height is asked for at the number edit's width, not at its real width.
    // GetHeightForWidth does the same, so both arrive at one height.
    const int32_t editH = Edit->GetHeightForWidth(ScaleX(kNumberEditWidth));
    const int32_t capW = std::min(Caption->GetPreferredWidth(), ScaleX(kCaptionLimit));
    const int32_t editX = 2 * g + capW + 2 * g;
    // On a wide panel the edit ends at 240 + 75 = 315 unscaled, the same right edge as the number
    // edits of the function items. The std::max below keeps its width from going negative when the
    // caption leaves no room.
    const int32_t right = std::min(w + OuterPadding.Left + OuterPadding.Right - 6 * g,
                                   ScaleX(kCaptionLimit + kNumberEditWidth));
    Edit->SetBoundsRect({editX, 0, std::max(editX, right), editH});
    const int32_t capH = Caption->GetHeightForWidth(capW);
    // The caption gets its width first because BaselineY measures it at that width; the next line
    // then only moves it.
    Caption->SetBoundsRect({2 * g, 0, 2 * g + capW, capH});
    Caption->SetPosition(2 * g, BaselineY(Caption, Edit));
}

int32_t TStyleTextItem::GetHeightForWidth(int32_t w)
{
    const TItemPadding p = GetPadding();
    return std::max(TFrameListItem::GetHeightForWidth(w),
                    Edit->GetHeightForWidth(ScaleX(kNumberEditWidth)) + p.Top + p.Bottom);
}

// ---- a numeric option ----

TStyleFunctionItem::TStyleFunctionItem(TFrameList* list, int32_t index, TBaseProp* prop)
    : TFrameStylePropListItem(list, index), Prop(prop)
{
    TRefObject::AddRef(Prop);
    // The name doubles as the key: SaveTo writes under it and Fill looks the saved value up by the
    // same GUID, so the item must not be renamed.
    SetName(prop->GetGUID());
    Background = CreateFramePanel(CreateChildFrame(), u"bkgnd");
    Background->SetColor(list->GetColor());
    Caption = MakeLinkCaption(Background, u"caption");
    Edit = Named(CreateFrameEdit(Background->CreateChildFrame()), u"edit");
    Edit->Editor->Alignment = 2;  // centred
    FSlider = AttachSliderCombo(nullptr, Edit);
    Units = CreateFrameCaption(Background->CreateChildFrame(), u"units");

    // A range the style gets wrong (minimum above maximum) is read the way round it makes sense.
    const double a = StrToIntDef(prop->ReadAttribute(u"a"), 0);
    const double b = StrToIntDef(prop->ReadAttribute(u"b"), 0);
    // An attribute that is not a whole number counts as 0. a = 100 and b = 0 give the range 0 to
    // 100.
    Minimum = std::min(a, b);
    Maximum = std::max(a, b);
    FSlider->Min = Minimum;
    FSlider->Max = Maximum;
    const int32_t dec = StrToIntDef(prop->ReadAttribute(u"dec"), 0);
    // With dec at 0 or below the slider keeps its own setting; a dec of 10 is cut to 6.
    if (dec > 0)
        FSlider->SetDecimals(std::min(dec, kMaxPropDecimals));

    Caption->GetEvents()->Add(fcMouseEvent, this);
    Edit->GetEvents()->Add(fcChange, this);
    Edit->GetEvents()->Add(fcMouseEvent, this);
    Edit->Editor->GetEvents()->Add(fcMouseEvent, this);
    Edit->Editor->GetEvents()->Add(fcKeyEvent, this);
    // Needs all the controls above, since it fills Caption and Units and then lays the item out.
    RefreshCaption(nullptr);
}

void TStyleFunctionItem::Dispose()
{
    // Clearing Prop keeps a second call from releasing it twice. RefreshCaption reads Prop, so it
    // must not be called after this.
    if (Prop) {
        TRefObject::Release(Prop);
        Prop = nullptr;
    }
    TFrameStylePropListItem::Dispose();
}

void TStyleFunctionItem::Show(const UnicodeString& text)
{
    FQuiet = true;
    Edit->SetText(text);
    double v = 0;
    // Text that is not a number stays in the edit as it is while the slider goes to the minimum:
    // "abc" with a range of 10 to 50 puts it at 10. Change events raised by either call are
    // ignored.
    FSlider->SetValue(TryLocalStrToFloat(text, v) ? v : Minimum);
    FQuiet = false;
}

void TStyleFunctionItem::SetDefault(const UnicodeString& text)
{
    DefaultValue = text;
    Show(text);
}

void TStyleFunctionItem::SetValue(const UnicodeString& text)
{
    // Unlike SetDefault, this also records the text as the last known value, so a later change
    // event carrying the same text reports nothing.
    Value = text;
    Show(text);
}

UnicodeString TStyleFunctionItem::GetText() const { return Edit->GetText(); }

void TStyleFunctionItem::SaveTo(TIniList* values)
{
    // Writes what the edit shows, so an option still at its default is written out as well.
    TIniList::WriteString(values, GetName(), Edit->GetText());
}

void TStyleFunctionItem::RefreshCaption(TStyleTextLookup lookup)
{
    // The style's own caption and unit serve both as the source of the language key and as the
    // fallback.
    const UnicodeString caption = Prop->GetCaption();
    const UnicodeString measure = Prop->GetMeasure();
    if (lookup) {
        Caption->SetText(lookup(TextToLangKey(caption), caption));
        Units->SetText(lookup(TextToLangKey(measure), measure));
    } else {
        Caption->SetText(caption);
        Units->SetText(measure);
    }
    Resize();
}

void TStyleFunctionItem::StepValue(bool up)
{
    const double range = Maximum - Minimum;
    // Nothing to step through: the value stays as the style gave it.
    if (range <= 0)
        return;
    // A step is a twentieth of the range but at least one whole unit. A range of 0 to 100 moves by
    // 5; for 0 to 10 a twentieth is only 0.5, so step becomes 1/10 and the move is 1.
    double step = up ? 0.05 : -0.05;
    if (std::fabs(step * range) < 1)
        step = (up ? 1.0 : -1.0) / range;
    // Starts from the slider's value, not the edit's text, and stops at the ends: 98 plus 5 in a
    // range of 0 to 100 gives 100.
    const double v = std::clamp(FSlider->Value + range * step, Minimum, Maximum);
    Edit->SetText(IntToStr(int32_t(std::lround(v))));
    FSlider->SetValue(v);
}

void TStyleFunctionItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Edit && code == fcChange) {
        // While the slider is dragged nothing is reported and Value keeps its old text, so the
        // first change handled afterwards is compared with the value from before the drag.
        if (FQuiet || FSlider->IsSliding())
            return;
        const UnicodeString now = Edit->GetText();
        if (now != Value)
            FireEvent(kStyleValueChanged, Prop);
        // Updated after the event, so listeners still find the old text in Value; GetText and
        // SaveTo read the edit and already give the new one.
        Value = now;
        return;
    }
    if ((sender == Edit || sender == Edit->Editor) && code == fcMouseEvent) {
        PassWheelToList(this, Edit, param);
        return;
    }
    if (sender == Edit->Editor && code == fcKeyEvent && param) {
        auto* key = static_cast<TKeyboardData*>(param);
        if (key->Handled || (key->Key != 38 && key->Key != 40))
            return;
        // The up and down arrows are marked handled for every kind of key event, so the edit does
        // not act on them too, but only a key-down makes a step.
        key->Handled = true;
        if (key->Kind == kdKeyDown)
            StepValue(key->Key == 38);
        return;
    }
    if (sender == Caption && code == fcMouseEvent && param) {
        // Goes around Show on purpose of the report: without FQuiet the fcChange branch sees the
        // default as a change made by the user.
        if (IsLeftPressAlone(*static_cast<TMouseEx*>(param)))
            Edit->SetText(DefaultValue);
        return;
    }
    TFrameStylePropListItem::HandleEvent(sender, code, param);
}

void TStyleFunctionItem::Resize()
{
    TFrameListItem::Resize();
    const int32_t g = Gap();
    const int32_t w = Width();
    const int32_t rowH = ScaleY(kRowHeight);
    Background->SetBoundsRect({0, 0, std::max(0, w - g), rowH});
    const int32_t editW = ScaleX(kNumberEditWidth);
    // With a gap of 10, an item 400 wide puts the edit at 240 (the limit, as 400 - 60 - 75 = 265),
    // one 300 wide at 165, and a very narrow one at 0. The 6 gaps leave room for the units on the
    // right.
    const int32_t editX = std::max(0, std::min(w - 6 * g - editW, ScaleX(kCaptionLimit)));
    Edit->SetBoundsRect({editX, 0, editX + editW, rowH});
    const int32_t capW = std::max(0, editX - 3 * g);
    Caption->SetBoundsRect({2 * g, 0, 2 * g + capW, Caption->GetHeightForWidth(capW)});
    Caption->SetPosition(2 * g, BaselineY(Caption, Edit));
    const int32_t unitsX = editX + editW + g / 2;
    const int32_t unitsW = std::max(0, w - unitsX);
    Units->SetBoundsRect({unitsX, 0, unitsX + unitsW, Units->GetHeightForWidth(unitsW)});
    Units->SetPosition(unitsX, BaselineY(Units, Edit));
}

int32_t TStyleFunctionItem::GetHeightForWidth(int32_t w)
{
    const TItemPadding p = GetPadding();
    return std::max(TFrameListItem::GetHeightForWidth(w), ScaleY(kRowHeight) + p.Top + p.Bottom);
}

// ---- the options group ----

TStyleOptionsItem::TStyleOptionsItem(TFrameList* list, int32_t index, TKovTemplate* style,
                                     TIniList* values)
    : TFrameStylePropListItem(list, index)
{
    Group = CreateGroupPanel(this);
    Group->SetCaption(GetStyleText(u"Group_Properties", u"?Style Options"));
    Group->SetInset(Gap() / 2);
    Group->SetColor(list->GetColor());
    Group->GetEvents()->Add(fcResize, this);
    Items = CreateFrameList(Group->CreateChildFrame(), u"items");
    // The group and its inner list must exist by now, since Fill ends with a layout of both.
    Fill(style, values);
}

int32_t TStyleOptionsItem::Fill(TKovTemplate* style, TIniList* values)
{
    // Only the pointer is kept, without a reference, so the style has to outlive its use here. A
    // null style leaves the group empty.
    Template = style;
    Items->BeginUpdate();
    Items->Clear();
    const int32_t half = Gap() / 2;
    if (style) {
        for (int32_t i = 0; i < style->GetPropCount(); ++i) {
            TBaseProp* prop = style->GetProp(i);
            // Only properties with a key in the style and the subtype "function" (in any letter
            // case) get a line; the others are skipped without a sign.
            TBaseKey* key = prop ? style->FindKey(prop->GetGUID()) : nullptr;
            if (!key || !SameText(prop->GetSubtype(), u"function"))
                continue;
            auto* item = new TStyleFunctionItem(Items, Items->GetCount(), prop);
            Free(item);  // the list holds it
            item->SetDefault(TWizardBuilder::GetKeyValue(key));
            // The saved value must follow SetDefault, which always overwrites the edit. Without a
            // saved value the default stays on show.
            if (TIniItem* v = TIniList::FindKey(values, prop->GetGUID()))
                item->SetValue(TIniItem::GetValue(v));
            item->GetEvents()->Add(kStyleValueChanged, this);
            Items->InsertDivider(Items->GetCount(), half);
        }
        TSlideTemplate* first = style->GetSlide(0);
        if (first && first->HasComment()) {
            // The slide's comment lines are joined with "|", so "A" and "B" become "A|B". The
            // joined text gives the language key and is also the fallback.
            TRef<TStringList> lines = TRef<TStringList>::Adopt(first->GetCommentLines());
            UnicodeString comment;
            for (int32_t i = 0; lines && i < lines->GetCount(); ++i)
                comment += (i ? u"|" : u"") + lines->GetString(i);
            auto* item = new TStyleTextItem(Items, Items->GetCount());
            Free(item);
            item->OuterPadding = GetPadding();
            item->SetDefaultText(GetStyleText(TextToLangKey(comment), comment));
            // Loaded after the default, so a comment the user saved as empty stays empty; the
            // other way round SetDefaultText would fill it in again.
            if (TIniItem* v = TIniList::FindKey(values, u"Text"))
                item->SetText(TIniItem::GetValue(v));
            item->GetEvents()->Add(kStyleValueChanged, this);
            Items->InsertDivider(Items->GetCount(), half);
        }
    }
    Items->EndUpdate();
    // Swaps the plain captions from the constructors for the language texts. The small gaps are
    // items of the list too, match neither cast and are passed over.
    for (int32_t i = 0; i < Items->GetCount(); ++i) {
        TFrameListItem* item = Items->GetItem(i);
        if (auto* f = dynamic_cast<TStyleFunctionItem*>(item))
            f->RefreshCaption(&GetStyleOptionText);
        else if (auto* t = dynamic_cast<TStyleTextItem*>(item))
            t->RefreshCaption(&GetStyleOptionText);
    }
    DropSizeCache();
    Resize();
    // Two numeric options and a text comment give 6, as each is followed by a gap.
    return Items->GetCount();
}

void TStyleOptionsItem::SaveTo(TIniList* values)
{
    // Each line writes its own key, and entries of values that no line stands for are left alone.
    for (int32_t i = 0; i < Items->GetCount(); ++i) {
        TFrameListItem* item = Items->GetItem(i);
        if (auto* f = dynamic_cast<TStyleFunctionItem*>(item))
            f->SaveTo(values);
        else if (auto* t = dynamic_cast<TStyleTextItem*>(item))
            t->SaveTo(values);
    }
}

void TStyleOptionsItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Passes an inner line's report on as this item's own, so the owner subscribes only here.
    // param is the property for a numeric option and null for the text comment. The sender test
    // keeps the item from answering its own event.
    if (code == kStyleValueChanged && sender != this) {
        FireEvent(kStyleValueChanged, param);
        return;
    }
    if (sender == Group && code == fcResize) {
        // Only the remembered sizes are dropped. Calling Resize here would set the group's bounds
        // from inside the group's own resize event.
        DropSizeCache();
        return;
    }
    TFrameStylePropListItem::HandleEvent(sender, code, param);
}

void TStyleOptionsItem::Resize()
{
    TFrameListItem::Resize();
    const TItemPadding p = GetPadding();
    const int32_t w = std::max(0, Width() - p.Left - p.Right);
    const int32_t top = Group->GetCaptionHeight() + Gap();
    // The inner list gets its full height, so all its lines show without scrolling inside the
    // group.
    const int32_t listH = Items->GetHeightForWidth(w);
    Items->SetBoundsRect({0, top, w, top + listH});
    Group->SetBoundsRect({p.Left, p.Top, p.Left + w, p.Top + top + listH + Gap()});
}

int32_t TStyleOptionsItem::GetHeightForWidth(int32_t w)
{
    const TItemPadding p = GetPadding();
    const int32_t inner = std::max(0, w - p.Left - p.Right);
    // Matches Resize: caption and gap above the list, one gap below it. Caption 20, gap 10 and a
    // list of 100 make 140 plus the padding.
    return Group->GetCaptionHeight() + 2 * Gap() + Items->GetHeightForWidth(inner) + p.Top +
           p.Bottom;
}

}  // namespace kov
