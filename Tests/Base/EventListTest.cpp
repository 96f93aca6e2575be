/*
 * Tests event delivery at three levels: a list that calls handlers by event id, a posting list
 * that queues events until its owner is woken, and the headless application that runs posted calls
 * in its main loop. The posting tests record the wake-ups and process the queue themselves, so no
 * loop is needed. The loop tests create a new Application each time, and Run returns only after
 * something has called Terminate. Shared logs fix the order of calls, and a param that counts its
 * own release shows who owns it.
 */
#include "BaseSeam.h"
#include "KovTest.h"
#include "qxApplication.h"
#include "qxEventList.h"
#include "qxEventUtils.h"
#include "qxHeadlessApp.h"
#include "qyThreads2.h"
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kov {
namespace {

// Records the calls of its handlers as "name:id" texts.
struct TRecorder {
    std::vector<std::string> Calls;
    TEventList* List = nullptr;
    // Empty unless a test sets it, in which case A changes the handler list while that list is
    // being dispatched.
    TEventMethod RemoveOnCall;  // removed from event 1 by A
    void A(TRefObject*, int32_t id, TRefObject*)
    {
        Calls.push_back("A:" + std::to_string(id));
        if (RemoveOnCall)
            List->RemoveHandler(1, RemoveOnCall);
    }
    void B(TRefObject*, int32_t id, TRefObject*) { Calls.push_back("B:" + std::to_string(id)); }
    void C(TRefObject*, int32_t id, TRefObject*) { Calls.push_back("C:" + std::to_string(id)); }
};

TEST(EventList, CallsTheHandlersOfAnIdInTheOrderAdded)
{
    test::TLeakCheck leaks;
    auto list = New<TEventList>(16, 1);
    TRecorder r;
    r.List = list.Get();
    list->AddHandler(1, TEventMethod(&r, &TRecorder::A));
    list->AddHandler(1, TEventMethod(&r, &TRecorder::B));
    // With 16 buckets, 17 falls into bucket 1 (17 mod 16), so the dispatcher has to compare ids
    // and not just walk the bucket.
    list->AddHandler(17, TEventMethod(&r, &TRecorder::C));  // same bucket as 1
    list->DispatchEvent(nullptr, 1, nullptr);
    EXPECT_EQ(r.Calls, (std::vector<std::string>{"A:1", "B:1"}));
    r.Calls.clear();
    list->DispatchEvent(nullptr, 17, nullptr);
    EXPECT_EQ(r.Calls, (std::vector<std::string>{"C:17"})) << "a shared bucket, its own handlers";
}

TEST(EventList, AHandlerRemovedBeforeItsTurnIsSkipped)
{
    test::TLeakCheck leaks;
    auto list = New<TEventList>(4, 1);
    TRecorder r;
    r.List = list.Get();
    // A runs first and removes B in the middle of the dispatch. The list must therefore look again
    // before each call; working through a copy made at the start would still call B.
    r.RemoveOnCall = TEventMethod(&r, &TRecorder::B);
    list->AddHandler(1, TEventMethod(&r, &TRecorder::A));
    list->AddHandler(1, TEventMethod(&r, &TRecorder::B));
    list->DispatchEvent(nullptr, 1, nullptr);
    EXPECT_EQ(r.Calls, (std::vector<std::string>{"A:1"}));
}

TEST(EventList, GivesIdsInOrderAndReusesGivenBackOnesLastFirst)
{
    test::TLeakCheck leaks;
    auto list = New<TEventList>(8, 1);
    EXPECT_EQ(list->NewEventId(), 1);
    EXPECT_EQ(list->NewEventId(), 2);
    EXPECT_EQ(list->NewEventId(), 3);
    // Given-back ids form a stack: 2 and then 7 go in, 7 and then 2 come out. Once it is empty,
    // counting goes on from 4.
    list->ReleaseEventId(2);
    list->ReleaseEventId(7);
    EXPECT_EQ(list->NewEventId(), 7);
    EXPECT_EQ(list->NewEventId(), 2);
    EXPECT_EQ(list->NewEventId(), 4);
}

// A posted-event list whose owner side is driven by the test: wake-ups are recorded (or
// refused), and the test thread processes them.
class TTestPostList : public TPostEventListEx {
public:
    TTestPostList() : TPostEventListEx(16, 1) {}
    // Gets the number under which the event was queued, the same one that ProcessMessage expects.
    // Returning false plays an owner that cannot be reached.
    bool WakeOwner(int32_t seq) override
    {
        Wakes.push_back(seq);
        return Accept;
    }
    using TPostEventListEx::NextSeq;
    using TPostEventListEx::QueueLength;
    using TPostEventListEx::SetNextSeq;
    std::vector<int32_t> Wakes;
    bool Accept = true;
};

// A param whose release is seen.
class TTracked : public TRefObject {
public:
    explicit TTracked(int* freed) : Freed(freed) {}
    void Dispose() override
    {
        // Counted first, because Freed is a member and must not be read once the base has disposed
        // of the object.
        ++*Freed;
        TRefObject::Dispose();
    }
    int* Freed;
};

struct TSeen {
    // Handler and Observe write to the same log, so the order between them can be checked.
    std::vector<std::string> Log;
    void Handler(TRefObject*, int32_t id, TRefObject*) { Log.push_back("handle:" + std::to_string(id)); }
    void Observe(int32_t kind, int32_t id, TRefObject*)
    {
        Log.push_back((kind == 0 ? "begin:" : "end:") + std::to_string(id));
    }
};

TEST(PostEventList, QueuesUntilTheOwnerProcessesTheAnnouncedSequence)
{
    test::TLeakCheck leaks;
    auto list = New<TTestPostList>();
    TSeen seen;
    list->AddHandler(5, TEventMethod(&seen, &TSeen::Handler));
    int freed = 0;
    EXPECT_TRUE(list->Post(5, new TTracked(&freed)));
    EXPECT_TRUE(list->Post(5, nullptr));
    ASSERT_EQ(list->Wakes, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(seen.Log.empty());
    EXPECT_FALSE(list->ProcessMessage(7)) << "nothing queued under that number";
    // Taken out of order on purpose: an event is found by its number, not by its place in the
    // queue.
    EXPECT_TRUE(list->ProcessMessage(1));
    EXPECT_TRUE(list->ProcessMessage(0));
    EXPECT_EQ(seen.Log, (std::vector<std::string>{"handle:5", "handle:5"}));
    EXPECT_EQ(freed, 1) << "a posted param belongs to the list";
}

TEST(PostEventList, SequenceNumbersWrapToZero)
{
    test::TLeakCheck leaks;
    auto list = New<TTestPostList>();
    // The largest 32-bit signed value. The post uses it up, and the next number must be 0 and not
    // negative.
    list->SetNextSeq(0x7FFFFFFF);
    list->Post(1, nullptr);
    EXPECT_EQ(list->NextSeq(), 0);
    list->ProcessAllMessages();
}

TEST(PostEventList, AnEventTheOwnerCannotBeToldOfIsDroppedWithItsParam)
{
    test::TLeakCheck leaks;
    auto list = New<TTestPostList>();
    list->Accept = false;
    int freed = 0;
    // Post owns the param from the moment of the call, so a refusal has to free it before
    // returning; the caller must not touch it afterwards.
    EXPECT_FALSE(list->Post(1, new TTracked(&freed)));
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list->QueueLength(), 0u);
}

TEST(PostEventList, SendOnTheOwnerThreadDispatchesAtOnce)
{
    test::TLeakCheck leaks;
    auto list = New<TTestPostList>();
    TSeen seen;
    list->AddHandler(3, TEventMethod(&seen, &TSeen::Handler));
    int freed = 0;
    auto* param = new TTracked(&freed);
    // Unlike Post, a send is over when it returns, so the caller keeps the param and frees it
    // below.
    EXPECT_TRUE(list->SendMessage(3, param));
    EXPECT_EQ(seen.Log, (std::vector<std::string>{"handle:3"}));
    EXPECT_TRUE(list->Wakes.empty()) << "not queued";
    EXPECT_EQ(freed, 0) << "a sent param stays the caller's";
    Free(param);
}

TEST(PostEventList, ASendTheOwnerCannotBeToldOfReturnsWithoutLeavingItQueued)
{
    test::TLeakCheck leaks;
    auto list = New<TTestPostList>();
    list->Accept = false;
    int freed = 0;
    auto* param = new TTracked(&freed);
    bool handled = true;
    // Sent from another thread because on the owner's thread the event would be dispatched
    // directly, without a wake-up. The join would hang if a refused send went on waiting for an
    // answer. handled starts as true, so the false must come from the call.
    std::thread([&] { handled = list->SendMessage(3, param); }).join();
    EXPECT_FALSE(handled);
    EXPECT_EQ(list->QueueLength(), 0u) << "a later dispatch would use the caller's freed param";
    Free(param);
}

TEST(PostEventList, ObserversHearBeginAndEndOfEachQueuedDispatch)
{
    test::TLeakCheck leaks;
    auto list = New<TTestPostList>();
    TSeen seen;
    // The observer is attached by its construction and stays so while this reference lives.
    auto notifier =
        New<TEventNotifier>(list.Get(), TNotifyCallback(&seen, &TSeen::Observe));
    list->AddHandler(4, TEventMethod(&seen, &TSeen::Handler));
    list->Post(4, nullptr);
    list->Post(4, new TSilentData);
    list->ProcessAllMessages();
    EXPECT_EQ(seen.Log, (std::vector<std::string>{"begin:4", "handle:4", "end:4", "handle:4"}))
        << "a silent param is dispatched without telling the observers";
}

// Adds a second observer from inside the dispatch.
struct TLateObserver {
    TTestPostList* List = nullptr;
    TSeen* Seen = nullptr;
    // Holds the observer beyond the handler's return; a local reference would drop it before the
    // end notice it is meant to miss.
    TRef<TEventNotifier> Late;
    void Handler(TRefObject*, int32_t, TRefObject*)
    {
        Late = New<TEventNotifier>(List, TNotifyCallback(this, &TLateObserver::Observe));
    }
    void Observe(int32_t kind, int32_t id, TRefObject*)
    {
        Seen->Log.push_back((kind == 0 ? "late-begin:" : "late-end:") + std::to_string(id));
    }
};

TEST(PostEventList, AnObserverAddedDuringADispatchHearsNothingOfIt)
{
    test::TLeakCheck leaks;
    auto list = New<TTestPostList>();
    TSeen seen;
    TLateObserver late{list.Get(), &seen, nullptr};
    auto early = New<TEventNotifier>(list.Get(), TNotifyCallback(&seen, &TSeen::Observe));
    list->AddHandler(2, TEventMethod(&late, &TLateObserver::Handler));
    list->Post(2, nullptr);
    list->ProcessAllMessages();
    // The late observer joins between begin and end, so telling it of the end would add
    // "late-end:2" here.
    EXPECT_EQ(seen.Log, (std::vector<std::string>{"begin:2", "end:2"}));
    seen.Log.clear();
    // Without this release the second dispatch would begin with the late observer attached and log
    // "late-begin:2". The handler then adds a new one, which again hears nothing.
    late.Late.Reset();
    list->Post(2, nullptr);
    list->ProcessAllMessages();
    EXPECT_EQ(seen.Log, (std::vector<std::string>{"begin:2", "end:2"}))
        << "a freed observer leaves its chain";
}

// The application and its loop

class HeadlessLoop : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(BaseSeam().Get().CreateApplication) << "the base tests run the headless loop";
        CreateApplication();
        ASSERT_NE(dynamic_cast<THeadlessApplication*>(Application), nullptr);
        ASSERT_NE(Application, nullptr);
    }
    void TearDown() override
    {
        Free(Application);
        // The global must be null again, so that the next test starts without an application.
        EXPECT_EQ(Application, nullptr);
    }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so the
    // application's whole life lies within the check.
    test::TLeakCheck FLeaks;
};

