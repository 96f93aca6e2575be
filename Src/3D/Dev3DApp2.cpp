// Dev3DApp2 - the 3D screen: device binding, renderer, scenes and pacing, view, render targets.
#include "Dev3DApp2.h"
#include "SysLock.h"
#include "qyScreen.h"
#include "qyThreads2.h"
#include <algorithm>
#include <cmath>

namespace kov {

const double CameraTangent = std::tan(3.14159265358979323846 / 6);

namespace {

constexpr double kScreenNearPlane = 0.01;
constexpr double kScreenFarPlane = 1000000;

bool SameTargetRect(const TRect& a, const TRect& b)
{
    if (a.IsEmpty() && b.IsEmpty())
        return true;
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// The monitor showing most of r (the first of equal ones), or the first monitor when none
// meets it; an empty rectangle without monitors.
TRect FindBestMonitorRect(const TRect& r)
{
    TScreen* screen = GetScreen();
    qyScreen::TMonitor* m = screen->MonitorOfRect(r);
    if (!m)
        m = screen->GetMonitor(0);
    if (!m)
        return {};
    return qyScreen::TMonitor::GetBoundsRect(m);
}

}  // namespace

TFrameClock SystemFrameClock()
{
    return {[] { return SysTickCount(); }, [](uint32_t ms) { SysSleep(ms); }};
}

int32_t FrameIntervalForRefreshRate(int32_t hz)
{
    if (hz <= 0)
        hz = 60;
    if (hz <= 60)
        return 15;
    return std::max(1000 / hz - 1, 1);
}

T3DEngine* GetEngine3D()
{
    return GetEngine();
}

int32_t GetGPUVendorKind()
{
    T3DEngine* engine = GetEngine();
    if (!engine)
        return 3;
    switch (engine->GetAdapterValue(u"Vendor", 0)) {
    case 0x1002:
    case 0x1022:
        return 2;
    case 0x10DE:
        return 1;
    case 0x163C:
    case 0x8086:
    case 0x8087:
        return 0;
    default:
        return 3;
    }
}

// Screen events and the device messenger

TScreenEvent::TScreenEvent(T3DScreen* screen) : Screen(screen)
{
    if (screen) {
        Next = screen->FEvents;
        screen->FEvents = this;
    }
}

void TScreenEvent::Dispose()
{
    if (Screen) {
        for (TScreenEvent** link = &Screen->FEvents; *link; link = &(*link)->Next)
            if (*link == this) {
                *link = Next;
                break;
            }
        Screen = nullptr;
        Next = nullptr;
    }
    TRefObject::Dispose();
}

void TScreenEvent::Notify(uint32_t code, uint64_t arg)
{
    if (Callback)
        Callback(Screen, code, arg);
}

void TDeviceKilledMessenger::Dispose()
{
    if (Screen)
        Screen->DeviceKilled();
    Screen = nullptr;
    TRefObject::Dispose();
}

// Screen

T3DScreen::T3DScreen()
{
    FObjectLock = new TCriticalSection;
    FClock = SystemFrameClock();
    FGridBuffer = new TVertexBuffer(this);
    FQuadBuffer = new TVertexBuffer(this);
    FFrameInterval = FrameIntervalForRefreshRate(GetScreen()->GetRefreshRate());
}

void T3DScreen::Dispose()
{
    while (TScreenEvent* e = FEvents) {
        FEvents = e->Next;
        e->Screen = nullptr;
        e->Next = nullptr;
    }
    if (FMessenger) {
        if (FDevice && FDevice->RemoveOwnedObject(FMessenger)) {
            FMessenger->Screen = nullptr;
            Free(FMessenger);
        } else {
            FMessenger->Screen = nullptr;
        }
        FMessenger = nullptr;
    }
    FDevice = nullptr;
    for (TShader*& shader : FQuadShaders)
        FreeAndNil(shader);
    if (FRenderer) {
        // Device objects made on this renderer go before it.
        ReleaseDeviceObjects();
        FreeAndNil(FRenderer);
    }
    FreeAndNil(FQuadBuffer);
    FreeAndNil(FGridBuffer);
    for (TRenderTargetWrapper* t : FTargets)
        Free(t);
    FTargets.clear();
    FObjectLock->Enter();
    for (T3DObject* obj : FObjects) {
        obj->FScreen = nullptr;
        obj->FIndex = -1;
    }
    FObjects.clear();
    FObjectLock->Leave();
    FreeAndNil(FObjectLock);
    TRefObject::Dispose();
}

TRect T3DScreen::WantedTargetRect(const TDrawDevice* device)
{
    if (device->FullScreen())
        return FindBestMonitorRect(device->GetClientRect());
    return device->Bounds();
}

void T3DScreen::SetDevice(TDrawDevice* device)
{
    KOV_ASSERT_MSG(device != nullptr, "DrawDevice=nil");
    TDrawDevice* old = FDevice;
    const bool oldFlag = FFullScreen;
    const TRect wanted = WantedTargetRect(device);
    if (device == old && device->FullScreen() == oldFlag && SameTargetRect(wanted, FTargetRect))
        return;
    if (device != old) {
        if (!FMessenger)
            FMessenger = new TDeviceKilledMessenger(this);
        else if (old)
            old->RemoveOwnedObject(FMessenger);
        device->AddOwnedObject(FMessenger);
    }
    if (device != old || oldFlag || device->FullScreen())
        ReleaseDeviceObjects();
    FTargetRect = wanted;
    FDevice = device;
    FFullScreen = device->FullScreen();
    FWindowHandle = uint32_t(device->WindowHandle());
    BuildRenderer();
}

void T3DScreen::DeviceKilled()
{
    FDevice = nullptr;
    FMessenger = nullptr;
}

void T3DScreen::BuildRenderer()
{
    if (FTargetRect.IsEmpty())
        return;
    const int32_t w = FTargetRect.Width(), h = FTargetRect.Height();
    FView.Viewport = {0, 0, w, h};
    FView.SceneRect = RectFFromRect(FTargetRect);
    FView.PixelSize = {float(w), float(h)};
    ReleaseRenderer();
    T3DEngine* engine = GetEngine();
    if (!FDevice || !engine || !engine->IsAvailable())
        return;
    const int32_t adapter = engine->AdapterForRect(FDevice->GetClientRect());
    TRendererInfo info;
    if (!engine->GetAdapterInfo(info.Info, adapter))
        return;
    info.AdapterIndex = adapter;
    FAdapterIndex = adapter;
    FRenderer = engine->CreateRenderer(FDevice, info).Detach();
    if (FRenderer)
        FRenderer->DeviceKilled = [this] { ReleaseRenderer(); };
    FWarmUpDue = FRenderer != nullptr;
}

void T3DScreen::CheckDevice()
{
    if (!FDevice)
        return;
    const TRect wanted = WantedTargetRect(FDevice);
    const uint32_t handle = uint32_t(FDevice->WindowHandle());
    const bool flag = FDevice->FullScreen();
    const bool sameRect = SameTargetRect(wanted, FTargetRect);
    if (FRenderer && sameRect && handle == FWindowHandle && flag == FFullScreen)
        return;
    FTargetRect = wanted;
    FWindowHandle = handle;
    FFullScreen = flag;
    if (FRenderer) {
        // A re-sized renderer may have made its default target anew: the stack's records
        // would point at the old one.
        for (TRenderTargetWrapper* t : FTargets)
            Free(t);
        FTargets.clear();
        FTargetOffset = {};
        FRenderer->Resize();
    } else {
        BuildRenderer();
    }
}

bool T3DScreen::IsActive() const
{
    return FRenderer && FRenderer->State != 1;
}

void T3DScreen::ReleaseRenderer()
{
    if (FRenderer) {
        // What the objects made on this renderer goes with it; they make it again on the
        // next renderer.
        ReleaseDeviceObjects();
        FRenderer->DeviceKilled = nullptr;
        FreeAndNil(FRenderer);
    }
    FReady = false;
    for (TRenderTargetWrapper* t : FTargets)
        Free(t);
    FTargets.clear();
    FTargetOffset = {};
    FireEvent(1, 0);
}

void T3DScreen::ReleaseDeviceObjects()
{
    FObjectLock->Enter();
    try {
        // An object may leave the list while it releases (it moves the last one into its
        // place): walk by index and look again.
        for (size_t i = 0; i < FObjects.size(); ++i)
            FObjects[i]->ReleaseDeviceResources();
    } catch (...) {
        FObjectLock->Leave();
        throw;
    }
    FObjectLock->Leave();
}

void T3DScreen::FireEvent(uint32_t code, uint64_t arg)
{
    for (TScreenEvent* e = FEvents; e && e->Screen;) {
        TScreenEvent* next = e->Next;
        e->Notify(code, arg);
        e = next;
    }
}

// Scenes

void T3DScreen::BeginScene()
{
    if (++FDepth > 1)
        return;
    CheckDevice();
    const bool active = IsActive();
    if (active && !FReady && FRenderer) {
        FObjectLock->Enter();
        const std::vector<T3DObject*> objects = FObjects;
        FObjectLock->Leave();
        for (T3DObject* obj : objects)
            if (auto* shader = dynamic_cast<TShader*>(obj))
                shader->GetDeviceObject();
    }
    FReady = active;
    if (!FReady)
        return;
    FRenderer->SetCullNone(true);
    FQuadBuffer->Reserve(2, 2);
    FGridBuffer->Reserve(18, 2);
    if (FTargets.empty()) {
        FTargets.push_back(new TRenderTargetWrapper({0, 0}, FRenderer->CurrentTarget()));
        TScreenView v = FView;
        v.ShiftX = v.ShiftY = 0;
        SetView(v);
    }
    FRenderer->BeginFrame();
}

bool T3DScreen::EndScene(bool present)
{
    KOV_ASSERT_MSG(FDepth >= 1, "T3DScreen.EndScene without BeginScene");
    if (--FDepth > 0)
        return true;
    if (!IsActive())
        return false;
    ++FFrameCounter;
    bool result = FRenderer->EndFrame();
    if (present)
        result = PresentRect({0, 0, FTargetRect.Width(), FTargetRect.Height()});
    return result;
}

bool T3DScreen::PresentRect(const TRect& r)
{
    if (!FRenderer)
        return false;
    const uint32_t elapsed = FClock.Now() - FLastPresent;
    if (elapsed < uint32_t(FFrameInterval) && uint32_t(FFrameInterval) - elapsed > 1)
        FClock.Sleep(uint32_t(FFrameInterval) - elapsed - 1);
    const TRect rects[1] = {r};
    const bool result = FRenderer->Present(rects, rects, 1);
    FLastPresent = FClock.Now();
    // The first frame on a new renderer (a window's first paint, often plain black) is on
    // the screen before the quad programs are built: building them first held the window's
    // first appearance back by tens of milliseconds on a software GL. The frames that show
    // pictures come after the decode, later than this.
    if (result && FWarmUpDue && WarmUpOnNewRenderer && FDepth == 0) {
        FWarmUpDue = false;
        const int32_t frames = FFrameCounter;  // no frame of its own
        BeginScene();
        WarmUpQuadShaders();
        EndScene(false);
        FFrameCounter = frames;
    }
    return result;
}

// Targets, clears and the view

void T3DScreen::GetTargetRect(TRect& r)
{
    r = {0, 0, FTargetRect.Width(), FTargetRect.Height()};
    if (!IsActive())
        return;
    T3DSurface* s = FRenderer->CurrentTarget();
    if (!s)
        return;
    // A window's back buffer may not know its size: the screen's target has it then.
    const TSize size = s->GetSize();
    if (size.Width <= 0 || size.Height <= 0)
        return;
    r = {FTargetOffset.X, FTargetOffset.Y, FTargetOffset.X + size.Width,
         FTargetOffset.Y + size.Height};
}

void T3DScreen::ClearTarget(uint32_t color, bool withDepth)
{
    if (!IsActive())
        return;
    TSize size;
    if (T3DSurface* s = FRenderer->CurrentTarget())
        size = s->GetSize();
    const int32_t w = std::max(size.Width, FTargetRect.Width());
    const int32_t h = std::max(size.Height, FTargetRect.Height());
    const TRect rects[1] = {{-1, -1, w + 1, h + 1}};
    FRenderer->Clear(rects, 1, color, 1.0f, withDepth ? 3 : 1);
}

void T3DScreen::ClearRect(uint32_t color, const TRect& r)
{
    if (!IsActive())
        return;
    const TRect rects[1] = {r};
    FRenderer->Clear(rects, 1, color, 0.0f, 1);
}

bool T3DScreen::ClearTargetPart(uint32_t color, const TRect& r)
{
    return IsActive() && FRenderer->ClearTargetPart(r, color);
}

void T3DScreen::ClearTargetUsed(uint32_t color, bool withDepth, TCustomTexture* target,
                                const TRect& used)
{
    const T3DTexture* device = target ? target->DeviceTexture() : nullptr;
    if ((color >> 24) == 0xFF && device && device->Opaque && ClearTargetPart(color, used))
        return;
    ClearTarget(color, withDepth);
}

void T3DScreen::GetView(TScreenView& view) const
{
    view = FView;
}

// The view maps scene point (x, y, z) to the viewport: in the plane z = 0 the scene rectangle,
// centred in the viewport, covers the pixel size; the origin moves the picture by whole
// pixels; depth z shrinks towards the viewport's centre by w = 1 + z tan(30) / pixel height,
// as seen by a camera (centre of the scene rectangle, -pixel height) of the camera functions.
// World: scene units to pixels around the viewport's centre; view: the shifts (clip units at
// depth 0); projection: pixels to clip space with the perspective and the origin.
void T3DScreen::SetView(const TScreenView& v)
{
    if (!IsActive() || v.Viewport.IsEmpty())
        return;
    FRenderer->SetViewport(v.Viewport, 0.0f, 1.0f);
    const double w = v.Viewport.Width(), h = v.Viewport.Height();
    FView = v;
    FInvViewportW = 1 / w;
    FInvViewportH = 1 / h;
    const double sw = double(v.SceneRect.Right) - v.SceneRect.Left;
    const double sh = double(v.SceneRect.Bottom) - v.SceneRect.Top;
    FKx = sw / v.PixelSize.Width;
    FKy = sh / v.PixelSize.Height;
    FInvKx = 1 / FKx;
    FInvKy = 1 / FKy;
    FCx = v.SceneRect.Left + sw / 2 - w * FKx / 2;
    FCy = v.SceneRect.Top + sh / 2 - h * FKy / 2;

    const TPointF px = FRenderer->PixelOffset();
    TMatrix4 world = IdentityMatrix4();
    world.M[0][0] = float(FInvKx);
    world.M[1][1] = float(FInvKy);
    world.M[3][0] = float(-FCx * FInvKx - w / 2);
    world.M[3][1] = float(-FCy * FInvKy - h / 2);
    TMatrix4 view = IdentityMatrix4();
    view.M[3][0] = float(v.ShiftX * w / 2);
    view.M[3][1] = float(v.ShiftY * h / 2);
    const double g = CameraTangent / v.PixelSize.Height;
    const double f = kScreenFarPlane / (kScreenFarPlane - kScreenNearPlane);
    const double ax = 2 * v.Origin.X / w - 2 * px.X / w;
    const double ay = -2 * v.Origin.Y / h + 2 * px.Y / h;
    TMatrix4 proj = {};
    proj.M[0][0] = float(2 / w);
    proj.M[1][1] = float(-2 / h);
    proj.M[2][0] = float(ax * g);
    proj.M[2][1] = float(ay * g);
    proj.M[2][2] = float(f * g);
    proj.M[2][3] = float(g);
    proj.M[3][0] = float(ax);
    proj.M[3][1] = float(ay);
    proj.M[3][2] = float(f - kScreenNearPlane * f);
    proj.M[3][3] = 1;
    FRenderer->SetTransform(0, world);
    FRenderer->SetTransform(1, view);
    FRenderer->SetTransform(2, proj);
}

void T3DScreen::ApplyTargetView()
{
    TRect r;
    GetTargetRect(r);
    TScreenView v = FView;
    v.Viewport = {r.Left - FTargetOffset.X, r.Top - FTargetOffset.Y, r.Right - FTargetOffset.X,
                  r.Bottom - FTargetOffset.Y};
    v.ShiftX = v.ShiftY = 0;
    SetView(v);
}

void T3DScreen::PushRenderTarget(TCustomTexture* texture, int32_t x, int32_t y, uint8_t flag)
{
    if (!IsActive())
        return;
    if (FTargets.empty())
        FTargets.push_back(new TRenderTargetWrapper({0, 0}, FRenderer->CurrentTarget()));
    if (!texture) {
        if (FTargets.size() > 1) {
            Free(FTargets.back());
            FTargets.pop_back();
        }
        const TRenderTargetWrapper* top = FTargets.back();
        FRenderer->SetRenderTarget(top->Surface, 1);
        FTargetOffset = top->Offset;
    } else {
        FTargetOffset = {x, y};
        T3DTexture* device = texture->GetDeviceTexture();
        T3DSurface* surface = device ? device->GetSurface(0) : nullptr;
        FTargets.push_back(new TRenderTargetWrapper(FTargetOffset, surface));
        FRenderer->SetRenderTarget(surface, flag);
    }
    ApplyTargetView();
}

void T3DScreen::SetRenderTargets(std::span<T3DSurface* const> surfaces, int32_t count)
{
    if (!IsActive())
        return;
    KOV_ASSERT_MSG(count >= 1 && size_t(count) <= surfaces.size(),
                   "T3DScreen.SetRenderTargets: Count out of range");
    FTargets.push_back(new TRenderTargetWrapper({0, 0}, surfaces[0]));
    FRenderer->SetRenderTargets(surfaces, count);
}

}  // namespace kov
