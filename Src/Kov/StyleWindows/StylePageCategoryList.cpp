// StylePageCategoryList - the category list of the Styles page.
#include "StylePageCategoryList.h"
#include "StylePageLists.h"
#include "qxCaseFolding.h"
#include "qxControlsCommon.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameTabPanel.h"
#include "qxInputTypes.h"
#include "qxKOVStyleStorage.h"
#include "qxTabOptionsList.h"
#include "qyStringUtils.h"
#include <algorithm>

namespace kov {

TFrameKOVStyleCategoryPanel::TFrameKOVStyleCategoryPanel(
    TDrawFrame* frame, const std::vector<TKOVStyleStorage*>& stores)
    : TFrameControl(frame), Stores(stores)
{
    Host = CreateTabListHost(CreateChildFrame(), u"TabList", TabList);
    // Subscribed before the first fill; the changes of active tab during that fill are held back
    // by FRebuilding.
    TabList->GetEvents()->Add(fcActiveControlChanged, this);
    RebuildCategories();
}

// Unsubscribes while the list is still there, then clears the pointer, so that the selection
// getters answer with nothing and RebuildCategories returns at once.
void TFrameKOVStyleCategoryPanel::Dispose()
{
    if (TabList)
        TabList->GetEvents()->Remove(fcActiveControlChanged, this);
    TabList = nullptr;
    TFrameControl::Dispose();
}

// Returns the place of the new store, or -1 for null or a store already present, which would
// otherwise show its tabs twice. In an empty panel the added store takes place 0 and so counts as
// built in.
int32_t TFrameKOVStyleCategoryPanel::AddCategoryStore(TKOVStyleStorage* store)
{
    if (!store || std::find(Stores.begin(), Stores.end(), store) != Stores.end())
        return -1;
    Stores.push_back(store);
    RebuildCategories();
    return int32_t(Stores.size()) - 1;
}

// FTabs runs parallel to the tab list, so a tab's position finds its entry. The pointer leads into
// the vector and is good only until FTabs next changes.
const TFrameKOVStyleCategoryPanel::TCategoryTab* TFrameKOVStyleCategoryPanel::TabInfo(
    TFrameTab* tab) const
{
    const int32_t i = tab && TabList ? TabList->IndexOf(tab) : -1;
    return i >= 0 && i < int32_t(FTabs.size()) ? &FTabs[size_t(i)] : nullptr;
}

UnicodeString TFrameKOVStyleCategoryPanel::GetSelectedCategory() const
{
    const TCategoryTab* t = TabInfo(TabList ? TabList->GetActiveTab() : nullptr);
    return t ? t->Category : UnicodeString();
}

TKOVStyleStorage* TFrameKOVStyleCategoryPanel::GetSelectedCategoryStore() const
{
    const TCategoryTab* t = TabInfo(TabList ? TabList->GetActiveTab() : nullptr);
    return t ? t->Store : nullptr;
}

// Both store and category must match, since two stores may have categories of the same name. The
// name is compared ignoring case, and a matching tab that cannot be selected is passed over.
bool TFrameKOVStyleCategoryPanel::SelectCategory(const UnicodeString& category,
                                                 TKOVStyleStorage* store)
{
    for (size_t i = 0; i < FTabs.size(); ++i) {
        if (FTabs[i].Store != store || !SameText(FTabs[i].Category, category))
            continue;
        TFrameTab* tab = TabList->GetTab(int32_t(i));
        if (!tab || !TabList->IsSelectable(tab))
            continue;
        TabList->SetActiveControl(tab);
        return true;
    }
    return false;
}

void TFrameKOVStyleCategoryPanel::AddStoreTabs(TKOVStyleStorage* store, bool builtIn)
{
    std::vector<UnicodeString> categories;
    store->CollectSubtypes(categories);
    std::vector<std::pair<UnicodeString, UnicodeString>> tabs;  // caption, category
    for (const UnicodeString& c : categories)
        tabs.emplace_back(StyleCategoryCaption(c, builtIn), c);
    // Sorts by the caption shown, within this store only, so the stores' groups stay in the order
    // of Stores. Categories with equal captions keep the order in which the store gave them.
    std::stable_sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) {
        return CompareStr(a.first, b.first, true) < 0;
    });
    for (const auto& [caption, category] : tabs) {
        TFrameTab* tab = TabList->InsertTab(TabList->GetCount(), caption);
        // Leaving before the push_back keeps FTabs the same length as the tab list, which TabInfo
        // relies on.
        if (!tab)
            break;  // the list is full
        tab->SetName(category);
        tab->GetEvents()->Add(fcMouseEvent, this);
        FTabs.push_back({category, store});
    }
}

