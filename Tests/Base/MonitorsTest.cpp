#include "KovTest.h"
#include "Startup.h"
#include "qxMonitors.h"
#include "qyThreads2.h"
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <cstdlib>
#include <thread>

namespace kov {
namespace {

TEST(Monitor, NestedEntryWaitsAndComesBackAtItsDepth)
{
    test::TLeakCheck leaks;
    auto monitor = New<TMonitor>();
    test::TSignal waiting;
    bool handedOver = false;  // under the monitor
    std::thread waiter([&] {
        monitor->Enter();
        monitor->Enter();
        waiting.Set();
        while (!handedOver)
            monitor->Wait();
        // Two levels came back: the first Leave keeps the monitor, the second lets it go.
        EXPECT_NO_THROW(monitor->Leave());
        EXPECT_NO_THROW(monitor->Leave());
    });
    ASSERT_TRUE(waiting.Wait());
    monitor->Enter();  // possible only while the other thread waits
    handedOver = true;
    monitor->Leave();
    waiter.join();
    EXPECT_TRUE(test::FinishesInTime([&] {
        monitor->Enter();
        monitor->Leave();
    }));
}

TEST(Monitor, TwoThreadsTakingTurnsThroughWaitNeverLockEachOtherOut)
{
    test::TLeakCheck leaks;
    auto monitor = New<TMonitor>();
    constexpr int kTurns = 2000;
    int turn = 0;  // under the monitor: even for the first thread, odd for the second
    const auto player = [&](int parity) {
        monitor->Enter();
        while (turn < kTurns) {
            if (turn % 2 == parity)
                ++turn;  // and the other thread, woken by any entry, takes its turn
            else
                monitor->Wait();
        }
        monitor->Leave();
    };
    // Each thread enters while the other one is coming back out of its wait: a broken lock order
    // between the two shows up as a hang.
    EXPECT_TRUE(test::FinishesInTime([&] {
        std::thread second(player, 1);
        player(0);
        second.join();
    }));
    EXPECT_EQ(turn, kTurns);
}

// A worker that runs until released, then returns (or raises).
class TGatedMonitor : public TActiveMonitor {
public:
    bool StartWork() { return Start(TThreadMethod(this, &TGatedMonitor::Work)); }
    void Work()
    {
        if (YieldingOnCpu >= 0)
            RunYieldingOn(YieldingOnCpu);
        Entered.Set();
        Release.Wait();
        if (Throw)
            throw EThreadError("worker failed");
    }
    void Dispose() override
    {
        if (DisposedOn)
            *DisposedOn = std::this_thread::get_id();
        if (Disposed)
            Disposed->Set();
        TActiveMonitor::Dispose();
    }
    test::TSignal Entered, Release;
    test::TSignal* Disposed = nullptr;
    std::thread::id* DisposedOn = nullptr;
    // Puts the worker on this processor (>= 0) at the lowest priority: any thread it wakes
    // there runs at once, ahead of the rest of the worker.
    int32_t YieldingOnCpu = -1;

    static void RunYieldingOn(int32_t cpu)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    }
    bool Throw = false;
};

TEST(ActiveMonitor, WaitForReturnsOnceTheMethodHasReturned)
{
    test::TLeakCheck leaks;
    auto m = New<TGatedMonitor>();
    EXPECT_EQ(m->State(), TActiveMonitor::msIdle);
    ASSERT_TRUE(m->StartWork());
    EXPECT_FALSE(m->StartWork()) << "one worker per monitor";
    ASSERT_TRUE(m->Entered.Wait());
    EXPECT_EQ(m->State(), TActiveMonitor::msRunning);
    m->Release.Set();
    EXPECT_TRUE(test::FinishesInTime([&] { m->WaitFor(); }));
    EXPECT_EQ(m->State(), TActiveMonitor::msFinished);
    m.Reset();  // the worker let go of it before WaitFor returned: disposed here
    EXPECT_TRUE(leaks.Settle());
}

// An owner that waited for the worker and then lets the monitor go disposes it on its own
// thread, and the worker's thread has ended with it: the worker has let go of its reference by
// the time WaitFor returns. (A worker that disposed it instead would free what belongs to the
// owner's side, such as renderers and post boxes, and run on unjoined while the owner goes on,
// at program exit into the libraries' destructors.) The worker shares the owner's processor
// at the lowest priority, so the owner, woken by the worker's finish, runs on before the
// worker's release often enough that many rounds show it.
TEST(ActiveMonitor, AnOwnerThatWaitedDisposesTheMonitorOnItsOwnThread)
{
    test::TLeakCheck leaks;
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(before), &before), 0);
    const int32_t cpu = sched_getcpu();
    ASSERT_GE(cpu, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(one), &one), 0);
    int32_t onWorker = 0, ended = 0;
    for (int32_t i = 0; i < 400; ++i) {
        auto m = New<TGatedMonitor>();
        std::thread::id disposedOn;
        m->DisposedOn = &disposedOn;
        m->YieldingOnCpu = cpu;
        ASSERT_TRUE(m->StartWork());
        ASSERT_TRUE(m->Entered.Wait());
        m->Release.Set();  // the worker goes on only once this thread waits
        if (i % 2 == 0)
            m->WaitFor();
        else
            ended += m->WaitForMs(kInfinite - 1);
        m.Reset();
        onWorker += disposedOn != std::this_thread::get_id();
    }
    pthread_setaffinity_np(pthread_self(), sizeof(before), &before);
    EXPECT_EQ(onWorker, 0) << "disposed by the worker after the owner's wait";
    EXPECT_EQ(ended, 200);
    EXPECT_TRUE(leaks.Settle());
}

