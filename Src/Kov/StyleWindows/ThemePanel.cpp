// ThemePanel - the Themes page of the styles dialog.
#include "ThemePanel.h"
#include "KovLangTexts.h"
#include "ProgramTypes.h"
#include "StylePageItems.h"
#include "qxCaseFolding.h"
#include "qxFrameControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsUtils.h"
#include "qxFrameScrollBox.h"
#include "qxFrameTabPanel.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKOVStyleStorage.h"
#include "qxListItemSearchHelper.h"
#include "qxLocal.h"
#include "qxSearchTextFolding.h"
#include "qxStringUtils.h"
#include "qxStdFrameControls.h"
#include "qxStyleThemes.h"
#include "qxTabOptionsList.h"
#include "qxTemplateIniUtils.h"
#include "qxXMLTemplates.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <set>

namespace kov {

namespace {

// Quiet time after a category switch before the list is refilled.
constexpr int64_t kCategoryQuietMs = 201;

// The query and the theme texts both go through here with the same rule, which is what lets
// ThemeMatches compare them with a plain find.
UnicodeString FoldForSearch(const UnicodeString& text, TSearchFoldRule rule)
{
    UnicodeString folded = FoldCasePart(text, 1, int32_t(text.size()));
    FoldSearchText(folded, rule);
    return folded;
}

UnicodeString GroupCaption(const UnicodeString& group)
{
    return GetStyleNameText(TextToLangKey(group), group);
}

// A theme's own copy of its style at index; nil when the names cannot be folders or it does
// not load.
TRef<TKovTemplate> LoadThemeStyle(TThemeItemEx* theme, int32_t index)
{
    // Entry, GUID and both folder names are checked before the path is put together, so a theme
    // from a damaged file yields nil and not an odd path. SelectionChanged also hands this
    // function to the property panel as its loader.
    TStyleThemeItem* entry = theme ? theme->GetStyle(index) : nullptr;
    if (!entry || !IsStyleGUIDText(entry->Name) || !IsSafeFolderName(theme->Group) ||
        !IsSafeFolderName(theme->Name))
        return {};
    TRef<TXMLKOVTemplate> style = LoadXMLTemplate(u"%store%\\Themes\\" + theme->Group + u"\\" +
                                                  theme->Name + u"\\" + entry->Name +
                                                  u"\\style.xml");
    // The local reference ends with the function, so the result takes one of its own.
    return TRef<TKovTemplate>::Share(style.Get());
}

}  // namespace

// An empty translation counts as missing here and the next section is tried. The order matters: a
// key present in both SlideThemes and Common gives the SlideThemes text.
UnicodeString GetThemePanelText(const UnicodeString& key, const UnicodeString& fallback)
{
    for (const char16_t* section : {u"SlideThemes", u"SlideStyles", u"Dialogs", u"Common"}) {
        const UnicodeString text = GetLangText(section, key, UnicodeString());
        if (!text.empty())
            return text;
    }
    return fallback;
}

// Kept where the search boxes keep theirs (the program's settings unless a test set a store).
void SaveThemeSearchText(const UnicodeString& text)
{
    if (TOptionsStore* settings = SearchSettings())
        settings->WriteString(u":StyleSelect:ThemeSearchData:", text);
}

// Without a settings store the answer is empty, which callers treat as nothing saved.
UnicodeString LoadThemeSearchText()
{
    TOptionsStore* settings = SearchSettings();
    return settings ? settings->ReadString(u":StyleSelect:ThemeSearchData:") : UnicodeString();
}

// ---- one theme ----

TFrameThemeItem::TFrameThemeItem(TFrameList* list, int32_t index, TThemeItemEx* theme)
    : TFrameStyleListItem(list, index), Theme(TRef<TThemeItemEx>::Share(theme))
{
    SetSelectable(true);
    // The name keeps the key the theme had when the row was made. SetThemeManager reads it later
    // to find the old choice, even if the theme's own key has changed meanwhile.
    SetName(theme ? theme->GetKey() : UnicodeString());
    TStyleListItemHelper* h = GetStyleListItemHelper(this);
    if (theme) {
        const UnicodeString caption = theme->GetCaption();
        h->NameCaption->SetText(GetStyleNameText(TextToLangKey(caption), caption));
        h->CountCaption->SetText(StyleCountText(theme->GetStyleCount()));
    }
    h->Filled = true;
    h->Layout();
}

void TFrameThemeItem::Dispose()
{
    Theme = nullptr;
    TFrameStyleListItem::Dispose();
}

// Zero and one have texts of their own, as the wording may differ by more than the number. Any
// other count replaces the ## of the pattern, so 12 gives "12 styles" in the English fallback.
UnicodeString TFrameThemeItem::StyleCountText(int32_t count)
{
    if (count == 0)
        return GetStyleText(u"Theme_StylesCount0", u"?no style");
    if (count == 1)
        return GetStyleText(u"Theme_StylesCount1", u"?1 style");
    return ReplaceDoubleHash(GetStyleText(u"Theme_StylesCountN", u"?## styles"), IntToStr(count));
}

// ---- the panel ----

TFrameThemePanel::TFrameThemePanel(TDrawFrame* frame) : TFrameControl(frame)
{
    // The tabs and the list must exist before RebuildSearch, which places the search in the list's
    // top panel and ties its keys to the list. No themes are shown until SetThemeManager is
    // called.
    CategoryHost = CreateTabListHost(CreateChildFrame(), u"ThemeCategories", Categories);
    Categories->GetEvents()->Add(fcActiveControlChanged, this);

    ThemeList = CreateFrameListBox(this, u"ThemeList");
    ThemeList->FitWidth = true;
    ThemeList->ListFillsContent = true;
    ThemeList->ClipContentWidth = true;
    ThemeList->SetScrollBars(sbVertical);
    List()->MultiSelect = false;
    List()->SetColor(0);
    // Both events are needed: the changing event arrives while the old theme is still chosen and
    // saves its property values, the changed event then shows the new one.
    List()->GetEvents()->Add(fcActiveControlChanging, this);
    List()->GetEvents()->Add(fcActiveControlChanged, this);
    RebuildSearch();
}

void TFrameThemePanel::Dispose()
{
    // An empty box closes the search: the stored state keeps its text but reports no search.
    if (Search) {
        UnicodeString state = LoadThemeSearchText();
        if (!state.empty() && TSearchHelper::IsSearchEnabled() && Search->GetText().empty()) {
            // Only the first character is replaced, so the rest of the stored state survives. The
            // test for an empty state above is what makes this index valid.
            state[0] = u'0';
            SaveThemeSearchText(state);
        }
    }
    // The panel stops listening before its members are cleared, so no late event from the tabs or
    // the list meets a half-emptied panel.
    if (Categories)
        Categories->GetEvents()->Remove(fcActiveControlChanged, this);
    if (ThemeList && List()) {
        List()->GetEvents()->Remove(fcActiveControlChanging, this);
        List()->GetEvents()->Remove(fcActiveControlChanged, this);
    }
    FSavedValues.clear();
    // The key helper was made with a pointer to the search, so it goes first.
    SearchKeys.Reset();
    Search.Reset();
    OnThemeContextMenu = nullptr;
    OnCategoryContextMenu = nullptr;
    OnThemeDoubleClick = nullptr;
    OnRandomTheme = nullptr;
    OnSelect = nullptr;
    PropertyPanel = nullptr;
    Manager = nullptr;
    TFrameControl::Dispose();
}

TFrameList* TFrameThemePanel::List() const { return ThemeList->List; }

// A row hidden by the search is no choice, even if the list still has it selected. The other key
// and group getters rest on this rule. The pointer is borrowed from the row.
TThemeItemEx* TFrameThemePanel::GetSelectedTheme() const
{
    auto* item = dynamic_cast<TFrameThemeItem*>(List()->GetSelected());
    return item && item->IsSelected() && item->GetVisible() ? item->Theme.Get() : nullptr;
}

UnicodeString TFrameThemePanel::GetSelectedThemeKey() const
{
    TThemeItemEx* theme = GetSelectedTheme();
    return theme ? theme->GetKey() : UnicodeString();
}

UnicodeString TFrameThemePanel::GetSelectedThemeGroup() const
{
    TThemeItemEx* theme = GetSelectedTheme();
    return theme ? theme->Group : UnicodeString();
}

// The tab's name is the raw group, not the translated caption, so it can be compared with a
// theme's Group.
UnicodeString TFrameThemePanel::GetActiveCategory() const
{
    TFrameTab* tab = Categories ? Categories->GetActiveTab() : nullptr;
    return tab ? tab->GetName() : UnicodeString();
}

// The name alone is enough because the list holds one group at a time. Case is ignored, hidden
// rows are passed over, and a false answer leaves the selection as it was.
bool TFrameThemePanel::SelectInList(const UnicodeString& name)
{
    TFrameList* list = List();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        auto* item = dynamic_cast<TFrameThemeItem*>(list->GetItem(i));
        if (!item || !item->Theme || !item->GetSelectable() || !item->GetVisible() ||
            !SameText(item->Theme->Name, name))
            continue;
        list->SetActiveControl(item);
        item->SetSelected(true);
        ThemeList->ScrollControlIntoView(item);
        return true;
    }
    return false;
}

