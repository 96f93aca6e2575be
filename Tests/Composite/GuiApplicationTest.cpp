// The SDL application: posted calls, termination, the final drain, failing handlers, and
// input that floods of posted calls do not starve.
#include "BaseBackEnd.h"
#include "GuiTestUtil.h"
#include "SysLock.h"
#include "qxTimer2.h"
#include "qyThreads2.h"
#include "winWndAPI.h"
#include <SDL2/SDL.h>
#include <atomic>
#include <thread>

namespace kov {
namespace {

using GuiApplication = test::GuiAppTest;

TEST_F(GuiApplication, CallsPostedFromFourWorkersRunOnTheMainThreadInOrder)
{
    constexpr int kThreads = 4;
    constexpr int kCalls = 5000;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offMain{0};
    // A plain int, like the vectors in seen, because the posted calls that change it are meant to
    // run on one thread. offMain is atomic since it counts exactly the calls that break this.
    int done = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while the workers run.
        workers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                Post([&, t, i] {
                    if (!IsMainThread())
                        ++offMain;
                    seen[size_t(t)].push_back(i);
                    // The last of the 4 * 5000 = 20000 calls ends the loop, so Run returns only
                    // when none is missing.
                    if (++done == kThreads * kCalls)
                        Application->Terminate();
                });
            }
        });
    }
    FApp->Run();
    for (auto& w : workers)
        w.join();
    EXPECT_TRUE(FApp->Terminated());
    EXPECT_EQ(offMain.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[size_t(t)].size(), size_t(kCalls));
        // Order is promised for each posting thread by itself; how the four mix is left open.
        for (int i = 0; i < kCalls; ++i)
            ASSERT_EQ(seen[size_t(t)][size_t(i)], i) << "thread " << t;
    }
}

TEST_F(GuiApplication, TerminateFromAWorkerEndsRun)
{
    std::thread worker;
    // The worker starts from inside a posted call, so the loop is already running when Terminate
    // arrives, and the thread is assigned before Run can return.
    Post([&] { worker = std::thread([] { Application->Terminate(); }); });
    FApp->Run();
    worker.join();
    EXPECT_TRUE(FApp->Terminated());
    EXPECT_TRUE(FApp->Finalized()) << "Run finalizes on its way out";
}

