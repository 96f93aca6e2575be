// ShellStartup - the start-up and finishing steps of the authoring program's shell.
//
// One table in dependency order (Startup.h): the program runs it after the project and player
// libraries' tables. Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> ShellModuleSteps();

}  // namespace kov
