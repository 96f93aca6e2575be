// qxDrawSurface - what form content paints on: rectangles, tiled images, transformed images and
// text images, with an origin and a clip that the frame tree moves and narrows frame by frame.
//
// TDrawSurface is the abstract interface with the two operations built on the others (tiling
// and antialiased float rectangles); TDrawSurfaceEx adds the origin and clip. Implementations
// (the device surface of qxDrawForm) clip every operation. Main thread only.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TImage;
class TTextElement;
struct TImageDrawParams;

class TDrawSurface : public TRefObject {
public:
    // Whether anything of r (current frame's coordinates) lies inside the clip; true here.
    virtual bool IsVisible(const TRect& r);
    // value: passed through to the drawer, used by none.
    virtual void FillRect(const TRect& r, TColor32 color, double value = 0) = 0;
    // Covers r with copies of image on the grid anchored at origin (floor division, so a
    // rectangle starting before the origin is covered too), each clipped to r.
    virtual void TileImage(const TRect& r, TImage* image, TPoint origin);
    // An antialiased fill from integer fills with scaled alpha.
    virtual void FillRectF(const TRectF& r, TColor32 color);
    virtual void DrawText(TTextElement* element, TPoint pos, const TRect& clip) = 0;
    virtual void DrawImageAt(TImage* image, const TRect& clip, int32_t x, int32_t y) = 0;
    virtual void DrawImage(TImage* image, const TRect& clip, TImageDrawParams& params) = 0;
};

class TDrawSurfaceEx : public TDrawSurface {
public:
    TPoint Origin;      // where the current frame's (0, 0) lies, drawer pixels
    TRect ClipRect{};   // drawer pixels; empty outside a paint pass
};

}  // namespace kov
