// qxAnimationHelper - move helpers driven by a clock control.
#include "qxAnimationHelper.h"
#include "qxFrameControls.h"
#include "qyClock.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Keeps the low 32 bits of the millisecond clock, which wrap after about 49.7 days. Unsigned
// subtraction still gives the right span: from 0xFFFFFFF0 to 0x10 is 32 ms.
uint32_t AnimationNow()
{
    return uint32_t(GetTickMs64());
}

// Loops because one helper can be registered twice for the same event, as when its clock is also
// its owner.
void StopWatching(TFrameControl* c, TEventHandler* h, int32_t code)
{
    if (c)
        while (c->GetEvents()->Remove(code, h)) {
        }
}

}  // namespace

namespace qxAnimationHelper {

TAnimationHelper::TAnimationHelper(TFrameControl* clock) : Clock(clock)
{
    if (clock)
        clock->GetEvents()->Add(fcDestroy, this);
}

// Called on Start, on each clock update and once more on Stop; derived helpers do their work here.
void TAnimationHelper::Step() {}

void TAnimationHelper::SetOwner(TFrameControl* owner)
{
    if (owner == Owner)
        return;
    // The old owner's tags may hold the last reference, and RemoveTag would then destroy the
    // helper in mid-call.
    auto keep = TRef<TAnimationHelper>::Share(this);
    if (TFrameControl* old = Owner) {
        Owner = nullptr;
        // When the old owner is also the clock, the destroy event is still needed to clear Clock.
        if (old != Clock)
            StopWatching(old, this, fcDestroy);
        old->RemoveTag(this);
    }
    Owner = owner;
    if (owner) {
        owner->GetEvents()->Add(fcDestroy, this);
        owner->AddTag(this);
    }
}

void TAnimationHelper::Start()
{
    if (Running)
        return;
    if (Clock) {
        Clock->GetEvents()->Add(fcUpdate, this);
        Clock->QueueUpdate();
    }
    // Set before Step, which may finish at once: with a duration of zero the move ends inside
    // Start.
    Running = true;
    StartTime = AnimationNow();
    Step();
}

void TAnimationHelper::Stop()
{
    if (!Running)
        return;
    StopWatching(Clock, this, fcUpdate);
    // Cleared before the final Step so that TMoveHelper::Step does not call Stop again.
    Running = false;
    Step();
}

void TAnimationHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (code == fcDestroy) {
        if (sender == Clock) {
            Running = false;
            Clock = nullptr;
        }
        // Not an else: one control may be both clock and owner.
        if (sender == Owner)
            Owner = nullptr;
        return;
    }
    if (code == fcUpdate && sender == Clock && Running) {
        Step();
        // Step may have stopped the helper, so both are tested again before asking for the next
        // update.
        if (Running && Clock)
            Clock->QueueUpdate();
    }
}

void TMoveHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcDestroy && sender == Moved) {
        // Cleared before Stop, whose final Step would otherwise move a control that is being
        // destroyed.
        Moved = nullptr;
        Stop();
    }
    TAnimationHelper::HandleEvent(sender, code, param);
}

void TMoveHelper::Step()
{
    const uint32_t elapsed = AnimationNow() - StartTime;
    // Going from 100 to 200 in 250 ms, 50 ms gives t = 0.2 and position 120. The cap keeps a late
    // update from overshooting the target.
    const double t =
        Duration <= 0 ? 1.0 : std::min(1.0, double(elapsed) / double(Duration));
    if (Moved)
        Moved->SetPosition(int32_t(std::lround(From.X + (To.X - From.X) * t)),
                           int32_t(std::lround(From.Y + (To.Y - From.Y) * t)));
    // Compared as 64-bit because a negative Duration would turn into a huge unsigned number.
    if (Running && int64_t(elapsed) >= Duration)
        Stop();
}

void TMoveHelper::SetControl(TFrameControl* control, bool force)
{
    Stop();
    if (control == Moved && !force)
        return;
    // On the owner or the clock the destroy registration belongs to the base class and must stay.
    if (Moved && Moved != Owner && Moved != Clock)
        StopWatching(Moved, this, fcDestroy);
    Moved = control;
    if (control) {
        if (control != Owner && control != Clock)
            control->GetEvents()->Add(fcDestroy, this);
        Home = control->GetPosition();
    }
}

void TMoveHelper::MoveTo(int32_t x, int32_t y, int32_t duration)
{
    if (Running)
        return;
    From = Moved ? Moved->GetPosition() : TPoint{0, 0};
    To = {x, y};
    Duration = duration;
    Start();
}

void TMoveHelper::ReturnHome(int32_t duration)
{
    // Already heading home or sent there before, so a running return is left alone.
    if (To.X == Home.X && To.Y == Home.Y)
        return;
    // MoveTo ignores calls while a move runs.
    Stop();
    if (!Moved)
        return;
    const TPoint p = Moved->GetPosition();
    if (p.X == Home.X && p.Y == Home.Y)
        return;
    // -1 makes the way back last as long as the way out has, up to Duration: a 300 ms move turned
    // round after 120 ms returns in 120 ms. StartTime must be read before MoveTo resets it.
    if (duration == -1)
        duration = int32_t(
            std::min<uint32_t>(AnimationNow() - StartTime, uint32_t(std::max(0, Duration))));
    MoveTo(Home.X, Home.Y, duration);
}

}  // namespace qxAnimationHelper

using qxAnimationHelper::TMoveHelper;

qxAnimationHelper::TMoveHelper* FindMoveHelper(TFrameControl* owner)
{
    return owner ? owner->FindTag<TMoveHelper>() : nullptr;
}

// owner must not be null, since its tags alone keep a new helper alive after the return.
qxAnimationHelper::TMoveHelper* MoveHelperOf(TFrameControl* owner)
{
    if (TMoveHelper* h = FindMoveHelper(owner))
        return h;
    auto h = New<TMoveHelper>(GetRootControl(owner));
    h->SetOwner(owner);  // the owner's tags hold it now
    return h.Get();
}

qxAnimationHelper::TMoveHelper* AnimateMove(TFrameControl* owner, TFrameControl* control,
                                            TPoint target, int32_t duration)
{
    // control matters only for a new helper; an existing one keeps the control it already moves.
    TMoveHelper* h = FindMoveHelper(owner);
    if (!h) {
        h = MoveHelperOf(owner);
        h->SetControl(control, false);
    }
    h->MoveTo(target.X, target.Y, duration);
    return h;
}

void StopMoveAnimation(qxAnimationHelper::TMoveHelper* helper)
{
    if (helper)
        helper->Stop();
}

}  // namespace kov
