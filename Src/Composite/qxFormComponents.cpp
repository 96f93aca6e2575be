// qxFormComponents - the usual building block of window contents.
#include "qxFormComponents.h"
#include "qxDrawFrames.h"
#include "qxEvents.h"
#include "qxFormServices.h"
#include "qyExceptions.h"

namespace kov {

namespace {

TDrawFrame* ChildFrameOf(TFrameControl* owner)
{
    // Checked here because the base class needs the frame before the constructor body runs.
    KOV_ASSERT_MSG(owner != nullptr, "TFormComponent without an owner");
    return owner->CreateChildFrame();
}

}  // namespace

TFormComponent::TFormComponent(TFrameControl* owner, bool fillOwner)
    : TFrameControl(ChildFrameOf(owner)), Owner(owner), FormServices(FormServicesOf(owner))
{
    // The margins are still 0 at this point, so the first fit covers the whole owner.
    SetFillOwner(fillOwner);
}

void TFormComponent::Start(bool init, bool activate)
{
    // Children are built before activation, so the component is complete when it becomes active.
    if (init)
        InitControls();
    if (activate)
        Owner->SetActiveControl(this);
}

void TFormComponent::InitControls() {}

void TFormComponent::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    if (FFillOwner && sender == Owner && code == fcResize)
        FitOwner();
}

void TFormComponent::SetFillOwner(bool fill)
{
    // Keeps the handler from being added twice; repeating true therefore doesn't refit after a
    // margin change.
    if (fill == FFillOwner)
        return;
    FFillOwner = fill;
    if (fill) {
        Owner->GetEvents()->Add(fcResize, this);
        FitOwner();
    } else {
        Owner->GetEvents()->Remove(fcResize, this);
    }
}

void TFormComponent::FitOwner()
{
    // An owner of 200 by 100 with margins of 10 gives {10, 10, 190, 90}.
    SetBoundsRect({MarginLeft, MarginTop, Owner->Width() - MarginRight,
                   Owner->Height() - MarginBottom});
}

}  // namespace kov
