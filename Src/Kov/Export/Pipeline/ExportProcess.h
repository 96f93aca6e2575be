// ExportProcess - starting the export's helper processes (the program itself in another mode,
// the disc muxer) from argument arrays, never through a shell, so no path is ever split or
// interpreted.
//
// Any thread. The caller owns a started process: it waits for it (WaitProcess) or leaves it.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <vector>

namespace kov {

// The running program's own file.
UnicodeString OwnProgramPath();
// Starts args[0] with args (args[0] is also the process's argv[0]); args[0] without a "/" is
// looked up on PATH. The process id, or -1 when it could not start.
int32_t SpawnProcess(const std::vector<UnicodeString>& args);
// Waits for a started process: its exit code, 128 + the signal when a signal ended it, -1 when
// it cannot be waited for.
int32_t WaitProcess(int32_t pid);
// SpawnProcess and WaitProcess; -1 when it could not start.
int32_t RunProcessAndWait(const std::vector<UnicodeString>& args);

}  // namespace kov
