// qyClock - the system's 64-bit millisecond clock and thin time services.
//
// GetTickMs64 counts milliseconds from module start and keeps counting across the 32-bit wrap
// of the raw counter (SysLock.h), so it follows the manual clock of the tests too. Any thread;
// no locks.
#pragma once
#include <cstdint>

namespace kov {

struct TSystemTime;

// Milliseconds since module start.
int64_t GetTickMs64();
void SleepMs(uint32_t ms);
// The timer resolution: this platform's timers are fine-grained already; these do nothing.
void TimeBeginPeriod(uint32_t ms);
void TimeEndPeriod(uint32_t ms);
// The present time: local, and in UTC.
void GetLocalTimeRec(TSystemTime& t);
void GetSystemTimeRec(TSystemTime& t);

void InitClockModule();

}  // namespace kov
