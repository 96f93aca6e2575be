// ExportStartup - the start-up and finishing steps of the export library.
//
// One table in dependency order (Startup.h): programs run it after the show library's.
// Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> ExportModuleSteps();

}  // namespace kov
