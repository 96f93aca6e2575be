// StylePageThemeProps - the property list of a theme.
#include "StylePageThemeProps.h"
#include "StylePageTimeItem.h"
#include "StylePageItems.h"
#include "qxStdFrameControls.h"
#include "qxCaseFolding.h"
#include "qxFrameCaption.h"
#include "qxFrameListBox.h"
#include "qxFrameMediaControls.h"
#include "qxFrameScrollBox.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qxStyleThemes.h"
#include "qxTemplateIniUtils.h"
#include "qxTemplates.h"
#include "qxWizardBuilder.h"
#include "qyTypes.h"
#include <algorithm>
#include <set>

namespace kov {

namespace {

// Shows a theme as rows in a list box and moves their values to and from an ini section. ShowTheme
// clears the list and rebuilds it in order: author, style information, time, then a row for each
// function or text property of the theme's styles. Values holds the list's own copy of the
// settings; SetValues replaces it and LoadValues pushes it into the rows, while SaveValues reads
// the rows themselves. Edits in the rows and the time item arrive in HandleEvent, which passes
// them to OnChange unless an update is running.
constexpr TColor32 kThemeAuthorGrey = 0xFF808080;

// Cuts at each carriage return and keeps empty parts: "a\rb" gives two lines, "a\r" gives "a" and
// an empty line, and an empty text gives one empty line.
std::vector<UnicodeString> SplitLines(const UnicodeString& text)
{
    std::vector<UnicodeString> lines;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(u'\r', start);
        lines.push_back(text.substr(start, at == UnicodeString::npos ? UnicodeString::npos
                                                                     : at - start));
        if (at == UnicodeString::npos)
            return lines;
        start = at + 1;
    }
}

}  // namespace

TStylePropList::TStylePropList(TFrameControl* owner) : Owner(owner)
{
    ListBox = CreateFrameListBox(owner, u"listbox_themeprop");
    ListBox->FitWidth = true;
    ListBox->ListFillsContent = true;
    ListBox->ClipContentWidth = true;
    ListBox->SetAutoScroll(false);
    ListBox->SetScrollBars(sbVertical);
    GetList()->InsertDivider(0, 0);
    owner->GetEvents()->Add(fcResize, this);
    owner->AddTag(this);
    // Takes the owner's present size at once; later sizes come through its fcResize event.
    Resize();
}

void TStylePropList::Dispose()
{
    Values = nullptr;
    TEventHandler::Dispose();
}

TFrameList* TStylePropList::GetList() const { return ListBox->List; }

void TStylePropList::Resize()
{
    TRect r;
    Owner->GetClientRect(r);
    ListBox->SetBoundsRect({0, 0, r.Width(), r.Height()});
}

void TStylePropList::SetVisible(bool visible) { ListBox->SetVisible(visible); }

// The button is made on the first call with visible true and kept from then on, hidden or shown.
// handler is attached only at that moment, so one passed to a later call has no effect.
void TStylePropList::ShowRandomButton(bool visible, TEventHandler* handler)
{
    TTopPanel* top = ListBox->GetTopPanel();
    if (!RandomButton && visible) {
        RandomButton = FrameButtonFactory(top->CreateChildFrame(), u"BtnThemeRandom");
        RandomButton->GetCaption()->SetText(
            GetStyleText(u"BtnThemeRandom", u"?Make Random theme?"));
        RandomButton->SetAutoWidth(bsAtLeastDefault);  // its caption is longer than a default
        RandomButton->AdjustSize(kPreferredWidth);
        if (handler)
            RandomButton->GetEvents()->Add(fcClick, handler);
    }
    top->SetVisible(visible);
    if (RandomButton) {
        RandomButton->SetVisible(visible);
        if (visible) {
            const int32_t h = RandomButton->Height() + ListBox->ScaleY(8);
            top->SetSize(top->Width(), h);
            const int32_t w = RandomButton->Width();
            // Centres the button in a strip at most ScaleX(240) wider than itself, so it does not
            // drift right in a wide panel. Unscaled with w = 120: a panel of 500 gives (360 - 120)
            // / 2 = 120, one of 300 gives (300 - 120) / 2 = 90.
            RandomButton->SetPosition((std::min(ListBox->ScaleX(240) + w, top->Width()) - w) / 2,
                                 (h - RandomButton->Height()) / 2);
        }
    }
    // Height 0 gives the panel's room back to the list.
    if (!visible)
        top->SetSize(top->Width(), 0);
    ListBox->UpdateScrollBars();
}

bool TStylePropList::IsDurationKnown() const { return TimeItem && TimeItem->DurationKnown; }

