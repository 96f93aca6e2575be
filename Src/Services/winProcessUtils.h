// winProcessUtils - starting processes: from an argument vector or from a command line, waited
// for or left to run, and the programs started when the program ends.
//
// No shell is ever involved: every start is posix_spawn with an argument vector, so blanks,
// quotes, newlines and shell words reach the program as they are. A started process gets the
// caller's environment, default signal handling, its own process group and no open file of ours
// but the standard three. A process nobody waits for is collected by one reaper thread as soon
// as it ends, so none stays behind as a zombie (SIGCHLD is never ignored). The services seam's
// ProcessLaunch, where installed, starts the processes nobody waits for in place of the system.
// Any thread, except where noted.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {


// The longest command line RunProcess takes, in UTF-16 units.
inline constexpr size_t kMaxCommandLine = 32768;

// Starts args[0] with args (args[0] is also the process's argv[0]) in folder (empty: ours);
// args[0] without a "/" is looked up on PATH. The process id, which the caller waits for
// (WaitProcess); -1 when it could not start, with the reason in error when given.
int32_t SpawnProcess(const std::vector<UnicodeString>& args, const UnicodeString& folder = {},
                     UnicodeString* error = nullptr);
// Waits for a started process: its exit code, 128 + the signal when a signal ended it, -1 when
// it cannot be waited for.
int32_t WaitProcess(int32_t pid);
// SpawnProcess and WaitProcess; -1 when it could not start.
int32_t RunProcessAndWait(const std::vector<UnicodeString>& args);

// Starts argv[0] with the rest as its arguments and leaves it to run (the reaper collects it);
// through the services seam's ProcessLaunch when one is installed. False, with the reason in
// error when given, when it could not be started. With outputFile the process's standard
// output goes to that file, made anew (its standard error stays ours).
bool LaunchProgram(const std::vector<UnicodeString>& argv, UnicodeString* error = nullptr,
                   const UnicodeString& folder = {}, const UnicodeString& outputFile = {});

// Starts a command line, split into its argument vector by the Windows rules (SplitCommandLine):
// with wait, returns once the process has ended (its exit code is not read). A line longer than
// kMaxCommandLine, an empty one, or a program that cannot start gives false and starts nothing.
// showMode (0 default, 1 hidden, 2 maximised, 3 minimised) is a request the desktop's window
// manager decides on; programs started here get none.
bool RunProcess(const UnicodeString& commandLine, bool wait, uint8_t showMode = 0);

// Registers a program to start when this program ends (its restart): an executable regular file,
// started with the argument vector [fileName] and nothing else. False, and nothing registered,
// for anything else. Registering twice starts twice. Main thread.
bool RunOnExit(const UnicodeString& fileName);
// Starts the registered programs, in registration order, and empties the list; runs by itself
// at program end (the first registration arranges it). A start that fails does not stop the
// others.
void RunExitPrograms();

}  // namespace kov