TEST_F(GuiApplication, TerminateTwicePostsOneQuitMessage)
{
    // Messages left from the set-up are processed first, so that the search below meets only what
    // this test posts.
    Pump();
    std::thread([] {
        Application->Terminate();
        Application->Terminate();
    }).join();
    TMsg msg;
    ASSERT_TRUE(WndAPI->PeekMessage(msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
    // The first PeekMessage removed the quit message, so a second one could only come from the
    // second Terminate.
    EXPECT_FALSE(WndAPI->PeekMessage(msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(GuiApplication, ProcessMessagesCountsAndStopsAtTheQuitMessage)
{
    Pump();
    int ran = 0;
    Post([&] { ++ran; });
    Application->Terminate();
    // Posted after Terminate, yet it still runs: the wake-up for the first call comes ahead of the
    // quit message and takes both calls with it.
    Post([&] { ++ran; });
    const int32_t first = FApp->ProcessMessages(0, 0);
    EXPECT_GE(first, 2) << "the wake-up and the quit message";
    EXPECT_TRUE(FApp->Terminated());
    EXPECT_EQ(ran, 2) << "one wake-up runs every call queued by then";
}

TEST_F(GuiApplication, ARaisingHandlerIsReportedAndTheLoopGoesOn)
{
    bool after = false;
    Post([] { throw TCommonException("boom"); });
    Post([&] {
        after = true;
        Application->Terminate();
    });
    FApp->Run();
    EXPECT_TRUE(after);
    // Exactly one report: the exception is caught around the single call, and the next call in the
    // queue sets after and ends the loop.
    ASSERT_EQ(Reported().size(), 1u);
    EXPECT_NE(Reported()[0].find("boom"), std::string::npos);
}

TEST_F(GuiApplication, FinalizeDrainsWhilePendingObjectsWorkThenRefusesWakeUps)
{
    auto worker = New<TRefObject>();
    FApp->AddPending(worker.Get());
    std::atomic<bool> callRan{false};
    std::thread t([&] {
        // Posted while Finalize waits: the drain still runs it, and the last pending object
        // going ends the wait.
        Post([&] { callRan = true; });
        // The thread waits for its call before it removes the pending object. If Finalize did not
        // run calls while waiting, this loop would not end and neither would the join.
        while (!callRan.load())
            std::this_thread::yield();
        FApp->RemovePending(worker.Get());
    });
    FApp->Finalize();
    t.join();
    EXPECT_TRUE(callRan.load());
    EXPECT_TRUE(FApp->Finalized());
    EXPECT_FALSE(FApp->WakeOwner(0));
    auto obj = New<TRefObject>();
    // Detach hands the test's reference to PostCall, so a refused call has to release the object
    // itself.
    EXPECT_EQ(Application->PostCall(nullptr, nullptr, 0, obj.Detach()), nullptr)
        << "refused; its object is freed";
}

TEST_F(GuiApplication, FinalizeGivesUpOnPendingObjectsAfterThirtySeconds)
{
    auto worker = New<TRefObject>();
    FApp->AddPending(worker.Get());
    // Manual time is switched on before the wait starts, so the thirty seconds pass as fast as the
    // thread below can step.
    SetManualTime(true);
    std::atomic<bool> finished{false};
    std::atomic<uint32_t> advanced{0};
    // The clock needs its own thread because Finalize blocks this one. At 100 per step it takes
    // 300 steps to reach 30000.
    std::thread clock([&] {
        while (!finished.load()) {
            AdvanceManualTime(100);
            advanced += 100;
            std::this_thread::yield();
        }
    });
    FApp->Finalize();
    finished = true;
    clock.join();
    SetManualTime(false);
    EXPECT_TRUE(FApp->Finalized());
    EXPECT_GE(advanced.load(), 30000u) << "it waited the full time on the injected clock";
    EXPECT_FALSE(FApp->WakeOwner(0));
    // Giving up did not unregister the object, so it is removed here before its last reference
    // goes.
    FApp->RemovePending(worker.Get());
}

TEST_F(GuiApplication, AFloodOfPostedCallsDoesNotStarveInput)
{
    // Every call posts the next one, so calls are always waiting; a clipboard update pushed
    // meanwhile must still reach the notifiers.
    std::atomic<bool> heard{false};
    int calls = 0;
    std::function<void()> next;
    next = [&] {
        ++calls;
        // The event is pushed only once the chain of calls is under way, so it has to compete with
        // a call that is always waiting.
        if (calls == 10) {
            SDL_Event e{};
            e.type = SDL_CLIPBOARDUPDATE;
            SDL_PushEvent(&e);
        }
        // Only the notifier ends the chain. If input were starved for good, the test would hang
        // instead of failing; the limit below catches a long delay.
        if (!heard.load())
            Post(next);
        else
            Application->Terminate();
    };
    auto notifier = New<TClipbrdNotifier>();
    auto onChange = [&](TRefObject*) { heard = true; };
    notifier->OnChange = TNotifyMethod::Of(onChange);
    Post(next);
    FApp->Run();
    EXPECT_TRUE(heard.load());
    EXPECT_LT(calls, 10000);
}

TEST_F(GuiApplication, TimersTickOnTheLoop)
{
    SetManualTime(true);
    TRef<TCustomTimer> timer = TRef<TCustomTimer>::Adopt(BaseBackEnd().CreateTimer());
    int ticks = 0;
    bool onMain = true;
    auto tick = [&](TRefObject*) {
        onMain = onMain && IsMainThread();
        if (++ticks == 3)
            Application->Terminate();
    };
    // The clock thread moves 10 at a time, so about ten steps make one tick.
    timer->SetInterval(100);
    timer->SetOnTimer(TNotifyMethod::Of(tick));
    timer->SetEnabled(true);
    std::atomic<bool> finished{false};
    std::thread clock([&] {
        while (!finished.load()) {
            AdvanceManualTime(10);
            std::this_thread::yield();
        }
    });
    FApp->Run();
    finished = true;
    clock.join();
    SetManualTime(false);
    EXPECT_GE(ticks, 3) << "ticks already posted still run before the loop ends";
    EXPECT_TRUE(onMain);
    // The timer was declared before the handler and its counters and would outlive them, so it is
    // released by hand.
    timer.Reset();
}

TEST_F(GuiApplication, ClipboardNotifiersHearTheOldestFirstAndListenWhileThereAreAny)
{
    EXPECT_FALSE(FApp->ClipboardListening());
    std::vector<int> order;
    auto first = New<TClipbrdNotifier>();
    auto second = New<TClipbrdNotifier>();
    auto one = [&](TRefObject*) { order.push_back(1); };
    auto two = [&](TRefObject*) { order.push_back(2); };
    first->OnChange = TNotifyMethod::Of(one);
    second->OnChange = TNotifyMethod::Of(two);
    EXPECT_TRUE(FApp->ClipboardListening());
    EXPECT_EQ(ClipboardNotifiers(), second.Get()) << "the newest at the head";
    // The newest notifier is at the head of the list, but the calls start from the oldest, so the
    // order is 1, 2.
    NotifyClipboardChanged(ClipboardNotifiers());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    first.Reset();
    // Listening depends on whether any notifier is left: one of two going changes nothing, the
    // last one going stops it, and a new one starts it again.
    EXPECT_TRUE(FApp->ClipboardListening());
    second.Reset();
    EXPECT_FALSE(FApp->ClipboardListening());
    auto again = New<TClipbrdNotifier>();
    EXPECT_TRUE(FApp->ClipboardListening());
}

TEST_F(GuiApplication, TheTitleIsTheHiddenWindowsText)
{
    FApp->SetTitle(u"Kov Viewer");
    EXPECT_EQ(FApp->GetTitle(), u"Kov Viewer");
    UnicodeString text;
    // Read through the window API and not from the application, which shows that the title reached
    // the window itself.
    WndAPI->GetWindowText(text, FApp->GetHandle());
    EXPECT_EQ(text, u"Kov Viewer");
}

TEST_F(GuiApplication, ASecondApplicationFailsTheAssertion)
{
    // The fixture's application already exists, so constructing another one must throw.
    EXPECT_THROW(New<TSDLApplication>(), EAssertionFailed);
}

}  // namespace
}  // namespace kov
