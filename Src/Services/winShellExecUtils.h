// winShellExecUtils - handing commands, addresses and documents to the desktop, guarded against
// command lines that could do harm, and showing a file in the file manager.
//
// Nothing goes through a shell. Addresses, documents and folders go to the desktop's opener
// ("xdg-open") as one argument; a program is started from an argument vector
// (winProcessUtils). A command line whose command word is a refused one (qxCommandWords) is
// never started: the owner is told through the services seam's ShellMessage (ServicesSeam.h).
// Nothing waits for what it starts. Main thread.
#pragma once
#include "SysDefs.h"
#include "qxCommandWords.h"
#include <functional>

namespace kov {

// Result codes of ShellExecuteFromWindow, as the shell of Windows gives them.
inline constexpr int32_t kShellFileNotFound = 2;
inline constexpr int32_t kShellPathNotFound = 3;
inline constexpr int32_t kShellStarted = 42;  // anything above 32 is a success

// Opens file (a program, a document, a folder or an address) with parameters, in folder (empty:
// ours). A program (an executable file, or a name found on PATH) is started with its
// parameters split into words (SplitCommandLine); an address, a document or a folder goes to
// the desktop's opener as one argument ("./" before a leading "-"), parameters dropped.
// kShellStarted, kShellFileNotFound when the file is missing from an existing folder,
// kShellPathNotFound when its folder is missing too, or 0 when it could not start. The
// prohibited-command filter is the caller's.
int32_t ShellExecuteFromWindow(void* owner, const UnicodeString& file,
                               const UnicodeString& parameters, const UnicodeString& folder);

// Runs a command list (command lines separated by commas outside quotes) when every line of it
// passes the filter; the first refused line refuses the whole list with one message and runs
// nothing. Each line runs as program and parameters (SplitProgramParameters); a line that is
// not found is tried again unquoted, and without parameters by its file name in folder, then
// as folder/program. False when refused.
bool ShellExecuteCommands(const UnicodeString& commands, const UnicodeString& folder,
                          void* owner = nullptr);
// ShellExecuteCommands for the window of a form (may be null).
bool RunCommandsFromForm(void* form, const UnicodeString& commands, const UnicodeString& folder);

// Opens an address or a document with the desktop's opener, as one argument. A refused command
// word gives the message and false.
bool ShellOpenGuarded(void* owner, const UnicodeString& text, const UnicodeString& folder);
// ShellOpenGuarded for a web page, whose opener may find no browser only after it started:
// when the opener cannot start, or ends with a failure within kOpenerVerdictMs, failed runs on
// the main thread (at once, or posted from the thread that waits for the opener). False when it
// could not start or the address was refused.
inline constexpr int32_t kOpenerVerdictMs = 15000;
bool OpenWebPage(void* owner, const UnicodeString& address, std::function<void()> failed);
// Runs one command line: its first word names a program (run with the other words as its
// arguments) or a document (opened). A refused command word gives the message and false.
bool ShellRunGuarded(void* owner, const UnicodeString& commandLine, const UnicodeString& folder);
// Prints a file with "lp" when the system has it; false otherwise.
bool ShellPrintFile(const UnicodeString& fileName);

// Starts program with file as its one argument; an empty program opens file with the desktop's
// associated program ("xdg-open"). A program whose command word is refused starts nothing.
// False, with the reason in error, when nothing could be started. With an empty program and
// noOpener given, the opener's verdict is waited for as OpenWebPage does: noOpener runs on the
// main thread when the desktop found no program for the file (the opener failed).
bool OpenFileWithProgram(const UnicodeString& file, const UnicodeString& program,
                         UnicodeString* error = nullptr, std::function<void()> noOpener = {});
// The argument a file is handed over as: "./" in front of a relative name starting with "-".
UnicodeString SafeFileArgument(const UnicodeString& file);

// Shows path in the file manager: a folder opened, a file (or a missing path) selected in its
// folder through the desktop's FileManager1 service ("gdbus"), or, where that service does
// not answer, its folder opened. The filter does not apply.
void ShowInExplorer(const UnicodeString& path);

}  // namespace kov
