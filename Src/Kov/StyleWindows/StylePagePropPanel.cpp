// StylePagePropPanel - the style property panel of the Styles page.
#include "StylePagePropPanel.h"
#include "StylePageAdvice.h"
#include "StylePageTimeItem.h"
#include "qxFrameCaption.h"
#include "qxFrameListBox.h"
#include "qxFrameScrollBox.h"
#include "qxIni.h"
#include "qxTemplates.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

constexpr TColor32 kAuthorGrey = 0xFF808080;

}  // namespace

// Gives a factor that can be divided by without a check: every path returns a finite number of at
// least 0.01. ShowStyle relies on this when it computes the duration.
double ReadStyleSpeedFactor(TIniList* values)
{
    TIniItem* item = TIniList::FindKey(values, u"time");
    if (!item)
        return 1.0;
    const double f = TIniItem::GetFloat(item, 1.0);
    // Written as !(f > 0) so that NaN fails too, since every comparison with NaN is false.
    // Infinity passes that test and needs isfinite, or the clamp would turn it into 100.
    if (!(f > 0) || !std::isfinite(f))
        return 1.0;
    // A stored 0.001 becomes 0.01 and 250 becomes 100, while 2.5 stays as it is.
    return std::clamp(f, 0.01, 100.0);
}

TFrameStylePropertyPanel::TFrameStylePropertyPanel(TDrawFrame* frame) : TFrameControl(frame)
{
    ListBox = CreateFrameListBox(this, u"listbox");
    ListBox->FitWidth = true;
    ListBox->ListFillsContent = true;
    ListBox->ClipContentWidth = true;
    ListBox->SetScrollBars(sbVertical);
}

TFrameList* TFrameStylePropertyPanel::GetList() const { return ListBox->List; }

// Returns the first list item whose dynamic type is T or derives from it, or nil when the list is
// nil or holds none. The Find methods below search anew on each call because a refill replaces the
// items.
template <class T>
static T* FindItemOf(TFrameList* list)
{
    for (int32_t i = 0; list && i < list->GetCount(); ++i)
        if (auto* t = dynamic_cast<T*>(list->GetItem(i)))
            return t;
    return nullptr;
}

TStyleTimeListItem* TFrameStylePropertyPanel::FindTimeItem() const
{
    return FindItemOf<TStyleTimeListItem>(GetList());
}

TPropInfoListItem* TFrameStylePropertyPanel::FindInfoItem() const
{
    return FindItemOf<TPropInfoListItem>(GetList());
}

TStyleOptionsItem* TFrameStylePropertyPanel::FindOptionsItem() const
{
    return FindItemOf<TStyleOptionsItem>(GetList());
}

void TFrameStylePropertyPanel::ShowStyle(TKovTemplate* style, int32_t durationMs,
                                         TIniList* values)
{
    TFrameList* list = GetList();
    // While this is above zero, HandleEvent drops time and value changes coming from the items, so
    // filling the list is not reported as an edit by the user.
    ++FUpdating;
    list->BeginUpdate();
    list->Clear();
    // The apply item is also attached to the list as a tag below, so it is taken off here as well.
    // Otherwise each refill would leave one more tag behind.
    while (auto* old = list->FindTag<TStyleApplyOptionItem>())
        list->RemoveTag(old);
    const int32_t g = ScaleX(10);
    list->InsertDivider(0, g / 2);

    auto* info = new TPropInfoListItem(list, list->GetCount());
    Free(info);
    info->GetEvents()->Add(kStyleAddPictures, this);
    // Looks the item up in the list through FindInfoItem, so it has to come after the item is
    // created.
    UpdatePictureInfo(style);

    auto* time = new TStyleTimeListItem(list, list->GetCount());
    Free(time);
    time->SetBaseDuration(durationMs);
    const double factor = ReadStyleSpeedFactor(values);
    // A higher factor means a shorter run: 6000 ms at factor 2 gives 3000 ms, at factor 0.5 it
    // gives 12000 ms.
    const double d = std::round(durationMs / factor);
    // The limit is tested while the value is still a double, because converting one that does not
    // fit int32_t is undefined. For example, 30000000 ms at factor 0.01 would be 3000000000 ms and
    // is held at 2147483647.
    Duration = d > 2147483647.0 ? 2147483647 : int32_t(d);
    // Duration is set first and the handler added afterwards, so this initial value matches what
    // HandleEvent compares against and is not reported as a change.
    time->Update(Duration, nullptr);
    time->GetEvents()->Add(kStyleTimeChanged, this);

    if (style) {
        TSlideTemplate* first = style->GetSlide(0);
        // A comment on the first slide is enough to get an options item, even when the style has
        // no properties. A style without a first slide passes through the nil test.
        if (style->GetPropCount() > 0 || (first && first->HasComment())) {
            auto* options = new TStyleOptionsItem(list, list->GetCount(), style, values);
            Free(options);
            options->GetEvents()->Add(kStyleValueChanged, this);
        }
    }

    TRef<TStyleApplyOptionItem> apply = New<TStyleApplyOptionItem>(list, list->GetCount());
    list->AddTag(apply.Get());
    const int32_t selected = SelectedSlideCount ? SelectedSlideCount() : 0;
    // The first option needs more than one selected slide and a style made of exactly one slide
    // with one image. Without the SelectedSlideCount callback the selection counts as 0 and the
    // option stays off.
    apply->SetOptions(selected > 1 && style && style->GetImageCount() == 1 &&
                          style->GetSlideCount() == 1,
                      true);

    if (style) {
        const UnicodeString author = style->GetAuthor();
        const UnicodeString comment = style->GetComment();
        // The program's own styles carry their maker's name; it says nothing to the user.
        if ((!author.empty() && author != u"Harbel") || !comment.empty()) {
            auto* group = new TStyleInfoListItem(list, list->GetCount());
            Free(group);
            group->SetCaption(GetStyleText(u"group_author", u"author?"));
            if (!author.empty()) {
                const int32_t row = group->AddRow(u"author", author, false, true);
                static_cast<TFrameCaption*>(group->GetRowControl(row))->SetTextColor(kAuthorGrey);
            }
            if (!comment.empty())
                group->AddRow(u"comment", comment, true, true);
        }
    }
    // The list ends its update while FUpdating is still raised, so events the items send during
    // this step are dropped as well.
    list->EndUpdate();
    --FUpdating;
    Resize();
}

