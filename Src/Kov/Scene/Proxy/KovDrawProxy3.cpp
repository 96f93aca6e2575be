// KovDrawProxy3 - the draw proxy and the wrapper base.
#include "KovDrawProxy3.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "DrawManager3D3.h"
#include "qyExceptions.h"

namespace kov {


void TDeviceWrapper::Dispose()
{
    // T3DWrapper has already freed the drawer and left nil when it gets here, so its own order of
    // release holds.
    FreeAndNil(Drawer);
    TRefObject::Dispose();
}

void TDeviceWrapper::Setup(TSize size, bool interlaced, bool lineFilter, bool firstFieldOdd,
                           bool, bool)
{
    FrameSize = size;
    Interlaced = interlaced;
    LineFilter = lineFilter;
    FirstFieldOdd = firstFieldOdd;
}

void SetOffscreen(TDeviceWrapper* wrapper, bool value)
{
    if (wrapper && wrapper->Drawer)
        wrapper->Drawer->Offscreen = value;
}

TDrawProxy::TDrawProxy(TDeviceWrapper* wrapper) : FWrapper(wrapper)
{
    KOV_ASSERT_MSG(wrapper != nullptr, "TDrawProxy: Wrapper=nil");
}

void TDrawProxy::Dispose()
{
    FreeAndNil(FWrapper);
    FDevice.Reset();
    TRefObject::Dispose();
}

bool TDrawProxy::NeedsResize(const TRect& rect) const
{
    // Two empty rectangles mean there is nothing to draw on and nothing wanted. Without this test
    // the inactive drawer would make the answer true.
    if (rect.IsEmpty() && FRect.IsEmpty())
        return false;
    const bool active = FWrapper->Drawer && FWrapper->Drawer->IsActive();
    const bool same = rect.Left == FRect.Left && rect.Top == FRect.Top &&
                      rect.Right == FRect.Right && rect.Bottom == FRect.Bottom;
    return !(active && same);
}

void TDrawProxy::Resize(const TRect& rect, const TDrawView& view)
{
    T3DEngine* engine = GetEngine3D();
    if (!engine || rect.IsEmpty()) {
        // The wrapper lets go of the device before the proxy drops its own reference to it.
        FWrapper->DropDevice();
        FDevice.Reset();
        FRect = {};
        return;
    }
    FDevice.Reset();
    FDevice = engine->CreateOffscreenDevice(rect.Width(), rect.Height());
    if (!FDevice)
        return;
    FWrapper->SetDevice(FDevice.Get());
    // The rectangle is recorded only once the drawer runs on the new device. While it is inactive,
    // NeedsResize answers true for any rectangle that is not empty, so the caller gets to try
    // again.
    if (FWrapper->Drawer && FWrapper->Drawer->IsActive()) {
        FRect = rect;
        FView = view;
        FWrapper->View = view;
    }
}

bool TDrawProxy::Draw(TDrawItem* root)
{
    if (!root || !FWrapper->Drawer || !FWrapper->Drawer->IsActive())
        return false;
    // View is a public field of the wrapper, so the proxy's own copy is put back before each
    // frame.
    FWrapper->View = FView;
    return FWrapper->Draw(root);
}

}  // namespace kov