TEST(ActiveMonitor, AFailingMethodStillFinishesItsMonitor)
{
    test::TLeakCheck leaks;
    auto m = New<TGatedMonitor>();
    m->Throw = true;
    m->Release.Set();
    ASSERT_TRUE(m->StartWork());
    EXPECT_TRUE(test::FinishesInTime([&] { m->WaitFor(); }));
    EXPECT_EQ(m->State(), TActiveMonitor::msFinished);
    m.Reset();
    EXPECT_TRUE(leaks.Settle());
}

TEST(ActiveMonitor, WaitForMsReturnsAsSoonAsTheWorkerEnds)
{
    test::TLeakCheck leaks;
    test::TManualClock clock;  // time stands still: only the worker's end can end the wait
    auto m = New<TGatedMonitor>();
    ASSERT_TRUE(m->StartWork());
    ASSERT_TRUE(m->Entered.Wait());
    m->Release.Set();
    bool done = false;
    EXPECT_TRUE(test::FinishesInTime([&] { done = m->WaitForMs(5000); }));
    EXPECT_TRUE(done);
    m.Reset();
    EXPECT_TRUE(leaks.Settle());
}

TEST(ActiveMonitor, WaitForMsGivesUpAfterItsTime)
{
    test::TLeakCheck leaks;
    test::TManualClock clock;
    auto m = New<TGatedMonitor>();
    ASSERT_TRUE(m->StartWork());
    ASSERT_TRUE(m->Entered.Wait());
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = m->WaitForMs(1000) ? 1 : 0; });
    EXPECT_TRUE(test::DriveUntil([&] { return result.load() >= 0; }, [&] { clock.Advance(50); }));
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    m->Release.Set();
    m->WaitFor();
    m.Reset();
    EXPECT_TRUE(leaks.Settle());
}

TEST(ActiveMonitor, OutlivesItsOwnerUntilTheWorkerEnds)
{
    test::TLeakCheck leaks;
    test::TSignal disposed;
    const int32_t before = ActiveMonitorCount();
    auto* m = New<TGatedMonitor>().Detach();
    m->Disposed = &disposed;
    ASSERT_TRUE(m->StartWork());
    ASSERT_TRUE(m->Entered.Wait());
    EXPECT_EQ(ActiveMonitorCount(), before + 1);
    test::TSignal* release = &m->Release;
    Free(m);  // the worker still holds it
    EXPECT_FALSE(disposed.IsSet());
    release->Set();  // its last reference goes on the worker thread
    EXPECT_TRUE(disposed.Wait());
    EXPECT_TRUE(test::DriveUntil([&] { return ActiveMonitorCount() == before; }, [] {}));
    EXPECT_TRUE(leaks.Settle());
}

TEST(ActiveMonitor, ExitWaitsForAStuckWorkerAtMostItsBound)
{
    test::TManualClock clock;
    const int32_t before = ActiveMonitorCount();
    auto m = New<TGatedMonitor>();
    ASSERT_TRUE(m->StartWork());
    ASSERT_TRUE(m->Entered.Wait());
    std::atomic<int32_t> left{-1};
    const uint32_t start = SysTickCount();
    std::thread exiting([&] { left = WaitForActiveMonitors(10000); });
    EXPECT_TRUE(test::DriveUntil([&] { return left.load() >= 0; }, [&] { clock.Advance(100); }));
    exiting.join();
    EXPECT_GE(left.load(), 1);
    EXPECT_GE(SysTickCount() - start, 10000u);
    m->Release.Set();
    m->WaitFor();
    m.Reset();
    EXPECT_TRUE(test::DriveUntil([&] { return ActiveMonitorCount() == before; }, [] {}));
}

TEST(ActiveMonitorDeathTest, ProgramExitIsNotBlockedByAWorkerThatNeverEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetManualTime(true);
            auto* stuck = New<TGatedMonitor>().Detach();  // never released, never freed
            if (!stuck->StartWork() || !stuck->Entered.Wait())
                std::_Exit(2);
            std::atomic<bool> finished{false};
            std::thread clock([&finished] {
                while (!finished.load()) {
                    AdvanceManualTime(100);
                    std::this_thread::yield();
                }
            });
            FinishModules();  // waits 10 s for the worker, 5 s for its thread, then goes on
            finished = true;
            clock.join();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A post box that keeps what it accepts.
class TListBox : public TPostBox {
public:
    bool DoPost(int32_t code, TRefObject* item) override
    {
        if (code < 0)
            return false;
        Items.push_back(TRef<TRefObject>::Adopt(item));
        return true;
    }
    void DoClose() override { ++Closes; }
    bool Send(int32_t, TRefObject*) override { return false; }
    std::vector<TRef<TRefObject>> Items;
    int Closes = 0;
};

TEST(PostBox, OwnsEveryItemAndRefusesAllOnceClosed)
{
    test::TLeakCheck leaks;
    auto box = New<TListBox>();
    EXPECT_TRUE(box->Post(1, new TRefObject));
    EXPECT_FALSE(box->Post(-1, new TRefObject)) << "refused by the box: released at once";
    EXPECT_EQ(box->Items.size(), 1u);
    box->Close();
    box->Close();
    EXPECT_EQ(box->Closes, 1) << "closing twice tells the box once";
    EXPECT_FALSE(box->Post(2, new TRefObject)) << "closed: released at once";
    EXPECT_EQ(box->Items.size(), 1u);
}

}  // namespace
}  // namespace kov
