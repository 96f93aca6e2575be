// ThemeEditorTree - the theme editor's style tree: categories and their styles with check boxes,
// filled from the style stores and the theme's own folder, and kept in step with the rows.
#include "ThemeEditor.h"
#include "ThemeEditorTexts.h"
#include "qxKOVStyleStorage.h"
#include "qxTemplateIniUtils.h"
#include "qxXMLTemplates.h"
#include "qxVirtFileResSys.h"
#include "qxFrameCaption.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameTree2.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxStdFrameControls.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qxCaseFolding.h"
#include "qxStringUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <map>

namespace kov {

namespace {

// The style rows add this before their check box, so it comes first among the caption's children
// and sets the box off from those of the category rows, which have no spacer.
void AddTreeSpacer(TFrameCaption* caption, int32_t width)
{
    TFramePanel* spacer = CreateFramePanel(caption->CreateChildFrame(), u"");
    spacer->SetColor(0);
    spacer->SetHitMode(0);
    spacer->SetSize(width, 1);
}

// Both kinds of row get their box here. ThreeState is off, yet a group still writes the mixed
// state 1 through SetState; that state comes from the group's children only.
TFrameCheckBox* AddTreeBox(TFrameCaption* caption)
{
    TFrameCheckBox* box = FrameCheckBoxFactory(caption->CreateChildFrame(), u"");
    box->SetTabStop(false);
    box->ThreeState = false;
    return box;
}

// Call it after the caption and its cells are in place, since the node keeps a copy of the height
// reached here. The width is held at 1 or more for a list that has no size yet.
void SizeTreeRow(TFrameListItem* row, TTreeItem* node)
{
    row->AdjustSize(std::max(1, row->GetList()->Width()));
    node->ItemHeight = row->Height();
}

// The sort text of a category: its translation under "harbel-" (the built-in store's) or the
// name itself.
UnicodeString CategorySortText(const UnicodeString& category, bool builtIn)
{
    const UnicodeString key = TextToLangKey((builtIn ? u"harbel-" : u"") + category);
    return ThemeText(key, category);
}

}  // namespace

// ---- TStyleListItem ----

TStyleListItem::TStyleListItem(TFrameList* list, int32_t index, const TStyleInfo& info)
    : TFrameListItem(list, index), Info(info)
{
    TFrameCaption* caption = GetCaption();
    AddTreeSpacer(caption, 10);
    Box = AddTreeBox(caption);
    Box->GetEvents()->Add(fcChange, this);
    caption->Layout();
}

// A click or a SetChecked on the box is passed on as kThemeTreeCheckChanged with the row as
// sender. The group subscribed in AddStyle, so the event goes from box to style row to group, and
// the group reports to the editor.
void TStyleListItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Box && code == fcChange) {
        FireEvent(kThemeTreeCheckChanged, this);
        return;
    }
    TFrameListItem::HandleEvent(sender, code, param);
}

// Only a real difference reaches the box, so setting the state it already has starts no event
// chain.
void TStyleListItem::SetChecked(bool checked)
{
    if (Box->GetChecked() != checked)
        Box->SetChecked(checked);
}

bool TStyleListItem::IsChecked() const { return Box->GetChecked(); }

// ---- TGroupListItem ----

TGroupListItem::TGroupListItem(TFrameList* list, int32_t index, const UnicodeString& category,
                               const UnicodeString& caption)
    : TFrameListItem(list, index), Category(category)
{
    // The node has no parent, so it is a root of the tree. Name keeps the raw category, while
    // Caption holds the translated text; FindCategory accepts either.
    Node = TRef<TTreeItem>::Adopt(AddTreeNode(nullptr, category));
    Node->Name = category;
    Node->Caption = caption;
    Node->State = tsExpanded;
    TFrameCaption* c = GetCaption();
    Box = AddTreeBox(c);
    Box->GetEvents()->Add(fcChange, this);
    c->Layout();
    // Row and node are linked both ways: the tag leads from the row to its node, SetControl from
    // the node to its row. AddStyle does the same for the style rows, and StyleItems depends on it
    // to get from child nodes back to rows.
    AddTag(Node.Get());
    Node->SetControl(this);
    SizeTreeRow(this, Node.Get());
}

