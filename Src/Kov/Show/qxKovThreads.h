// qxKovThreads - the engine's threads: a thread with a step loop and a message queue, and the
// worker that frees objects for other threads.
//
// TKovThread runs OnStart, then Step until it is terminated, then OnStop; other threads post
// numbered messages to its Events, which its Step delivers. Terminating closes the queue first,
// so a sender blocked on it returns. A thread that will not stop within 3000 ms of its end is
// left running on its own (qyThreads2.h); its queue lives as long as its object's memory.
//
// TKillThread frees objects handed to it on its own worker, so freeing an object that first
// stops a thread of its own never blocks the caller. Monitors already asked to terminate are
// waited for up to WaitMs; one that takes longer is kept and freed by a later sweep (whenever
// the worker wakes: a new item, or its own termination, which frees whatever is left). AddFree
// and AddWaitFree take over one reference of the object from any thread.
#pragma once
#include "SysObj.h"
#include "qxMonitors.h"
#include "qxThreadEventList.h"
#include "qyThreads2.h"
#include <atomic>
#include <cstdint>
#include <vector>

namespace kov {

class TKovThread : public TThread {
public:
    explicit TKovThread(UnicodeString name);
    void Dispose() override;
    void Execute() override;
    // Closes Events (waking every blocked sender), then asks the loop to stop.
    void Terminate() override;

    // The handler of delivered messages; the base does nothing.
    virtual void HandleEvent(TRefObject* sender, int32_t id, TRefObject* data, bool& handled);
    virtual void OnStart();
    virtual void OnStop();  // Running := false
    // One pass of the thread's work; it calls Events->ProcessMessages to deliver messages.
    virtual void Step() = 0;

    // Starts the thread; Running := whether it started.
    bool Start();
    // Terminate, then waits for the thread's end.
    void Stop();
    bool Running() const { return FRunning.load(std::memory_order_acquire); }

    TRef<TThreadEventList> Events;

private:
    std::atomic<bool> FRunning{false};
};

// An object to free and whether it is a monitor to wait for first (it owns one reference).
struct TKillItem {
    TRefObject* Obj = nullptr;
    bool WaitStop = false;
};

// A growing array of kill items: 8 entries at first, then doubling.
struct TKillItemList {
    std::vector<TKillItem> Items;  // its size is the capacity
    int32_t Count = 0;

    void Add(const TKillItem& item);
    void Delete(int32_t index);  // the later items move down; the freed slot is cleared
};

class TKillThread : public TActiveMonitor {
public:
    // Starts the worker at once.
    explicit TKillThread(int32_t waitMs);
    void Dispose() override;

    void AddFree(TRefObject* obj);
    // For a monitor that was already asked to terminate: waited for before it is freed.
    void AddWaitFree(TActiveMonitor* obj);

    // Under the monitor, for tests and reports.
    int32_t QueuedCount();
    int32_t WaitingCount();

private:
    void Thread();
    void Sweep();
    static void FreeQuietly(TRefObject* obj);

    TKillItemList FItems;
    TKillItemList FWaiting;  // used by the worker only
    int32_t FWaitMs;
    int32_t FPendingWaits = 0;
    std::atomic<int32_t> FWaitingCount{0};
};

}  // namespace kov
