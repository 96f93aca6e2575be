// FileAccessStartup - the start-up and finishing steps of the file-access library's modules.
//
// One table in dependency order (Startup.h): programs and test mains run it after the base and
// imaging libraries' tables. Main thread only.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

// The file-access library's steps.
std::span<const TModuleStep> FileAccessModuleSteps();

}  // namespace kov