void TGroupListItem::Dispose()
{
    // The children go before the group's own reference is dropped. From then on Node is nil and
    // StyleItems answers an empty list.
    if (Node) {
        Node->ClearChildren();
        Node.Reset();
    }
    TFrameListItem::Dispose();
}

// Adds the child node first and the row second, because the row's list index is worked out from
// the node count. The returned row belongs to the list; callers only borrow it.
TStyleListItem* TGroupListItem::AddStyle(const TStyleInfo& info, const UnicodeString& caption)
{
    TTreeItem* child = AddTreeNode(Node.Get(), info.GUID);
    child->Name = info.GUID;
    child->Caption = caption;
    child->State = tsLeaf;
    // The new child is already counted, so the row lands right behind the group's last style. A
    // group at index 4 with two styles at 5 and 6 counts 3 by now and puts the new row at 7.
    auto* item = HandToParent(
        new TStyleListItem(GetList(), GetIndex() + Node->GetCount(), info), u"");
    item->SetSelectable(true);
    item->SetName(info.GUID);
    item->Node = child;
    item->AddTag(child);
    child->SetControl(item);
    SizeTreeRow(item, child);
    item->GetEvents()->Add(kThemeTreeCheckChanged, this);
    return item;
}

// Walks the child nodes in tree order and skips those whose control is not a style row. The
// pointers are borrowed and hold only as long as the rows do.
std::vector<TStyleListItem*> TGroupListItem::StyleItems() const
{
    std::vector<TStyleListItem*> styles;
    if (!Node)
        return styles;
    for (int32_t i = 0; i < Node->GetCount(); ++i)
        if (TTreeItem* child = Node->GetChild(i))
            if (auto* item = dynamic_cast<TStyleListItem*>(child->Item))
                styles.push_back(item);
    return styles;
}

uint8_t TGroupListItem::GetState() const { return Box->GetState(); }

// Works upwards: a style row changed, so the group's box is set from all its styles. 0 means none
// checked, 2 all, 1 some; a group without styles shows 0.
void TGroupListItem::CheckFromChildren()
{
    if (UpdateCount > 0)
        return;
    // Setting the box below can come back as fcChange and would then run CheckChildren over the
    // styles; the raised count makes that call return at once.
    ++UpdateCount;
    const std::vector<TStyleListItem*> styles = StyleItems();
    uint8_t state = 0;
    if (!styles.empty()) {
        // The first style sets the expected state and a differing one turns it to 1. With checked,
        // checked, unchecked the state goes 2, 2, 1; it then stays 1, because later styles give 0
        // or 2 and never equal it.
        state = styles[0]->IsChecked() ? 2 : 0;
        for (size_t i = 1; i < styles.size(); ++i)
            if ((styles[i]->IsChecked() ? 2 : 0) != state)
                state = 1;
    }
    Box->SetState(state);
    --UpdateCount;
    FireEvent(kThemeTreeCheckChanged, this);
}

// Works downwards: a click on the group's box gives its state to every style. State 1 is no order
// for the children and is ignored.
void TGroupListItem::CheckChildren(uint8_t state)
{
    if (UpdateCount > 0 || state == 1)
        return;
    // Each changed style reports back to CheckFromChildren, which returns while the count is
    // raised. Ten changed styles therefore give one event from the group, fired after the count is
    // lowered.
    ++UpdateCount;
    for (TStyleListItem* style : StyleItems())
        style->SetChecked(state == 2);
    // A group without styles cannot stay checked, so its box falls back to 0.
    Box->SetState(StyleItems().empty() ? 0 : state);
    --UpdateCount;
    FireEvent(kThemeTreeCheckChanged, this);
}

void TGroupListItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The sender's type is tested as well as the code, because the group fires the same code
    // itself.
    if (code == kThemeTreeCheckChanged && dynamic_cast<TStyleListItem*>(sender)) {
        CheckFromChildren();
        return;
    }
    if (sender == Box && code == fcChange) {
        CheckChildren(Box->GetState());
        return;
    }
    TFrameListItem::HandleEvent(sender, code, param);
}

// ---- the editor's tree ----

