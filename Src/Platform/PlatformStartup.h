// PlatformStartup - the start-up and finishing steps of the platform layer's modules.
//
// One table in dependency order (Startup.h): programs and test mains run it after the base and
// imaging tables and before the libraries that use the platform. Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> PlatformModuleSteps();

}  // namespace kov
