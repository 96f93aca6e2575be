// qxAssyncTaskManager - small jobs run one after another on a worker and handed back to the
// main thread as events.
//
// A job is a TTask whose Execute runs on the worker; the process-wide TTaskManager queues it
// with an event code, and after it ran fires that code of its event list on the main thread
// with the task as data (newest subscriber first). The worker lives only while there is work:
// after a delivery that leaves the queue empty it is told to stop, and the next AddTask starts
// a new one. The manager and its events belong to the main thread; Execute to the worker.
#pragma once
#include "SysObj.h"
#include "qxEvents.h"
#include <atomic>
#include <cstdint>

namespace kov {

class TAppPostBox;
class TExecuter;

class TTask : public TRefObject {
public:
    // Worker thread.
    virtual void Execute() = 0;
    int32_t EventCode = 0;  // set when queued
};

class TTaskManager : public TRefObject {
public:
    // Needs the application's postman (assertion).
    TTaskManager();
    void Dispose() override;

    // A code of its own for each subscriber (atomic).
    int32_t NewEventCode();
    TEvents* Events() const { return FEvents.Get(); }
    // Takes task (the caller's reference) and queues it under code; starts a worker when none
    // runs.
    void AddTask(int32_t code, TTask* task);
    // Whether a worker exists at the moment (tests).
    bool Busy() const { return FExecuter.Get() != nullptr; }

private:
    void Deliver(int32_t code, TRefObject*& item);
    TAppPostBox* FBox = nullptr;  // owned
    TRef<TExecuter> FExecuter;
    TRef<TEvents> FEvents;
    std::atomic<int32_t> FCounter{0};
};

// The process-wide manager, made on first call (borrowed; lives until FinishTaskManagerModule).
TTaskManager* GetTaskManager();
void FinishTaskManagerModule();

}  // namespace kov
