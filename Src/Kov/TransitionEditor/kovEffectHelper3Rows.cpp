// kovEffectHelper3Rows - the rows of the transition list: rebuilding them from the catalogues
// under the two dividers and by groups, row states, selection, toggles and the search.
#include "kovEffectHelper3.h"
#include "KovDocTransitionKeys.h"
#include "kovEffectHelper3Priv.h"
#include "qxListItemSearchHelper.h"
#include "qxSearchTextFolding.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsUtils.h"
#include "qxFrameTree2.h"
#include "qxInputTypes.h"
#include "qxStdFrameControls.h"
#include "qxKovEffects.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include <algorithm>

namespace kov {

using effhelper::FoldName;
using effhelper::ScaleOf;

namespace {

// The indent is an empty panel inside the caption, created before the box or button that the row
// adds, so the caption's own layout makes the room. The width is in pixels already scaled by the
// caller.
void AddSpacer(TFrameCaption* caption, int32_t width)
{
    TFramePanel* spacer = CreateFramePanel(caption->CreateChildFrame(), u"");
    spacer->SetColor(0);
    spacer->SetHitMode(0);
    spacer->SetSize(width, 1);
}

// Gives null for a missing node and also for a group heading in single choice, which is a plain
// TFrameListItem without a state. Callers use that null to leave such rows alone.
TFrameListItem_Eff* EffRow(TTreeItem* node)
{
    return node ? dynamic_cast<TFrameListItem_Eff*>(node->Item) : nullptr;
}

std::vector<UnicodeString> SplitAtComma(const UnicodeString& text)
{
    // The result holds at least one part: "a,,b" gives "a", "" and "b", and an empty text gives
    // one empty part.
    std::vector<UnicodeString> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(u',', start);
        if (at == UnicodeString::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Sizes a new row for the list's width at once and tells its node: a node whose row first takes
// its height at the list's layout redoes its expander then, and each row would lay the whole
// list out again (a rebuild of 2,000 rows took seconds).
void SizeForList(TFrameListItem* row, TTreeItem* node)
{
    // A list that has no width yet would pass 0, so the row is sized for at least one pixel.
    row->AdjustSize(std::max(1, row->GetList()->Width()));
    node->ItemHeight = row->Height();
}

// The names must already be in FoldName's form, since just the searched name is folded here.
// AddTransitionRow keeps ShownNames that way.
bool ListedIn(const std::vector<UnicodeString>& names, const UnicodeString& name)
{
    const UnicodeString folded = FoldName(name);
    return std::find(names.begin(), names.end(), folded) != names.end();
}

}  // namespace

// --- row classes --------------------------------------------------------------------------------

void TFrameListItem_Eff::KeyEvent(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown && key.Key == vkSpace && key.Shift == 0 && !key.Handled) {
        // From 0 the state goes to 2; from 1 or 2 it goes to 0, so Space on a partly checked group
        // clears it.
        SetState(GetState() == 0 ? 2 : 0);
        // The SetState of both row classes keeps its own change quiet, so the toggle has to be
        // fired by hand. This gives one report for one key press.
        FireEvent(kEffRowToggled, this);
        key.Handled = true;
        return;
    }
    TFrameListItem::KeyEvent(key);
}

TFrameListItem_Check::TFrameListItem_Check(TFrameList* list, int32_t index, int32_t spacer)
    : TFrameListItem_Eff(list, index)
{
    Spacer = spacer;
    TFrameCaption* caption = GetCaption();
    AddSpacer(caption, spacer);
    Box = FrameCheckBoxFactory(caption->CreateChildFrame(), u"");
    Box->SetTabStop(false);
    Box->ThreeState = false;
    Box->GetEvents()->Add(fcChange, this);
    Box->GetEvents()->Add(fcClick, this);
    caption->Layout();
}

void TFrameListItem_Check::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Box && code == fcClick) {
        // A row that the search has made unselectable must not take the focus through a click on
        // its box.
        if (GetSelectable())
            GetList()->SetActiveControl(this);
        return;
    }
    if (sender == Box && code == fcChange) {
        // The box reports a change whether the user or SetState made it. Comparing with
        // LastReported lets through the states that SetState did not write itself, and stops the
        // same state from being reported twice.
        if (Box->GetState() != LastReported) {
            LastReported = Box->GetState();
            FireEvent(kEffRowToggled, this);
        }
        return;
    }
    TFrameListItem_Eff::HandleEvent(sender, code, param);
}

