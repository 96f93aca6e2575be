// qxTextTransformOrderPanel - the order panel of one text level on a text animation page.
#include "qxTextTransformPanels.h"
#include "qxTextTransformOptionsUtils.h"
#include "qxFrameCaption.h"
#include "qxFrameControlValues.h"
#include "qxJSON.h"
#include <algorithm>
#include <climits>
#include "qyTypes.h"

namespace kov {
namespace {

// Builds the order rows of one text level for one direction and writes their state back.
// BuildItems takes the ordered flag and the "gcnt" count from the list's data and makes the rows;
// Commit stores both again. HandleEvent turns clicks into a higher GroupCount or a call of
// DeleteGroup. GroupCount links them: BuildItems sets it, and both Commit and DeleteGroup store
// it. A group's values are keyed "g1", "g2" and so on, without gaps, which is why a deletion has
// to move the later groups.
UnicodeString GroupKey(int32_t n)
{
    return UnicodeString(u"g") + IntToStr(n);
}

// The closing dot lets a key such as "gcnt" follow directly. Out-of-range arguments still give a
// valid index: direction 3 becomes 1, level 5 becomes 2.
UnicodeString OrderPrefix(int32_t direction, int32_t level)
{
    return UnicodeString(kTextDirectionKeys[direction & 1]) + u"." +
           kTextLevelKeys[std::clamp(level, 0, 2)] + u".";
}

}  // namespace

TGlyphOrderOptions::TGlyphOrderOptions(TTextOptionsList* list, int32_t direction, int32_t level)
    : TTextOptionsPanel(list, OrderPrefix(direction, level), direction & 1),
      Direction(direction & 1), Level(std::clamp(level, 0, 2))
{
    SetMargins({ScaleX(18), 0, ScaleX(12), Level == 0 ? ScaleY(10) : 0});
}

void TGlyphOrderOptions::Load()
{
    TTextOptionsPanel::Load();
    // Both cases are set, not only the locked one, so rows locked earlier return to mode 0 once
    // ReadOnly is off.
    for (TPanelOptionItem* it : Items)
        it->SetEnabledMode(ReadOnly ? 2 : 0);
}

void TGlyphOrderOptions::BuildItems()
{
    TTextOptionsList* l = TextList;
    if (!l->IsDirectionOn(Direction))
        return;
    ReadOnly = !l->Custom[Direction];
    const int32_t indent = Indent;
    AddItem(Divider, oikDivider, u".div2");
    AddItem(OrderBox, oikCheckBox, u".ordenbl");
    OrderBox->SetCaption(UnicodeString(u":") + kTextLevelWords[Level] + u"_order");
    const bool ordered = l->IsLevelOrdered(Direction, Level);
    OrderBox->Value->SetValue(ordered ? u"1" : u"0");
    const int32_t stored = TJSONItem::GetInteger(FindPath(l->Data.Get(), KeyPrefix + u"gcnt"), 1);
    const int32_t count = std::clamp(stored, 1, kMaxOrderGroups);
    // Kept before the return for an unordered level, so that Commit writes back the same count and
    // switching the order off does not lose the number of groups.
    GroupCount = count;
    if (!ordered)
        return;
    Indent = indent + ScaleX(16);
    if (count > 1 && Level != 2) {
        // Where AddItem's result is tested, value lists, ranges and click hooks are set only when
        // it is true; captions are set on each build.
        if (AddItem(SplitRow, oikButton, u"split"))
            SplitRow->Value->SetList(l->GetValueList(Level == 0 ? 4 : 3));
        SplitRow->SetCaption(u":GroupsBy");
    }
    // Groups only grows: going from 3 groups to 2 leaves three entries. It is sized before the
    // loop because g refers into the vector.
    if (int32_t(Groups.size()) < count)
        Groups.resize(size_t(count));
    for (int32_t n = 1; n <= count; ++n) {
        TGroupRows& g = Groups[size_t(n - 1)];
        const UnicodeString key = GroupKey(n);
        // A single group gets no header and so no delete icon, which matches DeleteGroup refusing
        // to remove the last group.
        if (count > 1) {
            if (AddItem(g.Header, oikCaption, u".header")) {
                g.Header->SetMinHeight(ScaleY(17));
                g.Header->SetColor(0x30808080u);
                g.Delete = CreateIcoImage(g.Header, u"delgroup");
                g.Delete->SetImage(GetGroupDeleteImage(0), false, 0);
                g.Delete->SetImage(GetGroupDeleteImage(1), false, 1);
                g.Delete->SetMargins(0, 0, ScaleX(4), 0);
                g.Delete->SetAnchor(1, 0.5f);
                g.Delete->GetEvents()->Add(fcClick, this);
            }
            g.Header->SetCaption(u"Group " + IntToStr(n));
        }
        if (AddItem(g.Dir, oikButton, key + u".dir"))
            g.Dir->Value->SetList(l->GetValueList(Level == 2 ? 6 : 5));
        g.Dir->SetCaption(u":OrderDir");
        if (AddItem(g.Time, oikEdit, key + u".time"))
            g.Time->Value->SetInteger(0, INT32_MAX, 100, false);
        g.Time->SetCaption(u":ItemTime");
    }
    AddLinkRow(AddRow, u".addgroup", u":Add_Group");
    Indent = indent;
}

void TGlyphOrderOptions::Commit()
{
    TTextOptionsList* l = TextList;
    // Without a check box owned by this panel there is no shown state to store, so the data stays
    // as it is.
    if (!l || !l->IsDirectionOn(Direction) || !OrderBox || OrderBox->Owner != this)
        return;
    l->SetLevelOrdered(Direction, Level, OrderBox->Value->GetValue() == u"1");
    const UnicodeString key = KeyPrefix + u"gcnt";
    const int32_t count = std::clamp(GroupCount, 1, kMaxOrderGroups);
    // A missing count reads as 1, so a single group adds no key to the data.
    if (TJSONItem::GetInteger(FindPath(l->Data.Get(), key), 1) != count)
        PutPath(l->Data.Get(), key, NewJSONInteger(count));
}

void TGlyphOrderOptions::DeleteGroup(int32_t n)
{
    TTextOptionsList* l = TextList;
    if (!l || ReadOnly || GroupCount <= 1 || n < 1 || n > GroupCount)
        return;
    // The rows' values first, so the keys moved are the ones shown.
    l->SaveValues();
    TJSONItem* node = GetNode();
    TJSONList* members = TJSONItem::AsList(node);
    // With 4 groups and n = 2, g2 takes a clone of g3 and g3 a clone of g4; the old g4 is removed
    // after the loop. Where the next group has no entry, the entry at i goes too, so it does not
    // keep the values of the group before the move.
    for (int32_t i = n; i < GroupCount; ++i) {
        TJSONItem* next = TJSONList::FindByName(members, GroupKey(i + 1));
        if (next)
            members->AddNamed(GroupKey(i), next->Clone());
        else if (const int32_t at = TJSONList::IndexOf(members, GroupKey(i)); at >= 0)
            members->Extract(at);
    }
    if (const int32_t last = TJSONList::IndexOf(members, GroupKey(GroupCount)); last >= 0)
        members->Extract(last);
    --GroupCount;
    // Stored before LoadValues, since BuildItems takes GroupCount from the data.
    PutPath(l->Data.Get(), KeyPrefix + u"gcnt", NewJSONInteger(GroupCount));
    l->LoadValues();
    l->NotifyChange();
}

void TGlyphOrderOptions::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && TextList && !ReadOnly) {
        // Holds the panel until the handler returns, even if the change notification or the reload
        // drops other references to it.
        auto keep = TRef<TGlyphOrderOptions>::Share(this);
        if (CommandOf(sender) == u".addgroup") {
            GroupCount = std::min(GroupCount + 1, kMaxOrderGroups);
            TextList->NotifyChange();
            return;
        }
        for (size_t i = 0; i < Groups.size(); ++i) {
            if (Groups[i].Delete && Groups[i].Delete == sender) {
                DeleteGroup(int32_t(i) + 1);
                return;
            }
        }
    }
    TTextOptionsPanel::HandleEvent(sender, code, param);
}

}  // namespace kov
