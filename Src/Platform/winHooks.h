// winHooks - message hooks that owner objects register for the messages of the windows they own,
// before and after the owner's own handling, and the handing out of private message numbers.
//
// The application and the form controllers call CallHooks and CallAfterHooks around their
// message handling with themselves as owner; services register hooks for the owner whose
// windows they care about. Owners are compared by identity only. Registration and calls run on
// the main thread without a lock; message numbers may be asked for from any thread.
#pragma once
#include "SysObj.h"
#include "winWndAPI.h"
#include <cstdint>
#include <span>

namespace kov {

// The message as hooks see and may change it.
struct THookMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

// A hook may change the message and set handled; every matching hook is called anyway.
using TMessageHookMethod = TMethod<void(TWndHandle window, THookMessage& msg, bool& handled)>;
using TAfterHookMethod = TMethod<void(TWndHandle window, THookMessage& msg)>;

// The first private message number.
constexpr int32_t kFirstPrivateMessage = 5120;

class THookManager : public TRefObject {
public:
    // A new private message number (5120, 5121, ... in order of request). Any thread.
    virtual int32_t AllocMessageId() = 0;
    // The number of a name, handed out on its first request; names compare with case.
    virtual int32_t MessageIdOf(const UnicodeString& name) = 0;
    virtual void AddHook(const void* owner, const TMessageHookMethod& handler) = 0;
    // Removing a hook that is not there is an assertion failure.
    virtual void RemoveHook(const void* owner, const TMessageHookMethod& handler) = 0;
    virtual void AddMessageHooks(const void* owner, std::span<const int32_t> msgs,
                                 const TMessageHookMethod& handler) = 0;
    // "UnHook error" for a message hook that is not there.
    virtual void RemoveMessageHooks(const void* owner, std::span<const int32_t> msgs,
                                    const TMessageHookMethod& handler) = 0;
    // The owner's hooks for every message, then its hooks for msg.Msg, newest first each.
    virtual void CallHooks(const void* owner, TWndHandle window, THookMessage& msg,
                           bool& handled) = 0;
    virtual void AddAfterHook(const void* owner, const TAfterHookMethod& handler) = 0;
    virtual void RemoveAfterHook(const void* owner, const TAfterHookMethod& handler) = 0;
    virtual void CallAfterHooks(const void* owner, TWndHandle window, THookMessage& msg) = 0;
};

// The process's manager, from the module's start to its end.
extern THookManager* HookManager;

void InitHooksModule();
void FinishHooksModule();

}  // namespace kov
