// qxFormUtils - TMouseMonitor: whether the pointer is over a form, whether it has rested long
// enough to count as idle, and whether the form became active.
//
// The monitor listens to the form's events and, while the pointer is over the form, checks the
// pointer every 20 ms on the shared light timer. Main thread only. A monitor made with ownsSelf
// keeps its own birth reference and drops it when the form goes away; otherwise its holder
// frees it (which detaches it).
#pragma once
#include "qxEvents.h"
#include "qxTimer2.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>

namespace kov {

class TQxForm;

class TMouseMonitor : public TEventHandler {
public:
    using TCallback = std::function<void(TMouseMonitor* sender)>;
    using TActivateCallback = std::function<void(TMouseMonitor* sender, bool active, void* data)>;

    // form must be given (assertion); it must outlive the monitor or report its end (event 0).
    TMouseMonitor(TQxForm* form, bool ownsSelf);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Stops listening to the form and checks once more (the pointer now counts as outside);
    // a self-owned monitor then frees itself.
    void Detach();
    void SetOnEnter(TCallback callback);
    // Also checks at once whether the pointer is already inside.
    void SetOnLeave(TCallback callback);
    // Negative counts as 0 (never idle by time); a change restarts the interval.
    void SetIdleInterval(int32_t ms);
    // Restarts the interval from the pointer's present position; calls OnIdleChange when the
    // state changed.
    void SetIdle(bool idle);
    // The form is shown and the pointer lies in its client area.
    bool IsInside();
    // One check: OnUpdate, enter and leave, the poll timer, idleness by time.
    void Check();

    TQxForm* Form = nullptr;  // nil after the form went away
    bool OwnsSelf = false;
    bool Inside = false;
    int32_t IdleInterval = 0;
    bool Idle = false;
    int32_t LastX = -2147483647, LastY = -2147483647;
    uint32_t LastMove = 0;
    bool NoMouse = false;
    TCallback OnEnter, OnLeave, OnFormEvent4, OnIdleChange, OnUpdate;
    TActivateCallback OnActivate;

    bool Polling() const { return FPoll.IsActive(); }

private:
    void PollTick(TTimerEvent* event);
    void MovementTest();
    TLightTimer FPoll;
};

// The pixels the pointer must move, in x or y, to wake an idle monitor.
inline constexpr int32_t kMouseWakeDistance = 5;
// The poll period while the pointer is over the form.
inline constexpr int32_t kMousePollMs = 20;

}  // namespace kov
