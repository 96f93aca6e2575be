// ControlsStartup - the start-up and finishing steps of the control library.
//
// One table in dependency order (Startup.h), run after the GUI core's: it fills the creation
// hooks of buttons, check boxes, radio buttons, speed buttons, scroll bars and tab controls
// with the styled classes. Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> ControlsModuleSteps();

}  // namespace kov
