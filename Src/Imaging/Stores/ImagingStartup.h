// ImagingStartup - the start-up and finishing steps of the imaging library's modules.
//
// One table in dependency order (Startup.h): programs and test mains run it after the base
// library's table. Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

// The imaging library's steps.
std::span<const TModuleStep> ImagingModuleSteps();

}  // namespace kov