struct TCallLog {
    std::mutex Lock;
    std::vector<int32_t> Values[4];
    std::atomic<int> Count{0};
    std::atomic<bool> OffMain{false};
    int Expected = 0;
    void Call(void* data, int32_t value, TRefObject*)
    {
        if (!IsMainThread())
            OffMain = true;
        // The pointer carries the worker's number, 0 to 3, and is never followed.
        const auto worker = reinterpret_cast<intptr_t>(data);
        Values[worker].push_back(value);
        // The last expected call ends the loop. If one were lost, Run would not return.
        if (++Count == Expected)
            Application->Terminate();
    }
};

TEST_F(HeadlessLoop, CallsPostedFromManyThreadsRunOnTheMainThreadInOrder)
{
    constexpr int kPerWorker = 2000;
    TCallLog log;
    log.Expected = 4 * kPerWorker;
    std::vector<std::thread> workers;
    for (intptr_t w = 0; w < 4; ++w) {
        // w is captured by value because the loop goes on changing it while the threads run.
        workers.emplace_back([&log, w] {
            for (int i = 0; i < kPerWorker; ++i)
                Application->PostCall(TCallMethod(&log, &TCallLog::Call),
                                      reinterpret_cast<void*>(w), i, nullptr);
        });
    }
    // The loop runs while the workers are still posting; they are joined only afterwards.
    Application->Run();
    for (auto& t : workers)
        t.join();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(log.OffMain.load());
    // Order holds within one worker only, since calls from different workers may interleave. Each
    // worker therefore has its own list to check.
    for (int w = 0; w < 4; ++w) {
        ASSERT_EQ(log.Values[w].size(), size_t(kPerWorker));
        for (int i = 0; i < kPerWorker; ++i)
            ASSERT_EQ(log.Values[w][i], i) << "worker " << w;
    }
}

