// qxFrameTabPanel - the tab panel: a tab list (inside a scrolling host) beside or above a page
// area; every tab gets a page panel on first request, the active tab's page fills the page
// area, and Ctrl+Tab / Ctrl+Shift+Tab move between tabs.
//
// Pages are made on request and kept; they are children of the page area, found through a tag
// on their tab. Fires 101 after the active page changed. Main thread only; the parent owns the
// panel, the panel its parts.
#pragma once
#include "qxCommFrameControls.h"
#include <cstdint>

namespace kov {

class TFrameScrollPanel;
class TFrameTab;
class TFrameTabList;

// The helper's event after the active page changed.
constexpr int32_t kTabPageChanged = 101;

// A scrolling host: a control filled by a scroll panel holding a vertical tab list named name.
// The tab list is stored in tabList; the caller's parent owns the host.
TFrameControl* CreateTabListHost(TDrawFrame* frame, const UnicodeString& name,
                                 TFrameTabList*& tabList);

class TFrameTabPanel : public TFrameControl {
public:
    explicit TFrameTabPanel(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override { return 0; }
    int32_t GetPreferredWidth() override;

    void SetColor(TColor32 color);
    void SetMinWidth(int32_t width);
    TFrameScrollPanel* ScrollPanel() const;
    int32_t GutterWidth() const;

    TFrameTabList* TabList = nullptr;
    TFrameControl* Host = nullptr;
    int32_t MinWidth = 0;
    bool TabsAtBottom = false;
};

class TPageTag : public TRefObject {
public:
    TFramePanel* Page = nullptr;
    TFrameTab* Tab = nullptr;
};

class TFrameTabListHelper : public TFramePanel {
public:
    explicit TFrameTabListHelper(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void BubbleKey(TKeyboardData& key) override;

    TFrameTabList* GetTabList() const;
    TFrameTab* GetActiveTab() const;
    // The page of the entry at index (made on first request); nil out of range.
    TFramePanel* GetPage(int32_t index);
    void SetColor(TColor32 color);
    void SetMinTabWidth(int32_t width);
    void Layout();

    TFrameTabPanel* TabPanel = nullptr;
    TFramePanel* PageArea = nullptr;

private:
    TFramePanel* PageOf(TFrameTab* tab) const;
    void ShowPage(TFrameTab* tab, bool show);
};

TFrameTabListHelper* CreateTabListHelper(TDrawFrame* frame, const UnicodeString& name);

}  // namespace kov