// Chooses by name through SelectInList, so activating, selecting and scrolling happen in one
// place. The divider is no theme row and is passed over; with no visible theme nothing changes.
void TFrameThemePanel::SelectFirstVisible()
{
    TFrameList* list = List();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        auto* item = dynamic_cast<TFrameThemeItem*>(list->GetItem(i));
        if (item && item->Theme && item->GetVisible() && item->GetSelectable()) {
            SelectInList(item->Theme->Name);
            return;
        }
    }
}

// Rebuilds the list for one group, filters it if a search runs, then chooses the wanted theme or
// else the first visible one. It does nothing for an empty group or without a manager, so the old
// rows stay in that case.
void TFrameThemePanel::FillCategory(const UnicodeString& group, const UnicodeString& select)
{
    if (!Manager || group.empty())
        return;
    ++ListFills;
    TFrameList* list = List();
    list->BeginUpdate();
    list->Clear();
    // The divider takes index 0 and the themes start at 1, which is why the row height is read
    // from item 1 further down.
    list->InsertDivider(0, ScaleY(5));
    for (int32_t i = 0; i < Manager->GetThemeCount(); ++i) {
        TThemeItemEx* theme = Manager->GetTheme(i);
        if (!theme || !SameText(theme->Group, group))
            continue;
        auto* item = new TFrameThemeItem(list, list->GetCount(), theme);
        // The panel listens to each row's mouse for the context menu and the double click.
        item->GetEvents()->Add(fcMouseEvent, this);
        Free(item);  // the list owns it
    }
    list->EndUpdate();
    ThemeList->AlignList();
    // New rows start unfiltered, so the search has to hide the others before a theme is chosen;
    // otherwise the choice could fall on a row that then disappears.
    if (FSearching)
        ShowMatchingItems();
    if (select.empty() || !SelectInList(select))
        SelectFirstVisible();
    // Sets the small step to one row and keeps the page step, which LayOut sets from the height.
    if (TFrameListItem* first = list->GetItem(1); first && first->Height() > 0)
        ThemeList->SetScrollSteps(first->Height(), ThemeList->VertSteps.Y);
    if (GetSelectedThemeKey().empty())
        SelectionChanged();  // an empty category: no theme is chosen any more
}

