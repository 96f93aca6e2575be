// TransitionsStartup - the start-up and finishing steps of the transition catalogue library.
//
// One table in dependency order (Startup.h): programs run it after the base library's table.
// Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> TransitionsModuleSteps();

}  // namespace kov
