// SceneStartup - the start-up and finishing steps of the scene library's modules.
//
// One table in dependency order (Startup.h): programs and test mains run it after the 3D
// layer's.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> SceneModuleSteps();

}  // namespace kov
