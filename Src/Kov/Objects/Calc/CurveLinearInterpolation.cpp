// CurveLinearInterpolation - easing curves used as functions y = f(x).
#include "CurveLinearInterpolation.h"

namespace kov {

namespace {

// The halving stops at this depth whatever the piece looks like.
constexpr int32_t kMaxCurveDepth = 30;
constexpr size_t kFirstCacheCapacity = 12;
// These two match the defaults of MinSpan and Tolerance in TCurveInterpolator; if they part,
// EasingCurveYAtX no longer gives what TCubicBezier::YAtX gives.
constexpr double kDefaultMinSpan = 0.001;
constexpr double kDefaultTolerance = 1e-9;

double ChordValue(const CurveSegment& s, double x)
{
    // A piece of no width (a curve whose x stands still) has no slope to read: its start holds.
    if (s.Pb.X == s.Pa.X)
        return s.Pa.Y;
    // Nothing clamps x to the piece: beyond its ends the chord is extended as a straight line.
    // From (0, 0) to (0.5, 1), x = 0.25 reads 0.5 and x = 1 reads 2.
    return s.Pa.Y + (x - s.Pa.X) * (double(s.Pb.Y) - s.Pa.Y) / (double(s.Pb.X) - s.Pa.X);
}

// The solver over any point function, so the object's virtual curve and the plain easing curve
// share one halving.
template <class PointFn>
CurveSegment MakeCurveSegment(const PointFn& pointAt, double ta, double tb)
{
    CurveSegment s;
    s.ta = ta;
    s.tb = tb;
    s.tm = (ta + tb) * 0.5;
    s.Pa = pointAt(ta);
    s.Pb = pointAt(tb);
    const TPointF pm = pointAt(s.tm);
    s.xm = pm.X;
    const float dx = pm.X - (s.Pa.X + s.Pb.X) * 0.5f;
    const float dy = pm.Y - (s.Pa.Y + s.Pb.Y) * 0.5f;
    // The distance stays squared, so the tolerance 1e-9 stands for about 0.00003 in curve units.
    s.err = dx * dx + dy * dy;
    return s;
}

template <class PointFn>
CurveSegment HalveCurveSegment(const PointFn& pointAt, const CurveSegment& s, double x)
{
    // Choosing a half by the middle's abscissa alone is right only while x grows with t. An x
    // equal to xm goes to the later half.
    return x >= s.xm ? MakeCurveSegment(pointAt, s.tm, s.tb)
                     : MakeCurveSegment(pointAt, s.ta, s.tm);
}

inline bool SegmentNeedsHalving(const CurveSegment& s, double minSpan, double tolerance)
{
    // Both conditions must be met to stop. With the defaults on 0..1 even a straight line is
    // halved ten times, as 1/1024 is the first span not above 0.001.
    return s.tb - s.ta > minSpan || s.err > tolerance;
}

template <class PointFn>
double SolveYAtX(const PointFn& pointAt, double t0, double t1, double minSpan, double tolerance,
                 double x)
{
    CurveSegment s = MakeCurveSegment(pointAt, t0, t1);
    for (int32_t i = 0; i < kMaxCurveDepth && SegmentNeedsHalving(s, minSpan, tolerance); ++i)
        s = HalveCurveSegment(pointAt, s, x);
    return ChordValue(s, x);
}

}  // namespace

CurveSegment TCurveInterpolator::MakeSegment(double ta, double tb) const
{
    return MakeCurveSegment([this](double t) { return PointAt(t); }, ta, tb);
}

bool TCurveInterpolator::NeedsHalving(const CurveSegment& s) const
{
    return SegmentNeedsHalving(s, MinSpan, Tolerance);
}

CurveSegment TCurveInterpolator::HalveToward(const CurveSegment& s, double x) const
{
    return HalveCurveSegment([this](double t) { return PointAt(t); }, s, x);
}

double TCurveInterpolator::YAtX(double x) const
{
    return SolveYAtX([this](double t) { return PointAt(t); }, T0, T1, MinSpan, Tolerance, x);
}

double TCurveInterpolator::YAtXCached(double x)
{
    if (FCache.empty()) {
        // Twelve entries hold the whole interval and the ten halvings of a default 0..1 solve
        // without reallocation; a curve that is not yet flat goes deeper and the vector grows.
        FCache.reserve(kFirstCacheCapacity);
        FCache.push_back(MakeSegment(T0, T1));
        FCacheDepth = 0;
    } else {
        // Climbs back to the deepest kept piece that contains x. Entry 0 is taken untested, so an
        // x outside the curve restarts from the whole interval.
        while (FCacheDepth > 0 &&
               !(x >= FCache[FCacheDepth].Pa.X && x <= FCache[FCacheDepth].Pb.X))
            --FCacheDepth;
    }
    while (FCacheDepth < kMaxCurveDepth && NeedsHalving(FCache[FCacheDepth])) {
        // The new piece is a local copy because push_back may move the cache that HalveToward
        // reads from.
        const CurveSegment next = HalveToward(FCache[FCacheDepth], x);
        // Entries below the current depth are left over from an earlier path and are overwritten,
        // so the vector never shrinks.
        if (size_t(FCacheDepth) + 1 < FCache.size())
            FCache[FCacheDepth + 1] = next;
        else
            FCache.push_back(next);
        ++FCacheDepth;
    }
    return ChordValue(FCache[FCacheDepth], x);
}

TPointF CubicBezierPoint(const TPointF& p0, const TPointF& p1, const TPointF& p2,
                         const TPointF& p3, double t)
{
    const double u = 1 - t;
    // The four weights add up to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
    const double b0 = u * u * u, b1 = 3 * t * u * u, b2 = 3 * t * t * u, b3 = t * t * t;
    return {float(b0 * p0.X + b1 * p1.X + b2 * p2.X + b3 * p3.X),
            float(b0 * p0.Y + b1 * p1.Y + b2 * p2.Y + b3 * p3.Y)};
}

double EasingCurveYAtX(const TPointF& p1, const TPointF& p2, double x)
{
    const TPointF p0{0, 0};
    const TPointF p3{1, 1};
    return SolveYAtX([&](double t) { return CubicBezierPoint(p0, p1, p2, p3, t); }, 0, 1,
                     kDefaultMinSpan, kDefaultTolerance, x);
}

}  // namespace kov