// Fills the list anew and restores the earlier selection if it still exists, otherwise takes the
// first selectable tab. OnChange fires once at the end, even when the same category is selected
// again.
void TFrameKOVStyleCategoryPanel::RebuildCategories()
{
    if (!TabList)
        return;
    // Deleting and selecting tabs can change the active one; the flag keeps HandleEvent from
    // reporting these half-way states.
    FRebuilding = true;
    // The selection must be read before the tabs are deleted, because it is looked up through
    // FTabs.
    const UnicodeString keepCategory = GetSelectedCategory();
    TKOVStyleStorage* keepStore = GetSelectedCategoryStore();
    TabList->BeginUpdate();
    // Deletes from the end, so the remaining tabs keep their positions.
    while (TabList->GetCount() > 0)
        TabList->DeleteTab(TabList->GetCount() - 1);
    FTabs.clear();
    // A null entry gets no tabs but still holds its place, so only the store at place 0 is treated
    // as built in.
    for (size_t i = 0; i < Stores.size(); ++i)
        if (Stores[i])
            AddStoreTabs(Stores[i], i == 0);
    TabList->EndUpdate();
    if (keepCategory.empty() || !SelectCategory(keepCategory, keepStore)) {
        for (int32_t i = 0; i < TabList->GetCount(); ++i)
            if (TFrameTab* tab = TabList->GetTab(i); tab && TabList->IsSelectable(tab)) {
                TabList->SetActiveControl(tab);
                break;
            }
    }
    Resize();
    FRebuilding = false;
    if (OnChange)
        OnChange(this);
}

void TFrameKOVStyleCategoryPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcActiveControlChanged && sender == TabList) {
        if (!FRebuilding && OnChange)
            OnChange(this);
        return;
    }
    // Mouse events of the tabs end here whatever they are; only a right-button release opens the
    // menu. The param is tested because it is read as the mouse data.
    if (code == fcMouseEvent && param && dynamic_cast<TFrameTab*>(sender)) {
        const auto& mouse = *static_cast<TMouseEx*>(param);
        if (mouse.Kind == fkUp && mouse.Button == fbRight && OnMenu)
            OnMenu(this, nullptr);
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameKOVStyleCategoryPanel::BubbleKey(TKeyboardData& key)
{
    // The base class goes first, and a key it has handled is left alone.
    TFrameControl::BubbleKey(key);
    if (key.Handled || key.Kind != kdKeyDown || !TabList)
        return;
    const uint8_t mods = key.Shift & kModifierBits;
    // The menu key counts only without modifiers, and it is taken even when no OnMenu is set.
    if (key.Key == vkApps && mods == 0) {
        key.Handled = true;
        if (OnMenu)
            OnMenu(this, nullptr);
    } else if (key.Key == vkTab && (mods & ssCtrl)) {
        // Ctrl+Tab goes forward and Ctrl+Shift+Tab back. Handled takes the result of the call, so
        // a false result leaves the key unhandled.
        key.Handled = (mods & ssShift) ? TabList->SelectPrevious(true) : TabList->SelectNext(true);
    }
}

void TFrameKOVStyleCategoryPanel::Resize()
{
    TFrameControl::Resize();
    if (Host)
        Host->SetBoundsRect({0, 0, Width(), Height()});
}

int32_t TFrameKOVStyleCategoryPanel::GetPreferredWidth()
{
    return TabList ? TabList->GetPreferredWidth() : 0;
}

TFrameKOVStyleCategoryPanel* CreateStyleCategoryPanel(TFrameControl* parent,
                                                      const UnicodeString& name,
                                                      const std::vector<TKOVStyleStorage*>& stores)
{
    return HandToParent(new TFrameKOVStyleCategoryPanel(parent->CreateChildFrame(), stores),
                        name);
}

}  // namespace kov
