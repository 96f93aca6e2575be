// StylesStartup - the start-up and finishing steps of the styles library.
//
// Fills the settings import's migration hook and the file-kind hooks of the style code. Main
// thread; run after the project library's steps.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> StylesModuleSteps();

}  // namespace kov
