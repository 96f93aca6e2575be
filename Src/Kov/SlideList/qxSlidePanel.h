// qxSlidePanel - the lower part of the editor window: the panel that hosts the slide views of
// the current project and keeps them in step with the project's change events.
//
// Not a view itself: it holds the thumbnail view and forwards the project's events to it.
// Main thread only; the parent owns the panel, the panel its view. The project is the
// program's current one (it follows kProjectBecameCurrent and kProjectOpened).
#pragma once
#include "qxCommFrameControls.h"
#include "qxKovSlideView.h"
#include <cstdint>

namespace kov {

class TKovProject;

class TSlidePanel : public TFramePanel {
public:
    // Made on a new child frame of parent and kept covering it (fillParent), or along its bottom
    // edge, HeightPercent of its height within 120 to 210 pixels (scaled).
    TSlidePanel(TFrameControl* parent, TThumbnailerFactory factory = {}, bool fillParent = false);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    // Shows project (nil: none).
    void SetProject(TKovProject* project);
    // Lays the panel out along the parent's bottom edge.
    void FollowParent();

    TKovSlideView* SlideView = nullptr;  // a child: the panel owns it
    int32_t HeightPercent = 25;

private:
    TFrameControl* FParentControl = nullptr;
    TKovProject* FProject = nullptr;
    bool FListening = false;
    bool FFillParent = false;
};

// The panel on a new child frame of parent (parent owns it).
TSlidePanel* CreateSlidePanel(TFrameControl* parent, TThumbnailerFactory factory = {},
                              bool fillParent = false);

}  // namespace kov
