// qxTimer2 - timers: the abstract timer, multi-timers and light timers.
#include "qxTimer2.h"
#include "BaseBackEnd.h"
#include "qxLists.h"
#include "qyClock.h"

namespace kov {

namespace {

uint32_t TimerTickNow()
{
    return static_cast<uint32_t>(GetTickMs64());
}

// The multi-timer of all light timers: made on first use, freed at module end.
TMultiTimer* gSharedMultiTimer = nullptr;

}  // namespace

// TCustomTimer

TCustomTimer::TCustomTimer(int32_t interval) : FInterval(interval) {}

void TCustomTimer::Dispose()
{
    if (FEnabled)
        SetEnabled(false);
    TRefObject::Dispose();
}

void TCustomTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Changed();
}

void TCustomTimer::SetInterval(int32_t ms)
{
    if (ms == FInterval)
        return;
    FInterval = ms;
    Changed();
}

void TCustomTimer::SetOnTimer(const TNotifyMethod& method)
{
    if (!method && !FOnTimer)
        return;
    FOnTimer = method;
    Changed();
}

void TCustomTimer::Changed() {}

void TCustomTimer::DoTimer()
{
    if (FEnabled && FOnTimer)
        FOnTimer(this);
}

// TMultiTimer

TMultiTimerEvent::TMultiTimerEvent(int32_t interval, int32_t tag, const TTimerMethod& handler)
{
    Interval = interval;
    Tag = tag;
    Handler = handler;
    StartTick = TimerTickNow();
    DueTick = StartTick + static_cast<uint32_t>(interval);
}

TMultiTimer::TMultiTimer()
{
    const TCreateTimerFunc createTimer = BaseBackEnd().CreateTimer;
    KOV_ASSERT_MSG(createTimer, "no timers: the base start-up puts the application's timer in "
                                "the base back end");
    FEvents = New<TList>();
    FClock = TRef<TCustomTimer>::Adopt(createTimer());
    FClock->SetOnTimer(TNotifyMethod(this, &TMultiTimer::Tick));
}

void TMultiTimer::Dispose()
{
    KOV_ASSERT(!FEvents || FEvents->Count() == 0);
    FEvents.Reset();
    FClock.Reset();
    TRefObject::Dispose();
}

int32_t TMultiTimer::EventCount() const
{
    return FEvents->Count();
}

TMultiTimerEvent* TMultiTimer::AddEvent(const TTimerMethod& handler, int32_t interval,
                                        int32_t tag)
{
    if (interval <= 0 || !handler)
        return nullptr;
    auto* event = new TMultiTimerEvent(interval, tag, handler);
    event->LockCount = 1;  // the list's hold
    if (FEvents->Add(event) < 0) {
        Free(event);
        return nullptr;
    }
    // The clock already fires early enough for it.
    if (FClock->Enabled() && static_cast<int32_t>(FNextDue - event->DueTick) <= 0)
        return event;
    FClock->SetInterval(interval);
    FNextDue = event->DueTick;
    FClock->SetEnabled(true);
    return event;
}

bool TMultiTimer::UnlockEvent(TMultiTimerEvent* event)
{
    if (--event->LockCount > 0)
        return false;
    FEvents->Remove(event);
    Free(event);
    if (FEvents->Count() == 0)
        FClock->SetEnabled(false);
    return true;
}

void TMultiTimer::RemoveEvent(TMultiTimerEvent*& event)
{
    if (!event)
        return;
    TMultiTimerEvent* e = event;
    event = nullptr;
    UnlockEvent(e);
}

void TMultiTimer::Tick(TRefObject* /*sender*/)
{
    int32_t minWait = 0x7FFFFFFF;
    const uint32_t now = TimerTickNow();
    int32_t i = 0;
    while (i < FEvents->Count()) {
        auto* event = static_cast<TMultiTimerEvent*>(FEvents->Get(i));
        ++event->LockCount;
        bool removed;
        try {
            auto wait = static_cast<int32_t>(event->DueTick - now);
            if (wait <= 0) {
                // Every period that has passed counts, but the handler is called once.
                const int64_t late = -static_cast<int64_t>(wait);
                const int64_t periods = late / event->Interval + 1;
                event->DueTick += static_cast<uint32_t>(periods * event->Interval);
                event->Missed = static_cast<int32_t>(periods - 1);
                event->FireCount += static_cast<int32_t>(periods);
                wait = static_cast<int32_t>(event->DueTick - now);
                event->Handler(event);
            }
            if (wait < minWait)
                minWait = wait;
        } catch (...) {
            UnlockEvent(event);
            throw;
        }
        removed = UnlockEvent(event);
        if (!removed)
            ++i;
    }
    // The clock fires when the next event is due, slower as well as faster: a clock left at
    // the shortest wait it ever saw (a 10 ms event that ran once) woke an idle program a
    // hundred times a second for events due once a second.
    if (FEvents->Count() > 0) {
        if (minWait < 1)
            minWait = 1;
        FNextDue = now + static_cast<uint32_t>(minWait);
        FClock->SetInterval(minWait);
    }
}

// TLightTimer

void TLightTimer::Init()
{
    *this = TLightTimer();
}

void TLightTimer::Done()
{
    if (Event)
        Stop();
}

void TLightTimer::SetActive(bool active)
{
    if (active == IsActive())
        return;
    if (!active) {
        Stop();
        return;
    }
    if (!Handler || Interval == 0)
        return;
    if (!gSharedMultiTimer)
        gSharedMultiTimer = CreateSharedMultiTimer();
    Event = gSharedMultiTimer->AddEvent(Handler, Interval, Tag);
}

void TLightTimer::Stop()
{
    if (!Event)
        return;
    KOV_ASSERT(gSharedMultiTimer);
    gSharedMultiTimer->RemoveEvent(Event);
}

void TLightTimer::Restart()
{
    if (!Event)
        return;
    Stop();
    SetActive(true);
}

void TLightTimer::SetHandler(const TTimerMethod& handler)
{
    Handler = handler;
    Restart();
}

void TLightTimer::SetInterval(int32_t ms)
{
    if (ms == Interval)
        return;
    Interval = ms;
    Restart();
}

TMultiTimer* CreateSharedMultiTimer()
{
    // The module's own, freed at its end: not counted among the program's objects.
    TMultiTimer* timer = New<TMultiTimer>().Detach();
    ExcludeFromLeakReport(timer);
    ExcludeFromLeakReport(timer->FEvents.Get());
    ExcludeFromLeakReport(timer->FClock.Get());
    return timer;
}

void FinishTimer2Module()
{
    TMultiTimer* shared = gSharedMultiTimer;
    gSharedMultiTimer = nullptr;
    Free(shared);
}

}  // namespace kov
