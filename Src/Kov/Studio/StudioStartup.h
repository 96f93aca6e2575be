// StudioStartup - the start-up and finishing steps of the editor's main window library: it
// installs the main window as the editor's first window.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

class TQxForm;

std::span<const TModuleStep> StudioModuleSteps();
// Only the finishing of the file browser's process-wide services (StudioModuleSteps holds it
// too): for a host that shows the main window's parts without installing it, such as the tests.
// Without it the drive manager's mount watcher runs on, and the threads' module waits for it at
// exit.
std::span<const TModuleStep> FileBrowserModuleSteps();
// The form "MainWindow" with its TMainFrame, shown. The form frees itself when closed, which
// ends the application.
TQxForm* CreateStudioMainWindow();

}  // namespace kov
