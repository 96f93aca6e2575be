// qxShellRun - starting outside programs: a program with one file, or the file with the
// program the desktop associates with it.
//
// No shell is ever involved: the program and the file travel as separate arguments of
// posix_spawn, so blanks, quotes, newlines and shell words in either reach the program as they
// are. A file name starting with "-" is handed over as a path ("./-name"), so no program takes
// it for an option. Started programs are not waited for; a detached reaper collects their exit.
// Main thread (the hook is not guarded).
#pragma once
#include "SysDefs.h"
#include <functional>
#include <vector>

namespace kov {

// Replaces the process start (tests record the argument lists); empty: posix_spawn. Gets the
// argument list, program first; returns whether the program was started.
extern std::function<bool(const std::vector<UnicodeString>& argv)> ProcessLaunchHook;

// Starts argv[0] (looked up on PATH when it holds no "/") with the rest as its arguments.
// False, with the reason in error when given, when it could not be started.
bool LaunchProgram(const std::vector<UnicodeString>& argv, UnicodeString* error = nullptr);

// Starts program with file; an empty program opens file with the desktop's associated program
// ("xdg-open"). False, with the reason in error, when nothing could be started.
bool OpenFileWithProgram(const UnicodeString& file, const UnicodeString& program,
                         UnicodeString* error = nullptr);

// The argument a file is handed over as: "./" in front of a relative name starting with "-".
UnicodeString SafeFileArgument(const UnicodeString& file);

}  // namespace kov
