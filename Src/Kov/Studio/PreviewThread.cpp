// PreviewThread - the preview player's watcher.
#include "PreviewThread.h"
#include "winProcessUtils.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>

namespace kov {

namespace {

UnicodeString JoinCommand(const TPreviewCommand& c)
{
    UnicodeString s;
    for (const UnicodeString& a : c) {
        if (!s.empty())
            s += u' ';
        s += a;
    }
    return s;
}

// Waits until pid has ended without reaping it, so its id stays taken (and a signal sent in
// the meantime cannot reach another process) until the caller has forgotten it.
void WaitUntilEnded(int32_t pid)
{
    siginfo_t info{};
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

}  // namespace

TPreviewCommand PreviewPlayerCommand(const UnicodeString& playerExe, int32_t display,
                                     const UnicodeString& showFile, int32_t timeMs)
{
    TPreviewCommand c{playerExe, u"-display", UTF8ToUnicode(std::to_string(display)),
                      u"-filename", showFile};
    if (timeMs >= 1) {
        c.push_back(u"-time");
        c.push_back(UTF8ToUnicode(std::to_string(int64_t(timeMs) + 2)));
    }
    return c;
}

bool TPreviewThread::StartTask(const TPreviewCommand& command)
{
    if (command.empty())
        return false;
    Enter();
    const bool free = fTaskFN.empty() && ExecFN.empty();
    if (free)
        fTaskFN = command;
    Leave();  // the entry woke the worker
    return free;
}

bool TPreviewThread::Busy()
{
    Enter();
    const bool busy = !fTaskFN.empty() || !ExecFN.empty();
    Leave();
    return busy;
}

int32_t TPreviewThread::RunningPid()
{
    Enter();
    const int32_t pid = FPid;
    Leave();
    return pid;
}

void TPreviewThread::Execute()
{
    while (!Terminated()) {
        auto info = New<TPreviewInfo>();
        Enter();
        while (!Terminated() && fTaskFN.empty())
            Wait();
        if (Terminated()) {
            Leave();
            break;
        }
        info->FN = std::move(fTaskFN);
        fTaskFN.clear();
        ExecFN = info->FN;
        Leave();
        try {
            const int32_t pid = SpawnProcess(info->FN);
            if (pid > 0) {
                info->Started = true;
                Enter();
                FPid = pid;
                Leave();
                WaitUntilEnded(pid);
                Enter();
                FPid = 0;
                Leave();
                info->ExitCode = WaitProcess(pid);
            }
        } catch (...) {
            // A failure to start counts as a run that ended; the window becomes usable again.
        }
        Box()->Post(0, info.Detach());
    }
}

void TPreviewThread::HandleMessage(int32_t code, TRefObject*& item)
{
    auto* info = dynamic_cast<TPreviewInfo*>(item);
    if (code != 0 || !info || !OnFinished)
        return;
    Enter();
    const TPreviewCommand waiting = fTaskFN;
    const TPreviewCommand running = ExecFN;
    ExecFN.clear();
    Leave();
    KOV_ASSERT_MSG(waiting.empty(), "PreviewThread: fTaskFN = " + UnicodeToUTF8(JoinCommand(waiting)));
    KOV_ASSERT_MSG(running == info->FN, "PreviewThread: ExecFN<>Result.FN (" +
                                            UnicodeToUTF8(JoinCommand(running)) + " <> " +
                                            UnicodeToUTF8(JoinCommand(info->FN)) + ")");
    OnFinished(this, info->FN, info->Started);
}

void TPreviewThread::Stop(uint32_t graceMs)
{
    // The worker's wait for a task ends with the flag; its wait for the player with the player.
    // The box closes first: nothing of this run reaches the window any more.
    Terminate();
    Enter();
    const int32_t pid = FPid;
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    Leave();
    if (!WaitForMs(graceMs)) {
        Enter();
        if (FPid > 0)
            ::kill(pid_t(FPid), SIGKILL);
        Leave();
        WaitFor();
    }
}

}  // namespace kov
