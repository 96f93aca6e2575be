/*
 * Checks locks, events and threads with real threads, including owners that end while they hold a
 * lock. Under a TManualClock time passes only when a test advances it. A test therefore either
 * moves the clock through DriveUntil until a condition holds, or leaves it still and uses
 * FinishesInTime to show that a call did not need to wait. Signals and atomics carry results and
 * order between the threads, and helper threads are joined before the locals they use go away.
 * TGatedThread supplies a body whose start and end a test can observe and control.
 */
#include "KovTest.h"
#include "SysLock.h"
#include "SysLog.h"
#include "Startup.h"
#include "qxLog.h"
#include "qyThreads2.h"
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace kov {
namespace {

// Pooled locks

TEST(PooledLock, IsRecursiveAndFreeAgainWhenItsOwnerEndsHoldingIt)
{
    TSysLock lock = nullptr;
    InitSysLock(lock);
    EnterSysLock(lock);
    // The same thread enters twice; a lock that is not recursive would block here. Two leaves are
    // needed to match.
    EnterSysLock(lock);
    LeaveSysLock(lock);
    LeaveSysLock(lock);
    std::thread([&lock] { EnterSysLock(lock); }).join();  // ends without leaving
    // A lock still held by the ended thread would block forever; the time limit turns that into a
    // failed test.
    EXPECT_TRUE(test::FinishesInTime([&lock] {
        EnterSysLock(lock);
        LeaveSysLock(lock);
    }));
}

// The clock under every wait

TEST(ManualClock, SleepsAndTicksMoveOnlyWhenTheClockIsMoved)
{
    test::TManualClock clock;
    const uint32_t tick = SysTickCount();
    clock.Advance(250);
    // Only the difference is compared, as the starting tick is arbitrary; unsigned subtraction
    // also stays right when the counter wraps.
    EXPECT_EQ(SysTickCount() - tick, 250u);
    std::atomic<uint32_t> slept{0};
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        const uint32_t from = RawTimeMs();
        SysSleep(500);
        slept = RawTimeMs() - from;
        woke = true;
    });
    // One big step could come before the sleeper has begun its sleep and would then be lost, so
    // small steps repeat until it wakes. Steps of 7 do not hit 500 exactly, hence the "at least"
    // below.
    EXPECT_TRUE(test::DriveUntil([&] { return woke.load(); }, [&] { clock.Advance(7); }));
    sleeper.join();
    EXPECT_GE(slept.load(), 500u);
}

// Mutexes and events

TEST(Mutex, IsAbandonedOnceItsOwnerEndedAndStaysSo)
{
    test::TLeakCheck leaks;
    test::TManualClock clock;  // a wait that is not needed would never end
    auto mutex = New<TMutex>();
    // The thread ends without Release, and join makes sure it has ended before the first wait.
    std::thread([&mutex] { EXPECT_TRUE(mutex->Enter()); }).join();
    bool abandoned = false;
    EXPECT_TRUE(test::FinishesInTime([&] {
        // False alone could also mean a timeout; only the flag tells an abandoned mutex from a
        // held one.
        EXPECT_FALSE(mutex->WaitFor(1000, abandoned));
        EXPECT_TRUE(abandoned) << "the first waiter after the owner's end";
        // Cleared so that the second wait has to set the flag itself.
        abandoned = false;
        EXPECT_FALSE(mutex->WaitFor(1000, abandoned));
        EXPECT_TRUE(abandoned) << "later waits return at once, still abandoned";
    }));
}

TEST(Mutex, HeldByALiveThreadTimesOutWithoutAbandonment)
{
    test::TLeakCheck leaks;
    auto mutex = New<TMutex>();
    test::TSignal taken, release;
    std::thread owner([&] {
        mutex->Enter();
        taken.Set();
        release.Wait();
        mutex->Release();
    });
    // Without this the wait below could run before the owner holds the mutex, and succeed.
    ASSERT_TRUE(taken.Wait());
    // Starts as true to show that a plain timeout clears it.
    bool abandoned = true;
    EXPECT_FALSE(mutex->WaitFor(0, abandoned));
    EXPECT_FALSE(abandoned);
    EXPECT_FALSE(mutex->Release()) << "only the owner releases";
    release.Set();
    owner.join();
    // The owner released properly before it ended, so a wait of zero gets the mutex.
    EXPECT_TRUE(mutex->WaitFor(0, abandoned));
    EXPECT_TRUE(mutex->Release());
}

