// GuiStartup - the start-up and finishing steps of the GUI framework core's modules.
//
// One table in dependency order (Startup.h): programs and test mains run it after the platform
// layer's table. It installs the SDL application as the application-creation hook, the SDL
// form controller as the controller of every form, and the cursor loaders. Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> GuiModuleSteps();

}  // namespace kov
