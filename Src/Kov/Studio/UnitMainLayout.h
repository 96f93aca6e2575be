// UnitMainLayout - the main window's layout: the whole client area split horizontally into the
// top strip (tool bars), the upper work area, the splitter, the lower area (the slide panel),
// the bottom strip (tool bars) and the status strip, with the lower area's height kept per
// layout (slide list or timeline) in the program settings.
//
// Pixel values are at scale 1: strips are 33, 41 and 23 high, the splitter 6, scaled with the
// vertical scale. The upper and lower areas are empty panels here; the file browser, preview and
// slide panel units fill them. Main thread only; the main window owns the panel.
#pragma once
#include "qxCommFrameControls.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include <cstdint>

namespace kov {

class TMainFrame;
class TSplitterPanel;

// What the layout reads and keeps (the program settings' heights and switches).
struct TMainLayoutState {
    bool TimelineMode = false;    // the timeline layout (else the slide list)
    bool SlidesMaximized = false;  // not stored
    int32_t SlideViewHeight = 180;
    int32_t TimelineHeight = 250;
    bool Started = false;  // the main window finished its start-up: splitter moves are stored
};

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
    // trunc(v x vertical scale), as the strips and splitter are scaled.
    int32_t TruncY(double v);
    int32_t RoundY(double v);

    TFrameControl* OwnerControl = nullptr;  // not owned
    TMainLayoutState* State = nullptr;      // the window's; not owned
    TFramePanel* TopStrip = nullptr;        // children
    TFramePanel* UpperArea = nullptr;
    TSplitterPanel* HorzSplitter = nullptr;
    TFramePanel* LowerArea = nullptr;
    TFramePanel* BottomStrip = nullptr;
    TFramePanel* StatusStrip = nullptr;
    int32_t LayoutLock = 0;
};

}  // namespace kov
