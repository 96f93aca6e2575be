// MediaStartup - the start-up and finalisation steps of the media library.
//
// A program that links the media library runs these after the base library's steps
// (StartModules in Startup.h). Main thread.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> MediaModuleSteps();

}  // namespace kov
