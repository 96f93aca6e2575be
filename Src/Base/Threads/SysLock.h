// SysLock - the lowest layer of locking and timing: pooled locks, the millisecond counter,
// sleeping, the processor count and the per-thread start-up hooks of worker threads.
//
// Pooled locks are process-wide recursive locks created once (normally in a module's start-up
// step) and kept until program exit; a lock whose owner thread ended without leaving it counts
// as free again. The millisecond counter follows the system's monotonic clock; tests may stop
// it and move it by hand (SetManualTime), and every timed wait of the system follows it then.
// Any thread may call these functions, except that two threads must not create pooled locks at
// the same moment.
#pragma once
#include <cstdint>

namespace kov {

// A wait of this many milliseconds has no limit.
constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Sleeps the calling thread; with the manual clock, until the clock has moved on by ms.
void SysSleep(uint32_t ms);
// Milliseconds since the module started, wrapping after about 49.7 days. No lock.
uint32_t SysTickCount();
// The raw counter's value (RawTimeMs) at a SysTickCount value.
uint32_t RawTimeOfTick(uint32_t tick);

// The raw millisecond counter under every clock of the system (the monotonic clock, cut to
// 32 bits, so it wraps).
uint32_t RawTimeMs();
// Manual time for tests: while on, RawTimeMs stands still except when moved by hand, and every
// timed wait and sleep of the system measures its time on it. Switching on keeps the current
// value; switching off returns to the monotonic clock.
void SetManualTime(bool on);
bool ManualTimeOn();
void SetManualTimeMs(uint32_t value);
void AdvanceManualTime(uint32_t ms);

// A pooled lock: a handle the pool owns; a variable of this type is set by InitSysLock.
struct TSysLockRec;
using TSysLock = TSysLockRec*;

void InitSysLock(TSysLock& lock);
// Waits without limit; re-entrant for the owner. A lock left behind by an ended thread is
// taken as usual.
void EnterSysLock(TSysLock& lock);
void LeaveSysLock(TSysLock& lock);
inline void SysLockInit(TSysLock& lock) { InitSysLock(lock); }
inline void SysLockEnter(TSysLock& lock) { EnterSysLock(lock); }
inline void SysLockLeave(TSysLock& lock) { LeaveSysLock(lock); }

// Per-thread start of a worker (the hook where a platform's thread services would start).
// False, doing nothing, once the program has begun to shut down; otherwise counts the thread.
bool ThreadComInit();
// The end of what ThreadComInit started; uncounts the thread.
void ThreadComDone();
// Threads between ThreadComInit and ThreadComDone now.
int32_t ComThreadCount();

// Atomic compare-and-exchange of a pointer variable; returns the old value.
void* InterlockedCompareExchangePtr(void*& target, void* newValue, void* comparand);

// Processors of the machine (asked once); at least 1.
int32_t GetProcessorCount();

// Module start-up and end. The end waits up to 5000 ms for counted threads; when some are left
// it leaves the pooled locks alone, else it frees them.
void InitSysLockModule();
void FinishSysLockModule();
// The end's wait: true when no counted thread is left within ms.
bool WaitForComThreads(uint32_t ms);

}  // namespace kov
