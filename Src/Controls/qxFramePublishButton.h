// qxFramePublishButton - the publish button of the main window's tool bar.
//
// Tool bars lay it out edge to edge (its full height, no margin); its state images, caption and
// click handling come with the tool bar's item controls. Main thread only.
#pragma once
#include "qxFrameControls.h"

namespace kov {

class TFramePublishButton : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
};

}  // namespace kov
