// winHooks - message hooks of owner objects and private message numbers.
#include "winHooks.h"
#include "qyExceptions.h"
#include "qyThreads2.h"
#include <map>
#include <vector>

namespace kov {

// Runs callbacks registered for an owner's messages and hands out message numbers. Hooks sit in
// linked chains: one for hooks of every message, 256 buckets chosen by the low byte of the message
// number, and one for after-hooks. Adding pushes at the head and removing unlinks the first match,
// while calls walk a snapshot, so handlers may add or remove hooks meanwhile. FLock guards the
// message numbers and their name index, not the chains. InitHooksModule has to run before
// HookManager is used.
THookManager* HookManager = nullptr;

namespace {

// One hook; Linked stays true while the manager holds it.
class TMsgHook : public TRefObject {
public:
    TMsgHook* Next = nullptr;
    const void* Owner = nullptr;
    int32_t Msg = 0;  // ignored for hooks of every message and after-hooks
    TMessageHookMethod Handler;
    TAfterHookMethod AfterHandler;
    // A snapshot can keep a removed hook alive; this flag tells the running walk to skip it.
    bool Linked = true;
};

// One number handed out. The FUserMsgs list owns these objects; FNameIndex only points at the
// named ones.
class TUserMsgInfo : public TRefObject {
public:
    TUserMsgInfo* Next = nullptr;
    UnicodeString Name;  // empty for anonymous numbers
    int32_t Id = 0;
};

class TPrivateHookManager final : public THookManager {
public:
    TPrivateHookManager() : FLock(New<TCriticalSection>()) { ExcludeFromLeakReport(FLock.Get()); }
    void Dispose() override;

    int32_t AllocMessageId() override;
    int32_t MessageIdOf(const UnicodeString& name) override;
    void AddHook(const void* owner, const TMessageHookMethod& handler) override;
    void RemoveHook(const void* owner, const TMessageHookMethod& handler) override;
    void AddMessageHooks(const void* owner, std::span<const int32_t> msgs,
                         const TMessageHookMethod& handler) override;
    void RemoveMessageHooks(const void* owner, std::span<const int32_t> msgs,
                            const TMessageHookMethod& handler) override;
    void CallHooks(const void* owner, TWndHandle window, THookMessage& msg,
                   bool& handled) override;
    void AddAfterHook(const void* owner, const TAfterHookMethod& handler) override;
    void RemoveAfterHook(const void* owner, const TAfterHookMethod& handler) override;
    void CallAfterHooks(const void* owner, TWndHandle window, THookMessage& msg) override;

private:
    TUserMsgInfo* NewInfo(const UnicodeString& name);  // under FLock
    static void Push(TMsgHook*& head, TMsgHook* hook);
    // Unlinks the first hook that matches; false when there is none.
    template <class F>
    static bool Unlink(TMsgHook*& head, F matches);
    static void FreeChain(TMsgHook*& head);
    // The chain as it is now, each hook held once: a handler may remove hooks meanwhile.
    static std::vector<TRef<TMsgHook>> Snapshot(TMsgHook* head);

