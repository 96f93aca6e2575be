// KovStudioStart - how KovVantorStudio starts: its run modes, the shutdown watchdog, the exit
// code of an escaped exception, and the editor's first window.
//
// Argument 1 picks the mode by exact, case-sensitive comparison: the export pipeline's worker
// processes ("-encoder", "-frameserver", "-audserver"), the users' command-line jobs
// ("--export", "--publish"), "--help", and the editor for anything else. The mode bodies are
// handed in (the program's main passes the libraries' entries; tests pass their own). Main
// thread, except the watchdog's own thread, which only sleeps and then ends the process.
#pragma once
#include "SysObj.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TQxForm;

enum class TStudioRunMode : uint8_t {
    Editor,
    Encoder,
    FrameServer,
    AudioServer,
    Export,
    Publish,
    Help,
};

// The mode of argument 1 (an absent argument is the empty text: the editor).
TStudioRunMode SelectRunMode(const UnicodeString& arg1);

// Process exit codes of the program's own failures.
inline constexpr int kExitShutdownHung = 1;
inline constexpr int kExitUncaught = 217;
inline constexpr int32_t kShutdownTimeoutMs = 15000;

// The shutdown watchdog. Once armed (by the application's terminate request or by Dispose,
// whichever comes first) the process has the timeout to end; then it exits with 1 at once.
class TTerminateHelper : public TRefObject {
public:
    // Installs Start as the application's terminate hook when there is an application.
    explicit TTerminateHelper(int32_t timeoutMs);
    void Dispose() override;  // arms the watchdog when the hook did not
    // Installs the terminate hook on the application made since.
    void HookApplication();
    // Starts the watchdog thread unless it was started before.
    void Start();
    bool Armed() const { return FArmed.load(); }
    int32_t StartCount() const { return FStarts.load(); }

private:
    void TerminateHook(TRefObject* sender);
    int32_t FTimeoutMs;
    std::atomic<bool> FArmed{false};
    std::atomic<int32_t> FStarts{0};
    bool FHooked = false;
};

// The watchdog of the running mode (RunStudio's); nil outside it. Borrowed.
extern TTerminateHelper* CurrentTerminateHelper;

// From now on an exception that escapes every handler ends the process with 217, after one line
// on standard error that says what it was.
void InstallUncaughtExceptionExit();

// What each mode runs; args[0] is the program. Each returns the process's exit code.
struct TStudioModes {
    using TEntry = std::function<int32_t(const std::vector<UnicodeString>& args)>;
    TEntry Worker;   // "-encoder", "-frameserver", "-audserver" with argument 2 (empty if none)
    TEntry Export;   // "--export ..."
    TEntry Publish;  // "--publish ..."
    TEntry Editor;   // everything else
};

// Runs the mode of args[1] under a watchdog of timeoutMs that arms when the mode ends (or when
// the application is asked to terminate). "--help" prints the switches on standard output and
// gives 0. A missing or incomplete "Settings.ini" is reported on standard error and gives 1;
// any other exception escaping the editor or a worker mode ends the process with 217, after a
// line on standard error with its text.
// The users' jobs ("--export", "--publish") report what escapes on standard error and give 1.
int32_t RunStudio(const std::vector<UnicodeString>& args, const TStudioModes& modes,
                  int32_t timeoutMs = kShutdownTimeoutMs);

// The switches as "--help" prints them.
const char* StudioHelpText();

// The editor: the application with its window system, the program object, then the main
// window ("MainWindow") once the options are loaded, and the message loop until the window is
// closed. 0 after a normal close; 1 without a display. An exception that ends it is shown in a
// message box of its own (closed by the user) before it passes on.
int32_t RunEditorMode(const std::vector<UnicodeString>& args);
// The editor's start-up callback: creates and shows the main window, the shell seam's
// MainWindow (ShellSeam.h; without it an empty window). Returns the form (owned by itself: it
// is freed when closed, which ends the application).
TQxForm* CreateMainWindow();

}  // namespace kov