// Rebuilds tabs, list and search for a manager, which may be nil or, through Refill, the same one
// again. The raised count silences the events of the tabs and the list meanwhile, so the choice is
// reported on purpose at the end.
void TFrameThemePanel::SetThemeManager(TStyleThemeManager* list, const UnicodeString& builtInFolder)
{
    ++UpdateCount;
    // The key the entry was made with: a theme renamed since counts as gone.
    TFrameListItem* selected = GetSelectedTheme() ? List()->GetSelected() : nullptr;
    const UnicodeString keep = selected ? selected->GetName() : UnicodeString();
    const size_t bar = keep.find(u'|');
    // A key reads "Group|Name": "Nature|Sea" gives "Sea". The bare name lets the theme be found
    // again when its full key no longer fits.
    const UnicodeString keepName = bar == UnicodeString::npos ? keep : keep.substr(bar + 1);
    Categories->BeginUpdate();
    while (Categories->GetCount() > 0)
        Categories->DeleteTab(Categories->GetCount() - 1);
    Categories->EndUpdate();
    List()->Clear();
    Manager = list;
    BuiltInFolder = builtInFolder;
    Maintenance.List = list;
    Maintenance.BuiltInFolder = builtInFolder;
    if (Manager) {
        // The program's groups first, each side in order of appearance.
        std::vector<UnicodeString> builtIn, others;
        // Answers whether either side already has the group, ignoring case, so each group gets one
        // tab. The first theme met therefore decides on which side its group stands.
        auto seen = [&](const UnicodeString& g) {
            for (const auto* v : {&builtIn, &others})
                for (const UnicodeString& s : *v)
                    if (SameText(s, g))
                        return true;
            return false;
        };
        for (int32_t i = 0; i < Manager->GetThemeCount(); ++i) {
            TThemeItemEx* theme = Manager->GetTheme(i);
            if (!theme || seen(theme->Group))
                continue;
            const bool program = !BuiltInFolder.empty() && SameText(theme->Folder, BuiltInFolder);
            (program ? builtIn : others).push_back(theme->Group);
        }
        Categories->BeginUpdate();
        for (const auto* v : {&builtIn, &others})
            for (const UnicodeString& group : *v) {
                TFrameTab* tab = Categories->InsertTab(Categories->GetCount(), GroupCaption(group));
                if (!tab)
                    break;  // the tab list is full
                // The caption is translated, so the raw group goes into the name, where
                // SelectTheme and ApplySearch look for it.
                tab->SetName(group);
                tab->GetEvents()->Add(fcMouseEvent, this);
            }
        Categories->EndUpdate();
        // Even when the theme is gone, this opens its old category as long as that still has a
        // tab. Only if no tab is active afterwards does the first selectable one get its turn.
        SelectTheme(keep);
        if (!Categories->GetActiveTab())
            for (int32_t i = 0; i < Categories->GetCount(); ++i)
                if (TFrameTab* tab = Categories->GetTab(i); Categories->IsSelectable(tab)) {
                    Categories->SetActiveControl(tab);
                    break;
                }
        if (GetSelectedThemeKey().empty()) {
            // The tab's own event was silenced by UpdateCount, so the list has to be filled by
            // hand here.
            FillCategory(GetActiveCategory(), keepName);
            if (GetSelectedThemeKey().empty())
                SelectFirstVisible();
        }
    }
    KOV_ASSERT_MSG(UpdateCount > 0, "TFrameThemePanel.EndUpdate");
    --UpdateCount;
    // The filter values are the picture counts of the manager's themes, so a new set of themes
    // needs a new search box.
    RebuildSearch();
    LayOut();
    // What the search box holds is applied first; if it holds nothing but a search was running,
    // the remembered text, fields and filters are used, so a refill does not drop the search.
    if (Search && TSearchHelper::IsSearchEnabled() &&
        (!Search->GetText().empty() || !Search->SelectedFilters.empty()))
        ApplySearch(Search->GetText(), Search->FieldFlags, Search->SelectedFilters);
    else if (FSearching)
        ApplySearch(FSearchText, FSearchFields, FSearchFilters);
    SelectionChanged();
}

