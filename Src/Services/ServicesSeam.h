// ServicesSeam - what the services library (processes, the shell) asks of the program that
// uses it.
//
// The program's wiring installs it once at start-up (ServicesSeam().Install); it is optional:
// without it every member keeps the default written beside it. Installed while nothing starts
// processes or shows messages.
#pragma once
#include "SysDefs.h"
#include "qxSeam.h"
#include <functional>
#include <vector>

namespace kov {

struct TServicesSeam {
    // Shows a message of the shell services (e.g. kProhibitedCommandText) for owner, the
    // caller's window object handed on unchanged (may be null). Default (empty): the text goes
    // to the standard error.
    std::function<void(void* owner, const UnicodeString& text)> ShellMessage = {};
    // Starts a process nobody waits for in place of the system (tests record the argument
    // vectors): gets the argument vector, program first, and the working folder (empty: ours);
    // returns whether the program was started. Default (empty): posix_spawn.
    std::function<bool(const std::vector<UnicodeString>& argv, const UnicodeString& folder)>
        ProcessLaunch = {};
};

// The installed services seam.
TSeamSlot<TServicesSeam>& ServicesSeam();

}  // namespace kov
