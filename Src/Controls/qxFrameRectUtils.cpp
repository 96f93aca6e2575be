// qxFrameRectUtils - clipped rectangle fills and one-pixel outlines on a drawing surface.
#include "qxFrameRectUtils.h"
#include "qxDrawSurface.h"

namespace kov {

// Both functions cut their rectangle to the clip before the surface sees it; the outline is four
// such fills, each dropped by itself when it misses the clip.
TRect FillClippedRect(TDrawSurface* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                      const TRect& clip, TColor32 color)
{
    if ((color >> 24) == 0)
        return {};
    const TRect r = IntersectRect({x, y, x + width, y + height}, clip);
    if (r.IsEmpty())
        return {};
    canvas->FillRect(r, color);
    return r;
}

void DrawFrameRect(TDrawSurface* canvas, const TRect& r, const TRect& clip, TColor32 color)
{
    const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
    FillClippedRect(canvas, r.Left, r.Top, w, 1, clip, color);
    // The sides lie between the top and bottom rows: 8 long in a rectangle 10 high, empty in one 2
    // high.
    FillClippedRect(canvas, r.Left, r.Top + 1, 1, h - 2, clip, color);
    FillClippedRect(canvas, r.Right - 1, r.Top + 1, 1, h - 2, clip, color);
    FillClippedRect(canvas, r.Left, r.Bottom - 1, w, 1, clip, color);
}

}  // namespace kov
