/*
 * Checks multi-timers, the light timers that share one of them, and thread timers whose ticks pass
 * through the application's queue. In the hand-ticked tests time and ticks are separate:
 * Clock.Advance only moves the time, and an event fires when a following Tick finds it due.
 * WithStepTimers replaces the timer factory of the back end and must be in force before the
 * multi-timer is made. The thread timer tests leave the factory alone, drive the clock with
 * DriveUntil and take the ticks from the application's queue.
 */
#include "BaseBackEnd.h"
#include "KovTest.h"
#include "qxBackEnd.h"
#include "qxHeadlessApp.h"
#include "qxThreadTimer.h"
#include "qxTimer2.h"
#include "qyClock.h"
#include "qyThreads2.h"
#include <atomic>
#include <thread>

namespace kov {
namespace {

// An underlying timer that ticks only when the test says so.
class TStepTimer : public TCustomTimer {
public:
    TStepTimer() : TCustomTimer(1000) {}
    static TCustomTimer* Create() { return new TStepTimer; }
};

// The base back end with hand-ticked timers.
TBaseBackEnd WithStepTimers()
{
    // A copy, so the entry changed below does not touch the table that BaseBackEnd supplies.
    TBaseBackEnd table = BaseBackEnd();
    table.CreateTimer = &TStepTimer::Create;
    return table;
}

// Multi-timers on a hand-ticked clock.
struct MultiTimer : testing::Test {
    void SetUp() override
    {
        Timer = New<TMultiTimer>();
    }
    // Drops the timer while the back end scope and the clock, both members, still exist.
    void TearDown() override { Timer.Reset(); }
    void Tick() { Timer->Clock()->DoTimer(); }
    // Cut to 32 bits to match DueTick; the two are compared by signed difference, which holds
    // across a wrap.
    uint32_t Now() const { return static_cast<uint32_t>(GetTickMs64()); }