TFrameList* TThemeEditor::TreeList() const { return StyleTree ? StyleTree->List : nullptr; }

// FEntries holds plain pointers, so the editor also listens for the row's end. A key can have
// several rows, as the same GUID may lie in more than one store; upper case makes the lookup
// ignore case.
void TThemeEditor::ListTreeEntry(TStyleListItem* item)
{
    item->GetEvents()->Add(fcDestroy, this);
    FEntries[UpperCase(item->Info.GUID)].push_back(item);
}

// Rebuilds the whole tree: first each store in its order with sorted categories and styles, then
// one extra group for styles found only in the theme's own folder. Check marks are not set here,
// so they have to be brought in line with the rows afterwards.
void TThemeEditor::FillStyleTree()
{
    TFrameList* list = TreeList();
    if (!list)
        return;
    list->BeginUpdate();
    list->Clear();
    FCategoryNodes.clear();
    FEntries.clear();
    for (size_t s = 0; s < Stores.size(); ++s) {
        TKOVStyleStorage* store = Stores[s].Get();
        std::vector<UnicodeString> categories;
        store->CollectSubtypes(categories);
        const bool builtIn = s == 0;
        // Categories with equal sort texts keep the order in which the store gave them.
        std::stable_sort(categories.begin(), categories.end(),
                         [builtIn](const UnicodeString& a, const UnicodeString& b) {
                             return CompareNatural(CategorySortText(a, builtIn),
                                                   CategorySortText(b, builtIn)) < 0;
                         });
        // Category (without case) -> its styles in index order.
        std::map<UnicodeString, std::vector<TStyleInfo>> byCategory;
        // The store is read once and its styles are sorted into categories, instead of being
        // searched again for each one. A style without a GUID is left out, since rows and entries
        // are found by GUID.
        for (int32_t i = 0; i < store->GetCount(); ++i) {
            TStyleInfo info;
            store->GetStyleInfo(i, info);
            if (info.GUID.empty())
                continue;
            byCategory[UpperCase(info.Subtype)].push_back(info);
        }
        for (const UnicodeString& category : categories) {
            auto it = byCategory.find(UpperCase(category));
            const UnicodeString caption =
                ThemeNameText(TextToLangKey(u"harbel-" + category), category);
            auto* group = HandToParent(
                new TGroupListItem(list, list->GetCount(), category, caption), u"");
            group->SetSelectable(true);
            group->SetName(category);
            group->GetEvents()->Add(kThemeTreeCheckChanged, this);
            FCategoryNodes.push_back(group->Node);
            // The group row has been made by now, so a category without styles still shows as an
            // empty group.
            if (it == byCategory.end())
                continue;
            std::vector<TStyleInfo> styles = it->second;
            // The same text serves for sorting and for the row's caption, so the styles stand in
            // the order the user reads.
            auto shown = [](const TStyleInfo& info) {
                return ThemeNameText(TextToLangKey(info.Name), info.Name);
            };
            std::stable_sort(styles.begin(), styles.end(),
                             [&](const TStyleInfo& a, const TStyleInfo& b) {
                                 return CompareStr(shown(a), shown(b), true) < 0;
                             });
            for (const TStyleInfo& info : styles)
                ListTreeEntry(group->AddStyle(info, shown(info)));
        }
    }

    // The styles that lie only in the theme's own folder.
    const UnicodeString group = GetGroupName(), name = GetThemeName();
    // Both names become parts of a path below, so neither is used unless it can be a folder name.
    // A theme that has no usable name yet simply gets no extra group.
    if (IsSafeFolderName(group) && IsSafeFolderName(name)) {
        const UnicodeString root = ExtractFilePath(
            ResolveResourcePath(u"%store%\\Themes\\Themes.ini"), true);
        const UnicodeString folder =
            IncludeTrailingBackslash(IncludeTrailingBackslash(root) + group) + name;
        TGroupListItem* extra = nullptr;
        if (!root.empty() && DirectoryExists(folder)) {
            std::vector<UnicodeString> guids;
            try {
                EnumFolder(folder, u"*", [&](int32_t, const TFileParams& p, bool&) {
                    if (p.IsFolder && IsStyleGUIDText(p.Name))
                        guids.push_back(p.Name);
                    return true;
                });
            } catch (const std::exception&) {
                guids.clear();  // an unreadable folder adds nothing
            }
            for (const UnicodeString& guid : guids) {
                TStyleInfo known;
                // A style that is found without the theme's folder already has its place, so the
                // extra group holds only the rest.
                if (FindStyleInfo(guid, known, false))
                    continue;
                TRef<TXMLKOVTemplate> style = LoadXMLTemplate(
                    IncludeTrailingBackslash(IncludeTrailingBackslash(folder) + guid) +
                    u"style.xml");
                if (!style)
                    continue;
                TStyleInfo info = TemplateToStyleInfo(style.Get());
                // A style file without a GUID takes the name of its folder, which passed the GUID
                // test above, so the row still gets a usable key.
                if (info.GUID.empty())
                    info.GUID = guid;
                // The group is made with the first style that needs it; a theme folder that adds
                // nothing leaves no empty group behind.
                if (!extra) {
                    extra = HandToParent(
                        new TGroupListItem(list, list->GetCount(), u"ThemesStyleList",
                                           ThemeText(u"ThemesStyleList", u"ThemesStyleList")),
                        u"");
                    extra->SetSelectable(true);
                    extra->GetEvents()->Add(kThemeTreeCheckChanged, this);
                    FCategoryNodes.push_back(extra->Node);
                }
                ListTreeEntry(extra->AddStyle(
                    info, ThemeNameText(TextToLangKey(info.Name), info.Name)));
            }
        }
    }
    list->EndUpdate();
    if (StyleTree)
        StyleTree->AlignList();
}

