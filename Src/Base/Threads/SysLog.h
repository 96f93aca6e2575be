// SysLog - the process-wide current log and the debugger output.
//
// The current log is a TDumpLog (which discards every line) unless a program installs another;
// the module owns it. GetLog may be called from any thread; SetLog is meant for start-up.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

class TLog;

// The current log; never nil between the module's start and end. Borrowed: valid until the
// next SetLog.
TLog* GetLog();
// Installs log (the module owns it from now on) and frees the previous one; the same object
// changes nothing; nil installs a fresh TDumpLog.
void SetLog(TLog* log);
void SetDefaultLog();

// The value of n that means "no number".
constexpr int32_t kNoLogNumber = INT32_MIN;
// Sends text + n (unless kNoLogNumber) + suffix to the debugger output as one line: the base
// seam's DebugOutput, by default the standard error (there is no system debugger channel to
// write to here).
void DebugOutput(const UnicodeString& text, int32_t n = kNoLogNumber,
                 const UnicodeString& suffix = {});

void InitSysLogModule();
void FinishSysLogModule();

}  // namespace kov
