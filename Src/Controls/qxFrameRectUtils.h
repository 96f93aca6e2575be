// qxFrameRectUtils - clipped rectangle fills and one-pixel rectangle outlines on a drawing
// surface, for list and panel painting.
//
// Main thread only (like every surface).
#pragma once
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TDrawSurface;

// Fills (x, y, x + width, y + height) cut to clip; returns what was filled, the empty
// rectangle when nothing was. A colour of alpha 0 fills nothing.
TRect FillClippedRect(TDrawSurface* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                      const TRect& clip, TColor32 color);
// The one-pixel outline of r cut to clip: top and bottom rows, then the sides between them.
void DrawFrameRect(TDrawSurface* canvas, const TRect& r, const TRect& clip, TColor32 color);

}  // namespace kov
