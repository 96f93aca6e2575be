// qxKovEngineUtils2 - the draw controller.
#include "qxKovEngineUtils2.h"
#include "Dev3DApp2.h"
#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "SysLog.h"
#include "qxLog.h"

namespace kov {

TKovDrawController::TKovDrawController(T3DScreen* surface)
    : FSurface(TRef<T3DScreen>::Share(surface))
{
}

void TKovDrawController::Dispose()
{
    // The callback captures this, so the listener goes before the drawer and the screen.
    FDeviceListener.Reset();  // unlinks it from the screen
    FDrawer.Reset();
    FSurface.Reset();
    TRefObject::Dispose();
}

void TKovDrawController::InitDrawer()
{
    if (!FSurface)
        return;
    if (!FDrawer) {
        FDrawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(FSurface.Get()));
        FDeviceListener.Reset();
        FDeviceListener = TRef<TScreenEvent>::Adopt(new TScreenEvent(FDrawer->Screen()));
        FDeviceListener->Callback = [this](T3DScreen* screen, uint32_t code, uint64_t arg) {
            RndLost(screen, code, arg);
        };
    }
    // Outside the block above, so a later call with the drawer already made still reaches the
    // shaders.
    FDrawer->InitShaders();
}

void TKovDrawController::RndLost(T3DScreen*, uint32_t code, uint64_t)
{
    if (code != 1)
        return;
    // Just a flag: the loss may be reported on another thread, and GetState deals with it on the
    // main thread.
    FDeviceLost.store(true, std::memory_order_release);
    GetLog()->WriteLine(u"TKovDrawController.RndLost");
}

void TKovDrawController::ForceRedraw()
{
    FForceRedraw.store(true, std::memory_order_release);
}

TRect TKovDrawController::GetViewRect()
{
    std::lock_guard guard(FViewLock);
    return FViewRect;
}

void TKovDrawController::SetViewRect(const TRect& rect)
{
    // The lock covers the whole assignment, so GetViewRect on another thread does not copy a
    // half-written rectangle.
    std::lock_guard guard(FViewLock);
    FViewRect = rect;
}

int32_t TKovDrawController::GetState()
{
    int32_t state = 0;
    if (FSurface && FSurface->IsActive())
        state |= kDrawStateActive;
    // Reads and clears in one step: a request made after it stays set for the next call instead of
    // being wiped.
    const bool forced = FForceRedraw.exchange(false, std::memory_order_acq_rel);
    if (forced || (FSurface && FDrawer))
        state |= kDrawStateRedraw;
    const bool lost = FDeviceLost.load(std::memory_order_acquire);
    if (lost)
        state |= kDrawStateLost;
    // The loss flag outlives calls made while the screen is still inactive. The call that finds it
    // active again returns lost and ready together (2 + 1) and then clears the flag, so the caller
    // sees the return once.
    if (FDrawer && FDrawer->Screen() && FDrawer->Screen()->IsActive()) {
        state |= kDrawStateReady;
        if (lost) {
            GetLog()->WriteLine(u"TKovDrawController.GetState: Inited, not Reinited");
            // Only the loss seen here: one reported meanwhile waits for the next frame.
            bool expected = true;
            FDeviceLost.compare_exchange_strong(expected, false, std::memory_order_acq_rel);
        }
    }
    return state;
}

bool TKovDrawController::Present(TDrawItem* rootItem, const TDrawView& placement)
{
    if (!FDrawer || !rootItem)
        return false;
    return FDrawer->DrawItem(rootItem, placement);
}

}  // namespace kov