void TFrameListItem_Check::SetState(int32_t state)
{
    const uint8_t s = uint8_t(std::clamp(state, 0, 2));
    // Must come before the box is set: the box may report fcChange from inside SetState, and
    // HandleEvent then finds the state already known and stays quiet.
    LastReported = s;
    Box->SetState(s);
}

int32_t TFrameListItem_Check::GetState() { return Box->GetState(); }

TFrameListItem_Radio::TFrameListItem_Radio(TFrameList* list, int32_t index, int32_t spacer)
    : TFrameListItem_Eff(list, index)
{
    Spacer = spacer;
    TFrameCaption* caption = GetCaption();
    AddSpacer(caption, spacer);
    Radio = FrameRadioButtonFactory(caption->CreateChildFrame(), u"");
    Radio->SetTabStop(false);
    Radio->GetEvents()->Add(fcChange, this);
    Radio->GetEvents()->Add(fcClick, this);
    caption->Layout();
}

void TFrameListItem_Radio::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Radio && code == fcClick) {
        if (GetSelectable())
            GetList()->SetActiveControl(this);
        return;
    }
    if (sender == Radio && code == fcChange) {
        // When the choice moves, one button goes off and another goes on. Reporting just the one
        // that went on gives the panel a single toggle for the move.
        if (Radio->GetChecked())
            FireEvent(kEffRowToggled, this);
        return;
    }
    TFrameListItem_Eff::HandleEvent(sender, code, param);
}

void TFrameListItem_Radio::SetState(int32_t state)
{
    // The row stops listening while it sets the button, so a state written by the panel does not
    // come back as a toggle. A state of 1 or 2 checks the button.
    Radio->GetEvents()->Remove(fcChange, this);
    Radio->SetChecked(state != 0);
    Radio->GetEvents()->Add(fcChange, this);
}

// Gives 0 or 1, never the 2 of a check row. Code that compares this with an entry's state has to
// bring that state to 0 or 1 first, as BringInLine does.
int32_t TFrameListItem_Radio::GetState() { return Radio->GetChecked() ? 1 : 0; }

TFrameListItem_EffDiv::TFrameListItem_EffDiv(TFrameList* list, int32_t index)
    : TFrameListItem(list, index)
{
    FSelectable = false;
}

TItemPadding TFrameListItem_EffDiv::GetPadding()
{
    TItemPadding p = TFrameListItem::GetPadding();
    p.Top += ScaleY(VertPadding);
    p.Bottom += ScaleY(VertPadding);
    return p;
}

// The caption is measured at the width left between the side paddings, never below 0. With 12
// above, 12 below and a caption 16 high the row becomes 40 high.
int32_t TFrameListItem_EffDiv::GetHeightForWidth(int32_t w)
{
    const TItemPadding p = GetPadding();
    TFrameCaption* caption = FindCaption();
    const int32_t inner = std::max(0, w - p.Left - p.Right);
    return p.Top + p.Bottom + (caption ? caption->GetHeightForWidth(inner) : 0);
}

void TFrameListItem_EffDiv::Paint(TDrawSurfaceEx* surface)
{
    TFrameListItem::Paint(surface);
    const TItemPadding p = GetPadding();
    TFrameCaption* caption = FindCaption();
    int32_t x = p.Left;
    // The rule begins 10 scaled pixels after the caption's preferred width, not after its bounds,
    // which may reach further than the text.
    if (caption)
        x = caption->GetBoundsRect().Left + caption->GetPreferredWidth();
    x += Scale(10);
    const int32_t right = Width() - p.Right;
    // The line lies in the middle of the space between the paddings: a height of 40 with 12 above
    // and 12 below gives 12 + 16 / 2 = 20. A caption that leaves no room to its right gets no
    // line.
    const int32_t y = p.Top + (Height() - p.Top - p.Bottom) / 2;
    if (right > x)
        surface->FillRect({x, y, right, y + 1}, kEffDividerLineColor);
}