TEST_F(HeadlessLoop, ABlockingSendReturnsAfterTheHandlerRan)
{
    std::atomic<bool> ran{false};
    bool ranBeforeReturn = false;
    // Kept in a variable so that Register and RemoveHandler are given the same object.
    auto handler = [&ran](TRefObject* sender, int32_t, TRefObject*) {
        EXPECT_EQ(sender, Application);
        EXPECT_TRUE(IsMainThread());
        ran = true;
    };
    const int32_t id = Application->Register(TEventMethod::Of(handler));
    std::thread worker([&] {
        // Blocks the worker until the main loop has run the handler. ranBeforeReturn can be a
        // plain bool because the main thread reads it only after the join.
        EXPECT_TRUE(Application->SendMessage(id, nullptr));
        ranBeforeReturn = ran.load();
        Application->Terminate();
    });
    Application->Run();
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);
    // The handler refers to locals of this test, while the application lives on until TearDown.
    Application->RemoveHandler(id, TEventMethod::Of(handler));
}

TEST_F(HeadlessLoop, ACallCancelledBeforeItRunsIsDroppedWithItsObject)
{
    int freed = 0;
    bool called = false;
    auto call = [&called](void*, int32_t, TRefObject*) { called = true; };
    auto quit = [](void*, int32_t, TRefObject*) { Application->Terminate(); };
    TCallHandle* handle =
        Application->PostCall(TCallMethod::Of(call), nullptr, 0, new TTracked(&freed));
    ASSERT_NE(handle, nullptr);
    Free(handle);  // cancels: the call has not run yet
    // Calls run in the order posted, so by the time this one ends the loop the cancelled call
    // would have had its turn.
    Application->PostCall(TCallMethod::Of(quit), nullptr, 0, nullptr);
    Application->Run();
    EXPECT_FALSE(called);
    EXPECT_EQ(freed, 1);
}

