// qxDrawForm - the device draw surface and the draw form.
#include "qxDrawForm.h"
#include "DrawBackEnd.h"
#include "qxDrawFrames.h"
#include "qxApplication.h"
#include "qxImage.h"
#include "qxImageTextElement.h"
#include "qxTextServices.h"
#include "qyExceptions.h"

namespace kov {

namespace {

bool IsDark(const TFColor& c)
{
    // Plain integer mean of the channels: a sum of 383 gives 127 and is dark, 384 gives 128 and is
    // not.
    return (int32_t(c.b) + c.g + c.r) / 3 < 128;
}

}  // namespace

// --- TDevDrawSurface -----------------------------------------------------------------------

TDevDrawSurface::TDevDrawSurface(TDevDrawer* drawer) : FDrawer(TRef<TDevDrawer>::Share(drawer))
{
    KOV_ASSERT(drawer);
    if (FontUtils) {
        DefaultFont = FontUtils->GetDefaultFont();
        // White stays in place when GetFormColor writes nothing.
        uint32_t rgb = 0xFFFFFF;
        GetFormColor(rgb);
        const TFColor form{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)};
        // Text and form on the same side of 128 would be hard to read, so the font's two colours
        // change places. The order of the channels does not matter here, as IsDark averages them.
        if (IsDark(form) == IsDark(DefaultFont.Colors.Color))
            std::swap(DefaultFont.Colors.Color, DefaultFont.Colors.Color2);
    }
    InitImageDrawParams(DrawParams);
}

void TDevDrawSurface::Dispose()
{
    FreeImageDrawParams(DrawParams);
    FDrawer.Reset();
    TDrawSurfaceEx::Dispose();
}

TRect TDevDrawSurface::PaintLimit() const
{
    // Both rectangles are in drawer pixels. Paint empties ClipRect when it ends, so drawing after
    // a paint cycle is culled.
    return IntersectRects(ClipRect, FDrawer->UpdateRect);
}

bool TDevDrawSurface::IsVisible(const TRect& r)
{
    return !IntersectRects(OffsetRect(r, Origin.X, Origin.Y), PaintLimit()).IsEmpty();
}

void TDevDrawSurface::FillRect(const TRect& r, TColor32 color, double)
{
    const TRect c = IntersectRects(OffsetRect(r, Origin.X, Origin.Y), PaintLimit());
    if (!c.IsEmpty())
        FDrawer->FillRect(c, color);
}

void TDevDrawSurface::DrawImageAt(TImage* image, const TRect& clip, int32_t x, int32_t y)
{
    if (!image)
        return;
    // The shared DrawParams keeps this position afterwards; its other settings apply to the image
    // as they stand.
    DrawParams.Position = {float(x), float(y)};
    DrawImage(image, clip, DrawParams);
}

void TDevDrawSurface::DrawImage(TImage* image, const TRect& clip, TImageDrawParams& p)
{
    if (!image)
        return;
    const TRect b = DrawParamsBounds(p, image->Params.Width, image->Params.Height);
    TRect area = PaintLimit();
    const TRect inside = IntersectRects(b, clip);
    // The clip narrows the area only when it really cuts the image. An image wholly inside keeps
    // the paint limit, so successive images share one clip and the GL drawer need not change its
    // view.
    if (!SameRect(inside, b))
        area = IntersectRects(area, OffsetRect(clip, Origin.X, Origin.Y));
    if (area.IsEmpty())
        return;
    // p is the caller's, so it is moved to drawer pixels for the call and moved back below. The
    // early return comes before the move and leaves p untouched.
    TranslateDrawParams(p, float(Origin.X), float(Origin.Y));
    if (!IntersectRects(area, OffsetRect(b, Origin.X, Origin.Y)).IsEmpty())
        FDrawer->DrawImage(image, area, p);
    TranslateDrawParams(p, -float(Origin.X), -float(Origin.Y));
}

void TDevDrawSurface::DrawText(TTextElement* element, TPoint pos, const TRect& clip)
{
    if (!element)
        return;
    auto* e = dynamic_cast<TImageTextElement*>(element);
    if (!e)
        AssertFailed("Wrong TextElement type: " + element->ClassName(), __FILE__, __LINE__);
    // clip is in the frame's coordinates, like DrawImage's; the area is the drawer's.
    TRect area = PaintLimit();
    if (area.IsEmpty() || !e->HasText())
        return;
    TPoint io;
    TImage* image = e->GetImage(io);
    if (!image)
        return;
    // With pos (10,20), io (-2,-1) and a 50 by 12 image, text is (8,19,58,31), still in the
    // frame's coordinates.
    const TRect text{pos.X + io.X, pos.Y + io.Y, pos.X + io.X + image->Params.Width,
                     pos.Y + io.Y + image->Params.Height};
    if (!SameRect(IntersectRects(text, clip), text)) {
        area = IntersectRects(area, OffsetRect(clip, Origin.X, Origin.Y));
        if (area.IsEmpty())
            return;
    }
    // A copy keeps the surface's settings while its position and transform change; the position is
    // given directly in drawer pixels, so nothing has to be moved back.
    TImageDrawParams p = DrawParams;
    p.Cached.Reset();
    p.Position = {float(Origin.X + pos.X + io.X), float(Origin.Y + pos.Y + io.Y)};
    ResetDrawTransform(p);
    if (!IntersectRects(OffsetRect(text, Origin.X, Origin.Y), area).IsEmpty())
        FDrawer->DrawImage(image, area, p);
}