// --- rebuilding ---------------------------------------------------------------------------------

struct TKOVEffectHelper::TGroupEntry {
    struct TChild {
        UnicodeString Name, Caption;
        bool User = false;
    };
    UnicodeString Name;
    // Store is set by a transition without a user mark, User by one with it. A group may have
    // both, and FillGroups then fills its one row in two passes.
    bool Store = false, User = false;
    std::vector<TChild> Children;
};

TFrameListItem* TKOVEffectHelper::FocusedRow() { return List()->GetSelected(); }

// Rows and nodes are tied through the row's tag. Dividers carry no node, so null here also means
// that the row is not part of the tree.
TTreeItem* TKOVEffectHelper::NodeOf(TFrameListItem* row) const
{
    return row ? row->FindTag<TTreeItem>() : nullptr;
}

void TKOVEffectHelper::Rebuild()
{
    TEffectProp* selected = GetSelectedEffect();
    // The name is taken before the list is cleared, because the selected entry is found through
    // the focused row and its node. The text then serves to find the new row at the end.
    const UnicodeString remembered = selected ? selected->GetName() : UnicodeString();
    ++FSelecting;
    // While locked, RowToggled ignores toggles, so states written during the rebuild do not reach
    // the entries.
    Lock();
    // The names are shared by both FillGroups calls below. A transition listed under the global
    // divider is therefore not listed again under the project one.
    ShownNames.clear();
    PropertyList->DeleteLines(0, PropertyList->LineCount() - 1);
    List()->BeginUpdate();
    List()->Clear();
    FGroupNodes.clear();
    GlobalEffects->ClearCache();
    ProjectEffects->ClearCache();

    auto divider = [this](const UnicodeString& key, const UnicodeString& def) {
        auto* div = HandToParent(new TFrameListItem_EffDiv(List(), List()->GetCount()), u"");
        TFrameCaption* caption = div->GetCaption();
        if (TControlStyles* s = GetStyles())
            caption->SetFont(s->DefFont, 0);
        caption->SetText(LangText(key, def));
    };
    // Finds the stored fold states of one section or creates them. The two sections have separate
    // objects, so groups of the same name in both fold independently.
    auto states = [this](const UnicodeString& name) {
        TIniObject* o = GroupStates->FindObjectOfType(name, u"groups");
        return o ? o : TIniObject::Create(GroupStates.Get(), name, u"groups");
    };
    divider(u"DivGlobalEffect", u"Global transitions?");
    FillGroups(GlobalEffects.Get(), states(u"global"));
    divider(u"DivProjectEffect", u"Project transitions?");
    FillGroups(ProjectEffects.Get(), states(u"local"));
    // Group boxes sum up their transitions, so they are worked out once here, after both sections
    // are filled, and not row by row.
    if (!SingleChoice)
        for (const auto& g : FGroupNodes)
            RecomputeGroup(g.Get());
    List()->EndUpdate();
    Unlock();
    --FSelecting;
    // The new rows know nothing of the search still in the box, so it is applied again. This comes
    // before SelectEffect, which may clear a search that hides the remembered transition.
    if (!Search->GetText().empty())
        ApplySearch(Search->GetText(), Search->FieldFlags, Search->SelectedFilters);
    SelectEffect(remembered);
    // Item 0 is the first divider, which has extra padding, so item 1 gives the step. Rows 24 high
    // in a list 300 high give steps of 24 and 276, which keeps one row in view over a larger step.
    if (TFrameListItem* second = List()->GetItem(1)) {
        EffectList->VertSteps.X = second->Height();
        EffectList->VertSteps.Y = std::max(1, EffectList->Height() - second->Height());
    }
}

