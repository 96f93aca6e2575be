// qxKovObjectUtils - an object's size and position in its parent's pixels, and back.
//
// Turns the placement keys of a slide object (fit, position and centre modes, Angle, Pos,
// Scale, Center at the object's current time) into sizes and positions in the parent's pixel
// space, and finds the Pos and Scale values that give a wanted size or position, whatever the
// modes are. Plain functions: they keep no state and change nothing; the object (borrowed for
// the call) must have been placed at the wanted time. Not the drawing placement (that is the
// object's own); the property list and the slide view's gestures use these. One thread at a time.
#pragma once
#include "Dev3DMath.h"

namespace kov {

class TKovObject;

// The object's own size: its picture or box; a slide root of a slide host: the screen size.
TSizeF NativeSize(TKovObject* obj);
// min(a.w / b.w, a.h / b.h); 0 when b has a zero side.
double FitFactor(TSizeF a, TSizeF b);
// The native size fitted into the parent (texts and buttons by the parent's height).
TSizeF FittedSize(TKovObject* obj);
// FittedSize times Scale / 100; the zero size without obj or parent.
TSizeF DisplaySize(TKovObject* obj);
// DisplaySize in percent of the native size; the zero point when a native side is 0.
TPointF DisplayPercent(TKovObject* obj);
// The Scale values that give the size w x h in parent pixels; false without obj or parent or
// when a fitted side is 0.000001 or less.
bool SizeToScale(TKovObject* obj, double w, double h, double& sx, double& sy);
// SizeToScale of pw, ph percent of the native size.
bool NativePercentToScale(TKovObject* obj, double pw, double ph, double& sx, double& sy);
// (length cos a, length sin a) of the angle in degrees; exactly (length, 0) at 0.
TPointF PolarVector(double angle, double length);
// The object's own pixel frame with its origin at the pivot that Center names.
void PivotFrame(TKovObject* obj, TPlaneBasis& frame);
// The object's frame in the space of parentFrame (origin at its pivot) and the offset of its
// corner (0, 0) from the pivot in that frame's units.
void PlacementFrame(TKovObject* obj, const TPlaneBasis& parentFrame, TPlaneBasis& frame,
                    TPointF& offset);
// The parent-pixel position of the object's corner (0, 0); the zero point without parent.
TPointF TopLeftInParent(TKovObject* obj);
// The parent-pixel position of the object's pivot from the parent's pivot; zero without parent.
TPointF PixelPosition(TKovObject* obj);
// The Pos value (in the object's PosMode units) that puts its pivot at point of frame.
TPointF PositionFromPoint(TKovObject* obj, const TPlaneBasis& frame, TSizeF parentSize,
                          TPointF point);
// The Pos value that puts the corner (0, 0) at point (parent pixels); false without parent.
bool PositionForTopLeft(TKovObject* obj, TPointF point, TPointF& pos);
// The Pos value that puts the pivot at point measured from the parent's pivot; false without
// parent.
bool PositionForPixels(TKovObject* obj, TPointF point, TPointF& pos);

}  // namespace kov
