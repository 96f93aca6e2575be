// SysLock - the lowest layer of locking and timing.
#include "SysLock.h"
#include "SysLockPriv.h"
#include "qyExceptions.h"
#include <algorithm>
#include <atomic>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace kov {

namespace syslock {

namespace {

// The locks a thread holds, so that its end can mark them abandoned.
struct TOwnedExitList {
    std::vector<std::shared_ptr<TOwnedLockState>> Held;
    // Runs when the thread ends. Locks still in Held were never fully released, so each is freed
    // here and its waiters are woken.
    ~TOwnedExitList()
    {
        const std::thread::id me = std::this_thread::get_id();
        for (auto& state : Held) {
            std::lock_guard lock(state->M);
            // Skips an entry this thread no longer owns, so that another owner's state is never
            // reset.
            if (state->Owner != me)
                continue;
            state->Owner = std::thread::id();
            state->Depth = 0;
            state->AbandonPending = true;
            state->Cv.notify_all();
        }
    }
};

TOwnedExitList& OwnedExitList()
{
    thread_local TOwnedExitList list;
    return list;
}

}  // namespace

// Only the outermost take can wait; the owner coming back merely raises Depth. Two takes therefore
// need two Release calls before another thread gets in.
TOwnedWait TOwnedLock::Acquire(uint32_t ms)
{
    TOwnedLockState& s = *FState;
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(s.M);
    if (s.Owner == me) {
        ++s.Depth;
        return TOwnedWait::Acquired;
    }
    if (!TimedWait(s.Cv, lock, ms, [&s] { return s.Owner == std::thread::id(); }))
        return TOwnedWait::TimedOut;
    s.Owner = me;
    s.Depth = 1;
    // Registered on the outermost take only, so a lock stands in the list once however deep it is
    // held, and the final Release erases that single entry. The shared pointer keeps the state
    // alive even if the lock object is destroyed first.
    OwnedExitList().Held.push_back(FState);
    // Read and cleared under M, so exactly one taker learns of the abandonment.
    const bool abandoned = std::exchange(s.AbandonPending, false);
    return abandoned ? TOwnedWait::Abandoned : TOwnedWait::Acquired;
}

bool TOwnedLock::Release()
{
    TOwnedLockState& s = *FState;
    std::lock_guard lock(s.M);
    if (s.Owner != std::this_thread::get_id())
        return false;
    // With Depth 2 this leaves 1 and the thread keeps the lock; from 1 it reaches 0 and the lock
    // is given up below.
    if (--s.Depth > 0)
        return true;
    auto& held = OwnedExitList().Held;
    const auto it = std::find(held.begin(), held.end(), FState);
    if (it != held.end())
        held.erase(it);
    s.Owner = std::thread::id();
    // Under the lock: a waiter that takes the lock may free it at once.
    s.Cv.notify_all();
    return true;
}

}  // namespace syslock

struct TSysLockRec {
    syslock::TOwnedLock Lock;
};

