// qxDev3DDrawer - the GL device drawer.
#include "qxDev3DDrawer.h"
#include "Dev3DApp2.h"
#include "Dev3DExt2.h"
#include "GLBuffers.h"
#include "SysDevDrawer.h"
#include "qxDev3DImageUtils.h"
#include "qxDrawForm.h"
#include "qxDrawFrames.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

TDrawDevice2::TDrawDevice2(TDrawForm* form)
    : TDrawDevice(uint32_t(form && form->Controller ? form->Controller->GetHandle() : 0)),
      Form(form)
{
}

TDev3DDrawer::TDev3DDrawer(TDrawDevice* device)
{
    KOV_ASSERT_MSG(device, "qxDev3DDrawer");
    FDevice = TRef<TDrawDevice>::Share(device);
    FScreen = TRef<T3DScreen>::Adopt(new T3DScreen);
    FScreen->SetDevice(device);
}

void TDev3DDrawer::LeavePaintLock()
{
    if (FPaintLock) {
        FPaintLock = false;
        LeaveRendererLock();
    }
}

void TDev3DDrawer::Dispose()
{
    LeavePaintLock();
    FTextures.Reset();
    FScreen.Reset();
    FDevice.Reset();
    TDevDrawer::Dispose();
}

bool TDev3DDrawer::IsHardware()
{
    return true;
}

void TDev3DDrawer::SetBounds(uintptr_t window, const TRect& r)
{
    TDevDrawer::SetBounds(window, r);
    if (auto* d2 = dynamic_cast<TDrawDevice2*>(FDevice.Get())) {
        d2->SetWindowHandle(window);
        TPoint origin{r.Left, r.Top};
        if (d2->Form)
            origin = d2->Form->ClientToScreen({r.Left, r.Top});
        d2->SetBounds(r, origin, false);
    } else {
        FDevice->SetBounds(r, {r.Left, r.Top}, false);
    }
    FRepaintRect = {0, 0, r.Width(), r.Height()};
    FRepaintCountdown = 1;
}

void TDev3DDrawer::Invalidate(const TRect& r)
{
    TDevDrawer::Invalidate(r);
    if (FReady)
        FRepaintRect = UnionRect(FRepaintRect, r);
}

void TDev3DDrawer::BeginPaint(const TRect&)
{
    // One hold of the renderer for the whole paint: each GL call taking and leaving it makes
    // the context current and releases it again, a round trip to the X server each time.
    if (!FPaintLock) {
        EnterRendererLock();
        FPaintLock = true;
    }
    FScreen->BeginScene();
    FClip = {};
    ResetClip();
    FReady = FScreen->Renderer() && FScreen->Renderer()->IsReady();
}

bool TDev3DDrawer::SetClipRect(const TRect& r)
{
    if (SameRect(r, FClip))
        return !FClip.IsEmpty();
    const TRect c = IntersectRects(r, {0, 0, Size.Width, Size.Height});
    if (c.IsEmpty()) {
        FClip = {};
        return false;
    }
    FClip = c;
    TScreenView v;
    v.Viewport = c;
    v.SceneRect = {0, 0, float(c.Width()), float(c.Height())};
    v.PixelSize = {float(c.Width()), float(c.Height())};
    v.Origin = {0, 0};
    FScreen->SetView(v);
    return true;
}

void TDev3DDrawer::FillRect(const TRect& r, TColor32 color)
{
    if ((color >> 24) == 0)
        return;
    if (!SameRect(IntersectRects(r, FClip), r))
        ResetClip();
    if ((color >> 24) == 255 && r.Left <= 0 && r.Top <= 0 && r.Right >= Size.Width &&
        r.Bottom >= Size.Height) {
        FScreen->ClearRect(color, {0, 0, Size.Width, Size.Height});
        return;
    }
    // Scene units are drawer pixels less the clip's top-left.
    const float x0 = float(r.Left - FClip.Left), y0 = float(r.Top - FClip.Top);
    const float x1 = float(r.Right - FClip.Left), y1 = float(r.Bottom - FClip.Top);
    FScreen->DrawGradientQuad({x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, color, color,
                              color, color);
}

TTextureManager6* TDev3DDrawer::GetTextureManager()
{
    if (!FTextures)
        FTextures = TRef<TTextureManager6>::Adopt(new TTextureManager6(FScreen.Get()));
    return FTextures.Get();
}

void TDev3DDrawer::DrawImage(TImage* image, const TRect& clip, TImageDrawParams& p)
{
    if (!image)
        return;
    if (!SameRect(clip, FClip) && !SetClipRect(clip))
        return;
    TImageTexStore* store = GetImageTexStore(image->Store());
    auto* tex = dynamic_cast<TMultiTexture6*>(
        GetImageTexture(store, GetTextureManager(), image));
    if (!tex)
        return;
    tex->Opacity = uint8_t(std::clamp(std::lrint(double(p.Opacity) * 255.0), 0L, 255L));
    tex->Nearest = p.Nearest != 0;
    // Mip levels only serve a picture drawn smaller than its pixels; texts and images drawn at
    // their size skip halving and uploading them (and the costlier sampling). Once made, the
    // levels stay: a picture shown at changing scales keeps one texture.
    const double ax = std::hypot(double(p.AxisX.X), double(p.AxisX.Y));
    const double ay = std::hypot(double(p.AxisY.X), double(p.AxisY.Y));
    if (ax < 0.999 || ay < 0.999)
        tex->MipMapped = true;
    tex->Feather = false;
    tex->Tint = false;
    TPlaneBasis b;
    b.Origin = {p.Position.X - float(FClip.Left), p.Position.Y - float(FClip.Top)};
    b.A = p.AxisX;
    b.B = p.AxisY;
    const double det = double(b.A.X) * b.B.Y - double(b.A.Y) * b.B.X;
    b.InvDet = det != 0 ? 1.0 / det : 0.0;
    const float w = float(FClip.Width()), h = float(FClip.Height());
    tex->Draw(b, {0, 0}, {w / 2, h / 2, -h});
}

TRect TDev3DDrawer::EndPaint()
{
    try {
        FScreen->EndScene(false);
    } catch (...) {
        LeavePaintLock();
        throw;
    }
    LeavePaintLock();
    TRect r = TDevDrawer::EndPaint();
    if (FReady) {
        // The back buffer is not kept: what was painted now is painted again next frame.
        if (!FRepaintRect.IsEmpty())
            UpdateRect = UnionRect(UpdateRect, FRepaintRect);
        if (FRepaintCountdown == 0)
            FRepaintRect = {};
        else
            --FRepaintCountdown;
    }
    return r;
}

bool TDev3DDrawer::Present(TRefreshParams* params)
{
    return params && FScreen->PresentRect(params->Rect);
}

}  // namespace kov
