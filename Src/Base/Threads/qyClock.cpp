// qyClock - the system's 64-bit millisecond clock.
#include "qyClock.h"
#include "SysLock.h"
#include "qxDateUtils.h"
#include <atomic>
#include <ctime>

namespace kov {

namespace {

// The raw counter widened to 64 bits as last read (wraps counted), and its value at start.
std::atomic<int64_t> gClockLastWide{0};
std::atomic<int64_t> gClockStartWide{0};

}  // namespace

int64_t GetTickMs64()
{
    int64_t last = gClockLastWide.load(std::memory_order_acquire);
    int64_t wide;
    do {
        const uint32_t t = RawTimeMs();
        const auto lastLow = static_cast<uint32_t>(last);
        wide = (last - lastLow) + t;
        // Only a large step back is the counter wrapping; a small one is taken as it is.
        if (t < lastLow && lastLow - t > 0x7FFFFFFFu)
            wide += int64_t(1) << 32;
    } while (!gClockLastWide.compare_exchange_weak(last, wide, std::memory_order_acq_rel));
    return wide - gClockStartWide.load(std::memory_order_relaxed);
}

void SleepMs(uint32_t ms)
{
    SysSleep(ms);
}

void TimeBeginPeriod(uint32_t /*ms*/) {}

void TimeEndPeriod(uint32_t /*ms*/) {}

namespace {

void FillSystemTime(TSystemTime& t, bool local)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm parts{};
    if (local)
        localtime_r(&ts.tv_sec, &parts);
    else
        gmtime_r(&ts.tv_sec, &parts);
    t.Year = static_cast<uint16_t>(parts.tm_year + 1900);
    t.Month = static_cast<uint16_t>(parts.tm_mon + 1);
    t.DayOfWeek = static_cast<uint16_t>(parts.tm_wday);  // 0 is Sunday, as the record has it
    t.Day = static_cast<uint16_t>(parts.tm_mday);
    t.Hour = static_cast<uint16_t>(parts.tm_hour);
    t.Minute = static_cast<uint16_t>(parts.tm_min);
    t.Second = static_cast<uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    t.Milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

}  // namespace

void GetLocalTimeRec(TSystemTime& t)
{
    FillSystemTime(t, true);
}

void GetSystemTimeRec(TSystemTime& t)
{
    FillSystemTime(t, false);
}

void InitClockModule()
{
    const uint32_t t = RawTimeMs();
    gClockLastWide.store(t);
    gClockStartWide.store(t);
}

}  // namespace kov