namespace {

// Module state lives on the heap for the whole process: threads that outlive the module's end
// may still touch it while static destructors run.
struct TSysLockGlobals {
    std::atomic<uint32_t> StartTime{0};
    std::atomic<bool> ShuttingDown{false};
    std::mutex ComLock;
    std::condition_variable ComChanged;
    int32_t ComCount = 0;
    std::mutex PoolLock;
    std::vector<TSysLockRec*> Pool;
    std::atomic<bool> Manual{false};
    std::atomic<uint32_t> ManualValue{0};
    std::mutex ManualLock;
    std::condition_variable ManualMoved;
    std::atomic<int32_t> ProcessorCount{0};
};

TSysLockGlobals& SysLockGlobals()
{
    static TSysLockGlobals* g = new TSysLockGlobals;
    return *g;
}

uint32_t MonotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The 64-bit sum is cut to its low 32 bits: 4294968 s gives 4294968000 ms, which is returned
    // as 704.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace

uint32_t RawTimeMs()
{
    TSysLockGlobals& g = SysLockGlobals();
    if (g.Manual.load(std::memory_order_acquire))
        return g.ManualValue.load(std::memory_order_acquire);
    return MonotonicMs();
}

void SetManualTime(bool on)
{
    TSysLockGlobals& g = SysLockGlobals();
    std::lock_guard lock(g.ManualLock);
    // Seeded only on the change from off to on, and before Manual is set, so a reader that sees
    // manual mode finds a valid value. Switching on twice keeps a value moved by hand.
    if (on && !g.Manual.load())
        g.ManualValue.store(MonotonicMs());
    g.Manual.store(on);
    // Sleepers in SysSleep recheck their condition; switching off ends their sleep at once.
    g.ManualMoved.notify_all();
}

bool ManualTimeOn()
{
    return SysLockGlobals().Manual.load(std::memory_order_acquire);
}

void SetManualTimeMs(uint32_t value)
{
    TSysLockGlobals& g = SysLockGlobals();
    std::lock_guard lock(g.ManualLock);
    g.ManualValue.store(value);
    g.ManualMoved.notify_all();
}

void AdvanceManualTime(uint32_t ms)
{
    TSysLockGlobals& g = SysLockGlobals();
    std::lock_guard lock(g.ManualLock);
    g.ManualValue.fetch_add(ms);
    g.ManualMoved.notify_all();
}

void SysSleep(uint32_t ms)
{
    TSysLockGlobals& g = SysLockGlobals();
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    if (!g.Manual.load(std::memory_order_acquire)) {
        // Splits the time into seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        // A signal may cut the sleep short; nanosleep then writes the remaining time back to ts,
        // and the loop sleeps just that rest.
        while (nanosleep(&ts, &ts) != 0) {
        }
        return;
    }
    std::unique_lock lock(g.ManualLock);
    const uint32_t start = g.ManualValue.load();
    g.ManualMoved.wait(lock, [&] {
        // The unsigned difference stays right across a wrap: from start 4294967290 to value 10 it
        // is 16 ms.
        return !g.Manual.load() || g.ManualValue.load() - start >= ms;
    });
}

uint32_t SysTickCount()
{
    return RawTimeMs() - SysLockGlobals().StartTime.load(std::memory_order_relaxed);
}

uint32_t RawTimeOfTick(uint32_t tick)
{
    // Undoes the subtraction in SysTickCount modulo 2^32, so it also holds when either counter has
    // wrapped.
    return tick + SysLockGlobals().StartTime.load(std::memory_order_relaxed);
}

void InitSysLock(TSysLock& lock)
{
    TSysLockGlobals& g = SysLockGlobals();
    auto* rec = new TSysLockRec;
    std::lock_guard guard(g.PoolLock);
    g.Pool.push_back(rec);
    lock = rec;
}

void EnterSysLock(TSysLock& lock)
{
    KOV_ASSERT(lock);
    // A lock left by an ended thread is taken like a free one.
    const syslock::TOwnedWait r = lock->Lock.Acquire(kInfinite);
    // An unlimited wait returns only once the lock is taken, so TimedOut cannot come back here.
    KOV_ASSERT(r != syslock::TOwnedWait::TimedOut);
}

void LeaveSysLock(TSysLock& lock)
{
    if (lock)
        lock->Lock.Release();
}

bool ThreadComInit()
{
    TSysLockGlobals& g = SysLockGlobals();
    std::lock_guard lock(g.ComLock);
    // Tested under the lock that FinishSysLockModule holds when it sets the flag: once that is
    // set, the count can no longer rise.
    if (g.ShuttingDown.load())
        return false;
    // Nothing to start per thread on this platform; the count lets exit wait for the workers.
    ++g.ComCount;
    return true;
}

void ThreadComDone()
{
    TSysLockGlobals& g = SysLockGlobals();
    std::lock_guard lock(g.ComLock);
    --g.ComCount;
    g.ComChanged.notify_all();
}

int32_t ComThreadCount()
{
    TSysLockGlobals& g = SysLockGlobals();
    std::lock_guard lock(g.ComLock);
    return g.ComCount;
}

void* InterlockedCompareExchangePtr(void*& target, void* newValue, void* comparand)
{
    std::atomic_ref<void*> ref(target);
    // On failure this writes the current value into comparand; on success comparand already equals
    // the old value.
    ref.compare_exchange_strong(comparand, newValue, std::memory_order_seq_cst);
    return comparand;  // the old value either way
}

int32_t GetProcessorCount()
{
    TSysLockGlobals& g = SysLockGlobals();
    // Threads may race to the first query; each then asks the system itself and stores its answer,
    // so no lock is needed.
    int32_t n = g.ProcessorCount.load(std::memory_order_relaxed);
    if (n == 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf gives -1 on failure, which becomes 1 here.
        n = online > 0 ? static_cast<int32_t>(online) : 1;
        g.ProcessorCount.store(n, std::memory_order_relaxed);
    }
    return n;
}

void InitSysLockModule()
{
    // The main thread's own start (ThreadComInit's work on other platforms) needs nothing here.
    TSysLockGlobals& g = SysLockGlobals();
    // Makes SysTickCount begin at 0 from this moment.
    g.StartTime.store(RawTimeMs());
    g.ShuttingDown.store(false);
}

bool WaitForComThreads(uint32_t ms)
{
    TSysLockGlobals& g = SysLockGlobals();
    std::unique_lock lock(g.ComLock);
    return syslock::TimedWait(g.ComChanged, lock, ms, [&g] { return g.ComCount <= 0; });
}

void FinishSysLockModule()
{
    TSysLockGlobals& g = SysLockGlobals();
    {
        // The block ends before the wait because WaitForComThreads takes ComLock itself, and
        // locking this non-recursive mutex twice would deadlock.
        std::lock_guard lock(g.ComLock);
        g.ShuttingDown.store(true);
    }
    // Workers still running may hold pooled locks: then the pool stays as it is.
    if (!WaitForComThreads(5000))
        return;
    std::lock_guard guard(g.PoolLock);
    while (!g.Pool.empty()) {
        // Every TSysLock variable set from the pool dangles after this and must not be entered
        // again.
        delete g.Pool.back();
        g.Pool.pop_back();
    }
}

}  // namespace kov