// Takes a full key or just a group. For "Nature|Sea" with no such theme the group is "Nature": its
// category is opened with the first visible theme, and the answer is still false.
bool TFrameThemePanel::SelectTheme(const UnicodeString& key)
{
    if (!Manager)
        return false;
    TThemeItemEx* theme = Manager->FindTheme(key);
    const size_t bar = key.find(u'|');
    const UnicodeString group = theme ? theme->Group
                                      : (bar == UnicodeString::npos ? key : key.substr(0, bar));
    TFrameTab* found = nullptr;
    for (int32_t i = 0; i < Categories->GetCount() && !found; ++i)
        if (TFrameTab* tab = Categories->GetTab(i); tab && SameText(tab->GetName(), group))
            found = tab;
    if (!found)
        return false;
    ++UpdateCount;  // the switch below fills at once, with the theme
    if (Categories->GetActiveTab() != found)
        Categories->SetActiveControl(found);
    --UpdateCount;
    // A category switch still waiting would refill the list later and lose the theme chosen here,
    // so it is cancelled.
    CategorySwitchPending = false;
    if (!theme) {
        FillCategory(found->GetName(), {});
        return false;
    }
    FillCategory(found->GetName(), theme->Name);
    // The list may have chosen another theme, for instance because the search hides this one, so
    // the answer is read back from the selection.
    return SameText(GetSelectedThemeKey(), theme->GetKey());
}

// With DeferCategorySwitch set, every switch restarts the clock but only the first queues an
// update; running through the tabs quickly then fills the list once.
void TFrameThemePanel::CategoryChanged()
{
    if (UpdateCount > 0)
        return;
    if (!DeferCategorySwitch) {
        FillCategory(GetActiveCategory(), {});
        return;
    }
    CategoryChangeTime = GetTickMs64();
    if (!CategorySwitchPending) {
        CategorySwitchPending = true;
        QueueUpdate();
    }
}

