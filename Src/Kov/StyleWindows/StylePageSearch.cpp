// StylePageSearch - the Styles page's search box and its filter over the open stores.
#include "StylePageSearch.h"
#include "KovLangTexts.h"
#include "StylePageCategoryList.h"
#include "StylePageHelper.h"
#include "StylePageItems.h"
#include "StylePageQueue.h"
#include "StylePageStyleList.h"
#include "qxCaseFolding.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxKOVStyleStorage.h"
#include "qxListItemSearchHelper.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include "qxTabOptionsList.h"
#include "qxTemplateIniUtils.h"
#include "qyStringUtils.h"
#include <unordered_set>

namespace kov {

namespace {

// Builds the page's search box and turns its state into what the page shows. RebuildStyleSearch
// creates the box, wires its change event to ApplyStyleFilter and restores the stored query. A
// filter pass folds the query, tests the index entries of the stores against it and against the
// chosen picture counts, and gathers the GUIDs that match and the categories they belong to. Tabs
// and list entries are shown or hidden by these two sets, then the selection moves to something
// visible. The Filtering counter keeps a pass from starting another one through
// ReapplyStyleFilter.
constexpr int32_t kMaxFilterCount = 255;  // picture counts a filter can choose

// An empty string gives no pieces at all, while empty parts inside a text are kept: "1,,3" gives
// "1", "" and "3". The test is start <= size so that a trailing comma still yields its empty last
// piece: for "1," start ends at 2, which equals the size.
std::vector<UnicodeString> SplitFilterValues(const UnicodeString& values)
{
    std::vector<UnicodeString> out;
    size_t start = 0;
    while (!values.empty() && start <= values.size()) {
        size_t comma = values.find(u',', start);
        if (comma == UnicodeString::npos)
            comma = values.size();
        out.push_back(values.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

UnicodeString TranslatedStyleName(const UnicodeString& text)
{
    return GetStyleNameText(TextToLangKey(text), text);
}

}  // namespace

UnicodeString GetPictureCountValues(const std::vector<TKOVStyleStorage*>& stores)
{
    auto counts = New<TIntStringList>();
    for (TKOVStyleStorage* store : stores)
        for (int32_t i = 0; store && i < store->GetCount(); ++i)
            counts->Add(IntToStr(store->StyleInfoAt(i)->Count));
    // Sorting puts equal counts next to each other, which the duplicate check below relies on.
    // Counts 3, 1, 10, 3 become 1, 3, 3, 10 and are joined as "1,3,10".
    counts->SetSorted(true);
    // Runs from the end so that a deletion moves only entries that were already compared.
    for (int32_t i = counts->GetCount() - 1; i > 0; --i)
        if (counts->GetString(i) == counts->GetString(i - 1))
            counts->Delete(i);
    UnicodeString joined;
    for (int32_t i = 0; i < counts->GetCount(); ++i)
        joined += (i ? u"," : u"") + counts->GetString(i);
    return joined;
}

UnicodeString PictureCountCaption(const UnicodeString& value)
{
    if (value == u"All")
        return GetLangText(u"Messages", u"Button_All", u"All");
    // Text that is no number also becomes 0 and so gets the caption for no images.
    const int32_t n = StrToIntDef(Trim(value), 0);
    if (n == 0)
        return GetLangText(u"SlideStyles", u"MinMainImageCount0", u"?0 image");
    if (n == 1)
        return GetLangText(u"SlideStyles", u"MinMainImageCount1", u"?1 image");
    return ReplaceDoubleHash(GetLangText(u"SlideStyles", u"MinMainImageCountN", u"?## images"),
                             IntToStr(n));
}

UnicodeString FoldStyleQuery(const UnicodeString& text, TSearchFoldRule rule)
{
    UnicodeString folded = FoldCasePart(text, 1, int32_t(text.size()));
    FoldSearchText(folded, rule);
    return folded;
}

namespace {

std::vector<UnicodeString> FoldedPieces(const UnicodeString& field, bool translated,
                                        TSearchFoldRule rule)
{
    std::vector<UnicodeString> pieces =
        SplitFilterValues(translated ? TranslatedStyleName(field) : field);
    for (UnicodeString& piece : pieces)
        piece = FoldStyleQuery(piece, rule);
    return pieces;
}

}  // namespace

// The returned reference points into the map. It survives later insertions, but not Clear or a
// call with another rule, so use it up before either can happen.
const std::vector<UnicodeString>& TStyleFoldCache::Pieces(const UnicodeString& field,
                                                          bool translated, TSearchFoldRule rule)
{
    // The keys hold only the field text, so pieces folded by different rules must not share the
    // maps.
    if (rule != FRule) {
        Clear();
        FRule = rule;
    }
    // The same text can be an author and a style name, and only the name is translated, hence one
    // map for each case.
    auto& map = translated ? FTranslated : FPlain;
    auto it = map.find(field);
    if (it == map.end())
        it = map.emplace(field, FoldedPieces(field, translated, rule)).first;
    return it->second;
}

void TStyleFoldCache::Clear()
{
    FTranslated.clear();
    FPlain.clear();
}

bool StyleTextMatches(const TStyleInfo& info, const UnicodeString& folded, uint8_t mask,
                      TSearchFoldRule rule, TStyleFoldCache* cache)
{
    // Each field on its own: a query never spans two of them (nor a comma inside one).
    // Category, author, then name.
    const struct {
        uint8_t Bit;
        const UnicodeString& Text;
        bool Translated;
    } fields[] = {{sfCategory, info.Subtype, true},
                  {sfAuthor, info.Author, false},
                  {sfName, info.Name, true}};
    for (const auto& f : fields) {
        if (!(mask & f.Bit))
            continue;
        // Both branches give the same answer; without a cache the pieces are folded anew for this
        // one call. An empty field has no pieces and therefore matches nothing, not even an empty
        // query.
        if (cache) {
            for (const UnicodeString& piece : cache->Pieces(f.Text, f.Translated, rule))
                if (piece.find(folded) != UnicodeString::npos)
                    return true;
        } else {
            for (const UnicodeString& piece : FoldedPieces(f.Text, f.Translated, rule))
                if (piece.find(folded) != UnicodeString::npos)
                    return true;
        }
    }
    return false;
}

// ---- the page's search box ----

std::vector<TKOVStyleStorage*> TFrameStyleHelper::AllStores() const
{
    // The pointers may be null, so callers test each store before using it.
    std::vector<TKOVStyleStorage*> stores{BuiltInStore.Get(), UserStore.Get()};
    for (const TRef<TKOVStyleStorage>& s : ExtraStores)
        stores.push_back(s.Get());
    return stores;
}

void TFrameStyleHelper::RebuildStyleSearch()
{
    // The cached pieces were made from translated names, which may differ by the time the box is
    // built again.
    FoldCache.Clear();
    // The key helper was constructed with a plain pointer to the search helper, so it goes first.
    // The change callback is removed before the helper is released, so that nothing reported
    // during its teardown starts a filter pass.
    SearchKeys.Reset();
    if (SearchHelper)
        SearchHelper->OnChange = nullptr;
    SearchHelper.Reset();
    if (!StylePanel || !StylePanel->ListBox)
        return;
    const std::vector<UnicodeString> values =
        SplitFilterValues(GetPictureCountValues({BuiltInStore.Get(), UserStore.Get()}));
    SearchHelper = TRef<TSearchHelper>::Adopt(
        new TSearchHelper(StylePanel->ListBox->GetTopPanel(),
                          [](const UnicodeString& key, const UnicodeString& def) {
                              return GetStyleText(key, def);
                          },
                          sfName, sfAllFields, values));
    SearchHelper->OnFilterCaption = [](const UnicodeString& value) {
        return PictureCountCaption(value);
    };
    SearchHelper->OnChange = [this](TSearchHelper*, const UnicodeString& text, uint8_t fields,
                                    const std::vector<UnicodeString>& filters) {
        ApplyStyleFilter(text, fields, filters);
    };
    SearchKeys = TRef<TSearchKeyNavigateHelper>::Adopt(
        new TSearchKeyNavigateHelper(StylePanel->GetList(), SearchHelper.Get()));
    // The stored query is set only after OnChange is connected and the key helper exists, so the
    // box is complete when its content changes.
    const UnicodeString stored = LoadStyleSearchText();
    if (!stored.empty())
        SearchHelper->SetSearchData(stored);
    StylePanel->ListBox->AlignList();
    // The list shows what the restored box says.
    ReapplyStyleFilter();
}

bool TFrameStyleHelper::IsStyleFilterActive() const
{
    // A query or a chosen filter value is enough; with searching switched off neither counts.
    return SearchHelper && TSearchHelper::IsSearchEnabled() &&
           (!SearchHelper->GetText().empty() || !SearchHelper->SelectedFilters.empty());
}

void TFrameStyleHelper::ReapplyStyleFilter()
{
    // Filtering is above zero while ApplyStyleFilter changes tabs and selection. A call arriving
    // from inside those steps is ignored, as the running pass filters the list itself.
    if (IsStyleFilterActive() && !Filtering)
        ApplyStyleFilter(SearchHelper->GetText(), SearchHelper->FieldFlags,
                         SearchHelper->SelectedFilters);
}

void TFrameStyleHelper::ShowAllStyles()
{
    // Tabs and styles are handled separately, since either panel may be absent. Entries of other
    // kinds in the style list keep their state.
    if (CategoryPanel && CategoryPanel->TabList) {
        TFrameTabList* tabs = CategoryPanel->TabList;
        tabs->BeginUpdate();
        for (int32_t i = 0; i < tabs->GetCount(); ++i)
            if (TFrameTab* tab = tabs->GetTab(i))
                tab->SetVisible(true);
        tabs->EndUpdate();
    }
    if (StylePanel) {
        TFrameList* list = StylePanel->GetList();
        list->BeginUpdate();
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (TFrameListItem* item = list->GetItem(i);
                item && dynamic_cast<TFrameStyleListItem*>(item)) {
                item->SetVisible(true);
                item->SetSelectable(true);
            }
        list->EndUpdate();
        StylePanel->ListBox->AlignList();
    }
}

void TFrameStyleHelper::FilterStyleEntries()
{
    // Needs StylePanel and an up-to-date FilterMatches. ApplyStyleFilter runs it once for the
    // current list and again after it has switched to another tab.
    TFrameList* list = StylePanel->GetList();
    list->BeginUpdate();
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        if (!dynamic_cast<TFrameStyleListItem*>(item))
            continue;
        // The entry's name is looked up among upper-cased GUIDs, so both sides must go through
        // UpperCase or nothing would be found.
        const bool shown = FilterMatches.count(UpperCase(item->GetName())) != 0;
        item->SetVisible(shown);
        // A hidden entry is also made unselectable, and ShowAllStyles has to undo both.
        item->SetSelectable(shown);
    }
    list->EndUpdate();
    StylePanel->ListBox->AlignList();
}

void TFrameStyleHelper::ApplyStyleFilter(const UnicodeString& text, uint8_t fields,
                                         const std::vector<UnicodeString>& values)
{
    // The box's state is saved before the panels are checked, so it is kept even when there is
    // nothing to filter yet.
    if (SearchHelper)
        SaveStyleSearchText(SearchHelper->GetSearchData());
    if (!CategoryPanel || !StylePanel)
        return;
    const bool wasReady = Ready;
    if (text.empty() && values.empty()) {
        // Ready is lowered while entries change and then given its earlier value, not simply true,
        // because the page may not have been ready when the call came.
        Ready = false;
        ShowAllStyles();
        Ready = wasReady;
        return;
    }
    const TSearchFoldRule rule = SearchFoldRuleOf(GetLanguageBaseName());
    const UnicodeString folded = text.empty() ? UnicodeString() : FoldStyleQuery(text, rule);
    // A lookup table indexed by picture count. Values outside 0 to 255 are dropped here, and the
    // test on info.Count below keeps the index in range for the styles as well.
    bool counts[kMaxFilterCount + 1] = {};
    for (const UnicodeString& v : values) {
        const int32_t n = StrToIntDef(Trim(v), 0);
        if (n >= 0 && n <= kMaxFilterCount)
            counts[n] = true;
    }
    std::unordered_set<UnicodeString> categories;
    FilterMatches.clear();
    for (TKOVStyleStorage* store : AllStores())
        for (int32_t i = 0; store && i < store->GetCount(); ++i) {
            const TStyleInfo& info = *store->StyleInfoAt(i);
            // Query and counts must both agree, while one of several counts is enough: with "3"
            // and "5" chosen, a style passes if its text matches and it has 3 or 5 pictures. A
            // part left empty restricts nothing.
            if (!text.empty() && !StyleTextMatches(info, folded, fields, rule, &FoldCache))
                continue;
            if (!values.empty() && (info.Count < 0 || info.Count > kMaxFilterCount ||
                                    !counts[info.Count]))
                continue;
            // The untranslated category is stored because it is compared with the tab names below.
            categories.insert(info.Subtype);
            FilterMatches.insert(UpperCase(info.GUID));
        }
    ++Filtering;
    Ready = false;
    TFrameTabList* tabs = CategoryPanel->TabList;
    tabs->BeginUpdate();
    for (int32_t i = 0; i < tabs->GetCount(); ++i)
        if (TFrameTab* tab = tabs->GetTab(i))
            tab->SetVisible(categories.count(tab->GetName()) != 0);
    tabs->EndUpdate();
    FilterStyleEntries();
    TFrameTab* active = tabs->GetActiveTab();
    // If the active tab was hidden, the first selectable one takes its place. When no tab is left,
    // the active one stays as it is.
    if (!active || !active->GetVisible()) {
        for (int32_t i = 0; i < tabs->GetCount(); ++i)
            if (TFrameTab* tab = tabs->GetTab(i); tab && tabs->IsSelectable(tab)) {
                tabs->SetActiveControl(tab);  // refills the style list
                // The switch has put other entries into the list than those filtered above, so
                // they need the same treatment.
                FilterStyleEntries();
                break;
            }
    }
    TFrameList* list = StylePanel->GetList();
    TFrameListItem* selected = list->GetSelected();
    // The selection is kept if it is still visible; otherwise the first visible style is selected.
    if (!selected || !selected->IsSelected() || !selected->GetVisible()) {
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (TFrameListItem* item = list->GetItem(i);
                item && dynamic_cast<TFrameStyleListItem*>(item) && item->GetVisible()) {
                StylePanel->SelectByName(item->GetName());
                break;
            }
    }
    Ready = wasReady;
    --Filtering;
}

}  // namespace kov
