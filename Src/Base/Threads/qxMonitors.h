// qxMonitors - monitors, active monitors (a monitor with one worker thread) and post boxes.
//
// A TMonitor is a lock with a wake-up signal: a thread that holds it can Wait until another
// thread enters it. A TActiveMonitor owns one worker thread running one method; the method
// enters the monitor whenever it touches shared state, and since every entry wakes a waiter,
// handing over work or asking it to stop wakes the worker. A TPostBox accepts posted items
// until it is closed. Every field of a monitor (and of its subclasses' shared state) is read
// and written only while holding it. Not a thread pool; any thread may use these objects.
// The module also counts live workers, so that program exit can wait for them.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <atomic>
#include <cstdint>
#include <memory>

namespace kov {

class TActiveThread;

class TMonitor : public TRefObject {
public:
    TMonitor();
    void Dispose() override;

    // Takes the monitor (re-entrant for the holder) and wakes one waiter.
    virtual void Enter();
    void Leave();
    // Lets the monitor go until another thread enters it, then takes it back at the same
    // depth. The caller holds the monitor.
    void Wait();
    // As Wait, but gives up after ms milliseconds; true when woken by an entry.
    bool WaitMs(uint32_t ms);
    // Lets the monitor go for ms milliseconds, then takes it back at the same depth.
    void Sleep(uint32_t ms);

protected:
    ~TMonitor() override;  // out of line: the private state is complete only there

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    int32_t FDepth = 0;
};

// The worker method of an active monitor.
using TThreadMethod = TMethod<void()>;

class TActiveMonitor : public TMonitor {
public:
    enum : uint8_t { msIdle = 0, msRunning = 2, msFinished = 3 };

    void Dispose() override;
    // Starts the worker on method (run without holding the monitor). False when a worker
    // already exists or the thread could not be made. The worker holds a reference to the
    // monitor until the method returns, so the monitor outlives it.
    bool Start(TThreadMethod method);
    // Asks the worker to stop (under the monitor); the method polls Terminated.
    virtual void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
    uint8_t State() const { return FState.load(std::memory_order_acquire); }
    // Waits until the worker method has returned (at once when it never started).
    void WaitFor();
    // As WaitFor, for at most ms milliseconds (kInfinite: no limit); returns as soon as the
    // worker has finished. True when it is not running.
    bool WaitForMs(uint32_t ms);

private:
    friend class TActiveThread;
    TActiveThread* FThread = nullptr;  // owned
    std::atomic<uint8_t> FState{msIdle};
    std::atomic<bool> FTerminated{false};
};

// A monitor that accepts posted items until closed. An item is owned by the box from the
// call of Post on: a refused one is released at once.
class TPostBox : public TMonitor {
public:
    bool Post(int32_t code, TRefObject* item);
    // Closes the box once; DoClose runs only the first time.
    void Close();
    bool Closed() const { return FClosed; }  // under the monitor
    // Delivers item and waits for the result.
    virtual bool Send(int32_t code, TRefObject* item) = 0;

protected:
    // Accepts and queues one item (under the monitor); false refuses it.
    virtual bool DoPost(int32_t code, TRefObject* item) = 0;
    virtual void DoClose() {}

private:
    bool FClosed = false;
};

// The process-wide lock that any module may borrow; false (not taken) outside the module's
// life.
bool MonitorsLockEnter();
void MonitorsLockLeave();
// Started workers whose monitor has not been disposed yet.
int32_t ActiveMonitorCount();
// Waits until no such worker is left or ms milliseconds have passed; returns the count left.
int32_t WaitForActiveMonitors(uint32_t ms);

void InitMonitorsModule();
// Waits up to 10 s for the workers, then ends the module whatever is left.
void FinishMonitorsModule();

}  // namespace kov
