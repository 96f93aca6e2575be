// PreviewThread - the worker that runs the player on a preview and waits for it to end.
//
// The main window hands over one command (the player and its arguments) at a time; the worker
// starts it with posix_spawn (never through a shell), waits for the process and posts the end
// back, so OnFinished runs on the main thread once per accepted command, whether the player
// ran or could not start. Not the preview itself: the window writes the show document. Main
// thread except Execute; the worker and the main thread share only the two command fields and
// the running process's id, under the monitor.
#pragma once
#include "qxAppPostman.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

using TPreviewCommand = std::vector<UnicodeString>;  // the program, then its arguments

// One finished run, posted from the worker to the main thread.
class TPreviewInfo : public TRefObject {
public:
    TPreviewCommand FN;
    bool Started = false;
    int32_t ExitCode = -1;  // 128 + the signal when a signal ended it
};

class TPreviewThread : public TAppPostMonitor {
public:
    // Main thread, after the process has ended (or failed to start).
    std::function<void(TPreviewThread* sender, const TPreviewCommand& command, bool started)>
        OnFinished;

    // Accepts command when no other is waiting or running; true when accepted (the worker
    // wakes). An empty command is refused.
    bool StartTask(const TPreviewCommand& command);
    // A command is waiting or its player runs (its end not yet handled).
    bool Busy();
    // The running player's process id, 0 when none runs.
    int32_t RunningPid();
    // Stops the worker: a running player is asked to end (SIGTERM; SIGKILL when it has not
    // ended within graceMs), the worker is waited for. Main thread; the monitor may be freed
    // afterwards.
    void Stop(uint32_t graceMs = 3000);

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    TPreviewCommand fTaskFN;  // waiting to be run
    TPreviewCommand ExecFN;   // taken by the worker, its end not yet reported back
    int32_t FPid = 0;         // the running player
};

// The player's arguments for a preview: "-display" n, "-filename" file and, for a start at
// timeMs >= 1, "-time" timeMs + 2 (the player starts a millisecond before the time it is
// given, and the extra one keeps the slide boundary itself on the slide that begins there).
TPreviewCommand PreviewPlayerCommand(const UnicodeString& playerExe, int32_t display,
                                     const UnicodeString& showFile, int32_t timeMs);

}  // namespace kov
