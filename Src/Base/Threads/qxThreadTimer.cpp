// qxThreadTimer - the thread timer under the multi-timers.
#include "qxThreadTimer.h"
#include "qyClock.h"
#include "qyThreads2.h"

namespace kov {

// TTimeMonitor

TTimeMonitor::TTimeMonitor() : WakeEvent(New<TEvent>()) {}

void TTimeMonitor::Dispose()
{
    WakeEvent.Reset();
    TActiveMonitor::Dispose();
}

// The first pass never ticks, since fire starts false: it only picks up Enabled and Interval. Each
// later pass ticks on what the pass before it stored, then stores the settings for the next wait.
void TTimeMonitor::Loop()
{
    bool fire = false;
    uint32_t wait = kInfinite;
    do {
        WakeEvent->WaitFor(wait);
        Enter();
        try {
            // Changed sets the event and writes the fields in one hold of the monitor, so a reset
            // here cannot lose a change that the lines below don't read.
            WakeEvent->ResetEvent();
            // The result of the wait is not looked at; comparing wait with Interval tells a change
            // from a timeout. Going from 1000 to 500 ms wakes the loop with wait still 1000, so
            // nothing fires and a 500 ms wait begins.
            if (fire && Enabled && wait == static_cast<uint32_t>(Interval) && TickMethod)
                TickMethod(this);
            fire = Enabled;
            wait = Enabled ? static_cast<uint32_t>(Interval) : kInfinite;
        } catch (...) {
            Leave();
            throw;
        }
        Leave();
    } while (!Terminated());
}

// TThreadTimer

TThreadTimer::TThreadTimer(TPostEventList* eventList, int32_t stopEventId, int32_t tickEventId)
    : TCustomTimer(1000), FEventList(eventList), FTickEventId(tickEventId),
      FStopEventId(stopEventId)
{
    KOV_ASSERT(eventList);
    if (FTickEventId == -1)
        FTickEventId = eventList->NewEventId();
    const TEventMethod handler(this, &TThreadTimer::TickHandler);
    eventList->AddHandler(FTickEventId, handler);
    if (FStopEventId != -1)
        eventList->AddHandler(FStopEventId, handler);
}

void TThreadTimer::Dispose()
{
    // This clears FEventList, so the Changed call that the base makes when it disables the timer
    // returns at once.
    Shutdown();
    TCustomTimer::Dispose();
}

void TThreadTimer::Changed()
{
    if (!FEventList)
        return;
    // An interval of zero or below does not run.
    const bool run = Enabled() && Interval() > 0;
    if (!run && !FMonitor)
        return;
    const bool isNew = !FMonitor;
    if (isNew) {
        FMonitor = New<TTimeMonitor>();
        FMonitor->TickMethod = TMethod<void(TTimeMonitor*)>(this, &TThreadTimer::PostTick);
    }
    TTimeMonitor& m = *FMonitor;
    m.Enter();
    // Waking the worker restarts its wait, so a call that alters neither value, such as a new
    // OnTimer, leaves the running interval alone.
    if (run != m.Enabled || (run && Interval() != m.Interval))
        m.WakeEvent->SetEvent();
    m.Enabled = run;
    m.Interval = Interval();
    m.Leave();
    if (isNew)
        m.Start(TThreadMethod(&m, &TTimeMonitor::Loop));
}

// On the worker, inside the monitor.
void TThreadTimer::PostTick(TTimeMonitor* /*monitor*/)
{
    // The unsigned difference survives the 32-bit wrap: 200 - 0xFFFFFF00 gives 456.
    const auto now = static_cast<uint32_t>(GetTickMs64());
    // A tick that nobody handled for a second counts as lost.
    if (now - FLastPostTick > 1000)
        FTickPending = false;
    if (FTickPending || !FEventList)
        return;
    TRefObject::AddRef(this);  // the queue's; dropped when the tick is freed
    FTickPending = true;
    FLastPostTick = now;
    if (!FEventList->Post(FTickEventId, this))
        FTickPending = false;
}

void TThreadTimer::TickHandler(TRefObject* sender, int32_t eventId, TRefObject* param)
{
    if (sender != FEventList)
        return;
    // Timers may share a tick id; param picks out this one's ticks.
    if (eventId == FTickEventId && param == this) {
        // The next tick may come also when this one's handlers raise.
        const auto tickDone = [this] {
            // A handler may have shut the timer down.
            if (!FMonitor)
                return;
            FMonitor->Enter();
            FTickPending = false;
            FMonitor->Leave();
        };
        try {
            DoTimer();
        } catch (...) {
            tickDone();
            throw;
        }
        tickDone();
    } else if (FStopEventId != -1 && eventId == FStopEventId) {
        Shutdown();
    }
}

void TThreadTimer::Shutdown()
{
    if (FMonitor) {
        TTimeMonitor& m = *FMonitor;
        m.Enter();
        m.Terminate();
        m.TickMethod = nullptr;
        m.Enabled = false;
        m.WakeEvent->SetEvent();
        m.Leave();
        // Waits outside the monitor, because the worker must enter it once more before it can end.
        m.WaitFor();
        FMonitor.Reset();
    }
    if (FEventList) {
        const TEventMethod handler(this, &TThreadTimer::TickHandler);
        if (FStopEventId != -1)
            FEventList->RemoveHandler(FStopEventId, handler);
        FEventList->RemoveHandler(FTickEventId, handler);
        FEventList->ReleaseEventId(FTickEventId);
        FEventList = nullptr;
    }
}

}  // namespace kov