double TStylePropList::GetSpeedFactor() const
{
    return TimeItem ? TimeItem->GetSpeedFactor() : 1.0;
}

void TStylePropList::AddAuthorGroup(const UnicodeString& author, const UnicodeString& comment)
{
    TFrameList* list = GetList();
    auto* group = new TStyleInfoListItem(list, list->GetCount());
    // Gives up only the creator's reference; the list holds the item, so group stays usable below.
    Free(group);
    group->SetCaption(GetStyleText(u"group_author", u"author?"));
    if (!author.empty()) {
        const int32_t row = group->AddRow(u"author", author, false, true);
        static_cast<TFrameCaption*>(group->GetRowControl(row))->SetTextColor(kThemeAuthorGrey);
    }
    if (!comment.empty())
        group->AddRow(u"comment", comment, true, true);
}

void TStylePropList::AddInfo(const std::vector<UnicodeString>& lines)
{
    TFrameList* list = GetList();
    int32_t at = list->GetCount();
    if (InfoItem) {
        // The index is taken while the old group is still in the list, so the new one lands in the
        // same place.
        at = InfoItem->GetIndex();
        Free(InfoItem);
        InfoItem = nullptr;
    }
    auto* info = new TStyleInfoListItem(list, at);
    Free(info);
    info->SetName(u"info");
    info->SetCaption(GetStyleText(u"Group_Info", u"?Style Information"));
    for (const UnicodeString& line : lines)
        info->AddRow(u"info", line, false, true);
    InfoItem = info;
}

void TStylePropList::ShowTheme(TThemeItemEx* theme, const TThemeTemplateGetter& getter,
                               TIniList* values, int32_t styleCount, int32_t pictureCount)
{
    if (!getter || !theme)
        return;
    BeginUpdate();
    TFrameList* list = GetList();
    // Both point at items that Clear drops. Left set, they would make AddInfo and SetTime below
    // free an item that is gone.
    TimeItem = nullptr;
    InfoItem = nullptr;
    list->BeginUpdate();
    list->Clear();

    // A theme by the program's maker, in any letter case, says nothing about its author.
    if ((!theme->Author.empty() && !SameText(theme->Author, u"Harbel")) ||
        !theme->Comment.empty())
        AddAuthorGroup(theme->Author, theme->Comment);

    if (pictureCount > 0) {
        const UnicodeString styles =
            styleCount == 0   ? GetStyleText(u"Theme_StylesCount0", u"?no style")
            : styleCount == 1 ? GetStyleText(u"Theme_StylesCount1", u"?1 style")
                              : GetStyleText(u"Theme_StylesCountN", u"?## styles");
        // The style count goes in before the picture text is joined on, because each replacement
        // runs over the whole string. With 3 styles and 12 pictures the first call turns "##
        // styles" into "3 styles", and the second finds only the picture text's mark left and puts
        // 12 there.
        UnicodeString text = ReplaceDoubleHash(styles, IntToStr(styleCount)) + u"\r" +
                             GetStyleText(u"MinPicCount", u"?Theme needs ## pictures?");
        AddInfo(SplitLines(ReplaceDoubleHash(text, IntToStr(pictureCount))));
    }
    // Puts in a time item with no known duration as a placeholder; a later SetTime swaps it at the
    // same index.
    SetTime(0, false);

    // A copy, so that the defaults added below do not end up in the caller's list. Values the
    // caller gave win over the styles' defaults.
    auto defaults = New<TIniSection>();
    if (values)
        defaults->Assign(values);
    std::set<UnicodeString> seen;
    bool header = false;
    const int32_t half = list->ScaleX(10) / 2;
    for (int32_t i = 0; i < theme->GetStyleCount(); ++i) {
        TRef<TKovTemplate> style = getter(theme, i);
        if (!style)
            continue;
        for (int32_t p = 0; p < style->GetPropCount(); ++p) {
            TBaseProp* prop = style->GetProp(p);
            if (!prop)
                continue;
            const UnicodeString guid = prop->GetGUID();
            TBaseKey* key = style->FindKey(guid);
            // A property shared by several styles gets one row, whatever the letter case of its
            // GUID, and the first style with a key for it sets the default. The key is tested
            // first, so a style without one does not mark the GUID as seen.
            if (!key || !seen.insert(FoldCasePart(guid, 1, int32_t(guid.size()))).second)
                continue;
            const UnicodeString def = TWizardBuilder::GetKeyValue(key);
            if (!TIniList::FindKey(defaults.Get(), guid))
                TIniList::WriteString(defaults.Get(), guid, def);
            const UnicodeString subtype = prop->GetSubtype();
            const bool function = SameText(subtype, u"function");
            if (!function && !SameText(subtype, u"text"))
                continue;  // key points, fonts, shadows and picture choices have no line here
            // The heading waits for the first row, so a theme without function or text properties
            // shows none.
            if (!header) {
                auto* h = list->AddTextItem(GetStyleText(u"GroupName", u"GroupName"));
                (void)h;
                header = true;
            }
            if (function) {
                auto* item = new TStyleFunctionItem(list, list->GetCount(), prop);
                Free(item);
                item->SetDefault(def);
                if (TIniItem* v = TIniList::FindKey(Values.Get(), guid))
                    item->SetValue(TIniItem::GetValue(v));
                item->GetEvents()->Add(kStyleValueChanged, this);
                item->RefreshCaption(&GetStyleOptionText);
            } else {
                auto* item = new TStyleTextItem(list, list->GetCount());
                Free(item);
                item->SetName(guid);
                item->OuterPadding = list->GetItemPadding();
                if (TIniItem* v = TIniList::FindKey(Values.Get(), u"Text"))
                    item->SetText(TIniItem::GetValue(v));
                item->GetEvents()->Add(kStyleValueChanged, this);
            }
            list->InsertDivider(list->GetCount(), half);
        }
    }
    SetValues(defaults.Get());
    list->EndUpdate();
    EndUpdate();
    Resize();
}