// Works in two stages. The catalogue is first sorted into groups in memory, then rows are made:
// groups with unmarked transitions in the order they were met, followed by the user marked ones
// with groups ordered by caption. A group that already has a row gets its marked transitions
// appended to it.
void TKOVEffectHelper::FillGroups(TKOVEffectManager* catalogue, TIniObject* states)
{
    std::vector<TGroupEntry> index(1);
    // This group takes the first place before anything is read, so that its row precedes the other
    // unmarked groups wherever its transitions stand in the catalogue.
    index[0].Name = u"GroupFromProjectOptions";
    std::vector<size_t> userGroups;
    for (int32_t i = 0; i < catalogue->GetCount(); ++i) {
        TEffectProp* e = catalogue->GetEffect(i);
        if (!e)
            continue;
        // Virtual and local entries are offered just where one transition is chosen, not in the
        // check list.
        if ((catalogue->IsVirtualIndex(i) || e->IsLocal()) && !SingleChoice)
            continue;
        // An entry without a readable version counts as the highest supported one and is kept; a
        // higher number drops it.
        const int32_t minor = StrToIntDef(e->GetValue(u"minorversion"), MaxMinorVersion);
        if (minor > MaxMinorVersion)
            continue;
        // Single choice starts with the listed entries unchecked; SelectionChanged checks the one
        // that gets the focus.
        if (SingleChoice)
            e->Uncheck();
        UnicodeString group = e->GetValue(DocKey::EffectGroup.Name);
        if (group.empty())
            group = e->GetKind();
        auto at = std::find_if(index.begin(), index.end(), [&](const TGroupEntry& g) {
            return SameText(g.Name, group);
        });
        if (at == index.end()) {
            index.push_back({group, false, false, {}});
            // Adding to the vector may move its contents, so the iterator is taken anew. For the
            // same reason userGroups keeps positions and not pointers.
            at = index.end() - 1;
        }
        const size_t g = size_t(at - index.begin());
        const UnicodeString name = e->GetName();
        const bool user = TIniList::ReadString(UserMarks.Get(), name, u"") == u"1";
        if (user) {
            // Tested before the flag is set, so a group enters userGroups once however many marked
            // transitions it has.
            if (!index[g].User)
                userGroups.push_back(g);
            index[g].User = true;
        } else {
            index[g].Store = true;
        }
        index[g].Children.push_back({name, e->GetValue(DocKey::EffectCaption.Name), user});
    }
    std::stable_sort(userGroups.begin(), userGroups.end(), [&](size_t a, size_t b) {
        return EffectText(index[a].Name, index[a].Name) < EffectText(index[b].Name, index[b].Name);
    });
    if (index[0].Children.empty())
        index[0].Store = index[0].User = false;

    std::vector<std::pair<UnicodeString, TFrameListItem*>> made;
    for (TGroupEntry& g : index) {
        // A group with nothing but marked transitions waits for the second pass, where its place
        // follows from its caption.
        if (!g.Store)
            continue;
        TFrameListItem* row = AddGroupRow(g.Name, states);
        made.emplace_back(g.Name, row);
        for (const auto& c : g.Children)
            if (!c.User && !ListedIn(ShownNames, c.Name))
                AddTransitionRow(NodeOf(row), c.Name);
        // Comes after the rows are added, so that a stored collapsed state acts on a filled group.
        LinkGroupState(NodeOf(row), states);
    }
    for (size_t gi : userGroups) {
        TGroupEntry& g = index[gi];
        if (g.Children.empty())
            continue;
        TFrameListItem* row = nullptr;
        for (const auto& m : made)
            if (SameText(m.first, g.Name))
                row = m.second;
        // The first pass made no row for this group, so all its transitions are marked ones and it
        // gets its row now.
        if (!row)
            row = AddGroupRow(g.Name, states);
        std::vector<TGroupEntry::TChild> users;
        for (const auto& c : g.Children)
            if (c.User)
                users.push_back(c);
        std::stable_sort(users.begin(), users.end(), [&](const auto& a, const auto& b) {
            return EffectText(a.Caption, a.Caption) < EffectText(b.Caption, b.Caption);
        });
        for (const auto& c : users)
            if (!ListedIn(ShownNames, c.Name))
                AddTransitionRow(NodeOf(row), c.Name);
        LinkGroupState(NodeOf(row), states);
    }
}