TEST_F(HeadlessLoop, ACallThatRaisesStillReleasesItsHandleAndObject)
{
    int freed = 0;
    auto fail = [](void*, int32_t, TRefObject*) { throw EConvertError("call failed"); };
    auto quit = [](void*, int32_t, TRefObject*) { Application->Terminate(); };
    Application->PostCall(TCallMethod::Of(fail), nullptr, 0, new TTracked(&freed));
    Application->PostCall(TCallMethod::Of(quit), nullptr, 0, nullptr);
    // The exception must not leave Run: the loop has to go on to the second call, or nothing would
    // end it.
    Application->Run();
    EXPECT_EQ(freed, 1);
}

TEST_F(HeadlessLoop, AnotherHandlerOfThePostedCallsIdHearsThemAndTheCallsStillRun)
{
    // Posted calls skip the list while their own handler is alone: one added later must hear
    // every call dispatched from then on, and the calls must still run, in order.
    std::vector<std::string> seen;
    auto call = [&seen](void*, int32_t value, TRefObject*) {
        seen.push_back("call " + std::to_string(value));
    };
    auto quit = [](void*, int32_t, TRefObject*) { Application->Terminate(); };
    auto listener = [&seen](TRefObject* sender, int32_t, TRefObject* param) {
        EXPECT_EQ(sender, Application);
        // The calls are posted with a null object, yet the listener gets a param.
        EXPECT_NE(param, nullptr);
        seen.push_back("heard");
    };
    Application->PostCall(TCallMethod::Of(call), nullptr, 1, nullptr);
    // Added after the first call was posted but before it is dispatched. The handlers are looked
    // up at dispatch, so that call is heard too.
    Application->AddHandler(Application->PostCallEventId(), TEventMethod::Of(listener));
    Application->PostCall(TCallMethod::Of(call), nullptr, 2, nullptr);
    // Logs no text of its own, so it accounts for the third "heard". The listener is still told of
    // it although the call has just ended the loop.
    Application->PostCall(TCallMethod::Of(quit), nullptr, 0, nullptr);
    Application->Run();
    // Handlers of an id are called in the order they were added: the call, then the listener.
    EXPECT_EQ(seen, (std::vector<std::string>{"call 1", "heard", "call 2", "heard", "heard"}));
    Application->RemoveHandler(Application->PostCallEventId(), TEventMethod::Of(listener));
}

