// Dev3DStartup - the start-up and finishing steps of the 3D layer's modules.
//
// One table in dependency order (Startup.h): programs and test mains run it after the base,
// imaging and platform tables. Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> Dev3DModuleSteps();

}  // namespace kov
