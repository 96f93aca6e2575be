// qxEditorDraw - the drawing chain of one off-screen slide renderer.
#include "qxEditorDraw.h"
#include "Dev3DApp2.h"
#include "Dev3DCore.h"
#include "DrawManager3D3.h"
#include "KovRootItem.h"
#include "SysBitmap.h"
#include "qxKovSlideUtils3.h"
#include "qyExceptions.h"

namespace kov {

TDrawManager::TDrawManager()
{
    Screen = New<T3DScreen>();
    Drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(Screen.Get()));
    // Frames are read back, never presented.
    Drawer->Offscreen = true;
    Root = New<TRootItem>(true);
}

// Releases in the reverse of the constructor's order, because the drawer is built over the
// screen's raw pointer.
void TDrawManager::Dispose()
{
    Root.Reset();
    Drawer.Reset();
    Screen.Reset();
    TRefObject::Dispose();
}

// Must run before Draw, and again after the device is resized: TargetRect is a copy of the size,
// not a live view of it.
void TDrawManager::SetTarget(TRendererDevice* device)
{
    KOV_ASSERT(device != nullptr);
    const TSize size = device->GetSize();
    TargetRect = {0, 0, size.Width, size.Height};
    if (Screen->Device() != device)
        Screen->SetDevice(device);
    else
        Screen->CheckDevice();
    // Shaders are set up once, on the first call, and only after the screen has its device; the
    // flag then holds for later targets too.
    if (!FShadersReady) {
        Drawer->InitShaders();
        FShadersReady = true;
    }
}

TSize TDrawManager::GetRenderSize() const
{
    KOV_ASSERT_MSG(RenderSize.Width >= 1 && RenderSize.Height >= 1,
                   "TDrawManager.GetRenderSize: empty render size");
    return RenderSize;
}

// False means that ReadBackBitmap may still hold an earlier frame, so the caller must not use its
// pixels.
bool TDrawManager::Draw(TDrawContainer* const* items, int32_t count)
{
    const int32_t w = TargetRect.Right - TargetRect.Left;
    const int32_t h = TargetRect.Bottom - TargetRect.Top;
    if (w < 1 || h < 1 || !Screen->IsActive())
        return false;
    Root->Reset();
    Root->UnsharpAmount = UnsharpAmount;
    for (int i = 0; i < 3; ++i)
        Root->HiderColor[i] = BackgroundColor[i];
    Root->Effect = nullptr;
    TDrawView view;
    view.PixelRect = {0, 0, w, h};
    view.Visible = {0, 0, float(w), float(h)};
    view.SceneSize = {float(w), float(h)};
    Root->View = view;
    // Opaque alpha on top, then elements 0, 1 and 2 downwards: {16, 32, 48} gives 0xFF102030.
    const uint32_t background = 0xFF000000u | uint32_t(BackgroundColor[0]) << 16 |
                                uint32_t(BackgroundColor[1]) << 8 | BackgroundColor[2];
    // The clear is a scene of its own, so the background is there even when DrawItem is skipped.
    Screen->BeginScene();
    Screen->ClearTarget(background, true);
    Screen->EndScene(false);
    // No visible slide leaves the background.
    bool ok = true;
    if (count > 0 && Root->SetSlides(items, count, nullptr, false))
        ok = Drawer->DrawItem(Root.Get(), view);
    // Without read-back the result is that of the drawing alone.
    if (!ok || ReadBack != 1 || !ReadBackBitmap)
        return ok;
    T3DSurface* surface = nullptr;
    if (!Screen->Renderer() || !Screen->Renderer()->GetBackBuffer(surface) || !surface)
        return false;
    return surface->CopyTo(ReadBackBitmap);
}

}  // namespace kov
