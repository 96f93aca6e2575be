// SceneView - the drawer's view record on the 3D screen: the conversion to the screen's view
// and the views the offscreen passes draw their targets back with.
//
// The drawer's record reads its second field as the pixels the scene fills and its third as
// the scene's size in units; the screen's view reads them the other way round (units shown,
// pixels covered). The conversion happens here, once, wherever a view is set. Any thread.
#pragma once
#include "Dev3DApp2.h"
#include "DrawItems.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TCustomTexture;

// Finite and not empty: a scene size above 0, a visible rectangle and a viewport of some size.
bool IsUsableView(const TDrawView& view);
// The screen's view that puts scene point (0, 0) at Visible's top-left plus SceneOffset and
// the scene size over Visible's size, clipped to PixelRect.
TScreenView ScreenViewOf(const TDrawView& view);
// The view at saved's pixel origin, one scene unit a pixel over size: a target texel (x, y)
// lands on pixel (left + x, top + y) of the saved view's rectangle.
TDrawView PixelOriginView(const TDrawView& saved, TSize size);
// A slide of size units shown at view's scale (its visible pixels per scene unit), centred on
// view's visible rectangle: the incoming slide of a transition. A slide of the view's own scene
// size gets the view itself; 1600 x 900 in a 1920 x 1080 view at one pixel a unit is moved by
// (160, 90). A size that is not above 0 keeps the view's scene size.
TDrawView IncomingSlideView(const TDrawView& view, TSizeF size);
// view's pixel rectangle as a view of one unit a pixel with scene (0, 0) at its top-left: what
// transition renderers draw their triangles through.
TDrawView EffectView(const TDrawView& view);
// The rectangle the renderers of view work in: view's visible rectangle, rounded, relative to
// the pixel rectangle's top-left (where a view moved into a target puts it).
TRect TransitionRect(const TDrawView& view);
// view with its viewport limited to clip (the picture stays where it was).
TDrawView ClippedView(const TDrawView& view, const TRect& clip);
// Draws the whole of target at scene (0, 0), one unit a texel, with corner colour color.
void DrawTargetQuad(T3DScreen* screen, TCustomTexture* target, uint32_t color);

}  // namespace kov
