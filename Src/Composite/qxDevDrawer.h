// qxDevDrawer - the back end a form's draw surface paints through.
//
// A device drawer keeps the form's client area as a target, collects the area to repaint, fills
// rectangles, draws images with opacity and a 2D transform, and presents the repainted part to
// the window. Two families: the CPU drawer (SysDevDrawer, presented by SDL) and the GL drawer
// (qxDev3DDrawer, through a 3D screen). Main thread only; owned by its surface.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TImage;
struct TImageDrawParams;

// One present request: the window and the rectangle (client pixels).
class TRefreshParams : public TRefObject {
public:
    uintptr_t Window = 0;
    TRect Rect;
};

class TDevDrawer : public TRefObject {
public:
    virtual bool IsHardware();  // false
    // Stores the window and the rectangle's top-left as origin and its size.
    virtual void SetBounds(uintptr_t window, const TRect& r);
    // Adds r to the update rectangle (an empty r adds nothing).
    virtual void Invalidate(const TRect& r);
    virtual void BeginPaint(const TRect& r);
    virtual void FillRect(const TRect& r, TColor32 color) = 0;
    virtual void DrawImage(TImage* image, const TRect& clip, TImageDrawParams& params) = 0;
    // The update rectangle, reset to empty.
    virtual TRect EndPaint();
    virtual bool Present(TRefreshParams* params);  // false

    TRect GetBoundsRect() const
    {
        return {Origin.X, Origin.Y, Origin.X + Size.Width, Origin.Y + Size.Height};
    }

    TPoint Origin;
    TSize Size;
    uintptr_t Window = 0;
    TRect UpdateRect{};  // empty when nothing is pending
};

}  // namespace kov
