// StudioStartup - the start-up and finishing steps of the editor's main window library: it
// installs the main window as the editor's first window.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

class TQxForm;

std::span<const TModuleStep> StudioModuleSteps();
// The form "MainWindow" with its TMainFrame, shown. The form frees itself when closed, which
// ends the application.
TQxForm* CreateStudioMainWindow();

}  // namespace kov
