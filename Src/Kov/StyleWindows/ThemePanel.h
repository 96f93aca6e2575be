// ThemePanel - the Themes page of the styles dialog: the themes of a theme list by category (a
// vertical tab per group, the program's own groups first), a list of the active category's
// themes with their style counts, a search box over name, category and author with a filter by
// the themes' least picture counts, and the selected theme's property list.
//
// Switching categories refills the list once the tabs have been quiet for 201 ms (the program
// clock), so a run of quick switches fills it once. The search box state lives in the program
// settings ("StyleSelect", "ThemeSearchData"). Renaming and deleting run through the panel's
// TThemeMaintenance and refill it. The dialog owns the panel; the theme list is the caller's.
// Main thread only.
#pragma once
#include "StylePageQueue.h"
#include "StylePageThemeProps.h"
#include "ThemePanelMaintenance.h"
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace kov {

class TFrameListBox;
class TFrameList;
class TFrameTab;
class TFrameTabList;
class TIniList;
class TIniSection;
class TSearchHelper;
class TSearchKeyNavigateHelper;
class TStyleThemeManager;
class TThemeItemEx;
struct TMouseEx;

// The panel's texts: the sections "SlideThemes", "SlideStyles", "Dialogs", "Common" in turn,
// else fallback.
UnicodeString GetThemePanelText(const UnicodeString& key, const UnicodeString& fallback);

// The search box state of the themes page in the program settings.
void SaveThemeSearchText(const UnicodeString& text);
UnicodeString LoadThemeSearchText();

// One theme of the list: its caption and, right-aligned, its style count. Named by the key.
class TFrameThemeItem : public TFrameStyleListItem {
public:
    TFrameThemeItem(TFrameList* list, int32_t index, TThemeItemEx* theme);
    void Dispose() override;
    // "?no style", "?1 style", "?## styles" with the count.
    static UnicodeString StyleCountText(int32_t count);

    TRef<TThemeItemEx> Theme;
};

class TFrameThemePanel : public TFrameControl {
public:
    explicit TFrameThemePanel(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void VisibleChanged() override;
    void Resize() override;
    void Update() override;
    void BubbleKey(TKeyboardData& key) override;

    // Refills categories and themes from list (nil: empty), keeping the selected theme when it
    // is still there, else the first theme of the active category. Themes read from
    // builtInFolder (with a trailing separator; empty: none is the program's) put their groups
    // first.
    void SetThemeManager(TStyleThemeManager* list, const UnicodeString& builtInFolder = {});
    // Activates the theme's category and selects it (any case); false for a key no theme has
    // (its category, when one has that name, is activated then).
    bool SelectTheme(const UnicodeString& key);
    UnicodeString GetSelectedThemeKey() const;
    UnicodeString GetSelectedThemeGroup() const;
    TThemeItemEx* GetSelectedTheme() const;
    // The raw group of the active category tab, "" when none.
    UnicodeString GetActiveCategory() const;
    // The property list, made in parent on the first call (shown as the panel is).
    TStylePropList* GetPropertyPanel(TFrameControl* parent);
    // A slide's "themeparams" object: its "ID" theme is selected and the property list takes
    // the object as its values.
    void LoadSlideThemeSettings(TIniList* slide);

    // The search box's report: shows the categories and themes that match text in the given
    // fields (sfName, sfCategory, sfAuthor) and whose least picture count is one of filters.
    void ApplySearch(const UnicodeString& text, uint8_t fields,
                     const std::vector<UnicodeString>& filters);
    bool IsSearchActive() const;
    // The distinct least picture counts of all themes, sorted by number, as texts.
    std::vector<UnicodeString> FilterValues() const;

    // Maintenance through Maintenance (asked first), the panel refilled afterwards.
    bool DeleteTheme();
    bool DeleteCategory();
    void RenameTheme();
    void RenameCategory();

    TFrameControl* CategoryHost = nullptr;
    TFrameTabList* Categories = nullptr;
    TFrameListBox* ThemeList = nullptr;
    TStylePropList* PropertyPanel = nullptr;  // attached to its parent; nil until asked for
    TStyleThemeManager* Manager = nullptr;    // not owned
    UnicodeString BuiltInFolder;
    TThemeMaintenance Maintenance{nullptr};
    TRef<TSearchHelper> Search;
    TRef<TSearchKeyNavigateHelper> SearchKeys;
    int64_t CategoryChangeTime = 0;  // ms tick of the last switch still to be shown
    bool CategorySwitchPending = false;
    int32_t UpdateCount = 0;
    bool DeferCategorySwitch = true;
    int32_t ListFills = 0;  // category lists filled (tests count refills)

    // mouse: the right-button press on a theme; nil for the context-menu key.
    std::function<void(TFrameThemePanel* sender, TMouseEx* mouse)> OnThemeContextMenu;
    // A right-button press on a category tab.
    std::function<void(TFrameThemePanel* sender)> OnCategoryContextMenu;
    std::function<void(TFrameThemePanel* sender)> OnThemeDoubleClick;
    std::function<void(TFrameThemePanel* sender)> OnRandomTheme;
    // The selected theme changed (also to none).
    std::function<void(TFrameThemePanel* sender)> OnSelect;

private:
    TFrameList* List() const;
    void FillCategory(const UnicodeString& group, const UnicodeString& select);
    void CategoryChanged();
    void SelectionChanged();
    void SavePropertyValues();
    void RebuildSearch();
    void LayOut();
    bool SelectInList(const UnicodeString& name);
    void SelectFirstVisible();
    void Refill();

    std::map<UnicodeString, TRef<TIniSection>> FSavedValues;  // by upper-case key
    UnicodeString FShownKey;  // the theme whose values the property list shows
    bool ThemeMatches(TThemeItemEx* theme) const;
    void ShowMatchingItems();

    bool FSearching = false;     // a text or a filter narrows the lists
    UnicodeString FSearchText;
    std::vector<UnicodeString> FSearchFilters;
    UnicodeString FSearchQuery;  // folded; empty: no text
    uint8_t FSearchFields = 1;
    std::set<int32_t> FFilter;  // the least picture counts shown while FFilterOn
    bool FFilterOn = false;
    int32_t FSearchRule = 0;
};

TFrameThemePanel* CreateThemePanel(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
