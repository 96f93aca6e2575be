// Engine threads: the message queue, the step-loop thread and the delayed object killer.
#include "KovTest.h"
#include "qxKovThreads.h"
#include "qxThreadEventList.h"
#include <atomic>
#include <thread>
#include <vector>

namespace kov {
namespace {

using test::TSignal;

// Data whose end the test can see.
class TData : public TRefObject {
public:
    explicit TData(std::atomic<int>* freed) : Freed(freed) {}
    void Dispose() override
    {
        // Counts before the base call, because Freed has to be read while the object surely still
        // exists.
        ++*Freed;
        TRefObject::Dispose();
    }
    // Belongs to the test and must outlive the object. It is atomic because the engine's threads
    // may do the freeing while the test reads the count.
    std::atomic<int>* Freed;
};

// A queue that tells when a message was sent to it.
class TSignalList : public TThreadEventList {
public:
    TSignal Sent;

protected:
    void Notify(bool sent) override
    {
        // A plain post leaves the signal alone, so a test waiting on Sent wakes for a Send() and
        // not for a Post().
        if (sent)
            Sent.Set();
    }
};

class TTestThread : public TKovThread {
public:
    explicit TTestThread(bool process) : TKovThread(u"test"), Process(process) {}
    void Step() override
    {
        // With Process false the queue is left undrained, so a Send() to this thread stays waiting
        // until something else ends the wait.
        if (Process)
            Events->ProcessMessages();
        SysSleep(1);
    }
    void HandleEvent(TRefObject*, int32_t id, TRefObject*, bool& handled) override
    {
        // Guards Ids and On, which are written on the step thread. The tests read them without the
        // lock, and may do so because they call Stop() first.
        std::lock_guard guard(Lock);
        Ids.push_back(id);
        On = std::this_thread::get_id();
        handled = true;
    }
    bool Process;
    std::mutex Lock;
    std::vector<int32_t> Ids;
    std::thread::id On;
};

// Waits (in real time, with a generous bound) until cond holds.
template <class F>
bool Eventually(F cond)
{
    const auto end = std::chrono::steady_clock::now() + test::kGenerousWait;
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // time.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(EngineThreads, MessagesAreHandledOnTheThreadInOrder)
{
    test::TLeakCheck leaks;
    std::atomic<int> freed{0};
    auto t = New<TTestThread>(true);
    ASSERT_TRUE(t->Start());
    EXPECT_TRUE(t->Running());
    for (int32_t id : {1, 2, 3})
        EXPECT_TRUE(t->Events->Post(id, new TData(&freed)));
    TData* mine = new TData(&freed);
    // Send() waits for its message to be handled. The three posts ahead of it are then done too,
    // so freed can be checked at once: 3, with the sent object not among them.
    EXPECT_TRUE(t->Events->Send(4, mine));
    EXPECT_EQ(freed, 3) << "posted data goes with its message; sent data stays the sender's";
    Free(mine);
    t->Stop();
    EXPECT_FALSE(t->Running());
    EXPECT_EQ(t->Ids, (std::vector<int32_t>{1, 2, 3, 4}));
    // Shows that the handler ran on the step thread and not inside the caller's Send().
    EXPECT_NE(t->On, std::this_thread::get_id());
    // The thread object has to go before the leak check, or it would still be alive when the check
    // looks.
    t.Reset();
    EXPECT_TRUE(leaks.Settle());
}

TEST(EngineThreads, SendToATerminatingThreadReturns)
{
    std::atomic<int> freed{0};
    auto t = New<TTestThread>(false);  // never delivers
    auto list = New<TSignalList>();
    // The replacement queue needs its own handler. It is put in before Start(), so no step can be
    // running while Events changes.
    list->Handler = TThreadEventHandler(t.Get(), &TKovThread::HandleEvent);
    t->Events = list;
    ASSERT_TRUE(t->Start());
    TData* data = new TData(&freed);
    // Stays -1 until Send() returns, then becomes 1 for true or 0 for false.
    std::atomic<int> result{-1};
    std::thread sender([&] { result = t->Events->Send(9, data) ? 1 : 0; });
    // Terminate() must meet a send already under way. Without this wait the thread could end
    // first, and the test would cover the same case as the later send below.
    ASSERT_TRUE(list->Sent.Wait());
    t->Terminate();
    // Returns only if Terminate() released the waiting Send(); the thread's steps do not process
    // messages here.
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(freed, 0) << "the sender keeps its data";
    Free(data);
    t->Stop();
    EXPECT_TRUE(t->Ids.empty());
    // Later sends return at once.
    data = new TData(&freed);
    EXPECT_FALSE(t->Events->Send(10, data));
    Free(data);
}

TEST(EngineThreads, PostAfterTerminateIsFreedUnhandled)
{
    std::atomic<int> freed{0};
    auto t = New<TTestThread>(true);
    ASSERT_TRUE(t->Start());
    t->Terminate();
    EXPECT_FALSE(t->Events->Post(3, new TData(&freed)));
    // Checked without waiting: the refused data must be gone by the time Post() returns.
    EXPECT_EQ(freed, 1);
    t->Stop();
    EXPECT_TRUE(t->Ids.empty());
    // Messages still queued when the queue closes are freed unhandled too.
    auto list = New<TThreadEventList>();
    list->Post(1, new TData(&freed));
    // No thread or handler serves this list, so closing it is what must take freed from 1 to 2.
    list->Close();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(list->ProcessMessages(), 0);
}

TEST(EngineThreads, KillListGrowsFromEightByDoubling)
{
    TKillItemList list;
    std::vector<TRefObject*> objects;
    for (int i = 0; i < 9; ++i) {
        // Made-up addresses 16, 32 and so on up to 144: distinct, not null, and merely compared
        // here, since no object lies behind them.
        objects.push_back(reinterpret_cast<TRefObject*>(uintptr_t(16 * (i + 1))));
        list.Add({objects.back(), false});
        // Items.size() is the room and Count the slots in use. Adds one to eight fit in 8 slots;
        // the ninth doubles the room to 16.
        EXPECT_EQ(list.Items.size(), i < 8 ? 8u : 16u);
    }
    EXPECT_EQ(list.Count, 9);
    list.Delete(3);
    EXPECT_EQ(list.Count, 8);
    // Later entries move down one place and keep their order. Filling the gap with the last entry
    // would put objects[8] here.
    EXPECT_EQ(list.Items[3].Obj, objects[4]);
    EXPECT_EQ(list.Items[8].Obj, nullptr) << "the freed slot is cleared";
}

// A monitor whose worker stops only when the test lets it.
class TSlowMonitor : public TActiveMonitor {
public:
    // Body() waits for this alone, so Terminate() does not end the worker; the test decides when
    // it stops.
    TSignal Release;
    // Must be set before the last reference goes, as Dispose() writes through it without a null
    // check.
    std::atomic<bool>* Disposed = nullptr;
    void Body() { Release.Wait(); }
    void Dispose() override
    {
        *Disposed = true;
        TActiveMonitor::Dispose();
    }
};

TEST(EngineThreads, SlowMonitorIsFreedByALaterSweep)
{
    std::atomic<int> freed{0};
    std::atomic<bool> disposed{false};
    auto kill = New<TKillThread>(10);
    auto* slow = new TSlowMonitor;
    slow->Disposed = &disposed;
    ASSERT_TRUE(slow->Start(TThreadMethod(slow, &TSlowMonitor::Body)));
    slow->Terminate();
    // A second reference, so the test can still reach Release after the killer has been given the
    // first one.
    TRef<TSlowMonitor> watch = TRef<TSlowMonitor>::Share(slow);
    kill->AddWaitFree(slow);  // hands over the birth reference
    ASSERT_TRUE(Eventually([&] { return kill->WaitingCount() == 1; }))
        << "not stopped within 10 ms: kept for later";
    watch->Release.Set();
    watch->WaitFor();
    // With the worker finished and this reference dropped, the killer's own is what keeps the
    // monitor alive.
    watch.Reset();
    EXPECT_FALSE(disposed) << "nothing wakes the killer yet";
    EXPECT_EQ(kill->WaitingCount(), 1);
    // A new item wakes the killer, which then also looks again at the monitor it had kept.
    kill->AddFree(new TData(&freed));
    ASSERT_TRUE(Eventually([&] { return kill->WaitingCount() == 0 && freed == 1; }));
    EXPECT_TRUE(disposed);
    kill->Terminate();
    kill->WaitFor();
}

TEST(EngineThreads, KillerFreesWhatIsQueuedBeforeItEnds)
{
    std::atomic<int> freed{0};
    std::atomic<bool> disposed{false};
    auto kill = New<TKillThread>(10);
    auto* slow = new TSlowMonitor;
    slow->Disposed = &disposed;
    ASSERT_TRUE(slow->Start(TThreadMethod(slow, &TSlowMonitor::Body)));
    slow->Terminate();
    TRef<TSlowMonitor> watch = TRef<TSlowMonitor>::Share(slow);
    kill->AddWaitFree(slow);
    for (int i = 0; i < 20; ++i)
        kill->AddFree(new TData(&freed));
    ASSERT_TRUE(Eventually([&] { return kill->WaitingCount() == 1; }));
    kill->Terminate();
    kill->WaitFor();
    // No polling here: once WaitFor() returns, the killer must already have freed the whole queue.
    EXPECT_EQ(freed, 20);
    EXPECT_FALSE(disposed) << "its worker still holds it";
    watch->Release.Set();
    watch->WaitFor();
    watch.Reset();
    // Polled, because the last reference may be dropped on the worker's thread a little after
    // WaitFor() returns.
    EXPECT_TRUE(Eventually([&] { return disposed.load(); }));
}

}  // namespace
}  // namespace kov
