// SysLog - the process-wide current log and the debugger output.
#include "SysLog.h"
#include "BaseBackEnd.h"
#include "BaseSeam.h"
#include "OsText.h"
#include "qxLog.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdio>
#include <unistd.h>
#include <sys/syscall.h>

namespace kov {

namespace {

std::atomic<TLog*> gCurrentLog{nullptr};

void DebugOutputToStdErr(const UnicodeString& text)
{
    // The newline joins the text before the single write, so output from another thread cannot
    // fall between them.
    const std::string line = ToOsText(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

uint32_t SysLogThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

}  // namespace

TLog* GetLog()
{
    return gCurrentLog.load(std::memory_order_acquire);
}

void SetLog(TLog* log)
{
    // SetDefaultLog calls back with a fresh, non-null log, so this goes one level deep.
    if (!log) {
        SetDefaultLog();
        return;
    }
    // The exchange hands each old log to one caller only, so it is freed once.
    TLog* old = gCurrentLog.exchange(log, std::memory_order_acq_rel);
    if (old != log)
        Free(old);
}

void SetDefaultLog()
{
    // The module's stand-in log is its own, not the program's: it stays out of leak reports.
    TLog* log = New<TDumpLog>().Detach();
    ExcludeFromLeakReport(log);
    SetLog(log);
}

void DebugOutput(const UnicodeString& text, int32_t n, const UnicodeString& suffix)
{
    // Folds the number and suffix into the text and calls again with the defaults: "n=", 5, " ms"
    // goes out as "n=5 ms".
    if (n != kNoLogNumber) {
        DebugOutput(text + IntToStr(n) + suffix);
        return;
    }
    if (!suffix.empty()) {
        DebugOutput(text + suffix);
        return;
    }
    if (const auto& output = BaseSeam().Get().DebugOutput)
        output(text);
    else
        DebugOutputToStdErr(text);
}

void InitSysLogModule()
{
    SetDefaultLog();
    BaseBackEnd().LogThreadId = &SysLogThreadId;
}

void FinishSysLogModule()
{
    // The pointer is cleared before the log is freed, so later GetLog calls return null.
    Free(gCurrentLog.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace kov
