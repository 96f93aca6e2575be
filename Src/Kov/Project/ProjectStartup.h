// ProjectStartup - the start-up and finishing steps of the project library.
//
// One table in dependency order (Startup.h): programs run it after the file-access library's.
// Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> ProjectModuleSteps();

}  // namespace kov
