// StylePageStartup - the start-up and finishing steps of the style windows library.
//
// Installs the text look-ups of the style and theme windows (their own sections of the language
// files); finishing removes them, so that every look-up gives its fallback again. Main thread;
// run after the styles library's steps.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

std::span<const TModuleStep> StyleWindowsModuleSteps();

}  // namespace kov
