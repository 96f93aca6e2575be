/*
 * Worker threads put counted payloads into post boxes while the main thread runs the application
 * loop, and the tests check on which thread, in what order and how often the handlers were called.
 * Ownership is followed through one atomic counter per test, raised as each payload is disposed
 * and compared with the number of payloads made. A loop run ends when a handler, a worker or a
 * call queued behind the items asks the application to terminate. After that a box refuses what it
 * is given, and the refused payload still has to be released.
 */
#include "KovTest.h"
#include "qxAppPostman.h"
#include "qxApplication.h"
#include "qyThreads2.h"
#include <atomic>
#include <thread>
#include <vector>

using namespace kov;

namespace {

class TPayload : public TRefObject {
public:
    TPayload(std::atomic<int>* freed, int32_t value) : Freed(freed), Value(value) {}
    void Dispose() override
    {
        // Counted before the base Dispose, because Freed is a field of the object that is going
        // away.
        ++*Freed;
        TRefObject::Dispose();
    }
    std::atomic<int>* Freed;
    int32_t Value;
};

class PostBoxes : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(kov::AppPostman, nullptr) << "start-up makes the postman";
        CreateApplication();
        ASSERT_NE(Application, nullptr);
    }
    void TearDown() override
    {
        // The application goes before the leak check settles, so what it holds is not taken for a
        // leak.
        Free(Application);
        EXPECT_TRUE(FLeaks.Settle()) << "ending workers let go of their monitors";
    }
    // Runs the loop until everything queued so far has been dispatched.
    static void RunQueued()
    {
        // The quit call is queued behind the items posted earlier, so Run handles those first and
        // then stops. The lambda stays in scope until Run has returned.
        auto quit = [](void*, int32_t, TRefObject*) { Application->Terminate(); };
        Application->PostCall(TCallMethod::Of(quit), nullptr, 0, nullptr);
        Application->Run();
    }
    test::TLeakCheck FLeaks;
};

// Records deliveries; keeps every third payload (takes it out of the variable).
struct TReceiver {
    int32_t Box = 0;
    // Points to the first of an array of vectors, one for each box, indexed by Box. The other
    // pointers are shared by all receivers.
    std::vector<int32_t>* Codes = nullptr;
    std::vector<TRefObject*>* Kept = nullptr;
    std::atomic<int>* Delivered = nullptr;
    std::atomic<bool>* OffMain = nullptr;
    // The total over all boxes, not the share of this one.
    int Expected = 0;
    void Handle(int32_t code, TRefObject*& item)
    {
        if (!IsMainThread())
            *OffMain = true;
        EXPECT_EQ(static_cast<TPayload*>(item)->Value, code);
        Codes[Box].push_back(code);
        // Codes 0 to 499 hold 167 multiples of three, so three boxes keep 501 items and 999 are
        // released by the delivery.
        if (code % 3 == 0) {
            Kept->push_back(item);
            // Clearing the variable takes over the reference. Left in place, the item would be
            // released after the call and Kept would hold a dead pointer.
            item = nullptr;
        }
        // Delivered is common to all boxes, so only the last of the 1500 items ends the loop,
        // whichever box it comes through.
        if (++*Delivered == Expected)
            Application->Terminate();
    }
};

TEST_F(PostBoxes, ItemsFromManyWorkersReachTheMainThreadInEachBoxsOrder)
{
    constexpr int kBoxes = 3;
    constexpr int kPerBox = 500;
    std::atomic<int> freed{0}, delivered{0};
    std::atomic<bool> offMain{false};
    std::vector<int32_t> codes[kBoxes];
    std::vector<TRefObject*> kept;
    TReceiver receivers[kBoxes];
    TAppPostBox* boxes[kBoxes];
    for (int b = 0; b < kBoxes; ++b) {
        receivers[b] = {b, codes, &kept, &delivered, &offMain, kBoxes * kPerBox};
        boxes[b] = kov::AppPostman->CreatePostBox(TPostMethod(&receivers[b], &TReceiver::Handle));
    }
    std::vector<std::thread> workers;
    for (int b = 0; b < kBoxes; ++b)
        workers.emplace_back([&, b] {
            for (int i = 0; i < kPerBox; ++i)
                EXPECT_TRUE(boxes[b]->Post(i, new TPayload(&freed, i)));
        });
    // Run returns only after 1500 deliveries, so every post has been made by then and the joins
    // have little left to wait for.
    Application->Run();
    for (auto& t : workers)
        t.join();
    EXPECT_FALSE(offMain.load());
    for (int b = 0; b < kBoxes; ++b) {
        SCOPED_TRACE(b);
        ASSERT_EQ(codes[b].size(), size_t(kPerBox));
        for (int i = 0; i < kPerBox; ++i)
            ASSERT_EQ(codes[b][i], i);
    }
    EXPECT_EQ(freed.load(), kBoxes * kPerBox - int(kept.size()))
        << "items left in the variable are released after the call, kept ones are not";
    for (TRefObject* item : kept)
        Free(item);
    EXPECT_EQ(freed.load(), kBoxes * kPerBox);
    // Once the loop has ended nothing is accepted, and the refused item is released at once.
    EXPECT_FALSE(boxes[0]->Post(1, new TPayload(&freed, 1)));
    EXPECT_EQ(freed.load(), kBoxes * kPerBox + 1);
    for (TAppPostBox* box : boxes)
        Free(box);
}

