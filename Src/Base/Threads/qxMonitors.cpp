// qxMonitors - monitors, active monitors and post boxes.
#include "qxMonitors.h"
#include "OsText.h"
#include "SysLockPriv.h"
#include "qyThreads2.h"
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kov {

namespace {

// Module state stays allocated for the whole process: workers left running at exit may still
// use it while static destructors run.
struct TMonitorsGlobals {
    std::recursive_mutex MonitorsLock;
    std::atomic<bool> Live{false};
    std::mutex CountLock;
    std::condition_variable CountChanged;
    int32_t Count = 0;
};

TMonitorsGlobals& MonitorsGlobals()
{
    static TMonitorsGlobals* g = new TMonitorsGlobals;
    return *g;
}

void ChangeActiveMonitorCount(int32_t delta)
{
    TMonitorsGlobals& g = MonitorsGlobals();
    std::lock_guard lock(g.CountLock);
    g.Count += delta;
    g.CountChanged.notify_all();
}

}  // namespace

// TMonitor

struct TMonitor::TImpl {
    // An event that wakes one waiter per set.
    struct TWakeEvent {
        std::mutex M;
        std::condition_variable Cv;
        bool Signalled = false;

        void Set()
        {
            std::lock_guard lock(M);
            Signalled = true;
            Cv.notify_one();
        }
        void Reset()
        {
            std::lock_guard lock(M);
            Signalled = false;
        }
        bool WaitMs(uint32_t ms)
        {
            std::unique_lock lock(M);
            if (!syslock::TimedWait(Cv, lock, ms, [this] { return Signalled; }))
                return false;
            Signalled = false;
            return true;
        }
    };

    std::recursive_mutex Lock;  // held at most once, whatever the depth
    std::mutex WaitLock;        // one thread at a time inside Wait
    TWakeEvent WakeEvent;
};

TMonitor::TMonitor() : FImpl(std::make_unique<TImpl>()) {}

void TMonitor::Dispose()
{
    FImpl.reset();
    TRefObject::Dispose();
}

void TMonitor::Enter()
{
    FImpl->Lock.lock();
    ++FDepth;
    if (FDepth > 1)
        FImpl->Lock.unlock();
    // Entering always wakes one waiter.
    FImpl->WakeEvent.Set();
}

void TMonitor::Leave()
{
    KOV_ASSERT(FDepth > 0);
    if (--FDepth == 0)
        FImpl->Lock.unlock();
}

bool TMonitor::WaitMs(uint32_t ms)
{
    TImpl& m = *FImpl;
    std::unique_lock waitLock(m.WaitLock);
    m.WakeEvent.Reset();
    const int32_t depth = FDepth;
    FDepth = 0;
    m.Lock.unlock();
    // Gives the processor to the thread that is about to enter.
    std::this_thread::yield();
    bool woken = false;
    try {
        woken = m.WakeEvent.WaitMs(ms);
    } catch (...) {
        waitLock.unlock();
        m.Lock.lock();
        FDepth = depth;
        m.WakeEvent.Set();
        throw;
    }
    // The wait lock goes before the monitor is taken back: a thread that holds the monitor and
    // is about to wait takes them the other way round.
    waitLock.unlock();
    m.Lock.lock();
    FDepth = depth;
    // Passes the wake-up on to the next waiter.
    m.WakeEvent.Set();
    return woken;
}

void TMonitor::Wait()
{
    WaitMs(kInfinite);
}

void TMonitor::Sleep(uint32_t ms)
{
    TImpl& m = *FImpl;
    const int32_t depth = FDepth;
    FDepth = 0;
    m.Lock.unlock();
    try {
        SysSleep(ms);
    } catch (...) {
        m.Lock.lock();
        FDepth = depth;
        m.WakeEvent.Set();
        throw;
    }
    m.Lock.lock();
    FDepth = depth;
    m.WakeEvent.Set();
}

// TActiveThread: the worker of one active monitor.

class TActiveThread : public TThread {
public:
    TActiveThread(UnicodeString name, TThreadMethod method)
        : TThread(std::move(name)), FMethod(method)
    {
    }
    void Execute() override;

    // What the monitor's waiters and the worker share, so that the worker can tell that it has
    // let go of the monitor after the monitor (and this object) may be gone.
    struct TExit {
        std::mutex M;
        std::condition_variable Cv;
        std::thread::id Worker;
        bool LetGo = false;
    };

    TActiveMonitor* FMonitor = nullptr;  // holds one reference while set
    TThreadMethod FMethod;
    std::shared_ptr<TExit> FExit = std::make_shared<TExit>();
};

void TActiveThread::Execute()
{
    TActiveMonitor* monitor = FMonitor;
    if (!monitor)
        return;
    // Kept by the thread: the monitor and this object may go with the last release below.
    const std::shared_ptr<TActiveThread::TExit> exit = FExit;
    {
        std::lock_guard lock(exit->M);
        exit->Worker = std::this_thread::get_id();
    }
    try {
        FMethod();
    } catch (...) {
        // A worker's failure is its own business: the monitor still finishes.
    }
    monitor->Enter();
    monitor->FState.store(TActiveMonitor::msFinished, std::memory_order_release);
    FMonitor = nullptr;
    monitor->Leave();
    // May be the last reference: the monitor, and this thread object with it, go now. A waiter
    // in WaitFor holds its own, and returns only once this release is done.
    TRefObject::Release(monitor);
    std::lock_guard lock(exit->M);
    exit->LetGo = true;
    exit->Cv.notify_all();
}

// TActiveMonitor

namespace {

// Waits until the worker has released its reference, which follows its finish at once: a
// waiter that holds a reference and drops it afterwards is then the one that disposes the
// monitor, on its own thread, never the worker behind its back (a worker's monitor may hold
// renderers, post boxes and files that belong to the owner's side, and at program exit the
// owner goes on to finish the modules they use). thread: the monitor's FThread, set by Start
// and cleared by Dispose.
void WaitForWorkerLetGo(TActiveThread* thread)
{
    if (!thread)
        return;
    const std::shared_ptr<TActiveThread::TExit> exit = thread->FExit;
    std::unique_lock lock(exit->M);
    // The worker itself (disposing its monitor with the last release) does not wait for itself.
    if (exit->Worker == std::this_thread::get_id())
        return;
    exit->Cv.wait(lock, [&exit] { return exit->LetGo; });
}

}  // namespace

bool TActiveMonitor::Start(TThreadMethod method)
{
    KOV_ASSERT(method);
    if (FThread)
        return false;
    FState.store(msRunning, std::memory_order_release);
    TRef<TActiveThread> thread =
        New<TActiveThread>(FromOsText("ActiveThread:" + ClassName()), method);
    KOV_ASSERT(RefCount() >= 1);
    thread->FMonitor = this;
    TRefObject::AddRef(this);
    FThread = thread.Get();
    if (!thread->Start()) {
        FThread = nullptr;
        thread->FMonitor = nullptr;
        TRefObject::Release(this);
        // Not running after all: waiters must not wait for a worker that never came.
        FState.store(msIdle, std::memory_order_release);
        return false;
    }
    thread.Detach();  // FThread owns it now
    ChangeActiveMonitorCount(+1);
    return true;
}

void TActiveMonitor::Terminate()
{
    Enter();
    FTerminated.store(true, std::memory_order_release);
    Leave();
}

void TActiveMonitor::WaitFor()
{
    Enter();
    while (FState.load(std::memory_order_acquire) == msRunning)
        Wait();
    Leave();
    WaitForWorkerLetGo(FThread);
}

bool TActiveMonitor::WaitForMs(uint32_t ms)
{
    if (ms == kInfinite) {
        WaitFor();
        return true;
    }
    Enter();
    const uint32_t start = SysTickCount();
    while (FState.load(std::memory_order_acquire) == msRunning) {
        const uint32_t elapsed = SysTickCount() - start;
        if (elapsed >= ms)
            break;
        // The worker's last entry wakes this wait, so it ends as soon as the worker does.
        WaitMs(ms - elapsed);
    }
    const bool done = FState.load(std::memory_order_acquire) != msRunning;
    Leave();
    // The worker's release follows its finish at once.
    if (done)
        WaitForWorkerLetGo(FThread);
    return done;
}

void TActiveMonitor::Dispose()
{
    if (FThread) {
        // The worker holds a reference until it finishes, so it has finished by now.
        KOV_ASSERT(FThread->FMonitor == nullptr);
        TActiveThread* thread = FThread;
        FThread = nullptr;
        Free(thread);
        ChangeActiveMonitorCount(-1);
    }
    TMonitor::Dispose();
}

// TPostBox

bool TPostBox::Post(int32_t code, TRefObject* item)
{
    Enter();
    bool accepted = false;
    try {
        if (!FClosed)
            accepted = DoPost(code, item);
    } catch (...) {
        TRefObject::Release(item);
        Leave();
        throw;
    }
    if (!accepted)
        TRefObject::Release(item);
    Leave();
    return accepted;
}

void TPostBox::Close()
{
    Enter();
    try {
        if (!FClosed) {
            FClosed = true;
            DoClose();
        }
    } catch (...) {
        Leave();
        throw;
    }
    Leave();
}

// Module functions

bool MonitorsLockEnter()
{
    TMonitorsGlobals& g = MonitorsGlobals();
    if (!g.Live.load(std::memory_order_acquire))
        return false;
    g.MonitorsLock.lock();
    return true;
}

void MonitorsLockLeave()
{
    TMonitorsGlobals& g = MonitorsGlobals();
    if (g.Live.load(std::memory_order_acquire))
        g.MonitorsLock.unlock();
}

int32_t ActiveMonitorCount()
{
    TMonitorsGlobals& g = MonitorsGlobals();
    std::lock_guard lock(g.CountLock);
    return g.Count;
}

int32_t WaitForActiveMonitors(uint32_t ms)
{
    TMonitorsGlobals& g = MonitorsGlobals();
    std::unique_lock lock(g.CountLock);
    syslock::TimedWait(g.CountChanged, lock, ms, [&g] { return g.Count <= 0; });
    return g.Count;
}

void InitMonitorsModule()
{
    MonitorsGlobals().Live.store(true, std::memory_order_release);
}

void FinishMonitorsModule()
{
    try {
        WaitForActiveMonitors(10000);
    } catch (...) {
    }
    MonitorsGlobals().Live.store(false, std::memory_order_release);
}

TMonitor::~TMonitor() = default;

}  // namespace kov
