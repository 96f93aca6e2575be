// qxFormUtils - TMouseMonitor: whether the pointer is over a form, whether it has rested long
// enough to count as idle, and whether the form became active.
#include "qxFormUtils.h"
#include "qxForms.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "qyScreen.h"
#include <cstdlib>

namespace kov {

namespace {

constexpr int32_t kWatchedCodes[] = {feDestroying, 4, 21, 6, 1, 2};

uint32_t NowMs()
{
    return uint32_t(GetTickMs64());
}

}  // namespace

TMouseMonitor::TMouseMonitor(TQxForm* form, bool ownsSelf) : Form(form), OwnsSelf(ownsSelf)
{
    KOV_ASSERT(form != nullptr);
    FPoll.Init();
    FPoll.Interval = kMousePollMs;
    FPoll.SetHandler(TTimerMethod(this, &TMouseMonitor::PollTick));
    form->Events->AddCodes(kWatchedCodes, this);
}

void TMouseMonitor::Dispose()
{
    OwnsSelf = false;
    Detach();
    FPoll.Done();
    TEventHandler::Dispose();
}

void TMouseMonitor::Detach()
{
    if (!Form)
        return;
    Form->Events->RemoveHandler(this);
    Form = nullptr;
    Check();
    if (OwnsSelf) {
        OwnsSelf = false;
        Free(this);
    }
}

void TMouseMonitor::SetOnEnter(TCallback callback)
{
    OnEnter = std::move(callback);
}

void TMouseMonitor::SetOnLeave(TCallback callback)
{
    OnLeave = std::move(callback);
    if (IsInside()) {
        Inside = true;
        Check();
    }
}

void TMouseMonitor::SetIdleInterval(int32_t ms)
{
    if (ms < 0)
        ms = 0;
    if (ms == IdleInterval)
        return;
    IdleInterval = ms;
    SetIdle(Idle);
}

void TMouseMonitor::SetIdle(bool idle)
{
    LastMove = NowMs();
    const TPoint p = GetScreen()->GetCursorPos();
    LastX = p.X;
    LastY = p.Y;
    if (idle == Idle)
        return;
    Idle = idle;
    if (OnIdleChange)
        OnIdleChange(this);
}

bool TMouseMonitor::IsInside()
{
    if (!Form || !Form->Visible || !Form->Controller)
        return false;
    const TPoint p = Form->Controller->ScreenToClient(GetScreen()->GetCursorPos());
    const TRect r = Form->GetClientRect();
    return p.X >= r.Left && p.Y >= r.Top && p.X < r.Right && p.Y < r.Bottom;
}

void TMouseMonitor::Check()
{
    if (OnUpdate)
        OnUpdate(this);
    const bool inside = IsInside();
    if ((OnEnter || OnLeave) && inside != Inside) {
        Inside = inside;
        if (inside && OnEnter)
            OnEnter(this);
        else if (!inside && OnLeave)
            OnLeave(this);
    }
    FPoll.SetActive(inside);
    if (IdleInterval > 0 && NowMs() - LastMove > uint32_t(IdleInterval))
        SetIdle(true);
}

void TMouseMonitor::MovementTest()
{
    if (IdleInterval == 0)
        return;
    const TPoint p = GetScreen()->GetCursorPos();
    if (std::abs(int64_t(p.X) - LastX) >= kMouseWakeDistance ||
        std::abs(int64_t(p.Y) - LastY) >= kMouseWakeDistance)
        SetIdle(false);
}

void TMouseMonitor::PollTick(TTimerEvent*)
{
    Check();
}

void TMouseMonitor::HandleEvent(TRefObject*, int32_t code, void* param)
{
    switch (code) {
    case feDestroying:
        Detach();
        return;
    case 1:
    case 2:
        if (OnActivate)
            OnActivate(this, code == 1, param);
        return;
    case 4:
        if (OnFormEvent4 && Form && !Form->HasCapture())
            OnFormEvent4(this);
        return;
    case 6:
        Check();
        return;
    case feMouse:
        if (!NoMouse) {
            Check();
            MovementTest();
        }
        return;
    default:
        KOV_ASSERT_MSG(false, "unexpected form event");
    }
}

}  // namespace kov