// Refills the list like ShowStyle but adds no time or options item. Until the next ShowStyle,
// FindTimeItem returns nil and GetSpeedFactor answers 1.0.
void TFrameStylePropertyPanel::ShowRefusal(const UnicodeString& text)
{
    TFrameList* list = GetList();
    ++FUpdating;
    list->BeginUpdate();
    list->Clear();
    while (auto* old = list->FindTag<TStyleApplyOptionItem>())
        list->RemoveTag(old);
    list->InsertDivider(0, ScaleX(10) / 2);
    auto* group = new TStyleInfoListItem(list, list->GetCount());
    Free(group);
    group->SetCaption(GetStyleText(u"Group_Info", u"Style Information"));
    group->AddRow(u"refusal", text, true, true);
    list->EndUpdate();
    --FUpdating;
    Resize();
}

void TFrameStylePropertyPanel::SaveValues(TIniList* values)
{
    if (!values)
        return;
    TStyleTimeListItem* time = FindTimeItem();
    // The key is created when missing, and without a time item it gets 1.0, the same factor
    // ReadStyleSpeedFactor assumes for a missing key.
    TIniList::ForceKey(values, u"time")->SetFloat(time ? time->GetSpeedFactor() : 1.0);
    TFrameList* list = GetList();
    for (int32_t i = 0; i < list->GetCount(); ++i)
        if (auto* options = dynamic_cast<TStyleOptionsItem*>(list->GetItem(i)))
            options->SaveTo(values);
}

int32_t TFrameStylePropertyPanel::GetPropValue(const UnicodeString& name,
                                               std::vector<UnicodeString>& results)
{
    if (name.empty())
        return 0;
    TFrameControl* c = GetList()->FindControl(name, true);
    UnicodeString text;
    // A function item's text is returned as it stands, a text item's inside double quotes: Hello
    // comes back as "Hello". Other controls found under the name count as no option.
    if (auto* f = dynamic_cast<TStyleFunctionItem*>(c))
        text = f->GetText();
    else if (auto* t = dynamic_cast<TStyleTextItem*>(c))
        text = u"\"" + t->GetText() + u"\"";
    else
        return 0;
    // The vector is never grown. A caller passing an empty one still gets the count 1 but no text.
    if (!results.empty())
        results[0] = text;
    return 1;
}

double TFrameStylePropertyPanel::GetSpeedFactor()
{
    TStyleTimeListItem* time = FindTimeItem();
    return time ? time->GetSpeedFactor() : 1.0;
}

void TFrameStylePropertyPanel::UpdatePictureInfo(TKovTemplate* style)
{
    if (TPropInfoListItem* info = FindInfoItem())
        info->SetCounts(style, PictureCount ? PictureCount() : 0);
    // The layout runs even when there is no information item to update.
    GetList()->LayoutItems();
}

void TFrameStylePropertyPanel::SetTimeReadOnly(bool flag)
{
    TFrameList* list = GetList();
    for (int32_t i = 0; i < list->GetCount(); ++i)
        if (auto* time = dynamic_cast<TStyleTimeListItem*>(list->GetItem(i)))
            time->SetReadOnly(flag);
}

void TFrameStylePropertyPanel::AddPictures()
{
    if (OnAddPictures && OnAddPictures())
        FireEvent(kStyleValueChanged, nullptr);
}

void TFrameStylePropertyPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The panel fires the same codes that it listens to on its items. The sender test lets its own
    // events go on to the base class instead of being handled and fired again.
    if (code == kStyleTimeChanged && sender != this) {
        auto* time = dynamic_cast<TStyleTimeListItem*>(sender);
        if (!time || FUpdating)
            return;
        const int64_t d = time->GetDuration();
        // Only a real change is passed on; an item reporting the duration already held in Duration
        // stays silent.
        if (d != Duration) {
            Duration = int32_t(std::min<int64_t>(d, 2147483647));
            FireEvent(kStyleTimeChanged, nullptr);
        }
        return;
    }
    if (code == kStyleValueChanged && sender != this) {
        if (!FUpdating)
            FireEvent(kStyleValueChanged, param);
        return;
    }
    if (code == kStyleAddPictures) {
        AddPictures();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// ShowStyle and ShowRefusal also call this at their end, so that the new items are fitted to the
// present size, not just after a change of bounds.
void TFrameStylePropertyPanel::Resize()
{
    TFrameControl::Resize();
    ListBox->SetBoundsRect({0, 0, Width(), Height()});
    GetList()->FireEvent(fcChange, nullptr);
}

}  // namespace kov
