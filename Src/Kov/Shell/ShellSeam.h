// ShellSeam - what the authoring program's shell (its start, run modes and dialogs) asks of the
// program that uses it.
//
// The program's wiring installs it once at start-up (ShellSeam().Install); it is optional:
// without it every member keeps the default written beside it.
#pragma once
#include "qxSeam.h"
#include <cstdint>
#include <functional>

namespace kov {

class TQxForm;

struct TShellSeam {
    // Makes the editor's main window (the main window's library, above the shell); the form
    // owns itself. Default (null): an empty main window.
    TQxForm* (*MainWindow)() = nullptr;
    // Today as a day number (days since 1 January 1970, UTC), the update checks' clock.
    // Default (empty): the system's clock (tests set a day).
    std::function<int64_t()> Today = {};
};

// The installed shell seam.
TSeamSlot<TShellSeam>& ShellSeam();

}  // namespace kov