TFrameListItem* TKOVEffectHelper::AddGroupRow(const UnicodeString& group, TIniObject*)
{
    TFrameListItem* row = nullptr;
    const int32_t spacer = int32_t(4 * ScaleOf(this));
    if (SingleChoice) {
        // In single choice a group is a plain heading without a box, as a group cannot be chosen
        // there.
        row = HandToParent(new TFrameListItem(List(), List()->GetCount()), u"");
        AddSpacer(row->GetCaption(), spacer);
        row->SetSelectable(false);
    } else {
        row = HandToParent(new TFrameListItem_Check(List(), List()->GetCount(), spacer), u"");
        row->SetSelectable(true);
    }
    TTreeItem* node = AddTreeNode(nullptr, group);
    // FGroupNodes takes over the reference that came with the new node. Rebuild gives the nodes up
    // by clearing that vector.
    FGroupNodes.push_back(TRef<TTreeItem>::Adopt(node));
    node->Name = group;
    node->Caption = EffectText(group, group);
    node->State = tsExpanded;
    node->OnFilter = [this](TTreeItem* n) { return FilterNode(n); };
    row->SetName(group);
    row->AddTag(node);
    node->SetControl(row);
    SizeForList(row, node);
    row->GetEvents()->Add(kEffRowToggled, this);
    row->GetEvents()->Add(fcMouseEvent, this);
    return row;
}

void TKOVEffectHelper::AddTransitionRow(TTreeItem* groupNode, const UnicodeString& name)
{
    // The entry is looked up again by name, and a name that finds none gets no row.
    TEffectProp* entry = FindEffect(name);
    if (!entry || !groupNode || !groupNode->Item)
        return;
    TTreeItem* node = AddTreeNode(groupNode, name);
    node->Name = entry->GetName();
    const UnicodeString caption = entry->GetValue(DocKey::EffectCaption.Name);
    node->Caption = EffectText(caption, caption);
    node->State = tsLeaf;
    node->OnFilter = [this](TTreeItem* n) { return FilterNode(n); };
    node->OnExpandChanged = nullptr;
    // The new node is already counted in its group. A group at row 5 that held two transitions now
    // counts three, so the row goes to 5 + 3 = 8, right after rows 6 and 7.
    const int32_t index = groupNode->Item->GetIndex() + groupNode->GetCount();
    const double s = ScaleOf(this);
    TFrameListItem_Eff* row = nullptr;
    if (SingleChoice)
        row = HandToParent(new TFrameListItem_Radio(List(), index, int32_t(4 * s)), u"");
    else
        row = HandToParent(
            new TFrameListItem_Check(List(), index, int32_t(4 * s) + int32_t(8 * s)), u"");
    row->SetSelectable(true);
    row->SetName(node->Name);
    row->AddTag(node);
    node->SetControl(row);
    SizeForList(row, node);
    const int32_t state = entry->GetCheckState();
    // Set before the panel subscribes below, so filling in the stored state is not taken for a
    // toggle by the user.
    row->SetState(SingleChoice ? (state != 0 ? 1 : 0) : state);
    row->GetEvents()->Add(kEffRowToggled, this);
    row->GetEvents()->Add(fcMouseEvent, this);
    ShownNames.push_back(FoldName(node->Name));
}

void TKOVEffectHelper::LinkGroupState(TTreeItem* node, TIniObject* states)
{
    if (!node || !states)
        return;
    const UnicodeString key = node->Name;
    // A group met for the first time is written down as expanded: "0" is expanded and "1"
    // collapsed.
    if (!TIniList::FindKey(states, key))
        TIniList::WriteString(states, key, u"0");
    // The callback holds its own reference, so the stored states live as long as the node may
    // still report to them.
    auto keep = TRef<TIniObject>::Share(states);
    node->OnExpandChanged = [this, keep, key](TTreeItem* n) {
        // Groups opened by the search must not overwrite what the user chose, so nothing is stored
        // while ApplySearch has raised the counter.
        if (FSearchExpanding == 0)
            TIniList::WriteString(keep.Get(), key, n->State == tsCollapsed ? u"1" : u"0");
    };
    if (TIniList::ReadString(states, key, u"0") == u"1")
        node->SetExpandState(tsCollapsed);
}

