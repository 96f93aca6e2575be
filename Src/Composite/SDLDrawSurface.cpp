// SDLDrawSurface - the SDL window surface and the CPU drawer it presents.
#include "SDLDrawSurface.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxDev3DDrawer.h"
#include "qxDrawFrames.h"
#include <SDL.h>

namespace kov {

TRef<TDirectBitmap> TSDLDevDrawer::CreateBuffer(int32_t width, int32_t height)
{
    return New<TDirectBitmap>(width, height, R8G8B8);
}

bool TSDLDevDrawer::Present(TRefreshParams* params)
{
    TDirectBitmap* bitmap = Bitmap();
    // Window is also the SDL window id looked up below, so 0 means the drawer has no window yet.
    if (!params || params->Window != Window || !bitmap || Window == 0)
        return false;
    SDL_Window* win = SDL_GetWindowFromID(uint32_t(Window));
    if (!win)
        return false;
    SDL_Surface* ws = SDL_GetWindowSurface(win);
    if (!ws)
        return false;
    // Source pixels: the rectangle less the drawer's origin, cut to both.
    TRect r = IntersectRects(params->Rect, GetBoundsRect());
    // The window surface may be smaller than the drawer; without this cut the row loop would write
    // past its pixels.
    r = IntersectRects(r, {0, 0, ws->w, ws->h});
    // Nothing visible to copy counts as success; false is kept for a missing target or an SDL
    // failure.
    if (r.IsEmpty())
        return true;
    if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0)
        return false;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        // The rectangle is in window pixels while the bitmap starts at Origin: with Origin.X 10
        // and r.Left 12, the source skips 2 pixels, 6 bytes.
        const uint8_t* src = bitmap->Row(y - Origin.Y) + size_t(r.Left - Origin.X) * 3;
        auto* dst = static_cast<uint8_t*>(ws->pixels) + size_t(y) * size_t(ws->pitch) +
                    size_t(r.Left) * ws->format->BytesPerPixel;
        // "R8G8B8" lies in memory as blue, green, red: SDL's BGR24.
        SDL_ConvertPixels(r.Width(), 1, SDL_PIXELFORMAT_BGR24, src, r.Width() * 3,
                          ws->format->format, dst, ws->pitch);
    }
    if (SDL_MUSTLOCK(ws))
        SDL_UnlockSurface(ws);
    const SDL_Rect sr{r.Left, r.Top, r.Width(), r.Height()};
    return SDL_UpdateWindowSurfaceRects(win, &sr, 1) == 0;
}

TRect TSDLDrawSurface::RefreshArea(const TRect& r) const
{
    const TDevDrawer* d = Drawer();
    // For r {10, 10, 50, 50}, a 100 x 60 drawer and Origin (5, 5): grown to {-22, -22, 82, 82},
    // cut to {0, 0, 82, 60}, moved to {5, 5, 87, 65}. The cut comes before the move because Size
    // knows nothing of Origin.
    TRect g{r.Left - kRefreshMargin, r.Top - kRefreshMargin, r.Right + kRefreshMargin,
            r.Bottom + kRefreshMargin};
    g = IntersectRects(g, {0, 0, d->Size.Width, d->Size.Height});
    return OffsetRect(g, d->Origin.X, d->Origin.Y);
}

void TSDLDrawSurface::Refresh(const TRect& r)
{
    // Tested before growing: the margin would turn an empty rectangle into a real one.
    if (r.IsEmpty())
        return;
    TDevDrawSurface::Refresh(RefreshArea(r));
}

void TSDLDrawSurface::Paint(const TRect& r)
{
    if (FPaintDepth > 0)
        return;
    ++FPaintDepth;
    try {
        TDevDrawSurface::Paint(r);
    } catch (...) {
        // Without this step back, one failed paint would make every later Paint return at once.
        --FPaintDepth;
        throw;
    }
    --FPaintDepth;
}

bool Dev3DSurfaceHook(TDrawForm* form, bool want3D)
{
    if (!form || !want3D || !Current3DBackEnd().IsAvailable() || !form->Controller)
        return false;
    const uintptr_t handle = form->Controller->GetHandle();
    if (!handle)
        return false;
    auto device = New<TDrawDevice2>(form);
    auto drawer = New<TDev3DDrawer>(device.Get());
    auto surface = New<TDevDrawSurface>(drawer.Get());
    form->SetSurface(surface.Get());
    return true;
}

bool SDLSurfaceHook(TDrawForm* form, bool want3D)
{
    bool made = false;
    if (!form->Surface())
        made = Dev3DSurfaceHook(form, want3D);
    // A form that already has this surface type keeps it, and a repeated call returns false.
    if (!dynamic_cast<TSDLDrawSurface*>(form->Surface())) {
        TRef<TDevDrawer> drawer;
        // This reference keeps the drawer alive while the form gives up its old surface below.
        if (form->Surface())
            drawer = TRef<TDevDrawer>::Share(form->Surface()->Drawer());
        else
            drawer = New<TSDLDevDrawer>();
        form->SetSurface(nullptr);
        auto surface = New<TSDLDrawSurface>(drawer.Get());
        form->SetSurface(surface.Get());
        made = true;
    }
    return made;
}

// SDL reads the hint when it creates a window's surface, so this must run before the first
// Present.
void InitDrawFormModule()
{
    // The CPU drawer's back buffer goes to the window as plain memory: no hidden GL renderer
    // behind the window surface (the GL drawer draws through its own context).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

void FinishDrawFormModule()
{
}

}  // namespace kov
