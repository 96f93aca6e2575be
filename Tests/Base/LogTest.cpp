/*
 * Checks what a log writes and who owns the installed one. Most tests drive a TKeptLog through the
 * typed write calls and then compare the finished lines, so formatting is judged as a whole.
 * Thread id, clock and debug output are replaced for the length of a scope, which makes the
 * expected texts exact. The last test works on the global log instead, where SetLog takes over the
 * object it is given.
 */
#include "BaseBackEnd.h"
#include "BaseSeam.h"
#include "KovTest.h"
#include "qxBackEnd.h"
#include "SysLog.h"
#include "qxLog.h"
#include <mutex>
#include <string>
#include <vector>

namespace kov {
namespace {

// A log that keeps its lines.
class TKeptLog : public TLog {
public:
    void Output(const UnicodeString& line) override
    {
        // Output and Taken share this lock, so a line arriving from another thread cannot move the
        // vector while it is being copied. The tests here read Lines directly, after their writes
        // on the same thread.
        std::lock_guard lock(FLock);
        Lines.push_back(line);
    }
    std::vector<UnicodeString> Taken()
    {
        std::lock_guard lock(FLock);
        return Lines;
    }
    std::vector<UnicodeString> Lines;

private:
    std::mutex FLock;
};

// The value has three hex digits on purpose: the expected "#01A4" then also proves the padding to
// four.
uint32_t FakeThreadId()
{
    return 0x1A4;
}

struct LineCase {
    bool ThreadId, Time;
    const char16_t* Prefix;
    const char16_t* Line;
    const char* Why;
};
constexpr LineCase kLines[] = {
    {false, false, u"", u"x", "plain: the text alone"},
    {false, false, u"P:", u"P:x", "the prefix goes first"},
    {true, false, u"", u"#01A4 x", "thread id in four hex digits"},
    {false, true, u"", u"[1234] x", "milliseconds since module start"},
    {true, true, u"", u"#01A4 [1234] x", "both: id, then time"},
    {true, true, u"P:", u"P:#01A4 [1234] x", "the prefix before the head"},
};

TEST(Log, LinesHaveThePrefixTheThreadIdAndTheTime)
{
    test::TLeakCheck leaks;
    test::TManualClock clock;
    const uint32_t savedStart = LogStartTick;
    // Starts as a copy of the current back end, so replacing one entry leaves the others working.
    TBaseBackEnd fakeIds = BaseBackEnd();
    fakeIds.LogThreadId = &FakeThreadId;
    const TBackEndScope<TBaseBackEnd> scope(BaseBackEnd(), fakeIds);
    uint32_t now;
    auto log = New<TKeptLog>();
    log->GetTick(now);
    // With the clock standing still, the log's elapsed time is now - (now - 1234) = 1234, the
    // number in the table. The start tick is global and has to be put back at the end.
    LogStartTick = now - 1234;
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.Why);
        // One log serves all rows, so its old line is dropped and every setting is written again.
        log->Lines.clear();
        log->ShowThreadId = c.ThreadId;
        log->ShowTime = c.Time;
        log->Prefix = c.Prefix;
        log->WriteLine(u"x");
        ASSERT_EQ(log->Lines.size(), 1u);
        EXPECT_EQ(log->Lines[0], c.Line);
    }
    LogStartTick = savedStart;
}

TEST(Log, TypedWritesFormatTheirValues)
{
    test::TLeakCheck leaks;
    auto log = New<TKeptLog>();
    log->WriteInt(u"n=", -42, u";");
    log->WriteFloat(u"x=", 2.5);
    log->WriteFloat(u"third=", 1.0 / 3.0);
    log->WriteBool(u"b=", true, u"!");
    // The middle value is 2^32 + 7 and is expected as 7: the array is written from the low 32 bits
    // of each slot, read as signed, so -1 stays -1.
    const int64_t slots[] = {5, 0x100000007LL, -1};
    log->WriteIntArray(u"a=", slots);
    const double floats[] = {0.5, 3.0};
    log->WriteFloatArray(u"f=", floats);
    log->WritePoint(u"p=", TPoint{3, -4});
    EXPECT_EQ(log->Lines, (std::vector<UnicodeString>{
                              u"n=-42;", u"x=2.5", u"third=0.333333333333333", u"b=True!",
                              u"a=5, 7, -1", u"f=0.5, 3", u"p=3, -4"}));
}

TEST(Log, StopwatchesTellTheirTimeAndGoOn)
{
    test::TLeakCheck leaks;
    test::TManualClock clock;
    auto log = New<TKeptLog>();
    log->StartTimer("load");
    clock.Advance(250);
    // Stopping reads the watch without ending it, so the second stop gives 250 + 50 = 300. A name
    // that was never started gives 0 instead of failing.
    log->StopTimer("load");
    clock.Advance(50);
    log->StopTimer("load", u"again ", u" ms");
    log->StopTimer("never");
    uint32_t start;
    log->GetTick(start);
    clock.Advance(7);
    log->WriteElapsed(u"took ", start, u"ms");
    EXPECT_EQ(log->Lines, (std::vector<UnicodeString>{u"load: 250 ms.", u"again 300 ms",
                                                       u"never: 0 ms.", u"took 7ms"}));
}

TEST(Log, TheDumpLogWritesNothing)
{
    test::TLeakCheck leaks;
    std::vector<UnicodeString> seen;
    auto keep = [&seen](const UnicodeString& line) { seen.push_back(line); };
    auto log = New<TDumpLog>();
    log->OutputMethod = TLogOutputMethod::Of(keep);
    log->WriteInt(u"n=", 1);
    EXPECT_TRUE(seen.empty());
}

// The seam takes a plain function, which cannot capture a local, so the target vector is reached
// through this pointer. It must be set before the seam is installed.
std::vector<UnicodeString>* gDebugLines = nullptr;
void KeepDebugLine(const UnicodeString& text)
{
    gDebugLines->push_back(text);
}

TEST(SysLog, DebugOutputJoinsTextNumberAndSuffix)
{
    std::vector<UnicodeString> lines;
    gDebugLines = &lines;
    {
        const TSeamScope<TBaseSeam> seam(BaseSeam(), {.DebugOutput = &KeepDebugLine});
        DebugOutput(u"a", 5, u"b");
        DebugOutput(u"a");
        // kNoLogNumber stands for "no number": text and suffix are joined with nothing between
        // them.
        DebugOutput(u"a", kNoLogNumber, u"b");
    }
    EXPECT_EQ(lines, (std::vector<UnicodeString>{u"a5b", u"a", u"ab"}));
}

class TCountedLog : public TLog {
public:
    explicit TCountedLog(int* freed) : Freed(freed) {}
    void Dispose() override
    {
        // The counter lives outside the log, so the test can still read it once the log is gone.
        ++*Freed;
        TLog::Dispose();
    }
    int* Freed;
};

TEST(SysLog, SettingALogFreesThePreviousOneAndNilInstallsADumpLog)
{
    int freed = 0;
    SetLog(new TCountedLog(&freed));
    TLog* mine = GetLog();
    // Freeing the old log without comparing first would leave the installed pointer dangling here.
    SetLog(mine);
    EXPECT_EQ(freed, 0) << "the same log again changes nothing";
    SetLog(nullptr);
    EXPECT_EQ(freed, 1);
    EXPECT_NE(dynamic_cast<TDumpLog*>(GetLog()), nullptr);
}

}  // namespace
}  // namespace kov