// --- look-ups and selection ---------------------------------------------------------------------

TEffectProp* TKOVEffectHelper::GetSelectedEffect()
{
    TTreeItem* node = NodeOf(FocusedRow());
    return node ? FindEffect(node->Name) : nullptr;
}

TTreeItem* TKOVEffectHelper::FindEffectNode(const UnicodeString& name)
{
    if (name.empty())
        return nullptr;
    for (int32_t i = 0; i < List()->GetCount(); ++i) {
        TFrameListItem* row = List()->GetItem(i);
        if (SameText(row->GetName(), name))
            return NodeOf(row);
    }
    return nullptr;
}

// Starts at the given row and passes over dividers and groups to the next transition. An index
// outside the list gives null.
TEffectProp* TKOVEffectHelper::FindEntryFrom(int32_t index)
{
    if (index < 0 || index >= List()->GetCount())
        return nullptr;
    for (int32_t i = index; i < List()->GetCount(); ++i)
        if (TTreeItem* node = NodeOf(List()->GetItem(i)); node && node->Parent)
            return FindEffect(node->Name);
    return nullptr;
}

// Tries in turn the named row, the first checked transition, "default" in single choice, and at
// last the first transition that has an entry. With no such row the focus stays where it is.
void TKOVEffectHelper::SelectEffect(const UnicodeString& name)
{
    auto focus = [this](TFrameListItem* row) {
        // A row that already has the focus does not change, so the options are refreshed by a
        // direct call.
        if (row == FocusedRow())
            SelectionChanged();
        else
            List()->SetActiveControl(row);
    };
    if (!name.empty())
        for (int32_t i = 0; i < List()->GetCount(); ++i) {
            TFrameListItem* row = List()->GetItem(i);
            if (NodeOf(row) && SameText(row->GetName(), name)) {
                // A search may have hidden the row and made it unselectable, so it is brought back
                // before it takes the focus.
                RevealFromSearch(NodeOf(row));
                focus(row);
                return;
            }
        }
    for (int32_t i = 0; i < List()->GetCount(); ++i) {
        TTreeItem* node = NodeOf(List()->GetItem(i));
        if (!node || !node->Parent)
            continue;
        if (TEffectProp* e = FindEffect(node->Name); e && e->IsChecked()) {
            focus(List()->GetItem(i));
            return;
        }
    }
    if (SingleChoice) {
        if (TTreeItem* node = FindEffectNode(u"default"); node && node->Item) {
            focus(node->Item);
            return;
        }
    }
    for (int32_t i = 0; i < List()->GetCount(); ++i) {
        TTreeItem* node = NodeOf(List()->GetItem(i));
        if (node && node->Parent && FindEffect(node->Name)) {
            focus(List()->GetItem(i));
            return;
        }
    }
}

void TKOVEffectHelper::SelectionChanged()
{
    TEffectProp* entry = GetSelectedEffect();
    // In single choice having the focus means being chosen. The focused entry is checked, then the
    // radio rows are set anew so that just its row is on; without an entry they are all off.
    if (SingleChoice) {
        Lock();
        if (entry && !entry->IsChecked())
            entry->SetChecked(kEffectChecked);
        const UnicodeString name = entry ? entry->GetName() : UnicodeString();
        for (int32_t i = 0; i < List()->GetCount(); ++i)
            if (auto* radio = dynamic_cast<TFrameListItem_Radio*>(List()->GetItem(i)))
                radio->SetState(entry && SameText(radio->GetName(), name) ? 1 : 0);
        // A transition inside a collapsed group could not be seen, so its group is opened.
        if (TTreeItem* node = NodeOf(FocusedRow()); node && node->Parent &&
                                                    node->Parent->State == tsCollapsed)
            node->Parent->SetExpandState(tsExpanded);
        Unlock();
    }
    FillPropertyList(entry);
    FireEvent(fcActiveControlChanged, nullptr);
}

