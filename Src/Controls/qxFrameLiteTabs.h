// qxFrameLiteTabs - the light tab strip: one flat row of equally wide tabs drawn by the strip
// itself (body, indicator line, separators), with hot tracking and one selected tab.
//
// Colours come from a theme shared by all strips of one style set (kept on its style item
// "LiteTabs"). Fires Change (1) after a tab was added and after the selected tab changed. Main
// thread only; the parent owns the strip, the strip its captions.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <vector>

namespace kov {

class TControlStyles;
class TFrameCaption;

class TLiteTabsTheme : public TRefObject {
public:
    explicit TLiteTabsTheme(TControlStyles* styles);
    TControlStyles* Styles = nullptr;  // not counted
    TColor32 Background = 0, SelectedBody = 0, HotBody = 0, NormalBody = 0, SelectedLine = 0,
             HotLine = 0, SelectedSeparator = 0, NormalLine = 0, BarColor = 0;
};

// The style set's theme (made on first use); shared.
TRef<TLiteTabsTheme> GetLiteTabsTheme(TControlStyles* styles);

class TFrameLiteTabs : public TFrameControl {
public:
    explicit TFrameLiteTabs(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Resize() override;
    // The 1-based number of the tab under the point; 0 for none or when disabled.
    int32_t HitTest(int32_t x, int32_t y) override;
    int32_t GetPreferredWidth() override;

    void SetTheme(TRef<TLiteTabsTheme> theme);
    TFrameCaption* AddTab(const UnicodeString& caption);
    void AddTabs(const std::vector<UnicodeString>& captions);
    int32_t GetTabCount() const { return int32_t(Captions.size()); }
    TFrameCaption* GetCaption(int32_t index) const;
    void SetTabIndex(int32_t index);
    void SetIndicatorAtBottom(bool flag);
    // x(i): where tab i (1-based) ends; x(0) is the left margin.
    int32_t Boundary(int32_t i);
    void Layout();

    TRef<TLiteTabsTheme> Theme;
    std::vector<TFrameCaption*> Captions;
    int32_t TabIndex = 0;
    int32_t HotIndex = -1;
    int32_t BarHeight = 0;
    bool IndicatorAtBottom = false;
    bool Flat = false;
    int32_t LeftMargin = 3, RightMargin = 3;

private:
    void DrawTab(TDrawSurfaceEx* surface, int32_t i, int32_t top, int32_t bottom);
};

TFrameLiteTabs* CreateLiteTabs(TFrameControl* parent);
// A flat strip 24 pixels high at 96 dots per inch with a 1-pixel bar; sets its style set's
// shared theme to the bar look.
TFrameLiteTabs* CreateLiteTabsBar(TFrameControl* parent);

}  // namespace kov