// Queues itself again until the quiet time since the last switch is over. With switches at 0 and
// 150 ms, a pass at 201 ms sees only 51 ms and waits; from 351 ms on the list is filled with the
// category active then.
void TFrameThemePanel::Update()
{
    TFrameControl::Update();
    if (!CategorySwitchPending)
        return;
    if (GetTickMs64() - CategoryChangeTime < kCategoryQuietMs) {
        QueueUpdate();
        return;
    }
    CategorySwitchPending = false;
    CategoryChangeTime = 0;
    FillCategory(GetActiveCategory(), {});
}

// Keeps the panel's values under the theme's key, so SelectionChanged can put them back when the
// theme is chosen again. The old entry is removed first, so without a property panel nothing stale
// remains. The values last until Dispose.
void TFrameThemePanel::SavePropertyValues()
{
    const UnicodeString key = GetSelectedThemeKey();
    if (key.empty())
        return;
    FSavedValues.erase(UpperCase(key));
    if (!PropertyPanel)
        return;
    auto values = New<TIniSection>();
    PropertyPanel->SaveValues(values.Get());
    FSavedValues[UpperCase(key)] = values;
}

void TFrameThemePanel::SelectionChanged()
{
    const UnicodeString key = GetSelectedThemeKey();
    // The panel is rebuilt only when the key differs from the one it last showed, so repeated
    // calls for the same theme leave edited values alone. OnSelect below is called in either case.
    if (PropertyPanel && !SameText(key, FShownKey)) {
        FShownKey = key;
        if (TThemeItemEx* theme = GetSelectedTheme()) {
            int32_t styles = 0, pictures = 0;
            for (int32_t i = 0; i < theme->GetStyleCount(); ++i)
                if (TRef<TKovTemplate> t = LoadThemeStyle(theme, i)) {
                    // Each style counts as often as its minimum repeat: Min 3 with 4 pictures adds
                    // 3 styles and 12 pictures. A negative minimum counts as 0, and a style that
                    // does not load adds nothing.
                    const int32_t repeat = std::max(0, theme->GetStyle(i)->Min);
                    styles += repeat;
                    pictures += t->GetImageCount() * repeat;
                }
            PropertyPanel->ShowTheme(theme, LoadThemeStyle, nullptr, styles, pictures);
            PropertyPanel->ShowRandomButton(theme->IsRandom, this);
            // Saved values go in after ShowTheme, which sets the panel up for the theme.
            if (auto it = FSavedValues.find(UpperCase(key)); it != FSavedValues.end())
                PropertyPanel->SetValues(it->second.Get());
        }
    }
    if (OnSelect)
        OnSelect(this);
}

// The panel is made on the first call that brings a parent; later calls return the same one, and
// without a parent the answer may be nil. Clearing FShownKey makes SelectionChanged show the
// current theme in it at once.
TStylePropList* TFrameThemePanel::GetPropertyPanel(TFrameControl* parent)
{
    if (!PropertyPanel && parent) {
        PropertyPanel = New<TStylePropList>(parent).Get();  // the parent's tag keeps it
        PropertyPanel->SetVisible(GetVisible());
        FShownKey.clear();
        SelectionChanged();
    }
    return PropertyPanel;
}

void TFrameThemePanel::LoadSlideThemeSettings(TIniList* slide)
{
    TIniList* params = slide ? slide->FindObject(u"themeparams") : nullptr;
    if (!params)
        return;
    // The theme comes first: choosing it can fill the panel with values saved earlier, which the
    // slide's own values must then replace.
    SelectTheme(TIniList::ReadString(params, u"ID", UnicodeString()));
    if (PropertyPanel)
        PropertyPanel->SetValues(params);
}

// ---- search ----

std::vector<UnicodeString> TFrameThemePanel::FilterValues() const
{
    // The set drops duplicates and sorts by number, not by text: counts 10, 2, 2 give "2", "10".
    std::set<int32_t> counts;
    for (int32_t i = 0; Manager && i < Manager->GetThemeCount(); ++i)
        if (TThemeItemEx* theme = Manager->GetTheme(i))
            counts.insert(theme->GetMinImageTotal());
    std::vector<UnicodeString> values;
    for (int32_t c : counts)
        values.push_back(IntToStr(c));
    return values;
}