    // The order of the members matters: the leak check is built first and destroyed last, and the
    // step timers are in force before SetUp makes the timer.
    test::TLeakCheck Leaks;
    test::TManualClock Clock;
    const TBackEndScope<TBaseBackEnd> StepTimers{BaseBackEnd(), WithStepTimers()};
    TRef<TMultiTimer> Timer;
};

struct TFired {
    int Calls = 0;
    // -1 marks a handler that was not called.
    int32_t Missed = -1, FireCount = -1;
    TMultiTimer* RemoveFrom = nullptr;
    // Points to the test's own variable, because RemoveEvent sets the variable it is given to
    // null.
    TMultiTimerEvent** Slot = nullptr;
    void Handle(TTimerEvent* e)
    {
        ++Calls;
        // Read before the removal below, after which the event may be gone.
        Missed = e->Missed;
        FireCount = e->FireCount;
        if (RemoveFrom)
            RemoveFrom->RemoveEvent(*Slot);
    }
};

TEST_F(MultiTimer, ALateTickCallsOnceAndCountsTheMissedPeriods)
{
    TFired fired;
    TMultiTimerEvent* event = Timer->AddEvent(TTimerMethod(&fired, &TFired::Handle), 100, 0);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(Timer->Clock()->Enabled());
    Clock.Advance(450);  // due at 100: 350 ms late
    // At 450 the due times 100, 200, 300 and 400 have passed: one call stands for all four, with 3
    // missed and a FireCount of 4. The next is due at 500.
    Tick();
    EXPECT_EQ(fired.Calls, 1);
    EXPECT_EQ(fired.Missed, 3);
    EXPECT_EQ(fired.FireCount, 4);
    EXPECT_GT(static_cast<int32_t>(event->DueTick - Now()), 0) << "next due in the future";
    Tick();
    EXPECT_EQ(fired.Calls, 1) << "not due again yet";
    // Reaches 500 exactly, so nothing is missed this time.
    Clock.Advance(50);
    Tick();
    EXPECT_EQ(fired.Calls, 2);
    EXPECT_EQ(fired.Missed, 0);
    EXPECT_EQ(fired.FireCount, 5);
    Timer->RemoveEvent(event);
    EXPECT_EQ(event, nullptr);
}

TEST_F(MultiTimer, AHandlerThatRemovesItsEventIsCalledNoMore)
{
    TFired self, other;
    TMultiTimerEvent* mine = Timer->AddEvent(TTimerMethod(&self, &TFired::Handle), 10, 0);
    TMultiTimerEvent* theirs = Timer->AddEvent(TTimerMethod(&other, &TFired::Handle), 10, 0);
    self.RemoveFrom = Timer.Get();
    self.Slot = &mine;
    // Both events are due in the same tick. The first removes itself while the tick is being
    // handled, and the second must still get its call.
    Clock.Advance(10);
    Tick();
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(Timer->EventCount(), 1);
    Clock.Advance(10);
    Tick();
    EXPECT_EQ(self.Calls, 1);
    EXPECT_EQ(other.Calls, 2);
    other.RemoveFrom = Timer.Get();
    other.Slot = &theirs;
    Clock.Advance(10);
    Tick();
    EXPECT_EQ(Timer->EventCount(), 0);
    EXPECT_FALSE(Timer->Clock()->Enabled()) << "the clock stops with the last event";
}

TEST_F(MultiTimer, TheClockFollowsTheShortestWaitAndRefusesBadEvents)
{
    TFired a, b;
    // A zero interval or an empty method gives no event, only null.
    EXPECT_EQ(Timer->AddEvent(TTimerMethod(&a, &TFired::Handle), 0, 0), nullptr);
    EXPECT_EQ(Timer->AddEvent(TTimerMethod(), 10, 0), nullptr);
    TMultiTimerEvent* slow = Timer->AddEvent(TTimerMethod(&a, &TFired::Handle), 100, 0);
    EXPECT_EQ(Timer->Clock()->Interval(), 100);
    TMultiTimerEvent* fast = Timer->AddEvent(TTimerMethod(&b, &TFired::Handle), 30, 0);
    EXPECT_EQ(Timer->Clock()->Interval(), 30);
    Clock.Advance(30);
    Tick();
    EXPECT_EQ(b.Calls, 1);
    EXPECT_EQ(a.Calls, 0);
    // Without the fast event the clock slows down to the slow one's next due time, and a fast
    // event added later speeds it up again.
    Timer->RemoveEvent(fast);
    // Time is now 60, which leaves 40 until the slow event. The new interval is looked at after a
    // tick, not straight after the removal.
    Clock.Advance(30);
    Tick();
    EXPECT_EQ(Timer->Clock()->Interval(), 40) << "the slow event is due at 100";
    Clock.Advance(40);
    Tick();
    EXPECT_EQ(a.Calls, 1);
    EXPECT_EQ(Timer->Clock()->Interval(), 100);
    // Added at 100, so it is due at 120, well before the slow event at 200; the clock speeds up
    // without waiting for a tick.
    fast = Timer->AddEvent(TTimerMethod(&b, &TFired::Handle), 20, 0);
    EXPECT_EQ(Timer->Clock()->Interval(), 20);
    Clock.Advance(20);
    Tick();
    EXPECT_EQ(b.Calls, 2);
    EXPECT_EQ(Timer->Clock()->Interval(), 20);
    Timer->RemoveEvent(fast);
    // Time is now 140.
    Clock.Advance(20);
    Tick();
    EXPECT_EQ(Timer->Clock()->Interval(), 60) << "the slow event is due at 200";
    Timer->RemoveEvent(slow);
}

// The light timers share one multi-timer that lives to the module's end, so no leak check here.
TEST(LightTimer, RestartsOnlyWhenItsIntervalChanges)
{
    test::TManualClock clock;
    // Step timers in case the shared multi-timer is made now.
    const TBackEndScope<TBaseBackEnd> stepTimers(BaseBackEnd(), WithStepTimers());
    TFired fired;
    TLightTimer light;
    light.Init();
    light.Handler = TTimerMethod(&fired, &TFired::Handle);
    light.SetActive(true);
    EXPECT_FALSE(light.IsActive()) << "no interval yet";
    // Writing the field starts nothing, so SetActive has to be called again.
    light.Interval = 40;
    light.SetActive(true);
    ASSERT_TRUE(light.IsActive());
    TMultiTimerEvent* first = light.Event;
    const uint32_t due = first->DueTick;
    // Without this step a restart would give the same due time and go unnoticed.
    clock.Advance(5);
    light.SetInterval(40);
    EXPECT_EQ(light.Event->DueTick, due) << "the same interval keeps the running event";
    // A new interval starts the period over: at time 5 the due time moves from 40 to 65.
    light.SetInterval(60);
    ASSERT_TRUE(light.IsActive());
    EXPECT_EQ(light.Event->Interval, 60);
    EXPECT_NE(light.Event->DueTick, due);
    // Must come before the end of the test, since the handler points to a local.
    light.Done();
    EXPECT_FALSE(light.IsActive());
}

// Thread timers on the headless loop.

class TQueueApp : public THeadlessApplication {
public:
    using TPostEventListEx::QueueLength;
};

TEST(ThreadTimer, TicksReachTheMainThreadThroughTheLoop)
{
    test::TLeakCheck leaks;
    test::TManualClock clock;
    CreateApplication();
    std::atomic<int> ticks{0};
    std::atomic<bool> offMain{false};
    auto handler = [&](TTimerEvent*) {
        if (!IsMainThread())
            offMain = true;
        // The third tick ends the loop; without it Run would not return.
        if (++ticks == 3)
            Application->Terminate();
    };
    {
        auto timer = New<TMultiTimer>();
        TMultiTimerEvent* event = timer->AddEvent(TTimerMethod::Of(handler), 20, 0);
        std::atomic<bool> ended{false};
        // Run keeps the main thread busy, so another thread has to move the clock, and does so
        // until Run has returned.
        std::thread driver([&] {
            test::DriveUntil([&] { return ended.load(); }, [&] { clock.Advance(5); });
        });
        Application->Run();
        ended = true;
        driver.join();
        // The event goes before its timer, and the inner block ends the timer before the
        // application is freed.
        timer->RemoveEvent(event);
    }
    EXPECT_GE(ticks.load(), 3);
    EXPECT_FALSE(offMain.load());
    Free(Application);
}

TEST(ThreadTimer, ABusyMainThreadHasAtMostOneTickQueuedUntilASecondPassed)
{
    test::TLeakCheck leaks;
    test::TManualClock clock;
    auto* app = New<TQueueApp>().Detach();
    // A plain int will do: the handler runs inside ProcessAllMessages, on this thread.
    int ticks = 0;
    auto onTimer = [&ticks](TRefObject*) { ++ticks; };
    {
        auto timer = New<TThreadTimer>(app, 0, -1);
        timer->SetOnTimer(TNotifyMethod::Of(onTimer));
        timer->SetInterval(10);
        timer->SetEnabled(true);
        EXPECT_TRUE(test::DriveUntil([&] { return app->QueueLength() >= 1; },
                                     [&] { clock.Advance(10); }));
        int steps = 0;
        // Fifty steps of 10 ms stay well below the second after which another tick may be queued.
        test::DriveUntil([&] { return steps == 50; }, [&] {
            clock.Advance(10);
            ++steps;
        });
        EXPECT_EQ(app->QueueLength(), 1u) << "the main thread handled nothing for 500 ms";
        EXPECT_TRUE(test::DriveUntil([&] { return app->QueueLength() >= 2; },
                                     [&] { clock.Advance(10); }))
            << "a tick nobody handled for a second counts as lost";
        // The tick given up as lost is still in the queue, so both messages reach the handler.
        EXPECT_EQ(app->ProcessAllMessages(), 2);
        EXPECT_EQ(ticks, 2);
    }
    // Freed after the timer, which posts its ticks to this application.
    Free(app);
}

}  // namespace
}  // namespace kov
