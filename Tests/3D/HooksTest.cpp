// Message hooks of owner objects and private message numbers (no windows needed).
#include "KovTest.h"
#include "winHooks.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace kov {
namespace {

// A hook handler that writes its name into a shared trace and may set handled.
struct TTraceHook {
    // The trace is borrowed and has to outlive the hook. With setHandled off, Call leaves the flag
    // as it finds it.
    TTraceHook(std::string* trace, char name, bool setHandled = false)
        : Trace(trace), Name(name), SetHandled(setHandled)
    {
    }
    std::string* Trace;
    char Name;
    bool SetHandled;
    std::function<void()> Also;
    void Call(TWndHandle, THookMessage& msg, bool& handled)
    {
        *Trace += Name;
        // Counts the hooks that shared this record: three calls starting from 0 leave 3.
        msg.Result += 1;
        if (SetHandled)
            handled = true;
        // Runs last, after the name is in the trace, so a handler that removes itself here is
        // still recorded.
        if (Also)
            Also();
    }
    // A method value made anew at each call. Adding and removing get separate values, so the
    // manager has to match them by object and member function; the object must stay at its address
    // while hooked.
    TMessageHookMethod Method() { return {this, &TTraceHook::Call}; }
};

TEST(Hooks, PrivateMessageNumbersAreHandedOutOnceAndNamesKeepTheirs)
{
    const int32_t a = HookManager->AllocMessageId();
    const int32_t b = HookManager->AllocMessageId();
    EXPECT_GE(a, kFirstPrivateMessage);
    // Holds as long as nothing else takes a number between the two calls.
    EXPECT_EQ(b, a + 1);
    const int32_t named = HookManager->MessageIdOf(u"KovTestMessage");
    EXPECT_EQ(HookManager->MessageIdOf(u"KovTestMessage"), named);
    EXPECT_NE(HookManager->MessageIdOf(u"kovtestmessage"), named) << "names compare with case";
    EXPECT_GT(HookManager->AllocMessageId(), named) << "never that number again";
}

TEST(Hooks, EveryMatchingHookIsCalledNewestFirstEvenWhenHandled)
{
    test::TLeakCheck leaks;
    std::string trace;
    int owner = 0, other = 0;
    TTraceHook first{&trace, 'a'}, second{&trace, 'b', true}, all{&trace, '*'},
        stranger{&trace, 'x'}, near{&trace, 'n'};
    const int32_t msg[] = {0x1234};
    const int32_t msg256[] = {0x1234 + 256};  // the same bucket, another message
    HookManager->AddMessageHooks(&owner, msg, first.Method());
    HookManager->AddMessageHooks(&owner, msg, second.Method());
    HookManager->AddMessageHooks(&other, msg, stranger.Method());
    HookManager->AddMessageHooks(&owner, msg256, near.Method());
    HookManager->AddHook(&owner, all.Method());
    THookMessage m{0x1234, 0, 0, 0};
    bool handled = false;
    // x belongs to another owner and n to another message, so neither may show up; b sets handled,
    // and a still gets its call after it.
    HookManager->CallHooks(&owner, 1, m, handled);
    EXPECT_EQ(trace, "*ba") << "hooks of every message first, then the message's, newest first";
    EXPECT_TRUE(handled);
    EXPECT_EQ(m.Result, 3) << "each saw the record as the previous one left it";
    // HookManager outlives the test, while its owners are addresses of locals. A hook left behind
    // would point to a dead object, and a later local at the same address could call it.
    HookManager->RemoveMessageHooks(&owner, msg, first.Method());
    HookManager->RemoveMessageHooks(&owner, msg, second.Method());
    HookManager->RemoveMessageHooks(&other, msg, stranger.Method());
    HookManager->RemoveMessageHooks(&owner, msg256, near.Method());
    HookManager->RemoveHook(&owner, all.Method());
    trace.clear();
    HookManager->CallHooks(&owner, 1, m, handled);
    EXPECT_EQ(trace, "");
}

TEST(Hooks, AHandlerMayRemoveHooksWhileTheyAreCalled)
{
    test::TLeakCheck leaks;
    std::string trace;
    int owner = 0;
    const int32_t msg[] = {77};
    TTraceHook later{&trace, 'l'}, self{&trace, 's'};
    HookManager->AddMessageHooks(&owner, msg, later.Method());
    HookManager->AddMessageHooks(&owner, msg, self.Method());
    // self was added last and so runs first. It takes out itself and later in the middle of the
    // walk, which the manager has to survive without calling later.
    self.Also = [&] {
        HookManager->RemoveMessageHooks(&owner, msg, self.Method());
        HookManager->RemoveMessageHooks(&owner, msg, later.Method());
    };
    THookMessage m{77, 0, 0, 0};
    bool handled = false;
    HookManager->CallHooks(&owner, 1, m, handled);
    EXPECT_EQ(trace, "s") << "a hook removed before its turn is not called";
    HookManager->CallHooks(&owner, 1, m, handled);
    EXPECT_EQ(trace, "s");
}

TEST(Hooks, AfterHooksAndRemovingWhatIsNotThere)
{
    test::TLeakCheck leaks;
    int owner = 0;
    int calls = 0;
    auto after = [&](TWndHandle window, THookMessage& msg) {
        ++calls;
        msg.Result = intptr_t(window);
    };
    const TAfterHookMethod method = TAfterHookMethod::Of(after);
    HookManager->AddAfterHook(&owner, method);
    THookMessage m{5, 0, 0, 0};
    HookManager->CallAfterHooks(&owner, 42, m);
    // Owners are told apart by address; that of calls serves as a second one here, and the count
    // stays 1.
    HookManager->CallAfterHooks(&calls, 42, m);  // another owner
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m.Result, 42);
    HookManager->RemoveAfterHook(&owner, method);
    // Removing twice is a caller's error, not a no-op, so additions and removals have to balance.
    EXPECT_THROW(HookManager->RemoveAfterHook(&owner, method), EAssertionFailed);
    std::string trace;
    TTraceHook h{&trace, 'h'};
    const int32_t msg[] = {9};
    KOV_EXPECT_THROW_MSG(HookManager->RemoveMessageHooks(&owner, msg, h.Method()),
                         EAssertionFailed, "UnHook error");
}

}  // namespace
}  // namespace kov