    TRef<TCriticalSection> FLock;
    TUserMsgInfo* FUserMsgs = nullptr;
    int32_t FNextId = kFirstPrivateMessage;
    std::map<UnicodeString, TUserMsgInfo*> FNameIndex;
    // Numbers with the same low byte share a bucket: 5120 (0x1400) and 5376 (0x1500) both land in
    // bucket 0, so matching must compare Msg as well.
    TMsgHook* FBuckets[256] = {};
    TMsgHook* FAllHooks = nullptr;
    TMsgHook* FAfterHooks = nullptr;
};

void TPrivateHookManager::Dispose()
{
    while (FUserMsgs) {
        TUserMsgInfo* i = FUserMsgs;
        FUserMsgs = i->Next;
        Free(i);
    }
    // The entries point at objects freed by the loop above, so they are dropped without being
    // followed.
    FNameIndex.clear();
    // Hooks still registered go with the manager.
    for (TMsgHook*& b : FBuckets)
        FreeChain(b);
    FreeChain(FAllHooks);
    FreeChain(FAfterHooks);
    FLock.Reset();
    THookManager::Dispose();
}

TUserMsgInfo* TPrivateHookManager::NewInfo(const UnicodeString& name)
{
    auto* info = new TUserMsgInfo;
    ExcludeFromLeakReport(info);  // numbers live for the run
    info->Name = name;
    // The counter and the list head change without protection of their own, hence the caller's
    // lock.
    info->Id = FNextId++;
    info->Next = FUserMsgs;
    FUserMsgs = info;
    return info;
}

int32_t TPrivateHookManager::AllocMessageId()
{
    FLock->Enter();
    // The number is not entered in FNameIndex, so each call yields a new one.
    const int32_t id = NewInfo({})->Id;
    FLock->Leave();
    return id;
}

int32_t TPrivateHookManager::MessageIdOf(const UnicodeString& name)
{
    FLock->Enter();
    // Lookup and insertion share one locked section; otherwise two threads asking for the same new
    // name could get different numbers.
    auto it = FNameIndex.find(name);
    TUserMsgInfo* info = it != FNameIndex.end() ? it->second : nullptr;
    if (!info) {
        info = NewInfo(name);
        FNameIndex[name] = info;
    }
    const int32_t id = info->Id;
    FLock->Leave();
    return id;
}

void TPrivateHookManager::Push(TMsgHook*& head, TMsgHook* hook)
{
    hook->Next = head;
    head = hook;
}

template <class F>
bool TPrivateHookManager::Unlink(TMsgHook*& head, F matches)
{
    // p points at the link leading to a hook, not at the hook, so the head and a later element are
    // unlinked by the same assignment.
    for (TMsgHook** p = &head; *p; p = &(*p)->Next)
        if (matches(**p)) {
            TMsgHook* hook = *p;
            *p = hook->Next;
            // Set before Free, because the object may live on in a snapshot. Only one hook goes
            // per call: one registered twice needs two removals.
            hook->Linked = false;
            Free(hook);
            return true;
        }
    return false;
}

void TPrivateHookManager::FreeChain(TMsgHook*& head)
{
    while (head) {
        TMsgHook* h = head;
        // The link is read before the hook is released.
        head = h->Next;
        h->Linked = false;
        Free(h);
    }
}

std::vector<TRef<TMsgHook>> TPrivateHookManager::Snapshot(TMsgHook* head)
{
    std::vector<TRef<TMsgHook>> hooks;
    for (TMsgHook* h = head; h; h = h->Next)
        hooks.push_back(TRef<TMsgHook>::Share(h));
    return hooks;
}

void TPrivateHookManager::AddHook(const void* owner, const TMessageHookMethod& handler)
{
    auto* hook = new TMsgHook;
    hook->Owner = owner;
    hook->Handler = handler;
    Push(FAllHooks, hook);
}

void TPrivateHookManager::RemoveHook(const void* owner, const TMessageHookMethod& handler)
{
    const bool found = Unlink(FAllHooks, [&](const TMsgHook& h) {
        return h.Owner == owner && h.Handler == handler;
    });
    KOV_ASSERT_MSG(found, "");
}

void TPrivateHookManager::AddMessageHooks(const void* owner, std::span<const int32_t> msgs,
                                          const TMessageHookMethod& handler)
{
    // Each number gets its own hook object. A number listed twice is hooked twice and calls the
    // handler twice; removing with the same list balances it.
    for (int32_t msg : msgs) {
        auto* hook = new TMsgHook;
        hook->Owner = owner;
        hook->Msg = msg;
        hook->Handler = handler;
        Push(FBuckets[msg & 0xFF], hook);
    }
}

void TPrivateHookManager::RemoveMessageHooks(const void* owner, std::span<const int32_t> msgs,
                                             const TMessageHookMethod& handler)
{
    for (int32_t msg : msgs) {
        const bool found = Unlink(FBuckets[msg & 0xFF], [&](const TMsgHook& h) {
            return h.Owner == owner && h.Msg == msg && h.Handler == handler;
        });
        KOV_ASSERT_MSG(found, "UnHook error");
    }
}

void TPrivateHookManager::CallHooks(const void* owner, TWndHandle window, THookMessage& msg,
                                    bool& handled)
{
    // Linked is tested just before each call, so a hook removed by an earlier handler is skipped.
    // One added to this chain meanwhile is not in the snapshot and waits for a later message.
    for (const TRef<TMsgHook>& h : Snapshot(FAllHooks))
        if (h->Linked && h->Owner == owner && h->Handler)
            h->Handler(window, msg, handled);
    // Read after the general hooks have run: if one of them changes Msg from 5120 to 5121, the
    // hooks for 5121 are called. Changes made during the second loop no longer affect the
    // selection.
    const int32_t number = int32_t(msg.Msg);
    for (const TRef<TMsgHook>& h : Snapshot(FBuckets[msg.Msg & 0xFF]))
        if (h->Linked && h->Owner == owner && h->Msg == number && h->Handler)
            h->Handler(window, msg, handled);
}

void TPrivateHookManager::AddAfterHook(const void* owner, const TAfterHookMethod& handler)
{
    auto* hook = new TMsgHook;
    hook->Owner = owner;
    hook->AfterHandler = handler;
    Push(FAfterHooks, hook);
}

void TPrivateHookManager::RemoveAfterHook(const void* owner, const TAfterHookMethod& handler)
{
    const bool found = Unlink(FAfterHooks, [&](const TMsgHook& h) {
        return h.Owner == owner && h.AfterHandler == handler;
    });
    KOV_ASSERT_MSG(found, "");
}

void TPrivateHookManager::CallAfterHooks(const void* owner, TWndHandle window, THookMessage& msg)
{
    // Uses the same snapshot and Linked test as CallHooks, but in a single chain whose hooks see
    // every message of their owner.
    for (const TRef<TMsgHook>& h : Snapshot(FAfterHooks))
        if (h->Linked && h->Owner == owner && h->AfterHandler)
            h->AfterHandler(window, msg);
}

}  // namespace

void InitHooksModule()
{
    // A repeated call keeps the existing manager with its hooks and numbers.
    if (HookManager)
        return;
    HookManager = new TPrivateHookManager;
    ExcludeFromLeakReport(HookManager);
}

void FinishHooksModule()
{
    FreeAndNil(HookManager);
}

}  // namespace kov