TEST(SafeCriticalSection, TakesASectionLeftByAnEndedThreadAndSaysSo)
{
    test::TLeakCheck leaks;
    auto section = New<TSafeCriticalSection>();
    std::thread([&section] { section->Enter(); }).join();
    // The end of the owner alone does not set the flag; the next Enter does, when it takes the
    // section over.
    EXPECT_FALSE(section->Abandoned());
    EXPECT_TRUE(test::FinishesInTime([&section] {
        section->Enter();
        section->Leave();
    }));
    EXPECT_TRUE(section->Abandoned());
}

TEST(Event, StaysSignalledUntilResetAndTimesOutOnTheClock)
{
    test::TLeakCheck leaks;
    test::TManualClock clock;
    auto event = New<TEvent>();
    EXPECT_FALSE(event->WaitFor(0));
    event->SetEvent();
    EXPECT_TRUE(event->WaitFor(0));
    EXPECT_TRUE(event->WaitFor(0)) << "manual reset: a wait does not clear it";
    event->ResetEvent();
    // -1 stands for "no answer yet", so that a timeout, 0, can be told from a wait still going on.
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = event->WaitFor(100) ? 1 : 0; });
    EXPECT_TRUE(test::DriveUntil([&] { return result.load() >= 0; }, [&] { clock.Advance(10); }));
    waiter.join();
    EXPECT_EQ(result.load(), 0);
}

// A period counted from an earlier tick: time moved on before the call is not waited for again
// (a worker that checks in and then waits would otherwise miss a clock moved in between).
TEST(Event, AWaitSinceATickCountsTheTimeBeforeTheCall)
{
    test::TManualClock clock;
    auto event = New<TEvent>();
    const uint32_t tick = SysTickCount();
    clock.Advance(100);
    // The 100 ms since the tick are already used up. The clock stands still here, so a wait
    // counted from the call would not end.
    EXPECT_TRUE(test::FinishesInTime([&] { EXPECT_FALSE(event->WaitFor(100, tick)); }));
    clock.Advance(1000);
    EXPECT_TRUE(test::FinishesInTime([&] { EXPECT_FALSE(event->WaitFor(100, tick)); }))
        << "long past";
    // Partly spent: the rest of the period is waited for.
    const uint32_t half = SysTickCount();
    // Half of the period is gone before the waiter starts, which leaves about 50 ms for the driver
    // to supply.
    clock.Advance(50);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = event->WaitFor(100, half) ? 1 : 0; });
    EXPECT_TRUE(test::DriveUntil([&] { return result.load() >= 0; }, [&] { clock.Advance(1); }));
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_GE(SysTickCount() - half, 100u) << "the rest of the period was waited for";
    event->SetEvent();
    // The signal wins over the expired period: the tick is more than a second old, yet the result
    // is true.
    EXPECT_TRUE(event->WaitFor(100, tick)) << "a signalled event answers at once";
}

// Threads

// A body that runs until it is released, ignoring Terminated unless told to poll it.
class TGatedThread : public TThread {
public:
    TGatedThread() : TThread(u"Gated") {}
    void Execute() override
    {
        // Counted before Entered is set, so whoever has waited for Entered sees this run included.
        ++Runs;
        Entered.Set();
        if (PollTerminated) {
            while (!Terminated())
                std::this_thread::yield();
            return;
        }
        // The signal stays set once given, so a second run passes straight through.
        Release.Wait();
        if (Throw)
            throw EThreadError("body failed");
    }
    std::atomic<int> Runs{0};
    // This flag and Throw are plain bools that the body reads on its own thread, so set them
    // before Start.
    bool PollTerminated = false;
    bool Throw = false;
    test::TSignal Entered, Release;
};

TEST(Thread, NeverStartedIsNotRunningAndEndedAtOnce)
{
    test::TLeakCheck leaks;
    auto t = New<TGatedThread>();
    EXPECT_FALSE(t->IsRunning());
    // With no run to wait for, even a wait of zero reports the end.
    EXPECT_TRUE(t->WaitFor(0));
}

