// qxLog - the diagnostic log and its line format.
#include "qxLog.h"
#include "BaseBackEnd.h"
#include "qxUTF8.h"
#include "qyClock.h"

namespace kov {

// Turns typed values into text lines and hands them to an output method. The typed writers build
// their text and pass it to the virtual WriteLine, which adds the prefix and the optional head, so
// an override such as TDumpLog's governs them all. Times are the low 32 bits of the clock,
// subtracted unsigned. InitLogModule has to run before the first timed line, or times count from
// tick 0.
uint32_t LogStartTick = 0;
TSystemTime LogStartTime;

namespace {

uint32_t LogTickNow()
{
    return static_cast<uint32_t>(GetTickMs64());
}

// Widens byte by byte, which is right only for ASCII such as the digits passed here.
UnicodeString LogAscii(std::string_view s)
{
    return UnicodeString(s.begin(), s.end());
}

}  // namespace

TLog::TLog() : OutputMethod(this, &TLog::Output) {}

void TLog::Output(const UnicodeString& /*line*/) {}

void TLog::WriteLine(const UnicodeString& text)
{
    if (!ShowThreadId && !ShowTime) {
        if (OutputMethod)
            OutputMethod(Prefix + text);
        return;
    }
    UnicodeString head;
    // May be unset; the line then goes out without an id even when ShowThreadId is on.
    const auto threadId = BaseBackEnd().LogThreadId;
    if (ShowThreadId && threadId)
        head += u"#" + IntToHex(threadId(), 4) + u" ";
    if (ShowTime) {
        // Unsigned subtraction survives one wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const uint32_t ms = LogTickNow() - LogStartTick;
        head += u"[" + LogAscii(std::to_string(ms)) + u"] ";
    }
    if (OutputMethod)
        OutputMethod(Prefix + head + text);
}

void TLog::WriteInt(const UnicodeString& text, int32_t n, const UnicodeString& suffix)
{
    WriteLine(text + IntToStr(n) + suffix);
}

void TLog::WriteFloat(const UnicodeString& text, double x, const UnicodeString& suffix)
{
    WriteLine(text + FloatToStrTrim(x, 16) + suffix);
}

void TLog::WriteBool(const UnicodeString& text, bool b, const UnicodeString& suffix)
{
    WriteLine(text + (b ? u"True" : u"False") + suffix);
}

void TLog::WriteIntArray(const UnicodeString& text, std::span<const int64_t> values,
                         const UnicodeString& suffix)
{
    UnicodeString line = text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += u", ";
        // Only the low 32 bits count: 4294967295 is written as -1.
        line += IntToStr(static_cast<int32_t>(static_cast<uint32_t>(values[i])));
    }
    WriteLine(line + suffix);
}

void TLog::WriteFloatArray(const UnicodeString& text, std::span<const double> values,
                           const UnicodeString& suffix)
{
    UnicodeString line = text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += u", ";
        line += FloatToStrTrim(values[i], 16);
    }
    WriteLine(line + suffix);
}

void TLog::WritePoint(const UnicodeString& text, TPoint p, const UnicodeString& suffix)
{
    // Widened to reuse the array writer, so the point (3, -4) reads "3, -4".
    const int64_t values[] = {p.X, p.Y};
    WriteIntArray(text, values, suffix);
}

void TLog::GetTick(uint32_t& t)
{
    t = LogTickNow();
}

void TLog::WriteElapsed(const UnicodeString& text, uint32_t startTick,
                        const UnicodeString& suffix)
{
    WriteLine(text + LogAscii(std::to_string(LogTickNow() - startTick)) + suffix);
}

void TLog::StartTimer(std::string_view name)
{
    // The list holds signed values; StopTimer casts back to unsigned and gets the same bits.
    FTimers.SetValue(name, static_cast<int32_t>(LogTickNow()));
}

void TLog::StopTimer(std::string_view name, const UnicodeString& text,
                     const UnicodeString& suffix)
{
    // The entry is only read, so one stopwatch can report several times from the same start.
    const int32_t at = FTimers.IndexOf(name);
    const uint32_t elapsed =
        at < 0 ? 0 : LogTickNow() - static_cast<uint32_t>(FTimers.Items[at].Value);
    const UnicodeString ms = LogAscii(std::to_string(elapsed));
    if (text.empty() && suffix.empty())
        WriteLine(UTF8ToUnicode(name) + u": " + ms + u" ms.");
    else
        WriteLine(text + ms + suffix);
}

// Callers such as WriteInt still build their text before it is dropped here.
void TDumpLog::WriteLine(const UnicodeString& /*text*/) {}

void InitLogModule()
{
    GetLocalTimeRec(LogStartTime);
    LogStartTick = static_cast<uint32_t>(GetTickMs64());
}

}  // namespace kov
