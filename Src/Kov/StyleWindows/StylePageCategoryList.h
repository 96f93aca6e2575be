// StylePageCategoryList - the category list of the Styles page: one vertical tab per style
// category of every open store, in store order, each store's categories sorted by caption
// (the program's own store, the first, captioned through its "harbel-" texts). Keeps the active
// category across rebuilds; Ctrl+Tab and Ctrl+Shift+Tab move between tabs and wrap around.
//
// The parent owns the panel, the panel its tab list; the stores are the caller's. Main thread
// only.
#pragma once
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <functional>
#include <vector>

namespace kov {

class TFrameTab;
class TFrameTabList;
class TKOVStyleStorage;
struct TMouseEx;

class TFrameKOVStyleCategoryPanel : public TFrameControl {
public:
    TFrameKOVStyleCategoryPanel(TDrawFrame* frame, const std::vector<TKOVStyleStorage*>& stores);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void BubbleKey(TKeyboardData& key) override;
    int32_t GetPreferredWidth() override;

    // -1 when store is open already; else its index once its tabs are added.
    int32_t AddCategoryStore(TKOVStyleStorage* store);
    UnicodeString GetSelectedCategory() const;
    TKOVStyleStorage* GetSelectedCategoryStore() const;
    // Activates the first tab of store whose category is category (any case).
    bool SelectCategory(const UnicodeString& category, TKOVStyleStorage* store);
    // Fills the tabs again, keeping the active category when its store still has it, else the
    // first tab; reports OnChange once.
    void RebuildCategories();

    TFrameControl* Host = nullptr;  // the scrolling host of TabList
    TFrameTabList* TabList = nullptr;
    std::vector<TKOVStyleStorage*> Stores;  // not owned
    std::function<void(TFrameKOVStyleCategoryPanel* sender)> OnChange;
    // mouse: nil (a right-button release on a tab, or the menu key).
    std::function<void(TFrameKOVStyleCategoryPanel* sender, TMouseEx* mouse)> OnMenu;

private:
    struct TCategoryTab {
        UnicodeString Category;
        TKOVStyleStorage* Store = nullptr;
    };
    const TCategoryTab* TabInfo(TFrameTab* tab) const;
    void AddStoreTabs(TKOVStyleStorage* store, bool builtIn);

    std::vector<TCategoryTab> FTabs;  // by tab index
    bool FRebuilding = false;
};

TFrameKOVStyleCategoryPanel* CreateStyleCategoryPanel(TFrameControl* parent,
                                                      const UnicodeString& name,
                                                      const std::vector<TKOVStyleStorage*>& stores);

}  // namespace kov
