// qxHeadlessApp - the application loop of programs and modes without windows.
#include "qxHeadlessApp.h"
#include "SysLockPriv.h"
#include "SysLog.h"
#include "qxLog.h"
#include "qxThreadTimer.h"
#include "qyThreads2.h"
#include <algorithm>
#include <vector>

namespace kov {

namespace {

// How long Finalize waits for pending objects before it gives up on them.
constexpr uint32_t kHeadlessDrainMs = 30000;

}  // namespace

struct THeadlessApplication::TImpl {
    std::mutex M;
    std::condition_variable Cv;
    // A post sets WakePending and wakes the loop only when it sleeps, so that a stream of
    // posts costs no system call while the loop is busy.
    std::atomic<bool> WakePending{false};
    std::atomic<bool> Sleeping{false};
    std::atomic<bool> QuitPosted{false};
    std::atomic<bool> Finalized{false};
    std::atomic<bool> LoopEnded{false};
    std::vector<TRefObject*> Pending;  // under M; not owned
    UnicodeString Title;               // under M
};

THeadlessApplication::THeadlessApplication() : FImpl(std::make_unique<TImpl>()) {}

void THeadlessApplication::Dispose()
{
    // The end of the loop tells the application's timers to stop (event 0); an application
    // that never ran its loop tells them now, before they are left with a dangling list.
    if (!FImpl->LoopEnded.load()) {
        try {
            DispatchEvent(this, 0, nullptr);
        } catch (...) {
        }
    }
    // Calls still queued run before the application goes, and a sender waiting for the main
    // thread is let go.
    if (!FImpl->Finalized.load())
        Finalize();
    TApplication::Dispose();
    FImpl.reset();
}

bool THeadlessApplication::WakeOwner(int32_t /*seq*/)
{
    TImpl& a = *FImpl;
    if (a.Finalized.load())
        return false;
    // Already pending: the loop has yet to look, and whoever set it saw to waking it. Not
    // writing the flag again spares the posting threads a cache line they would fight over.
    if (a.WakePending.load())
        return true;
    a.WakePending.store(true);
    if (a.Sleeping.load()) {
        std::lock_guard lock(a.M);
        a.Cv.notify_one();
    }
    return true;
}

bool THeadlessApplication::WaitForWork(uint32_t ms)
{
    TImpl& a = *FImpl;
    if (a.WakePending.exchange(false))
        return true;
    std::unique_lock lock(a.M);
    a.Sleeping.store(true);
    const bool woken = syslock::TimedWait(a.Cv, lock, ms, [&a] {
        return a.WakePending.exchange(false) || a.QuitPosted.load();
    });
    a.Sleeping.store(false);
    return woken;
}

void THeadlessApplication::Run()
{
    TImpl& a = *FImpl;
    KOV_ASSERT(InOwnerThread());
    while (!a.QuitPosted.load()) {
        WaitForWork(kInfinite);
        if (a.QuitPosted.load())
            break;
        // Only what is queued now: a flood of posts must not keep the loop from its checks.
        for (size_t n = QueueLength(); n > 0 && ProcessNext(); --n) {
        }
    }
    a.LoopEnded.store(true);
    try {
        DispatchEvent(this, 0, nullptr);
    } catch (...) {
        Finalize();
        throw;
    }
    Finalize();
}

void THeadlessApplication::Terminate()
{
    TApplication::Terminate();
    TImpl& a = *FImpl;
    {
        std::lock_guard lock(a.M);
        a.QuitPosted.store(true);
    }
    a.Cv.notify_all();
}

bool THeadlessApplication::Terminated()
{
    return FImpl->LoopEnded.load();
}

void THeadlessApplication::Finalize()
{
    TImpl& a = *FImpl;
    if (a.Finalized.load())
        return;
    const uint32_t start = SysTickCount();
    for (;;) {
        TPostEventListEx::ProcessAllMessages();
        std::unique_lock lock(a.M);
        if (a.Pending.empty())
            break;
        const uint32_t elapsed = SysTickCount() - start;
        if (elapsed >= kHeadlessDrainMs) {
            if (TLog* log = GetLog())
                log->WriteInt(u"Application: pending objects still at work after the drain: ",
                              static_cast<int32_t>(a.Pending.size()));
            break;
        }
        // Woken by every post and by the last pending object going.
        a.Sleeping.store(true);
        syslock::TimedWait(a.Cv, lock, kHeadlessDrainMs - elapsed, [&a] {
            return a.WakePending.exchange(false) || a.Pending.empty();
        });
        a.Sleeping.store(false);
    }
    a.Finalized.store(true);
    TPostEventListEx::ProcessAllMessages();
}

UnicodeString THeadlessApplication::GetTitle()
{
    std::lock_guard lock(FImpl->M);
    return FImpl->Title;
}

void THeadlessApplication::SetTitle(const UnicodeString& title)
{
    std::lock_guard lock(FImpl->M);
    FImpl->Title = title;
}

void THeadlessApplication::AddPending(TRefObject* obj)
{
    std::lock_guard lock(FImpl->M);
    FImpl->Pending.push_back(obj);
}

void THeadlessApplication::RemovePending(TRefObject* obj)
{
    TImpl& a = *FImpl;
    {
        std::lock_guard lock(a.M);
        const auto it = std::find(a.Pending.begin(), a.Pending.end(), obj);
        KOV_ASSERT(it != a.Pending.end());
        a.Pending.erase(it);
    }
    a.Cv.notify_all();
}

int32_t THeadlessApplication::ProcessMessages(uint32_t /*first*/, uint32_t /*last*/)
{
    return ProcessAllMessages();
}

TCustomTimer* CreateHeadlessAppTimer()
{
    return new TThreadTimer(Application, 0, -1);
}

void CreateHeadlessApplication()
{
    if (Application)
        Free(Application);
    auto* app = New<THeadlessApplication>().Detach();  // the global holds it
    app->Init();
}

THeadlessApplication::~THeadlessApplication() = default;

}  // namespace kov
