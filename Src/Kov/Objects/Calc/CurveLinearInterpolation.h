// CurveLinearInterpolation - easing curves used as functions y = f(x).
//
// A parametric curve (x(t), y(t)) whose x grows with t is solved for y at a given x by halving
// the parameter interval until the piece is short and flat, then reading the chord. The cached
// solver keeps its halving path, so successive nearby abscissas (playback) mostly reuse it.
// One object is used by one thread at a time: YAtXCached writes the object's cache; YAtX only
// reads the curve.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

// One piece of the halving path: the parameter interval, its middle, the middle's abscissa, the
// squared distance of the middle point from the chord's middle, and the end points.
struct CurveSegment {
    double ta = 0, tb = 0, tm = 0;
    double xm = 0;
    double err = 0;
    TPointF Pa, Pb;
};

class TCurveInterpolator : public TRefObject {
public:
    double T0 = 0, T1 = 1;
    double MinSpan = 0.001;   // a piece is short enough at this parameter span
    double Tolerance = 1e-9;  // and flat enough at this squared error

    // The curve at parameter t, in single precision.
    virtual TPointF PointAt(double t) const = 0;

    // y at x, solved from scratch.
    double YAtX(double x) const;
    // y at x, starting from the path of the previous call.
    double YAtXCached(double x);

private:
    CurveSegment MakeSegment(double ta, double tb) const;
    bool NeedsHalving(const CurveSegment& s) const;
    CurveSegment HalveToward(const CurveSegment& s, double x) const;

    std::vector<CurveSegment> FCache;
    int32_t FCacheDepth = 0;
};

// The point of the cubic Bezier curve P0..P3 at t, in double, narrowed to singles.
TPointF CubicBezierPoint(const TPointF& p0, const TPointF& p1, const TPointF& p2,
                         const TPointF& p3, double t);

// A cubic Bezier curve; the four points are set directly (easing curves: P0 (0,0), P3 (1,1)).
class TCubicBezier : public TCurveInterpolator {
public:
    TPointF P0, P1, P2, P3;
    TPointF PointAt(double t) const override { return CubicBezierPoint(P0, P1, P2, P3, t); }
};

// y at x on the easing curve from (0,0) to (1,1) with control points p1 and p2, solved from
// scratch as TCubicBezier::YAtX does, on no object: any thread, nothing allocated.
double EasingCurveYAtX(const TPointF& p1, const TPointF& p2, double x);

}  // namespace kov
