// winShellExecUtils - running what a show asks to run: web and mail addresses, documents and
// programs, guarded against command lines that could do harm.
//
// Nothing goes through a shell. Addresses and documents go to the desktop's opener
// ("xdg-open"); a program is started from an argument vector with posix_spawn. A command line
// whose command word is a known dangerous one (the Windows list, and the POSIX shells, which
// would run anything) is refused with the system's message and never started. Nothing waits
// for what it starts. Main thread.
#pragma once
#include "SysDefs.h"
#include "qxCommandWords.h"
#include <functional>
#include <string>
#include <vector>

namespace kov {

class TQxForm;

// Starts argv (argv[0] a path or a name searched in PATH) in folder; true when it started.
// Tests replace it to record what would run.
using TSpawnFunc = std::function<bool(const std::vector<std::string>& argv,
                                      const std::string& folder)>;
extern TSpawnFunc SpawnHook;
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& folder);

// Opens an address or a document with the desktop's opener. Refused command words give the
// message box and false.
bool ShellOpenGuarded(TQxForm* owner, const UnicodeString& text, const UnicodeString& folder);
// Runs a command line: its first word names a program (run with the other words as its
// arguments) or a document (opened). Refused command words give the message box and false.
bool ShellRunGuarded(TQxForm* owner, const UnicodeString& commandLine,
                     const UnicodeString& folder);
// Prints a file with "lp" when the system has it; false otherwise.
bool ShellPrintFile(const UnicodeString& fileName);

}  // namespace kov
