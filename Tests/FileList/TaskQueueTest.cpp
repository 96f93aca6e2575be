// The background task queue: queueing order, delivery to each code's subscribers (newest
// first), the worker gone when idle and back for the next task, and queued tasks freed with the
// manager.
#include "FileListSupport.h"
#include "qxAssyncTaskManager.h"
#include "qxMonitors.h"
#include <atomic>
#include <string>
#include <thread>

namespace kov::filelisttest {
namespace {

// Counts the tasks that exist now. Atomic because tasks are made and freed on more than one
// thread.
std::atomic<int> GLiveTasks{0};

// A task that does no work but can be followed: by name in the log, by number in GLiveTasks, and
// by a gate that can hold the worker inside Execute.
class TNamedTask : public TTask {
public:
    TNamedTask(std::string name, TGate* gate = nullptr) : Name(std::move(name)), Gate(gate)
    {
        ++GLiveTasks;
    }
    ~TNamedTask() override { --GLiveTasks; }
    void Execute() override
    {
        if (Gate)
            Gate->Pass();
        // Set after the gate, so a handler that sees it knows Execute got to its end. Written on
        // the worker and read on delivery, hence atomic.
        Ran = true;
    }
    std::string Name;
    // Not owned and may be null. A gate must stay alive until the worker has passed it.
    TGate* Gate;
    std::atomic<bool> Ran{false};
};

// Writes each delivery to a log shared by the handlers, so one string shows the order across them.
class TLogHandler : public TEventHandler {
public:
    TLogHandler(std::string name, std::string& log) : Name(std::move(name)), Log(log) {}
    void HandleEvent(TRefObject*, int32_t, void* param) override
    {
        // Relies on the tests queueing nothing but TNamedTask objects.
        auto* t = static_cast<TNamedTask*>(param);
        // Gives entries such as "h2:t1 ". A task delivered before it ran would show "(not run)"
        // and spoil the comparison.
        Log += Name + ":" + t->Name + (t->Ran ? "" : "(not run)") + " ";
        // Raised before the callback, so OnEvent sees 1 during the first delivery.
        ++Count;
        if (OnEvent)
            OnEvent();
    }
    std::string Name;
    // The fixture's string, which outlives the handlers made inside a test.
    std::string& Log;
    int Count = 0;
    std::function<void()> OnEvent;
};

class TaskQueue : public testing::Test {
protected:
    void TearDown() override
    {
        // The manager goes first so that no more work starts, then the threads are waited for, and
        // only then can the count show whether a task was left behind.
        Manager.Reset();
        WaitForActiveMonitors(5000);
        EXPECT_EQ(GLiveTasks.load(), 0);
    }
    TMainThread Main;
    TRef<TTaskManager> Manager = New<TTaskManager>();
    std::string Log;
};

TEST_F(TaskQueue, DeliversInQueueingOrderToEachCodesSubscribersNewestFirst)
{
    const int32_t a = Manager->NewEventCode(), b = Manager->NewEventCode();
    EXPECT_NE(a, b);
    auto h1 = New<TLogHandler>("h1", Log), h2 = New<TLogHandler>("h2", Log),
         h3 = New<TLogHandler>("h3", Log);
    Manager->Events()->Add(a, h1.Get());
    Manager->Events()->Add(a, h2.Get());
    Manager->Events()->Add(b, h3.Get());
    Manager->AddTask(a, new TNamedTask("t1"));
    Manager->AddTask(b, new TNamedTask("t2"));
    Manager->AddTask(a, new TNamedTask("t3"));
    // h1 is the older subscriber of code a and hears of each task after h2, so its second delivery
    // means that h2 has had t3 too.
    ASSERT_TRUE(Main.PumpUntil([&] { return h3->Count == 1 && h1->Count == 2; }));
    // t1 and t3 go to h2 and then h1, as h2 was added later; t2 goes only to h3, the subscriber of
    // code b.
    EXPECT_EQ(Log, "h2:t1 h1:t1 h3:t2 h2:t3 h1:t3 ");
}

TEST_F(TaskQueue, TheWorkerGoesWhenIdleAndComesBackForTheNextTask)
{
    const int32_t code = Manager->NewEventCode();
    auto h = New<TLogHandler>("h", Log);
    Manager->Events()->Add(code, h.Get());
    EXPECT_FALSE(Manager->Busy());
    Manager->AddTask(code, new TNamedTask("t1"));
    // Busy from the moment of queueing, before the worker's result has been delivered.
    EXPECT_TRUE(Manager->Busy());
    ASSERT_TRUE(Main.PumpUntil([&] { return h->Count == 1; }));
    EXPECT_FALSE(Manager->Busy()) << "idle after the last delivery";
    // The return value is the number of monitors still active after the wait.
    EXPECT_EQ(WaitForActiveMonitors(5000), 0) << "its thread ended";
    Manager->AddTask(code, new TNamedTask("t2"));
    EXPECT_TRUE(Manager->Busy());
    ASSERT_TRUE(Main.PumpUntil([&] { return h->Count == 2; }));
    EXPECT_EQ(Log, "h:t1 h:t2 ");
}

// Whether the worker that takes it is the old one or a new one depends on when it wakes; either
// way the task runs and comes back.
TEST_F(TaskQueue, ATaskQueuedDuringADeliveryRunsAndComesBack)
{
    const int32_t code = Manager->NewEventCode();
    auto h = New<TLogHandler>("h", Log);
    h->OnEvent = [&] {
        // Only the first delivery queues a task; without the test for 1, each delivery would bring
        // another.
        if (h->Count == 1)
            Manager->AddTask(code, new TNamedTask("t2"));
    };
    Manager->Events()->Add(code, h.Get());
    Manager->AddTask(code, new TNamedTask("t1"));
    ASSERT_TRUE(Main.PumpUntil([&] { return h->Count == 2; }));
    EXPECT_EQ(Log, "h:t1 h:t2 ");
    EXPECT_FALSE(Manager->Busy());
}

TEST_F(TaskQueue, QueuedTasksAreFreedWithTheManager)
{
    TGate gate;
    const int32_t code = Manager->NewEventCode();
    auto h = New<TLogHandler>("h", Log);
    Manager->Events()->Add(code, h.Get());
    Manager->AddTask(code, new TNamedTask("running", &gate));
    Manager->AddTask(code, new TNamedTask("queued1"));
    Manager->AddTask(code, new TNamedTask("queued2"));
    // Waits until the worker is held inside "running", so that the other two are surely still in
    // the queue when the manager goes.
    ASSERT_TRUE(gate.WaitArrived(1));
    EXPECT_EQ(GLiveTasks.load(), 3);
    // Must return while the worker is still held, since the gate opens only on the next line.
    Manager.Reset();
    gate.Open();
    EXPECT_EQ(WaitForActiveMonitors(5000), 0);
    // The worker has ended, but its finished task may still be waiting on the main thread and is
    // freed only by pumping. The result is not needed, as the count is checked next.
    Main.PumpUntil([] { return GLiveTasks.load() == 0; });
    EXPECT_EQ(GLiveTasks.load(), 0) << "the queued ones and the one posted to a closed box";
    EXPECT_EQ(h->Count, 0) << "nothing is delivered after the manager went";
}

}  // namespace
}  // namespace kov::filelisttest
