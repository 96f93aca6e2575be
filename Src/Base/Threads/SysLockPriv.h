// SysLockPriv - the waiting primitives under the lock, thread and monitor modules.
//
// Private to the base library. TimedWait measures its limit on the system's millisecond counter, so it
// follows the manual clock of the tests. TOwnedLock is a recursive lock that knows its owner
// thread: when that thread ends while holding it, the lock becomes free and the next thread to
// take it is told that it was abandoned (once).
#pragma once
#include "SysLock.h"
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kov::syslock {

// How often a wait measured on the manual clock looks at the clock again. The manual clock
// cannot wake a waiter that sleeps on its own condition, so such waits go in short slices.
inline constexpr std::chrono::milliseconds kManualSlice{1};

// As TimedWait, with the ms counted from startRaw (a RawTimeMs value read earlier) instead of from
// the call: time that passed before the call counts, so a clock moved on in between is never
// waited for again.
template <class Pred>
bool TimedWaitSince(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    uint32_t startRaw, uint32_t ms, Pred pred)
{
    if (pred())
        return true;
    if (!ManualTimeOn()) {
        const uint32_t spent = RawTimeMs() - startRaw;
        return spent < ms && cv.wait_for(lock, std::chrono::milliseconds(ms - spent), pred);
    }
    while (!pred()) {
        if (RawTimeMs() - startRaw >= ms)
            return false;
        cv.wait_for(lock, kManualSlice);
    }
    return true;
}

// Waits on cv (lock held) until pred() holds or ms milliseconds of the system's clock have
// passed; kInfinite waits without limit. Returns pred().
template <class Pred>
bool TimedWait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms,
               Pred pred)
{
    if (ms == kInfinite) {
        cv.wait(lock, pred);
        return true;
    }
    if (pred())
        return true;
    if (ms == 0)
        return false;
    if (!ManualTimeOn())
        return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
    return TimedWaitSince(cv, lock, RawTimeMs(), ms, pred);
}

enum class TOwnedWait { Acquired, Abandoned, TimedOut };

struct TOwnedLockState {
    std::mutex M;
    std::condition_variable Cv;
    std::thread::id Owner;  // empty: free
    int32_t Depth = 0;
    bool AbandonPending = false;  // the last owner ended holding it; told to the next taker
};

class TOwnedLock {
public:
    TOwnedLock() : FState(std::make_shared<TOwnedLockState>()) {}
    TOwnedLock(const TOwnedLock&) = delete;
    TOwnedLock& operator=(const TOwnedLock&) = delete;

    // Takes the lock within ms (re-entrant for the owner). Abandoned: taken, and the previous
    // owner had ended while holding it.
    TOwnedWait Acquire(uint32_t ms);
    // Leaves one level; false when the caller does not own the lock.
    bool Release();

private:
    // Shared with the owner thread's exit list, which may outlive this object.
    std::shared_ptr<TOwnedLockState> FState;
};

}  // namespace kov::syslock
