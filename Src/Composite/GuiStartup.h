// GuiStartup - the start-up and finishing steps of the GUI framework core's modules.
//
// One table in dependency order (Startup.h): programs and test mains run it after the platform
// layer's table. From its start the programs' CreateApplication (CreateSDLApplication) makes
// SDL applications; it installs the SDL form controller as the controller of every form, and
// the cursor loaders. Main thread only.
#pragma once
#include "Startup.h"
#include <cstdint>
#include <span>

namespace kov {

std::span<const TModuleStep> GuiModuleSteps();

// The screen's pixels per inch (asked on the main thread on first use; 96 on other threads
// before that, and outside the GUI core's start and end): the programs install it as the
// imaging seam's IconPixelsPerInch.
int32_t ScreenPixelsPerInch();

}  // namespace kov