// Carries a toggle from the row to the entries. A transition writes its own entry and then its
// group's box; a group writes its state to its transitions and reads each row back from its entry.
void TKOVEffectHelper::RowToggled(TFrameListItem_Eff* row)
{
    if (IsLocked())
        return;
    TTreeItem* node = NodeOf(row);
    if (!node)
        return;
    if (node->Parent) {
        if (TEffectProp* e = FindEffect(node->Name))
            e->SetChecked(SingleChoice ? (row->GetState() ? kEffectChecked : kEffectUnchecked)
                                       : row->GetState());
        RecomputeGroup(node->Parent);
    } else {
        // Keeps BringInLine from recomputing the group after each child, which would overwrite the
        // group's box while half of its transitions still have the old state.
        Lock();
        const int32_t state = row->GetState();
        for (const auto& child : node->Children) {
            if (TEffectProp* e = PrepareEffect(child->Name, true))
                e->SetChecked(state);
            BringInLine(child.Get());
        }
        Unlock();
    }
    Modified = true;
    SelectionChanged();
}

void TKOVEffectHelper::BringInLine(TTreeItem* node)
{
    if (!node)
        return;
    if (!node->Parent) {
        RecomputeGroup(node);
        return;
    }
    TFrameListItem_Eff* row = EffRow(node);
    TEffectProp* e = FindEffect(node->Name);
    if (!row || !e)
        return;
    int32_t state = e->GetCheckState();
    // A radio row reports 0 or 1 while an entry may hold 2. Without this step a checked row would
    // look different each time and be set again.
    if (SingleChoice)
        state = state != 0 ? 1 : 0;
    if (row->GetState() != state)
        row->SetState(state);
    // While locked the caller is changing several rows and the group is left to it.
    if (!SingleChoice && !IsLocked())
        RecomputeGroup(node->Parent);
}

void TKOVEffectHelper::RecomputeGroup(TTreeItem* groupNode)
{
    if (SingleChoice || !groupNode)
        return;
    TFrameListItem_Eff* row = EffRow(groupNode);
    if (!row)
        return;
    // Both start true and are narrowed down: 2, 2 gives 2; 0, 0 gives 0; 2, 0 gives 1. A group
    // without rows keeps both, and as none is tested first it shows 0.
    bool all = true, none = true;
    for (const auto& child : groupNode->Children) {
        TFrameListItem_Eff* c = EffRow(child.Get());
        if (!c)
            continue;
        const int32_t s = c->GetState();
        all = all && s == 2;
        none = none && s == 0;
    }
    row->SetState(none ? 0 : all ? 2 : 1);
}

// --- search -------------------------------------------------------------------------------------

bool TKOVEffectHelper::MatchesSearch(TTreeItem* node)
{
    if (FSearchQuery.empty())
        return true;
    auto fold = [this](UnicodeString text) {
        text = FoldCasePart(text, 1, int32_t(text.size()));
        FoldSearchText(text, TSearchFoldRule(FSearchRule));
        return text;
    };
    auto anyPart = [&](const UnicodeString& text) {
        // The text is searched part by part, so a query cannot match across the comma that joins
        // two fields.
        for (const UnicodeString& part : SplitAtComma(fold(text)))
            if (part.find(FSearchQuery) != UnicodeString::npos)
                return true;
        return false;
    };
    // A group matches by its caption, and just when the category field is searched.
    if (!node->Parent)
        return (FSearchFields & sfCategory) && anyPart(node->Caption);
    UnicodeString text;
    // Builds a list such as "Fade,Ann,Basic" from the chosen fields; the comma after the last one
    // is taken off below. With no field chosen the text is empty and matches nothing.
    if (FSearchFields & sfName)
        text += node->Caption + u",";
    if (FSearchFields & sfAuthor) {
        TEffectProp* e = FindEffect(node->Name);
        text += (e ? e->GetValue(u"author") : UnicodeString()) + u",";
    }
    if (FSearchFields & sfCategory)
        text += node->Parent->Caption + u",";
    if (!text.empty())
        text.pop_back();
    return anyPart(text);
}