void TDevDrawSurface::Refresh(const TRect& r)
{
    if (r.IsEmpty())
        return;
    auto params = New<TRefreshParams>();
    params->Window = FDrawer->Window;
    params->Rect = r;
    FDrawer->Present(params.Get());
}

void TDevDrawSurface::SetBounds(uintptr_t window, const TRect& r)
{
    FDrawer->SetBounds(window, r);
}

void TDevDrawSurface::Paint(const TRect& r)
{
    const TRect whole{0, 0, FDrawer->Size.Width, FDrawer->Size.Height};
    Origin = {0, 0};
    ClipRect = whole;
    // BeginPaint must come before Invalidate: the GL drawer sets its ready flag there and records
    // the area for the next frame only when ready. An empty r still runs the cycle, for areas
    // already pending.
    FDrawer->BeginPaint(r);
    if (!r.IsEmpty()) {
        const TRect c = IntersectRects(r, whole);
        if (!c.IsEmpty())
            FDrawer->Invalidate(c);
    }
    try {
        if (FPaintCallback)
            FPaintCallback(this);
    } catch (...) {
        // EndPaint also runs on failure, since it releases the renderer lock the GL drawer took in
        // BeginPaint. The pending area is dropped and nothing is presented.
        FDrawer->EndPaint();
        ClipRect = {};
        throw;
    }
    const TRect painted = FDrawer->EndPaint();
    ClipRect = {};
    Refresh(painted);
}

void TDevDrawSurface::InvalidateArea(const TRect& r)
{
    const TRect c = IntersectRects(r, {0, 0, FDrawer->Size.Width, FDrawer->Size.Height});
    if (!c.IsEmpty())
        FDrawer->Invalidate(c);
}

bool TDevDrawSurface::GetPaintArea(TRect& r)
{
    r = PaintLimit();
    if (r.IsEmpty()) {
        r = {};
        return false;
    }
    return true;
}

// --- TDrawForm -----------------------------------------------------------------------------

TDrawForm::TDrawForm(bool want3D, TFormFactoryProc factory) : TQxForm(factory)
{
    // PaintContent is still pure virtual during construction, so the surface must not paint before
    // the derived form is complete.
    if (auto* surface = DrawBackEnd().DrawSurface)
        surface(this, want3D);
}

void TDrawForm::Dispose()
{
    SetSurface(nullptr);
    TQxForm::Dispose();
    if (GetFormCount() == 0 && Application)
        Application->Terminate();
}

void TDrawForm::SetSurface(TDevDrawSurface* surface)
{
    // The callback captures this form, so it is removed first in case another reference keeps the
    // old surface alive. Passing the current surface again simply reinstalls it.
    if (FSurface)
        FSurface->SetPaintCallback(nullptr);
    FSurface = TRef<TDevDrawSurface>::Share(surface);
    if (FSurface)
        FSurface->SetPaintCallback([this](TDevDrawSurface* s) { PaintContent(s); });
}

void TDrawForm::Paint(const TRect&)
{
    // The requested rectangle is ignored and the whole form repaints; the surface cuts the size to
    // its drawer.
    if (FSurface)
        FSurface->Paint({0, 0, Width(), Height()});
}

void TDrawForm::Notify(uint8_t kind)
{
    // The surface gets its new bounds before the base class handles the notification.
    if (kind == 5 || kind == 7 || kind == 10)
        Resized(Visible);
    else if (kind == 6)
        Moved();
    TQxForm::Notify(kind);
}

void TDrawForm::CloseQuery(uint8_t& action)
{
    Hide();
    action = caFree;
}

void TDrawForm::Moved() {}

void TDrawForm::Resized(bool repaint)
{
    if (!FSurface)
        return;
    const TSize size = GetClientSize();
    // Bounds start at (0,0) because the surface covers just the client area; the handle is 0 while
    // there is no controller.
    FSurface->SetBounds(Controller ? Controller->GetHandle() : 0,
                        {0, 0, size.Width, size.Height});
    if (repaint)
        FSurface->Paint({0, 0, FSurface->Drawer()->Size.Width, FSurface->Drawer()->Size.Height});
}

bool TDrawForm::IsHardwareDrawn()
{
    return FSurface && FSurface->Drawer()->IsHardware();
}

void TDrawForm::SetHardwareDrawn(bool on)
{
    // A form without a surface stays without one here.
    if (!FSurface || FSurface->Drawer()->IsHardware() == on)
        return;
    // The old surface is let go before the factory runs. If none is supplied, Resized returns at
    // once and the form draws nothing.
    SetSurface(nullptr);
    if (auto* surface = DrawBackEnd().DrawSurface)
        surface(this, on);
    // The new drawer has not been given the form's bounds yet; a hidden form gets them without
    // painting.
    Resized(Visible);
}

}  // namespace kov
