// qxAngleUtils - directions between points and angle arithmetic in degrees, on screen
// coordinates (y grows downwards, so a growing angle turns clockwise on screen).
//
// Used by the slide view's drag and drop to tell which side of an object outline the pointer
// aims at. Pure functions; any thread.
#pragma once
#include "Dev3DMath.h"

namespace kov {

// The direction from p1 to p2 in radians, in [0, 2 pi); equal points give pi / 2.
double AngleOf(TPointF p1, TPointF p2);
// The same in degrees, in [0, 360).
double AngleOfDeg(TPointF p1, TPointF p2);
// b - a brought into -180 .. 180.
double AngleDelta(double a, double b);
// angle (in [0, 360), else an assertion failure) turned by delta, in [0, 360). A delta that is
// not finite turns nothing.
double AddAngle(double angle, double delta);

}  // namespace kov
