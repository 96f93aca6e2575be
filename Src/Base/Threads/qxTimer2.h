// qxTimer2 - timers: the abstract TCustomTimer, TMultiTimer (any number of periodic events
// served by one underlying timer) and TLightTimer (a small record that runs a periodic callback
// on one shared multi-timer).
//
// Timer handlers run on the thread that owns the underlying timer's event list, the main
// thread; multi-timers and light timers are used from that thread only. A handler that comes
// late is called once, told how many periods it missed, not once per missed period. The
// underlying timer comes from the base back end's CreateTimer (a thread timer on the
// application).
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxEventList.h"
#include <cstdint>

namespace kov {

class TList;
class TMultiTimer;

// The multi-timer of all light timers: kept by the module for the whole run.
TMultiTimer* CreateSharedMultiTimer();

class TCustomTimer : public TRefObject {
public:
    explicit TCustomTimer(int32_t interval);
    void Dispose() override;  // disables the timer first

    virtual void SetEnabled(bool enabled);
    virtual void SetInterval(int32_t ms);
    virtual void SetOnTimer(const TNotifyMethod& method);
    // After any of the three changed something; nothing here.
    virtual void Changed();
    // Calls OnTimer when enabled and set.
    void DoTimer();

    bool Enabled() const { return FEnabled; }
    int32_t Interval() const { return FInterval; }
    const TNotifyMethod& OnTimer() const { return FOnTimer; }

private:
    int32_t FInterval;
    bool FEnabled = false;
    TNotifyMethod FOnTimer;
};

class TTimerEvent;
using TTimerMethod = TMethod<void(TTimerEvent* event)>;

class TTimerEvent : public TRefObject {
public:
    int32_t Interval = 0;   // ms
    int32_t Tag = 0;        // the caller's
    TTimerMethod Handler;
    int32_t FireCount = 0;  // periods elapsed in total
    int32_t Missed = 0;     // periods skipped at the last call
};

class TMultiTimerEvent : public TTimerEvent {
public:
    TMultiTimerEvent(int32_t interval, int32_t tag, const TTimerMethod& handler);
    int32_t LockCount = 0;
    uint32_t StartTick = 0;  // low bits of GetTickMs64
    uint32_t DueTick = 0;
};

class TMultiTimer : public TRefObject {
public:
    // The base back end's CreateTimer must be filled (assertion).
    TMultiTimer();
    // Every event must have been removed (assertion).
    void Dispose() override;

    // A new periodic event, due interval ms from now; nil when interval <= 0 or handler is
    // empty. The event belongs to the multi-timer until RemoveEvent.
    TMultiTimerEvent* AddEvent(const TTimerMethod& handler, int32_t interval, int32_t tag);
    // Removes the event (it may be the one being called: it goes when its call ends) and
    // clears the variable; nil does nothing.
    void RemoveEvent(TMultiTimerEvent*& event);
    // The underlying timer's tick: calls every event that is due.
    void Tick(TRefObject* sender);

    TCustomTimer* Clock() const { return FClock.Get(); }
    int32_t EventCount() const;

private:
    friend TMultiTimer* CreateSharedMultiTimer();
    // Drops one hold of the event; true when that removed it.
    bool UnlockEvent(TMultiTimerEvent* event);

    TRef<TCustomTimer> FClock;
    TRef<TList> FEvents;
    uint32_t FNextDue = 0xFFFFFFFF;
};

// A periodic callback on the shared multi-timer, kept by value by its user.
struct TLightTimer {
    TMultiTimerEvent* Event = nullptr;  // while running
    TTimerMethod Handler;
    int32_t Interval = 0;
    int32_t Tag = 0;

    void Init();
    void Done();  // stops it when running
    bool IsActive() const { return Event != nullptr; }
    // True runs it when a handler and an interval are set.
    void SetActive(bool active);
    void Stop();
    void Restart();  // when running: stop and run again
    void SetHandler(const TTimerMethod& handler);
    void SetInterval(int32_t ms);
};

// The underlying timer of every multi-timer comes from the base back end's CreateTimer
// (BaseBackEnd.h), which the start-up fills (a thread timer on the application).

// Module end: frees the shared multi-timer of the light timers.
void FinishTimer2Module();

}  // namespace kov