TEST_F(HeadlessLoop, AfterTheLoopEndedNothingIsAcceptedAndObjectsAreFreed)
{
    int freed = 0;
    auto call = [](void*, int32_t, TRefObject*) {};
    Application->Terminate();
    Application->Run();  // ends at once; drains
    // A refused call gives no handle, and its object is freed before PostCall returns, so the
    // caller has nothing to release.
    EXPECT_EQ(Application->PostCall(TCallMethod::Of(call), nullptr, 0, new TTracked(&freed)),
              nullptr);
    EXPECT_EQ(freed, 1);
}

TEST_F(HeadlessLoop, TerminateActsOnceAndTellsItsHook)
{
    int told = 0;
    auto hook = [&told](TRefObject* sender) {
        EXPECT_EQ(sender, Application);
        ++told;
    };
    Application->OnTerminate = TNotifyMethod::Of(hook);
    // The hook is told during this call, before the loop has run at all; the second call finds the
    // request already made.
    Application->Terminate();
    Application->Terminate();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Application->TerminateRequested());
    Application->Run();
}

TEST_F(HeadlessLoop, FinalizeWaitsForPendingWorkToEnd)
{
    auto work = New<TRefObject>();
    // Pending work keeps the application draining after Terminate, so calls are still accepted,
    // unlike in the test above where nothing was pending.
    Application->AddPending(work.Get());
    std::atomic<bool> removed{false};
    auto done = [&removed, &work](void*, int32_t, TRefObject*) {
        // Removing the last pending item on the main thread is what lets Run return.
        Application->RemovePending(work.Get());
        removed = true;
    };
    std::thread worker([&] {
        Application->Terminate();
        // The loop has ended by now or soon; the call still reaches the main thread while it
        // drains, and ends the drain.
        EXPECT_NE(Application->PostCall(TCallMethod::Of(done), nullptr, 0, nullptr), nullptr);
    });
    Application->Run();
    worker.join();
    // Proves that Run waited: with an early return this flag could still be false.
    EXPECT_TRUE(removed.load());
}

}  // namespace
}  // namespace kov
