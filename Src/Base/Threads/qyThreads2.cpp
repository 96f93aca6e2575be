// qyThreads2 - locks, events and the system's own thread class as counted objects.
#include "qyThreads2.h"
#include "SysLockPriv.h"
#include "SysLog.h"
#include "qxLog.h"
#include <mutex>

namespace kov {

namespace {

std::thread::id& MainThreadIdVar()
{
    static std::thread::id* id = new std::thread::id;
    return *id;
}

void ReportThreadLeftRunning(const UnicodeString& name)
{
    if (TLog* log = GetLog())
        log->WriteLine(u"Thread \"" + name + u"\" did not stop in time; it was left running");
}

}  // namespace

bool IsMainThread()
{
    return std::this_thread::get_id() == MainThreadIdVar();
}

void InitThreads2Module()
{
    MainThreadIdVar() = std::this_thread::get_id();
}

// TCriticalSection

struct TCriticalSection::TImpl {
    std::recursive_mutex M;
};

TCriticalSection::TCriticalSection() : FImpl(std::make_unique<TImpl>()) {}

void TCriticalSection::Dispose()
{
    TRefObject::Dispose();
    FImpl.reset();
}

void TCriticalSection::Enter()
{
    FImpl->M.lock();
}

void TCriticalSection::Leave()
{
    FImpl->M.unlock();
}

// TSafeCriticalSection

TSafeCriticalSection::TSafeCriticalSection() : FLock(std::make_unique<syslock::TOwnedLock>()) {}

void TSafeCriticalSection::Dispose()
{
    FLock.reset();
    TRefObject::Dispose();
}

void TSafeCriticalSection::Enter()
{
    const syslock::TOwnedWait r = FLock->Acquire(kInfinite);
    KOV_ASSERT_MSG(r != syslock::TOwnedWait::TimedOut, "Error: TSafeCriticalSection.Enter");
    if (r == syslock::TOwnedWait::Abandoned)
        FAbandoned.store(true, std::memory_order_release);
}

void TSafeCriticalSection::Leave()
{
    FLock->Release();
}

// TMutex

TMutex::TMutex() : FLock(std::make_unique<syslock::TOwnedLock>()) {}

void TMutex::Dispose()
{
    FLock.reset();
    TRefObject::Dispose();
}

bool TMutex::WaitFor(uint32_t ms, bool& abandoned)
{
    bool result = false;
    if (!FAbandoned.load(std::memory_order_acquire)) {
        switch (FLock->Acquire(ms)) {
        case syslock::TOwnedWait::Acquired:
            result = true;
            break;
        case syslock::TOwnedWait::Abandoned:
            // Abandoned for good: the finder gives it back at once.
            FAbandoned.store(true, std::memory_order_release);
            FLock->Release();
            break;
        case syslock::TOwnedWait::TimedOut:
            break;
        }
    }
    abandoned = FAbandoned.load(std::memory_order_acquire);
    if (result && abandoned) {
        FLock->Release();  // found abandoned by another caller meanwhile
        result = false;
    }
    return result;
}

bool TMutex::Enter()
{
    bool abandoned;
    return WaitFor(kInfinite, abandoned);
}

bool TMutex::Release()
{
    return FLock->Release();
}

// TEvent

struct TEvent::TImpl {
    std::mutex M;
    std::condition_variable Cv;
    bool Signalled = false;
};

TEvent::TEvent() : FImpl(std::make_unique<TImpl>()) {}

void TEvent::Dispose()
{
    FImpl.reset();
    TRefObject::Dispose();
}

bool TEvent::SetEvent()
{
    // Notified under the lock: a woken waiter may free the event at once.
    std::lock_guard lock(FImpl->M);
    FImpl->Signalled = true;
    FImpl->Cv.notify_all();
    return true;
}

bool TEvent::ResetEvent()
{
    std::lock_guard lock(FImpl->M);
    FImpl->Signalled = false;
    return true;
}

bool TEvent::WaitFor(uint32_t ms)
{
    TImpl& e = *FImpl;
    std::unique_lock lock(e.M);
    return syslock::TimedWait(e.Cv, lock, ms, [&e] { return e.Signalled; });
}

bool TEvent::WaitFor(uint32_t ms, uint32_t sinceTick)
{
    TImpl& e = *FImpl;
    std::unique_lock lock(e.M);
    return syslock::TimedWaitSince(e.Cv, lock, RawTimeOfTick(sinceTick), ms,
                                   [&e] { return e.Signalled; });
}

// TThread

// What the object and its running thread share; it outlives whichever of them goes first.
struct TThread::TCore {
    std::mutex Lock;
    std::thread Thread;
    bool Ended = false;     // the thread has finished with the object
    bool LeftRunning = false;  // given up on by Kill
    bool Orphaned = false;  // the object was disposed while the thread ran on: it frees it
    ~TCore()
    {
        if (Thread.joinable())
            Thread.detach();
    }
};

TThread::TThread(UnicodeString name) : FName(std::move(name)) {}

void TThread::Terminate()
{
    FTerminated.store(true, std::memory_order_release);
}

bool TThread::Start()
{
    if (IsRunning())
        return false;
    if (FCore) {
        // The previous run has ended (its mutex was abandoned); collect its thread.
        std::unique_lock lock(FCore->Lock);
        if (FCore->Thread.joinable()) {
            if (FCore->Thread.get_id() == std::this_thread::get_id() || FCore->LeftRunning) {
                FCore->Thread.detach();
            } else {
                std::thread t = std::move(FCore->Thread);
                lock.unlock();
                t.join();
            }
        }
    }
    FMutex = New<TMutex>();
    FTerminated.store(false, std::memory_order_release);
    FStarted = New<TEvent>();
    auto core = std::make_shared<TCore>();
    FCore = core;
    try {
        std::lock_guard lock(core->Lock);
        core->Thread = std::thread(&TThread::ThreadProc, this, core);
    } catch (const std::system_error&) {
        FCore.reset();
        return false;
    }
    return true;
}

void TThread::ThreadProc(TThread* self, std::shared_ptr<TCore> core)
{
    // Wait until Start has stored the thread object, so that Dispose always finds it.
    { std::lock_guard lock(core->Lock); }
    // Own holds: the object may be disposed (and even freed) while the body still runs.
    const TRef<TMutex> mutex = self->FMutex;
    const TRef<TEvent> started = self->FStarted;
    if (!ThreadComInit()) {
        // The program is shutting down: nothing runs, but the thread ends as any thread does,
        // holding its mutex, so that waiters see its end.
        mutex->Enter();
        started->SetEvent();
    } else {
        try {
            if (!mutex->Enter())
                throw EMutexTakeOwnershipError();
            started->SetEvent();
            self->Execute();
        } catch (const std::exception& e) {
            ShowExceptionDefault(e);
        } catch (...) {
            ShowExceptionDefault(EThreadError("Exception of an unknown type in a thread"));
        }
        ThreadComDone();
    }
    // The object must not be touched from here on unless it was left to this thread.
    bool orphaned;
    {
        std::lock_guard lock(core->Lock);
        core->Ended = true;
        orphaned = core->Orphaned;
    }
    if (orphaned)
        ReleaseKeptObject(self);
    // The mutex stays held: it is marked abandoned when this thread ends.
}

bool TThread::IsRunning()
{
    const TRef<TMutex> mutex = FMutex;
    if (!mutex)
        return false;
    bool abandoned;
    if (mutex->WaitFor(0, abandoned)) {
        // Not yet taken by the new thread, or the caller is the thread itself.
        mutex->Release();
        return true;
    }
    return !abandoned;
}

bool TThread::WaitFor(uint32_t ms)
{
    const TRef<TEvent> started = FStarted;
    const TRef<TMutex> mutex = FMutex;
    if (started && !started->WaitFor(ms))
        return false;
    if (!mutex)
        return true;
    bool abandoned;
    if (mutex->WaitFor(ms, abandoned)) {
        mutex->Release();  // only the thread itself can take its own mutex while it runs
        return true;
    }
    return abandoned;
}

void TThread::Kill()
{
    if (!IsRunning())
        return;
    // A thread cannot be stopped from outside safely here: it is left to run to its end.
    if (FCore) {
        std::lock_guard lock(FCore->Lock);
        if (FCore->LeftRunning)
            return;
        FCore->LeftRunning = true;
        if (FCore->Thread.joinable() && FCore->Thread.get_id() != std::this_thread::get_id())
            FCore->Thread.detach();
    }
    ReportThreadLeftRunning(FName);
}

void TThread::Dispose()
{
    Terminate();
    if (!WaitFor(3000))
        Kill();
    if (FCore) {
        std::unique_lock lock(FCore->Lock);
        if (FCore->Thread.joinable()) {
            if (FCore->Thread.get_id() == std::this_thread::get_id()) {
                // Disposed by its own body: the thread ends right after without the object.
                FCore->Thread.detach();
            } else {
                std::thread t = std::move(FCore->Thread);
                lock.unlock();
                t.join();
                lock.lock();
            }
        }
        if (!FCore->Ended && FCore->LeftRunning) {
            // The body still runs on the object: its memory stays until the body returns.
            KeepAfterDispose();
            FCore->Orphaned = true;
        }
    }
    FCore.reset();
    FMutex.Reset();
    FStarted.Reset();
    TRefObject::Dispose();
}

TCriticalSection::~TCriticalSection() = default;

TSafeCriticalSection::~TSafeCriticalSection() = default;

TMutex::~TMutex() = default;

TEvent::~TEvent() = default;

}  // namespace kov
