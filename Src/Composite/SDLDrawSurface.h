// SDLDrawSurface - the draw surface of a form's SDL window and the CPU drawer presented by SDL.
//
// TSDLDevDrawer paints into a 24-bit back buffer and presents a rectangle by converting it into
// the window's surface (SDL_UpdateWindowSurfaceRects). TSDLDrawSurface presents synchronously:
// a refresh grows the rectangle by a margin (antialiased edges reach past what was asked) and
// presents at once; a window exposure repaints the form. Every form gets one: it takes over the
// drawer of a GL surface that the factory chain made, or makes the CPU drawer. Main thread only.
#pragma once
#include "SysDevDrawer.h"
#include "qxDrawForm.h"

namespace kov {

constexpr int32_t kRefreshMargin = 32;

class TSDLDevDrawer : public TSysDevDrawer {
public:
    // False unless params name this drawer's window and the window takes a surface.
    bool Present(TRefreshParams* params) override;

protected:
    TRef<TDirectBitmap> CreateBuffer(int32_t width, int32_t height) override;
};

class TSDLDrawSurface : public TDevDrawSurface {
public:
    using TDevDrawSurface::TDevDrawSurface;
    void Refresh(const TRect& r) override;
    // A paint while one runs does nothing (the window is already being drawn).
    void Paint(const TRect& r) override;
    // The rectangle a refresh of r presents: grown by the margin, cut to the drawer, in
    // client pixels.
    TRect RefreshArea(const TRect& r) const;

private:
    int32_t FPaintDepth = 0;
};

// Surface factories: the drawing back end's DrawSurface is the window surface, which asks
// the GL one first.
bool SDLSurfaceHook(TDrawForm* form, bool want3D);
bool Dev3DSurfaceHook(TDrawForm* form, bool want3D);

void InitDrawFormModule();
void FinishDrawFormModule();

}  // namespace kov
