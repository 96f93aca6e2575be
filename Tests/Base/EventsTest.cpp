/*
 * Checks a list that calls handlers subscribed to integer codes, newest subscription first. The
 * fixture's handlers append "name:code" to one shared log, so a typical test subscribes, fires and
 * compares the log, clearing it between fires. Several tests change the list from inside a running
 * handler through OnCall, where the walk over the entries has to survive the change. Others end
 * handlers and lists in different orders, and a subclass counts the change notifications.
 */
#include "KovTest.h"
#include "qxEvents.h"
#include <functional>
#include <string>
#include <vector>

namespace kov {
namespace {

using TCalls = std::vector<std::string>;

// A receiver that logs its calls as "name:code" and may run an action when called.
class TLogHandler : public TEventHandler {
public:
    TLogHandler(std::string name, TCalls* log) : Name(std::move(name)), Log(log) {}
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override
    {
        // Sender and log entry are stored before OnCall runs, so entries of nested fires follow
        // the call that caused them, and an action that reads the log already finds its own call
        // there.
        LastSender = sender;
        Log->push_back(Name + ":" + std::to_string(code));
        if (OnCall)
            OnCall();
    }
    std::string Name;
    // Not owned: the log has to outlive the handler.
    TCalls* Log;
    TRefObject* LastSender = nullptr;
    std::function<void()> OnCall;
};

class TCountingEvents : public TEvents {
public:
    using TEvents::TEvents;
    // Does not call the base version. The count runs from the list's creation, so tests compare
    // differences rather than totals.
    void Changed() override { ++Changes; }
    int Changes = 0;
};

struct NotificationList : testing::Test {
    // Declared first and so destroyed last, after the references to the list and the owner are
    // gone.
    test::TLeakCheck Leaks;
    TRef<TRefObject> Owner = New<TRefObject>();
    // Codes that differ by 16 share a bucket in this list, which the first test uses with 7 and
    // 23.
    TRef<TCountingEvents> List = New<TCountingEvents>(Owner.Get(), 16);
    TCalls Log;
    // The returned reference keeps the handler alive. A subscription does not, so a test has to
    // hold on to it for as long as the handler should be called.
    TRef<TLogHandler> Make(const char* name) { return New<TLogHandler>(name, &Log); }
};

TEST_F(NotificationList, CallsTheNewestSubscriptionFirstWithTheOwnerAsSender)
{
    auto a = Make("A"), b = Make("B"), c = Make("C");
    List->Add(7, a.Get());
    List->Add(7, b.Get());
    List->Add(7, c.Get());
    // This is the newest entry of the shared bucket, yet Fire(7) has to pass over it: the expected
    // log holds no second call of A.
    List->Add(23, a.Get());  // same bucket as 7
    EXPECT_TRUE(List->Fire(7, nullptr));
    EXPECT_EQ(Log, (TCalls{"C:7", "B:7", "A:7"}));
    EXPECT_EQ(a->LastSender, Owner.Get());
    Log.clear();
    EXPECT_FALSE(List->Fire(8, nullptr)) << "no subscriber: nothing called";
    EXPECT_TRUE(Log.empty());
}

TEST_F(NotificationList, ASecondSubscriptionCallsTwiceAndRemoveTakesTheNewerOne)
{
    auto a = Make("A"), b = Make("B");
    List->Add(1, a.Get());
    List->Add(1, b.Get());
    List->Add(1, a.Get());
    List->Fire(1, nullptr);
    EXPECT_EQ(Log, (TCalls{"A:1", "B:1", "A:1"}));
    Log.clear();
    // From the oldest on, the subscriptions are A, B, A. Taking the newest leaves A, B, which
    // fires as B, A; taking the oldest would leave B, A and fire as A, B.
    EXPECT_TRUE(List->Remove(1, a.Get()));
    List->Fire(1, nullptr);
    EXPECT_EQ(Log, (TCalls{"B:1", "A:1"}));
    EXPECT_FALSE(List->Remove(2, a.Get()));
}

TEST_F(NotificationList, AddAsCallsWithTheValueAndFireFromWithTheSender)
{
    auto h = Make("H");
    // Subscribed to code 5 but called with 105, so the log shows the second number and not the
    // code that was fired.
    List->AddAs(5, 105, h.Get());
    auto other = New<TRefObject>();
    List->FireFrom(other.Get(), 5, nullptr);
    EXPECT_EQ(Log, (TCalls{"H:105"}));
    EXPECT_EQ(h->LastSender, other.Get());
    List->Fire(5, nullptr);
    EXPECT_EQ(h->LastSender, Owner.Get()) << "the owner is put back";
}

TEST_F(NotificationList, ASubscriptionAddedDuringFireWaitsForTheNextFire)
{
    auto a = Make("A"), late = Make("Late");
    a->OnCall = [&] {
        // The handler has logged before this runs, so the size is 1 only in the first call. In the
        // second Fire, Late logs first and A finds two entries, so nothing more is added.
        if (Log.size() == 1)
            List->Add(3, late.Get());
    };
    List->Add(3, a.Get());
    List->Fire(3, nullptr);
    EXPECT_EQ(Log, (TCalls{"A:3"}));
    Log.clear();
    List->Fire(3, nullptr);
    EXPECT_EQ(Log, (TCalls{"Late:3", "A:3"}));
}

TEST_F(NotificationList, RemovingTheNextSubscriptionSkipsItAndAnEarlierOneChangesNothing)
{
    auto a = Make("A"), b = Make("B"), c = Make("C");
    List->Add(4, a.Get());
    List->Add(4, b.Get());
    List->Add(4, c.Get());
    b->OnCall = [&] {
        List->Remove(4, c.Get());  // already called: no effect on this Fire
        List->Remove(4, a.Get());  // due next: skipped
    };
    List->Fire(4, nullptr);
    EXPECT_EQ(Log, (TCalls{"C:4", "B:4"}));
}

TEST_F(NotificationList, FreeingTheHandlerDueNextSkipsIt)
{
    auto a = Make("A"), c = Make("C");
    // Detach gives up the reference without ending the handler, which leaves Free in the callback
    // below as its end.
    auto* b = Make("B").Detach();
    List->Add(4, a.Get());
    List->Add(4, b);
    List->Add(4, c.Get());
    // B is next in line when C runs this. A pointer to the next entry kept across the call would
    // be stale unless the removal moves it on to A.
    c->OnCall = [&] { Free(b); };
    List->Fire(4, nullptr);
    EXPECT_EQ(Log, (TCalls{"C:4", "A:4"}));
}

TEST_F(NotificationList, ANestedFireReturnsAndTheOuterFireGoesOn)
{
    auto a = Make("A"), b = Make("B"), inner = Make("Inner");
    List->Add(1, a.Get());
    List->Add(1, b.Get());
    List->Add(2, inner.Get());
    // Two walks over one list are now under way, and the inner one must not disturb the place the
    // outer one has reached.
    b->OnCall = [&] { List->Fire(2, nullptr); };
    List->Fire(1, nullptr);
    EXPECT_EQ(Log, (TCalls{"B:1", "Inner:2", "A:1"}));
    Log.clear();
    // The subscription the outer Fire would call next goes during the nested one.
    inner->OnCall = [&] { List->Remove(1, a.Get()); };
    // The outer Fire calls B, B fires 2, and Inner removes A. The removal has to reach the outer
    // walk too, although the nested one is the more recent.
    List->Fire(1, nullptr);
    EXPECT_EQ(Log, (TCalls{"B:1", "Inner:2"}));
}

TEST_F(NotificationList, AHandlerFreedWhileSubscribedToSeveralListsIsInNoneAfterwards)
{
    auto second = New<TCountingEvents>(Owner.Get(), 1);
    auto* h = Make("H").Detach();
    auto keep = Make("K");
    // H subscribes twice here and once in the second list, with K's entry in between, so ending H
    // must find its entries across lists and leave K's alone.
    List->Add(1, h);
    List->Add(2, keep.Get());
    second->Add(1, h);
    List->Add(3, h);
    const int changesBefore = List->Changes;
    Free(h);
    EXPECT_FALSE(List->HasHandlers(1));
    EXPECT_FALSE(List->HasHandlers(3));
    EXPECT_FALSE(second->HasHandlers(1));
    EXPECT_TRUE(List->HasHandlers(2));
    EXPECT_EQ(List->Changes - changesBefore, 2) << "one change per removed subscription";
    List->Fire(2, nullptr);
    EXPECT_EQ(Log, (TCalls{"K:2"}));
}

TEST_F(NotificationList, HandlersAndListsThatEndWithoutFreeLeaveEachOther)
{
    // A handler that is a member or lives on the stack is destroyed, never freed: a list freed
    // after it must not follow its entry into it (AddressSanitizer sees the fault).
    {
        TLogHandler onStack("S", &Log);
        List->Add(1, &onStack);
        List->Add(2, &onStack);
    }
    EXPECT_FALSE(List->HasHandlers(1));
    EXPECT_FALSE(List->HasHandlers(2));
    auto h = Make("H");
    {
        // The reverse order: the list ends first while its handler lives on, and the handler's
        // entry in the other list must stay intact.
        TCountingEvents local(Owner.Get(), 4);
        local.Add(1, h.Get());
        List->Add(5, h.Get());
    }
    List->Fire(5, nullptr);
    EXPECT_EQ(Log, (TCalls{"H:5"}));
    h = nullptr;  // its chain no longer names the ended list
    EXPECT_FALSE(List->HasHandlers(5));
}

TEST_F(NotificationList, RemoveHandlerTakesAllOfItsSubscriptionsWithOneChange)
{
    auto h = Make("H"), k = Make("K");
    List->Add(1, h.Get());
    List->Add(1, k.Get());
    List->Add(9, h.Get());
    const int changesBefore = List->Changes;
    // The subscriptions to 1 and 9 both go, yet one change is reported, whereas freeing a handler
    // reports one for each. A second call finds nothing and returns false.
    EXPECT_TRUE(List->RemoveHandler(h.Get()));
    EXPECT_EQ(List->Changes - changesBefore, 1);
    EXPECT_FALSE(List->RemoveHandler(h.Get()));
    List->Fire(1, nullptr);
    List->Fire(9, nullptr);
    EXPECT_EQ(Log, (TCalls{"K:1"}));
}

TEST_F(NotificationList, AddCodesSubscribesInOrderAndAnEmptyArrayChangesNothing)
{
    auto h = Make("H");
    const int changesBefore = List->Changes;
    List->AddCodes({}, h.Get());
    EXPECT_EQ(List->Changes, changesBefore);
    const int32_t codes[] = {1, 2, 3};
    List->AddCodes(codes, h.Get());
    // One change is counted for each code of the array.
    EXPECT_EQ(List->Changes - changesBefore, 3);
    for (int32_t c : codes)
        List->Fire(c, nullptr);
    EXPECT_EQ(Log, (TCalls{"H:1", "H:2", "H:3"}));
}

TEST_F(NotificationList, EntriesAreReusedAsTheListGrowsAndShrinks)
{
    std::vector<TRef<TLogHandler>> handlers;
    for (int i = 0; i < 40; ++i) {
        handlers.push_back(Make(("H" + std::to_string(i)).c_str()));
        List->Add(i % 5, handlers.back().Get());
    }
    // Each code from 0 to 4 has eight handlers and loses four here. The next loop adds the same
    // handlers under 5 to 9; handler 12, for example, moves from code 2 to code 7.
    for (int i = 0; i < 40; i += 2)
        List->Remove(i % 5, handlers[i].Get());
    for (int i = 0; i < 40; i += 2)
        List->Add(i % 5 + 5, handlers[i].Get());
    for (int code = 0; code < 10; ++code)
        List->Fire(code, nullptr);
    // The 20 odd handlers are still under their first codes and the 20 even ones under the new
    // codes, one call each.
    EXPECT_EQ(Log.size(), 40u);
    handlers.clear();  // every handler leaves the list as it goes
    EXPECT_FALSE(List->HasHandlers(0));
}

TEST_F(NotificationList, AHandlerMayFreeTheListDuringFire)
{
    // Detached, so that Free in the callback gives up the only reference held outside Fire.
    auto* list = New<TEvents>(Owner.Get(), 4).Detach();
    auto a = Make("A"), b = Make("B");
    list->Add(1, a.Get());
    list->Add(1, b.Get());
    b->OnCall = [&] { Free(list); };
    EXPECT_TRUE(list->Fire(1, nullptr));  // held by Fire until it returns
    // A is called after the list was freed, so the walk runs to its end before the list goes.
    EXPECT_EQ(Log, (TCalls{"B:1", "A:1"}));
}

}  // namespace
}  // namespace kov
