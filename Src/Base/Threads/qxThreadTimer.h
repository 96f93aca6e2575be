// qxThreadTimer - TThreadTimer, the underlying timer of the multi-timers: a worker thread
// measures the interval and posts a tick to the owner thread's event list, where OnTimer runs.
//
// At most one tick is in flight: a busy owner thread does not pile ticks up, and a tick nobody
// handled for a second counts as lost and is posted again. The timer is created, changed and
// freed on the owner thread; the worker only measures time and posts.
#pragma once
#include "qxMonitors.h"
#include "qxTimer2.h"

namespace kov {

class TEvent;
class TPostEventList;
class TTimeMonitor;

class TThreadTimer : public TCustomTimer {
public:
    // Ticks are posted to eventList (not owned; it must outlive the timer or send stopEventId
    // first) under tickEventId, a new id of the list when -1. Receiving stopEventId (unless -1)
    // shuts the timer down.
    TThreadTimer(TPostEventList* eventList, int32_t stopEventId, int32_t tickEventId);
    void Dispose() override;
    void Changed() override;
    // Ends the worker and leaves the event list.
    void Shutdown();

    int32_t TickEventId() const { return FTickEventId; }

private:
    void TickHandler(TRefObject* sender, int32_t eventId, TRefObject* param);
    void PostTick(TTimeMonitor* monitor);

    TRef<TTimeMonitor> FMonitor;
    TPostEventList* FEventList;
    int32_t FTickEventId;
    int32_t FStopEventId;
    bool FTickPending = false;    // under the monitor
    uint32_t FLastPostTick = 0;   // under the monitor
};

// The worker of a thread timer: sleeps for the interval, then calls TickMethod in the monitor.
class TTimeMonitor : public TActiveMonitor {
public:
    TTimeMonitor();
    void Dispose() override;
    void Loop();  // the worker method

    TRef<TEvent> WakeEvent;  // manual reset: set when the timer changed
    TMethod<void(TTimeMonitor*)> TickMethod;
    bool Enabled = false;    // as last told by the timer
    int32_t Interval = 0;
};

}  // namespace kov
