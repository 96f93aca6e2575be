// qxLog - TLog, a line-oriented diagnostic log with typed writes and named stopwatches, and
// TDumpLog, which discards every line.
//
// A line is the prefix, then (when asked for) "#" and the calling thread's id in four or more
// upper-case hexadecimal digits and a blank, then "[" milliseconds since module start "] ", then
// the text; the output step adds what its medium needs. TLog takes no lock: writers that share a
// log across threads lock in their output step. A stopwatch is started and stopped by one thread.
#pragma once
#include "SysObj.h"
#include "qxDateUtils.h"
#include "qxHashUtils.h"
#include "qyTypes.h"
#include <cstdint>
#include <span>
#include <string_view>

namespace kov {

using TLogOutputMethod = TMethod<void(const UnicodeString& line)>;

class TLog : public TRefObject {
public:
    TLog();  // output goes to the object's own Output
    // Where finished lines go: nothing here.
    virtual void Output(const UnicodeString& line);
    virtual void WriteLine(const UnicodeString& text);

    void WriteInt(const UnicodeString& text, int32_t n, const UnicodeString& suffix = {});
    // x with up to 16 decimals, trailing zeros and a bare point removed.
    void WriteFloat(const UnicodeString& text, double x, const UnicodeString& suffix = {});
    void WriteBool(const UnicodeString& text, bool b, const UnicodeString& suffix = {});
    // The values joined by ", "; each is written as the signed number of its low 32 bits.
    void WriteIntArray(const UnicodeString& text, std::span<const int64_t> values,
                       const UnicodeString& suffix = {});
    void WriteFloatArray(const UnicodeString& text, std::span<const double> values,
                         const UnicodeString& suffix = {});
    void WritePoint(const UnicodeString& text, TPoint p, const UnicodeString& suffix = {});
    // The low 32 bits of the clock (GetTickMs64).
    void GetTick(uint32_t& t);
    // Milliseconds since startTick (a GetTick value).
    void WriteElapsed(const UnicodeString& text, uint32_t startTick,
                      const UnicodeString& suffix = {});
    // Starts (or restarts) the stopwatch name.
    void StartTimer(std::string_view name);
    // Milliseconds since the stopwatch started (0 when it never did); the stopwatch goes on.
    // With text and suffix both empty the line is name + ": " + elapsed + " ms.".
    void StopTimer(std::string_view name, const UnicodeString& text = {},
                   const UnicodeString& suffix = {});

    TLogOutputMethod OutputMethod;
    UnicodeString Prefix;
    bool ShowThreadId = false;
    bool ShowTime = false;

private:
    TIntHashList FTimers;
};

class TDumpLog : public TLog {
public:
    void WriteLine(const UnicodeString& text) override;
};

// GetTickMs64 at module start (low 32 bits), the origin of the lines' times, and the local
// date and time then.
extern uint32_t LogStartTick;
extern TSystemTime LogStartTime;
// The calling thread's id as the log shows it is the base back end's LogThreadId (set at
// start-up).

void InitLogModule();

}  // namespace kov
