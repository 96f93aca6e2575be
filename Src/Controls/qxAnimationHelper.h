// qxAnimationHelper - a helper attached to an owner control that moves another control to a
// target over a time, linearly, stepped by the deferred updates of a clock control (the owner's
// root), for instance the content of a list box while it scrolls by itself.
//
// The helper lives in its owner's tag list; it forgets an owner or moved control that goes and
// stops. Main thread only.
#pragma once
#include "qxEvents.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TFrameControl;

namespace qxAnimationHelper {

class TAnimationHelper : public TEventHandler {
public:
    // clock: the control whose deferred update (event 2) drives the steps; nil allowed.
    explicit TAnimationHelper(TFrameControl* clock);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    virtual void Step();

    // Leaves the old owner (events and tags) and joins the new one's tags.
    void SetOwner(TFrameControl* owner);
    void Start();
    // Places the control for the time run so far, then idles.
    void Stop();

    bool Running = false;
    TFrameControl* Clock = nullptr;  // not owned
    TFrameControl* Owner = nullptr;  // not owned; holds the helper in its tags
    uint32_t StartTime = 0;
};

class TMoveHelper : public TAnimationHelper {
public:
    using TAnimationHelper::TAnimationHelper;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Step() override;

    // Stops; a different control (or force) becomes the moved one, its position the home.
    void SetControl(TFrameControl* control, bool force);
    // Ignored while running: callers stop first.
    void MoveTo(int32_t x, int32_t y, int32_t duration);
    // duration -1: as long as the last run so far, at most its duration.
    void ReturnHome(int32_t duration);

    TPoint Home, From, To;
    TFrameControl* Moved = nullptr;  // not owned; forgotten when it goes
    int32_t Duration = 0;
};

}  // namespace qxAnimationHelper

// The owner's move helper, made with the owner's root as clock when it has none.
qxAnimationHelper::TMoveHelper* MoveHelperOf(TFrameControl* owner);
qxAnimationHelper::TMoveHelper* FindMoveHelper(TFrameControl* owner);
// Moves control to target over duration ms with owner's helper (made when missing).
qxAnimationHelper::TMoveHelper* AnimateMove(TFrameControl* owner, TFrameControl* control,
                                            TPoint target, int32_t duration);
void StopMoveAnimation(qxAnimationHelper::TMoveHelper* helper);

}  // namespace kov