void TFrameThemePanel::RebuildSearch()
{
    // The old key helper and search go before the new search is made, as both searches use the
    // list's top panel.
    SearchKeys.Reset();
    Search.Reset();
    Search = TRef<TSearchHelper>::Adopt(new TSearchHelper(
        ThemeList->GetTopPanel(),
        [](const UnicodeString& key, const UnicodeString& def) {
            return GetThemePanelText(key, def);
        },
        0, sfAllFields, FilterValues()));
    Search->OnFilterCaption = [](const UnicodeString& filter) -> UnicodeString {
        if (SameText(filter, u"All"))
            return GetTranslation(u"Messages", u"Button_All", u"All");
        // Counts of 0 and 1 have texts of their own. Other values, including one that is no
        // number, go into the pattern as they are, so "7" gives "7 images" in the English
        // fallback.
        const int32_t n = StrToIntDef(filter, -1);
        if (n == 0)
            return GetLangText(u"SlideStyles", u"MinMainImageCount0", u"?0 image");
        if (n == 1)
            return GetLangText(u"SlideStyles", u"MinMainImageCount1", u"?1 image");
        return ReplaceDoubleHash(
            GetLangText(u"SlideStyles", u"MinMainImageCountN", u"?## images"), filter);
    };
    Search->OnChange = [this](TSearchHelper*, const UnicodeString& text, uint8_t fields,
                              const std::vector<UnicodeString>& filters) {
        ApplySearch(text, fields, filters);
    };
    SearchKeys = TRef<TSearchKeyNavigateHelper>::Adopt(
        new TSearchKeyNavigateHelper(List(), Search.Get()));
    // Restored last, with both callbacks in place, so a change reported from here reaches
    // ApplySearch. During construction there is no manager yet and ApplySearch returns at once.
    if (const UnicodeString state = LoadThemeSearchText(); !state.empty())
        Search->SetSearchData(state);
}

// True for a search already applied and also for one that only stands in the box.
bool TFrameThemePanel::IsSearchActive() const
{
    return FSearching || (Search && TSearchHelper::IsSearchEnabled() &&
                          (!Search->GetText().empty() || !Search->SelectedFilters.empty()));
}

// Without a search every theme matches. Otherwise a theme must pass both parts: its picture total
// must be among the filter values, if filters are on, and the query must occur in one of the
// chosen fields.
bool TFrameThemePanel::ThemeMatches(TThemeItemEx* theme) const
{
    if (!theme)
        return false;
    if (!FSearching)
        return true;
    // Any count may be a filter value: a theme of 300 pictures shows under "300".
    if (FFilterOn && FFilter.count(theme->GetMinImageTotal()) == 0)
        return false;
    if (FSearchQuery.empty())
        return true;
    // The fields are joined into one text and searched once; the comma after each keeps the end of
    // one from running into the start of the next.
    UnicodeString joined;
    if (FSearchFields & sfName)
        joined += theme->GetCaption() + u",";
    if (FSearchFields & sfAuthor)
        joined += theme->Author + u",";
    if (FSearchFields & sfCategory)
        joined += GroupCaption(theme->Group) + u",";
    return FoldForSearch(joined, TSearchFoldRule(FSearchRule)).find(FSearchQuery) !=
           UnicodeString::npos;
}

// Only theme rows are touched, so the divider stays visible.
void TFrameThemePanel::ShowMatchingItems()
{
    TFrameList* list = List();
    list->BeginUpdate();
    for (int32_t i = 0; i < list->GetCount(); ++i)
        if (auto* item = dynamic_cast<TFrameThemeItem*>(list->GetItem(i)))
            item->SetVisible(ThemeMatches(item->Theme.Get()));
    list->EndUpdate();
}

