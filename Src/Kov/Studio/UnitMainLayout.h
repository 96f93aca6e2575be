// UnitMainLayout - the main window's layout: the whole client area split horizontally into the
// top strip (tool bars), the upper work area, the splitter, the lower area (the slide panel),
// the bottom strip (tool bars, view tabs, collapse and zoom buttons) and the status strip, with
// the lower area's height kept per layout (slide list or timeline) in the program settings; and
// the upper work area split vertically into the file browser and the embedded preview.
//
// Pixel values are at scale 1: strips are 33, 41 and 23 high, the splitter 6, scaled with the
// vertical scale. The file browser, preview and timeline tool bar are plain panels here that
// their units fill. Main thread only; the main window owns the panels.
#pragma once
#include "qxCommFrameControls.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameBorder;
class TFrameLiteTabs;
class TFrameSpeedButton;
class TKOVFormMiddlePanel;
class TMainFrame;
class TSplitterPanel;

// What the layout reads and keeps (the program settings' heights and switches).
struct TMainLayoutState {
    bool TimelineMode = false;    // the timeline layout (else the slide list)
    bool MainLayout = false;      // the layout the slide list tab last set
    bool SlidesMaximized = false;  // not stored
    bool TableViewOfSlideList = false;  // the slide list tab shows the table
    int32_t SlideViewHeight = 180;
    int32_t TimelineHeight = 250;
    int32_t FullScrSlideItemSize = 184;  // thumbnail size in the maximised slide list
    bool Started = false;  // the main window finished its start-up: splitter moves are stored
};

// The two pictures of the collapse button at scale (the horizontal one): the embedded picture
// itself at exactly 1, else a copy of trunc(size x scale).
TRef<TImage> CollapseButtonImage(bool collapsed, double scale);

class TKOVFormHorzPanel : public TFramePanel {
public:
    // On a child frame of owner's control; takes the owner control's size.
    TKOVFormHorzPanel(TDrawFrame* frame, TFrameControl* ownerControl, TMainLayoutState* state);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    void LayoutChildren();
    // Puts the splitter where the stored lower-area height wants it.
    void PlaceSplitter(int32_t h, bool moveBar);
    void BeginLayout() { ++LayoutLock; }
    void EndLayout() { LayoutLock = LayoutLock > 0 ? LayoutLock - 1 : 0; }
    // The lower area's height for h, at least 140 and leaving the upper area 70 (scaled).
    void SetLowerAreaHeight(int32_t h);
    void ApplyLowerAreaHeight(int32_t h);
    int32_t GetSplitterExtra() const;
    // Collapses the upper area (the maximised slide list) or brings it back.
    void SetUpperCollapsed(bool collapsed);
    void UpdateCollapseButtonImage(bool collapsed);
    // trunc(v x vertical scale), as the strips and splitter are scaled.
    int32_t TruncY(double v);
    int32_t TruncX(double v);
    int32_t RoundY(double v);

    TFrameControl* OwnerControl = nullptr;  // not owned
    TMainLayoutState* State = nullptr;      // the window's; not owned
    TFramePanel* TopStrip = nullptr;        // children
    TFramePanel* UpperArea = nullptr;
    TSplitterPanel* HorzSplitter = nullptr;
    TFramePanel* LowerArea = nullptr;
    TFramePanel* BottomStrip = nullptr;
    TFramePanel* StatusStrip = nullptr;
    TFrameLiteTabs* ViewTabs = nullptr;
    TFrameSpeedButton* CollapseButton = nullptr;
    TFrameSpeedButton* ZoomInButton = nullptr;
    TFrameSpeedButton* ZoomOutButton = nullptr;
    TKOVFormMiddlePanel* MiddlePanel = nullptr;  // in the upper area; set by the window
    int32_t LayoutLock = 0;
    int32_t SavedSplitterY = 0;
    bool UpperCollapsed = false;
    // What the strip's controls ask of the window (unset: nothing happens).
    std::function<void()> OnTabChanged;
    std::function<void()> OnCollapseClick;
    std::function<void(double delta)> OnZoomTimeline;  // +0.02 or -0.02
    // The slide panel's top border line, hidden while the upper area is collapsed.
    std::function<void(bool shown)> OnSlidePanelTopLine;
};

// The upper work area: the file browser at the left, the splitter, the embedded preview at the
// right, and under the browser the timeline tool bar's strip in the timeline layout.
class TKOVFormMiddlePanel : public TFramePanel {
public:
    TKOVFormMiddlePanel(TDrawFrame* frame, TFrameControl* ownerControl, TMainLayoutState* state);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void Update() override;

    void CreateTimelineStrip();
    void ShowTimelineStrip(bool visible);
    void LayoutChildren();
    // The file browser's change notice: without postpone it (re)starts the wait; with it only
    // a pending wait starts again.
    void FolderChangeNotice(bool postpone);

    TFrameControl* OwnerControl = nullptr;  // not owned
    TMainLayoutState* State = nullptr;
    TFramePanel* FileBrowser = nullptr;  // children
    TSplitterPanel* MiddleSplitter = nullptr;
    TFramePanel* PreviewPane = nullptr;
    TFramePanel* TimelineStrip = nullptr;
    TFrameBorder* TimelineBorder = nullptr;
    int64_t FolderChangeTick = 0;  // 0: none pending
    // The clock of the folder-change wait (ms); tests put their own.
    std::function<int64_t()> Clock;
    // The window's folder-changed handler.
    std::function<void()> OnFolderChanged;
    // The lower area's extra (the window's GetSplitterExtra); unset: 1.
    std::function<int32_t()> SplitterExtra;
    // The preview's control bar height as the last layout set it.
    int32_t PreviewBarHeight = 0;

private:
    int64_t Now();
};

}  // namespace kov
