// ControlsStartup - the start-up and finishing steps of the control library.
#include "ControlsStartup.h"
#include "qxStdFrameControls.h"
#include "qxStyledControls.h"

namespace kov {

namespace {

constexpr TModuleStep kControlsSteps[] = {
    {"qxStdFrameControls", &InitStdFrameControlsModule, &FinishStdFrameControlsModule},
    {"qxStyledControls", nullptr, &FinishStyledControlsModule},
};

}  // namespace

std::span<const TModuleStep> ControlsModuleSteps()
{
    return kControlsSteps;
}

}  // namespace kov