// Stores the search, hides tabs and rows without a match, and moves on to a category with matches
// when the active one has none. An empty text without filters ends the search and brings
// everything back.
void TFrameThemePanel::ApplySearch(const UnicodeString& text, uint8_t fields,
                                   const std::vector<UnicodeString>& filters)
{
    if (!Manager)
        return;
    if (Search)
        SaveThemeSearchText(Search->GetSearchData());
    FSearchText = text;
    FSearchFilters = filters;
    // A search without any field would match nothing, so the name is searched then.
    FSearchFields = fields ? fields : uint8_t(sfName);
    FSearching = !text.empty() || !filters.empty();
    FSearchRule = int32_t(SearchFoldRuleOf(GetLanguageBaseName()));
    FSearchQuery = FoldForSearch(text, TSearchFoldRule(FSearchRule));
    FFilterOn = !filters.empty();
    FFilter.clear();
    // Values that are not numbers or are negative are left out; 0 is a real value, for themes
    // without pictures.
    for (const UnicodeString& f : filters)
        if (const int32_t n = StrToIntDef(f, -1); n >= 0)
            FFilter.insert(n);

    const bool keepDefer = DeferCategorySwitch;
    // A delayed switch would leave the old rows in place while the selection is read below, so
    // switches fill at once here and the caller's setting is put back at the end.
    DeferCategorySwitch = false;
    const UnicodeString before = GetSelectedThemeKey();
    std::vector<UnicodeString> groups;  // of matching themes
    for (int32_t i = 0; i < Manager->GetThemeCount(); ++i)
        if (TThemeItemEx* theme = Manager->GetTheme(i); ThemeMatches(theme))
            groups.push_back(theme->Group);
    // A tab stays visible if at least one matching theme has its group. With no search every theme
    // matches, so hidden tabs with themes return.
    for (int32_t i = 0; i < Categories->GetCount(); ++i)
        if (TFrameTab* tab = Categories->GetTab(i))
            tab->SetVisible(std::any_of(groups.begin(), groups.end(), [&](const auto& g) {
                return SameText(g, tab->GetName());
            }));
    ShowMatchingItems();
    if (!FSearching) {
        // The search has ended, so the active category is filled afresh; DeferCategorySwitch is
        // off, so this happens right away.
        CategoryChanged();
    } else if (TFrameTab* active = Categories->GetActiveTab(); !active || !active->GetVisible()) {
        for (int32_t i = 0; i < Categories->GetCount(); ++i)
            if (TFrameTab* tab = Categories->GetTab(i); Categories->IsSelectable(tab)) {
                Categories->SetActiveControl(tab);  // fills at once
                break;
            }
    }
    if (GetSelectedThemeKey().empty())
        SelectFirstVisible();
    DeferCategorySwitch = keepDefer;
    if (UpdateCount == 0 && !SameText(before, GetSelectedThemeKey()))
        SelectionChanged();  // a hidden choice is no choice
}

// ---- maintenance ----

void TFrameThemePanel::Refill() { SetThemeManager(Manager, BuiltInFolder); }

// Refill runs whether or not the theme was deleted, so the list shows what the manager now holds.
// The answer only tells whether the deletion took place.
bool TFrameThemePanel::DeleteTheme()
{
    const UnicodeString key = GetSelectedThemeKey();
    if (key.empty())
        return false;
    // The position is noted now, because Refill removes all tabs and makes new ones.
    const int32_t tabIndex =
        Categories->GetActiveTab() ? Categories->IndexOf(Categories->GetActiveTab()) : 0;
    const bool deleted = Maintenance.DeleteTheme(key);
    Refill();
    // The last theme of its category gone: the tab now at the old index, else the last tab.
    if (deleted && !Manager->FindThemesInGroup(key.substr(0, key.find(u'|')), nullptr, 0)) {
        const int32_t n = Categories->GetCount();
        if (n > 0) {
            ++UpdateCount;
            // The old index may lie past the end: if the last of four tabs, index 3, is gone, n is
            // 3 and index 2 is taken. The raised count silences the tab's event, so the fill below
            // is the only one and does not wait.
            Categories->SetActiveControl(Categories->GetTab(std::min(tabIndex, n - 1)));
            --UpdateCount;
            FillCategory(GetActiveCategory(), {});
        }
    }
    return deleted;
}

// The category is taken from the chosen theme's key, so nothing is deleted while no theme is
// chosen.
bool TFrameThemePanel::DeleteCategory()
{
    const UnicodeString key = GetSelectedThemeKey();
    if (key.empty())
        return false;
    const bool deleted = Maintenance.DeleteCategory(key);
    Refill();
    return deleted;
}

void TFrameThemePanel::RenameTheme()
{
    const UnicodeString key = GetSelectedThemeKey();
    if (key.empty())
        return;
    const UnicodeString renamed = Maintenance.RenameTheme(key);
    Refill();
    // An empty answer means there is no new key to go to, and the choice Refill made stands.
    if (!renamed.empty())
        SelectTheme(renamed);
}

void TFrameThemePanel::RenameCategory()
{
    const UnicodeString key = GetSelectedThemeKey();
    if (key.empty())
        return;
    // The name is the part after the bar, "Sea" in "Nature|Sea". It must be taken before the
    // renaming, as only the group part changes.
    const UnicodeString name = key.substr(key.find(u'|') + 1);
    Maintenance.RenameCategory(key);
    Refill();
    // The theme follows its category under the new name.
    for (int32_t i = 0; Manager && i < Manager->GetThemeCount(); ++i)
        if (TThemeItemEx* t = Manager->GetTheme(i); t && t->Name == name &&
                                                      !SameText(t->GetKey(), key)) {
            // Another theme of the same name may exist in a different group, so the choice moves
            // only when the old key is really gone; if the category kept its name, Refill's choice
            // stays.
            if (!Manager->FindTheme(key)) {
                SelectTheme(t->GetKey());
                break;
            }
        }
}