// Replaces the time item but keeps its index and slider position, so a speed the user has set
// survives a new duration. Without an earlier item the slider starts at 0.5 and the item goes to
// the end. Returns the item's index.
int32_t TStylePropList::SetTime(int32_t durationMs, bool known)
{
    TFrameList* list = GetList();
    list->BeginUpdate();
    double position = 0.5;
    int32_t at = list->GetCount();
    if (TimeItem) {
        position = TimeItem->SpeedSlider->Position;
        at = TimeItem->GetIndex();
        Free(TimeItem);
        TimeItem = nullptr;
    }
    auto* time = new TStyleTimeListItem(list, at);
    Free(time);
    time->SetBaseDuration(durationMs);
    time->SetSliderPosition(position);
    time->SetName(u"time");
    time->DurationKnown = known;
    // Attached after the duration and slider are set, so building the item does not reach
    // OnChange.
    time->GetEvents()->Add(kStyleTimeChanged, this);
    TimeItem = time;
    list->EndUpdate();
    return time->GetIndex();
}

// Copies section, which stays the caller's; nil empties the values. section must not be Values
// itself, since that is cleared before the copy.
void TStylePropList::SetValues(TIniList* section)
{
    if (!Values)
        Values = New<TIniSection>();
    Values->Clear();
    if (section)
        Values->Assign(section);
    LoadValues();
}

void TStylePropList::LoadValues()
{
    BeginUpdate();
    TFrameList* list = GetList();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        if (item->GetName().empty())
            continue;
        const UnicodeString v = TIniItem::GetValue(TIniList::FindKey(Values.Get(), item->GetName()));
        // A missing or empty value leaves the row as it is instead of blanking it.
        if (v.empty())
            continue;
        if (auto* f = dynamic_cast<TStyleFunctionItem*>(item))
            f->SetValue(v);
        else if (auto* t = dynamic_cast<TStyleTextItem*>(item))
            t->SetText(v);
    }
    if (TimeItem) {
        const double f = TIniItem::GetFloat(TIniList::FindKey(Values.Get(), u"time"), 1.0);
        // A speed factor has to be positive: a missing "time" as well as 0 or -2 gives 1.0.
        TimeItem->SetSpeedFactor(f > 0 ? f : 1.0);
    }
    EndUpdate();
}

// Writes the speed and the function and text rows into section; keys there without a row are not
// cleared here.
void TStylePropList::SaveValues(TIniList* section)
{
    if (!section)
        return;
    TIniList::ForceKey(section, u"time")->SetFloat(GetSpeedFactor());
    TFrameList* list = GetList();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        if (auto* f = dynamic_cast<TStyleFunctionItem*>(item))
            f->SaveTo(section);
        else if (auto* t = dynamic_cast<TStyleTextItem*>(item))
            // The apply step reads a theme's comment from "Text" only.
            t->SaveTo(section);
    }
}

void TStylePropList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Owner && code == fcResize) {
        Resize();
        return;
    }
    if (code == kStyleTimeChanged || code == kStyleValueChanged) {
        if (UpdateCount == 0 && OnChange)
            OnChange(this);
        return;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

}  // namespace kov