void TKOVEffectHelper::RevealFromSearch(TTreeItem* node)
{
    // The search box keeps its text from one opening of the panel to the next, made for
    // another slide or another time. A transition chosen by name (the slide's own, when the
    // panel opens) must show with its options: a search that hides it goes, so that the box
    // never claims to filter a list that shows something else. A search that shows it stays.
    if (FSearchQuery.empty() || !node || !node->Parent || MatchesSearch(node) || !Search)
        return;
    TSearchData cleared = ParseSearchData(Search->GetSearchData());
    // Just the words are removed; the rest of the parsed search data is written back as it was.
    cleared.HasText = false;
    cleared.Text.clear();
    Search->SetSearchData(FormatSearchData(cleared));
    ApplySearch(UnicodeString(), Search->FieldFlags, Search->SelectedFilters);
}

// Unlike MatchesSearch this also keeps a group that has a matching transition, since the
// transition's row needs its group.
bool TKOVEffectHelper::FilterNode(TTreeItem* node)
{
    if (FSearchQuery.empty() || !node)
        return true;
    if (node->Parent)
        return MatchesSearch(node);
    if (MatchesSearch(node))
        return true;
    for (const auto& child : node->Children)
        if (MatchesSearch(child.Get()))
            return true;
    return false;
}

void TKOVEffectHelper::ApplySearch(const UnicodeString& text, uint8_t fields,
                                   const std::vector<UnicodeString>&)
{
    // Saved before the empty text is dealt with, so a cleared box is remembered as well.
    if (TOptionsStore* settings = SearchSettings())
        settings->WriteString(u":Transition:TransitionSearchData:", Search->GetSearchData());
    // With no field ticked the search looks at the names.
    FSearchFields = fields ? fields : uint8_t(sfName);
    TFrameList* list = List();
    if (text.empty() || !TSearchHelper::IsSearchEnabled()) {
        FSearchQuery.clear();
        list->BeginUpdate();
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            TFrameListItem* row = list->GetItem(i);
            row->SetVisible(true);
            row->SetSelectable(true);
        }
        list->EndUpdate();
        return;
    }
    // The query and every row text are folded alike: case, then the accents of the interface
    // language. The tree filter folds the same way, so rows a group shows again agree.
    FSearchRule = uint8_t(SearchFoldRuleOf(GetLanguageBaseName()));
    FSearchQuery = FoldCasePart(text, 1, int32_t(text.size()));
    FoldSearchText(FSearchQuery, TSearchFoldRule(FSearchRule));
    list->BeginUpdate();
    // Hides everything first; the next loop just turns rows on. Dividers have no node and so stay
    // hidden during a search.
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* row = list->GetItem(i);
        row->SetVisible(false);
        row->SetSelectable(false);
    }
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* row = list->GetItem(i);
        TTreeItem* node = NodeOf(row);
        if (!node || !MatchesSearch(node))
            continue;
        if (node->Parent) {
            TTreeItem* group = node->Parent;
            if (group->State == tsCollapsed) {
                // Opened for the search only: the stored state stays collapsed.
                ++FSearchExpanding;
                group->SetExpandState(tsExpanded);
                --FSearchExpanding;
            }
            // A matching transition also brings up its group's row, though the group itself may
            // not match.
            for (TFrameListItem* r : {row, group->Item})
                if (r) {
                    r->SetVisible(true);
                    r->SetSelectable(true);
                }
        } else {
            // The group matched by its caption. Its transitions follow in their own turn, because
            // their search text takes in that caption too.
            row->SetVisible(true);
            row->SetSelectable(true);
            if (node->State == tsCollapsed) {
                ++FSearchExpanding;
                node->SetExpandState(tsExpanded);
                --FSearchExpanding;
            }
        }
    }
    list->EndUpdate();
    TFrameListItem* focused = FocusedRow();
    // The focus leaves a hidden row for the first visible one in the tree. When nothing matches it
    // stays.
    if (!focused || !focused->GetVisible())
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (TFrameListItem* row = list->GetItem(i); row->GetVisible() && NodeOf(row)) {
                list->SetActiveControl(row);
                break;
            }
}

}  // namespace kov
