// ShowStartup - the start-up and finishing steps of the show library.
//
// One table in dependency order (Startup.h): programs run it after the scene library's.
// Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> ShowModuleSteps();

}  // namespace kov