// With several rows for one GUID the first one filled wins, so an earlier store goes before a
// later one and the theme's folder comes last.
TStyleListItem* TThemeEditor::TreeEntryOf(const UnicodeString& guid) const
{
    auto it = FEntries.find(UpperCase(guid));
    return it == FEntries.end() || it->second.empty() ? nullptr : it->second.front();
}

// Compares with case and returns the first hit from the top, so of two stores' categories with the
// same name the earlier store's is found.
TGroupListItem* TThemeEditor::FindCategory(const UnicodeString& caption) const
{
    TFrameList* list = TreeList();
    for (int32_t i = 0; list && i < list->GetCount(); ++i)
        if (auto* g = dynamic_cast<TGroupListItem*>(list->GetItem(i)))
            if (g->Category == caption || (g->Node && g->Node->Caption == caption))
                return g;
    return nullptr;
}

// Carries a change from the rows to the tree. The raised UpdateCount marks the events that climb
// from the entry through its group as the editor's own doing. An unknown GUID changes nothing.
void TThemeEditor::CheckTreeEntry(const UnicodeString& guid, bool checked)
{
    TStyleListItem* entry = TreeEntryOf(guid);
    if (!entry)
        return;
    ++UpdateCount;
    entry->SetChecked(checked);
    --UpdateCount;
}

// Carries a change from the tree to the rows, the opposite of CheckTreeEntry. An unchecked style
// loses all its rows; a checked one gets a row only when it has none, so existing rows keep their
// repeat ranges.
void TThemeEditor::SyncGroup(TGroupListItem* group)
{
    ++UpdateCount;
    for (TStyleListItem* style : group->StyleItems()) {
        const UnicodeString key = UpperCase(style->Info.GUID);
        if (!style->IsChecked()) {
            auto it = FRows.find(key);
            if (it == FRows.end())
                continue;
            const std::vector<TOptionsLine*> lines = it->second;
            FRows.erase(it);
            for (TOptionsLine* line : lines)
                if (line)
                    Options->DeleteLines(line->Index, line->Index);
        } else if (RowsOfGuid(style->Info.GUID) == 0) {
            AddStyleRow(style->Info.GUID);
        }
    }
    // One realign serves all the rows added and removed. The change is reported once, after the
    // count is lowered.
    Options->Realign(FirstStyleRow);
    --UpdateCount;
    Changed(true);
    UpdateButtons();
    if (TOptionsLine* line = Options->GetLine(GetSelectedRow()))
        line->ScrollIntoView();
}

}  // namespace kov