TEST_F(PostBoxes, AClosedBoxDeliversNothingAndReleasesWhatWasQueued)
{
    std::atomic<int> freed{0};
    int calls = 0;
    auto handler = [&calls](int32_t, TRefObject*&) { ++calls; };
    TAppPostBox* box = kov::AppPostman->CreatePostBox(TPostMethod::Of(handler));
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(box->Post(i, new TPayload(&freed, i)));
    });
    // Joined before Close, so that all ten posts meet an open box. Closing earlier could refuse
    // some of them.
    worker.join();
    box->Close();
    EXPECT_FALSE(box->Post(10, new TPayload(&freed, 10)));
    EXPECT_EQ(freed.load(), 1) << "a refused item is released at once";
    Free(box);  // queued items keep the box alive until they are dropped
    // The loop drops the ten queued items without calling the handler: 1 refused and 10 dropped
    // make 11.
    RunQueued();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(freed.load(), 11);
}

// A handler object that closes its box as it goes away.
class TOwner : public TRefObject {
public:
    TOwner(int* calls) : Calls(calls)
    {
        Box = kov::AppPostman->CreatePostBox(TPostMethod(this, &TOwner::Handle));
    }
    void Dispose() override
    {
        // Close has to come before Free: others may hold references to the box, so freeing ours
        // need not end it, and an open box would still call this handler.
        Box->Close();
        Free(Box);
        Box = nullptr;
        TRefObject::Dispose();
    }
    void Handle(int32_t, TRefObject*&) { ++*Calls; }
    int* Calls;
    TAppPostBox* Box;
};

TEST_F(PostBoxes, AFreedHandlerObjectReceivesNoLaterItem)
{
    std::atomic<int> freed{0};
    int calls = 0;
    auto* owner = new TOwner(&calls);
    // Taken while the owner lives, since its Dispose clears the field.
    TAppPostBox* box = owner->Box;
    TRefObject::AddRef(box);  // the worker's own reference, as a worker would hold it
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(box->Post(i, new TPayload(&freed, i)));
    });
    worker.join();
    // Disposes the owner with five items still queued. The box itself survives through the
    // reference added above.
    Free(owner);
    EXPECT_FALSE(box->Post(5, new TPayload(&freed, 5)));
    Free(box);
    RunQueued();  // under ASan a delivery to the freed owner would be reported
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(freed.load(), 6);
}

TEST_F(PostBoxes, SendWaitsUntilTheMainThreadHandledTheItem)
{
    std::atomic<int> freed{0};
    std::vector<int32_t> seen;
    // A plain bool and vector are enough: the worker looks at seen only after Send has returned,
    // and the main thread looks again after the join.
    bool offMain = false;
    auto handler = [&](int32_t code, TRefObject*&) {
        offMain |= !IsMainThread();
        seen.push_back(code);
    };
    TAppPostBox* box = kov::AppPostman->CreatePostBox(TPostMethod::Of(handler));
    // The loop is not running yet, so the handler must be called directly; waiting for the loop
    // here would never end.
    EXPECT_TRUE(box->Send(1, new TPayload(&freed, 1))) << "on the main thread: at once";
    EXPECT_EQ(seen, std::vector<int32_t>{1});
    bool sentBeforeReturn = false;
    std::thread worker([&] {
        EXPECT_TRUE(box->Send(2, new TPayload(&freed, 2)));
        // True only if the handler had already recorded code 2 when Send came back.
        sentBeforeReturn = seen.size() == 2;
        Application->Terminate();
    });
    Application->Run();
    worker.join();
    EXPECT_TRUE(sentBeforeReturn);
    EXPECT_FALSE(offMain);
    EXPECT_FALSE(box->Send(3, new TPayload(&freed, 3))) << "the loop has ended";
    EXPECT_EQ(freed.load(), 3);
    Free(box);
}

// Posts its numbers, then idles until asked to stop and posts once more (that one is refused).
class TCountingMonitor : public TAppPostMonitor {
public:
    static constexpr int kCount = 200;
    void HandleMessage(int32_t code, TRefObject*&) override
    {
        if (!IsMainThread())
            OffMain = true;
        Codes.push_back(code);
        if (int(Codes.size()) == kCount)
            Application->Terminate();
    }
    void Execute() override
    {
        OnWorker = !IsMainThread();
        for (int i = 0; i < kCount; ++i)
            Box()->Post(i, new TPayload(Freed, i));
        Enter();
        // The flag is tested again after each Wait, so waking up without a stop request just leads
        // to another wait.
        while (!Terminated())
            Wait();
        Leave();
        LatePostAccepted = Box()->Post(kCount, new TPayload(Freed, kCount));
    }
    std::atomic<int>* Freed = nullptr;
    std::vector<int32_t> Codes;
    // LatePostAccepted starts as true, so the test also fails if the worker never gets to its last
    // post.
    std::atomic<bool> OffMain{false}, OnWorker{false}, LatePostAccepted{true};
};

TEST_F(PostBoxes, APostMonitorsResultsReachItsHandlerOnTheMainThread)
{
    std::atomic<int> freed{0};
    auto* monitor = new TCountingMonitor;
    // Set before Start, because the worker hands this pointer to its first payload.
    monitor->Freed = &freed;
    ASSERT_TRUE(monitor->Start());
    EXPECT_FALSE(monitor->Start()) << "one worker per monitor";
    Application->Run();
    monitor->Terminate();
    // Execute has finished after this, late post included, so the flags read below are final.
    monitor->WaitFor();
    EXPECT_TRUE(monitor->OnWorker.load());
    EXPECT_FALSE(monitor->OffMain.load());
    ASSERT_EQ(monitor->Codes.size(), size_t(TCountingMonitor::kCount));
    for (int i = 0; i < TCountingMonitor::kCount; ++i)
        ASSERT_EQ(monitor->Codes[i], i);
    EXPECT_FALSE(monitor->LatePostAccepted.load()) << "the box closes before the stop request";
    StopAndFreeMonitor(monitor);
    EXPECT_EQ(freed.load(), TCountingMonitor::kCount + 1);
}

}  // namespace
