// ControlLibStartup - the start-up and finishing steps of the control library's modules.
//
// One table (Startup.h): programs and test mains run it after the GUI core's table. It fills
// the library's replaceable factories. Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> ControlLibModuleSteps();

}  // namespace kov