// ---- events ----

void TFrameThemePanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The button lives in the property panel, but ShowRandomButton was given this panel as its
    // listener, so the click arrives here.
    if (code == fcClick && PropertyPanel && sender == PropertyPanel->RandomButton) {
        if (OnRandomTheme)
            OnRandomTheme(this);
        return;
    }
    if (sender == Categories && code == fcActiveControlChanged) {
        CategoryChanged();
        return;
    }
    if (sender == List() && code == fcActiveControlChanging) {
        SavePropertyValues();
        return;
    }
    if (sender == List() && code == fcActiveControlChanged) {
        // While UpdateCount is raised the list is being rebuilt; the code that raised it reports
        // the final choice itself.
        if (UpdateCount == 0)
            SelectionChanged();
        return;
    }
    if (code == fcMouseEvent && param && dynamic_cast<TFrameTab*>(sender)) {
        const auto& mouse = *static_cast<TMouseEx*>(param);
        if (mouse.Kind == fkDown && mouse.Button == fbRight && OnCategoryContextMenu)
            OnCategoryContextMenu(this);
        return;
    }
    if (code == fcMouseEvent && param && dynamic_cast<TFrameThemeItem*>(sender)) {
        auto& mouse = *static_cast<TMouseEx*>(param);
        if (mouse.Kind == fkDown && mouse.Button == fbRight) {
            // The row is chosen before the menu opens, so the menu's commands, which work on the
            // selected theme, act on the row under the mouse.
            SelectInList(static_cast<TFrameThemeItem*>(sender)->Theme
                             ? static_cast<TFrameThemeItem*>(sender)->Theme->Name
                             : UnicodeString());
            if (OnThemeContextMenu)
                OnThemeContextMenu(nullptr, &mouse);
        } else if (mouse.Kind == fkDoubleClick && mouse.Button == fbLeft) {
            if (OnThemeDoubleClick)
                OnThemeDoubleClick(this);
        }
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// The menu key opens the theme menu without a mouse: the callback gets the panel and no mouse
// data, while a right click passes nil and the mouse data, so a handler must cope with either
// being nil.
void TFrameThemePanel::BubbleKey(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown && key.Key == vkApps) {
        key.Handled = true;
        if (OnThemeContextMenu)
            OnThemeContextMenu(this, nullptr);
        return;
    }
    TFrameControl::BubbleKey(key);
}

void TFrameThemePanel::Paint(TDrawSurfaceEx* surface)
{
    // Opaque: the Styles page's lists lie beneath.
    TControlStyles* styles = GetStyles();
    // The style's colour gets its top byte set to make it fully opaque: 0x00123456 becomes
    // 0xFF123456. Without styles a light grey is used.
    surface->FillRect({0, 0, Width(), Height()},
                      styles ? (styles->DlgFone | 0xFF000000u) : 0xFFF0F0F0u);
}

void TFrameThemePanel::VisibleChanged()
{
    TFrameControl::VisibleChanged();
    // The property panel sits under another parent, so it does not follow this panel's visibility
    // by itself.
    if (PropertyPanel)
        PropertyPanel->SetVisible(GetVisible());
}

void TFrameThemePanel::Resize()
{
    TFrameControl::Resize();
    LayOut();
}

// The tabs take their preferred width, at least a scaled 110 but never more than the panel, and
// the list gets the rest. With a preferred width of 150 and a panel of 500 the list runs from 150
// to 500; a panel of 90 goes to the tabs entirely.
void TFrameThemePanel::LayOut()
{
    if (!CategoryHost || !ThemeList)
        return;
    const int32_t w = Width(), h = Height();
    const int32_t tabsW = std::min(w, std::max(ScaleX(110), Categories->GetPreferredWidth()));
    CategoryHost->SetBoundsRect({0, 0, tabsW, h});
    ThemeList->SetBoundsRect({tabsW, 0, w, h});
    // Keeps the row step set by FillCategory and makes the page step the visible height, at least
    // 1.
    if (List()->GetCount() > 0)
        ThemeList->SetScrollSteps(ThemeList->VertSteps.X, std::max(h, 1));
}

TFrameThemePanel* CreateThemePanel(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TFrameThemePanel(parent->CreateChildFrame()), name);
}

}  // namespace kov
