// ObjectsStartup - the start-up and finishing steps of the object model's modules.
//
// One table in dependency order (Startup.h): programs and test mains run it after the imaging
// library's table. Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

// The object model's steps.
std::span<const TModuleStep> ObjectsModuleSteps();

}  // namespace kov