TEST(Thread, RunsUntilItsBodyReturnsAndMayStartAgain)
{
    test::TLeakCheck leaks;
    auto t = New<TGatedThread>();
    ASSERT_TRUE(t->Start());
    ASSERT_TRUE(t->Entered.Wait());
    EXPECT_TRUE(t->IsRunning());
    EXPECT_FALSE(t->WaitFor(0));
    EXPECT_FALSE(t->Start()) << "a running thread does not start twice";
    t->Release.Set();
    EXPECT_TRUE(t->WaitForEnd());
    EXPECT_FALSE(t->IsRunning()) << "ended without releasing its mutex itself";
    // The same object runs again; Release is still set, so this body returns without another
    // signal.
    ASSERT_TRUE(t->Start());
    EXPECT_TRUE(t->WaitForEnd());
    EXPECT_EQ(t->Runs.load(), 2);
}

TEST(Thread, AnExceptionOfTheBodyEndsTheThread)
{
    test::TLeakCheck leaks;
    auto t = New<TGatedThread>();
    t->Throw = true;
    // Opened beforehand, so the body goes straight on to its throw.
    t->Release.Set();
    ASSERT_TRUE(t->Start());
    EXPECT_TRUE(t->WaitForEnd());
    EXPECT_FALSE(t->IsRunning());
}

TEST(Thread, DisposeStopsABodyThatPollsTerminated)
{
    test::TLeakCheck leaks;
    test::TManualClock clock;  // Dispose must not need its 3000 ms
    // Detached because the test calls Free itself, inside the time limit.
    auto* t = New<TGatedThread>().Detach();
    t->PollTerminated = true;
    ASSERT_TRUE(t->Start());
    ASSERT_TRUE(t->Entered.Wait());
    EXPECT_TRUE(test::FinishesInTime([t] { Free(t); }));
}

// A log that keeps its lines, from any thread.
class TThreadsKeptLog : public TLog {
public:
    void Output(const UnicodeString& line) override
    {
        // The line may come from the disposing thread, so writing and reading the list both take
        // the lock.
        std::lock_guard lock(Lock);
        Lines.push_back(line);
    }
    std::mutex Lock;
    std::vector<UnicodeString> Lines;
};

TEST(Thread, DisposeLeavesAStuckBodyRunningWithItsObjectAlive)
{
    test::TLeakCheck leaks;
    auto* log = new TThreadsKeptLog;
    SetLog(log);  // freed by the SetLog at the end
    test::TManualClock clock;
    auto* t = New<TGatedThread>().Detach();
    ASSERT_TRUE(t->Start());
    ASSERT_TRUE(t->Entered.Wait());
    // Taken once the body has entered, so the count includes the thread object that must survive
    // Free.
    const size_t alive = LiveObjectCount();
    test::TSignal disposed;
    std::thread disposer([&] {
        Free(t);
        disposed.Set();
    });
    // Dispose waits 3000 ms of the clock, then gives up on the body instead of blocking.
    EXPECT_TRUE(test::DriveUntil([&] { return disposed.IsSet(); }, [&] { clock.Advance(100); }));
    disposer.join();
    EXPECT_EQ(LiveObjectCount(), alive) << "the body still uses its object";
    {
        std::lock_guard lock(log->Lock);
        EXPECT_EQ(log->Lines, (std::vector<UnicodeString>{
                                  u"Thread \"Gated\" did not stop in time; it was left running"}));
    }
    // From here on t must not be used, because the body's end frees the object.
    t->Release.Set();  // the body returns now and frees what it used
    SetLog(nullptr);
    // Nothing here can join the left-over thread, so its object may go a little after the signal;
    // the leak check has to allow for that.
    EXPECT_TRUE(leaks.Settle());
}

// Program shutdown

TEST(ThreadsDeathTest, AThreadStartedDuringShutdownRunsNothingAndEnds)
{
    // The child process runs the test from its start instead of continuing a fork of a process
    // that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lock module is shut down in a child process, so the other tests keep theirs. Exit code 2
    // means that Start was refused, 3 that the thread did not end or that its body ran.
    EXPECT_EXIT(
        {
            FinishSysLockModule();
            auto t = New<TGatedThread>();
            t->Release.Set();
            if (!t->Start())
                std::_Exit(2);
            if (!t->WaitFor(10000) || t->IsRunning() || t->Runs.load() != 0)
                std::_Exit(3);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kov
