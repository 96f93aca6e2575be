// Dev3DMath - single-precision vectors, float rectangles and affine frames in the plane and in
// space.
//
// Plain value functions on small records; nothing allocates, nothing locks, any thread. Values
// are single floats unless a comment says double (determinants and their inverses). Float
// rectangles are left, top, right, bottom and empty when right <= left or bottom <= top. The
// module lives in the imaging library, the lowest one that places pictures with these frames
// (the affine drawers), so the 3D layer and the drawers share one copy.
#pragma once
#include "qyTypes.h"
#include <cstdint>

namespace kov {

struct TPointF {
    float X = 0, Y = 0;
};
using TVec2F = TPointF;

struct TSizeF {
    float Width = 0, Height = 0;
};

struct TVec3F {
    float X = 0, Y = 0, Z = 0;
};

struct TRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// An affine frame of the plane: a point is Origin + u * A + v * B.
struct TPlaneBasis {
    TVec2F Origin, A, B;
    double InvDet = 0;  // 0 when the axes are parallel
};

// An affine frame of space: a point is Origin + u * A + v * B + w * C.
struct TSpaceBasis {
    TVec3F Origin, A, B, C;
    double InvDet = 0;  // the determinant itself when it is too small to invert
};

// left = top = 3.4E+38, right = bottom = the smallest positive single: what empty
// intersections become, so that a later union with any rectangle gives that rectangle.
extern const TRectF EmptyRectF;

// Construction and conversion.
inline TRectF MakeRectF(float l, float t, float r, float b) { return {l, t, r, b}; }
inline TRectF MakeRectFXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
inline TRectF RectFFromRect(const TRect& r)
{
    return {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
}
inline TRectF RectFFromSize(const TSize& s) { return {0, 0, float(s.Width), float(s.Height)}; }
inline TPointF PointFFromPoint(const TPoint& p) { return {float(p.X), float(p.Y)}; }
TPointF RectCenterF(const TRect& r);  // computed in double
inline TPointF MakePointF(float x, float y) { return {x, y}; }
inline TVec2F MakeVec2F(float x, float y) { return {x, y}; }
inline TSizeF MakeSizeF(float w, float h) { return {w, h}; }
inline TVec3F MakeVec3F(float x, float y, float z) { return {x, y, z}; }
inline TVec3F SetVec3F(float x, float y, float z) { return {x, y, z}; }
inline TVec3F Vec3FFromPointF(TPointF p, float z) { return {p.X, p.Y, z}; }
inline TVec3F Vec3FFromVec2F(TVec2F v, float z) { return {v.X, v.Y, z}; }

// Arithmetic. Note the order of the Sub functions: the second argument minus the first.
inline TVec2F AddVec2F(TVec2F a, TVec2F b) { return {a.X + b.X, a.Y + b.Y}; }
inline TPointF AddPointF(TPointF a, TPointF b) { return {a.X + b.X, a.Y + b.Y}; }
inline TVec3F AddVec3F(TVec3F a, TVec3F b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
inline TVec2F SubVec2F(TVec2F a, TVec2F b) { return {b.X - a.X, b.Y - a.Y}; }
inline TVec3F SubVec3F(TVec3F a, TVec3F b) { return {b.X - a.X, b.Y - a.Y, b.Z - a.Z}; }
inline TPointF OffsetPointF(TPointF p, float dx, float dy) { return {p.X + dx, p.Y + dy}; }
inline TVec3F OffsetVec3F(TVec3F v, float dx, float dy, float dz)
{
    return {v.X + dx, v.Y + dy, v.Z + dz};
}
inline TVec2F ScaleVec2F(TVec2F v, float s) { return {v.X * s, v.Y * s}; }
inline TVec3F ScaleVec3F(TVec3F v, float s) { return {v.X * s, v.Y * s, v.Z * s}; }
inline TVec2F CombineVec2F(TVec2F a, TVec2F b, float s, float t)
{
    return {a.X * s + b.X * t, a.Y * s + b.Y * t};
}
inline TVec3F CombineVec3F(TVec3F a, TVec3F b, float s, float t)
{
    return {a.X * s + b.X * t, a.Y * s + b.Y * t, a.Z * s + b.Z * t};
}
inline TVec3F Combine3Vec3F(TVec3F a, TVec3F b, TVec3F c, float s, float t, float u)
{
    return {a.X * s + b.X * t + c.X * u, a.Y * s + b.Y * t + c.Y * u,
            a.Z * s + b.Z * t + c.Z * u};
}
inline TPointF MidPointF(TPointF a, TPointF b) { return {(a.X + b.X) * 0.5f, (a.Y + b.Y) * 0.5f}; }
inline TVec3F MidVec3F(TVec3F a, TVec3F b)
{
    return {(a.X + b.X) * 0.5f, (a.Y + b.Y) * 0.5f, (a.Z + b.Z) * 0.5f};
}
inline float DotVec2F(TVec2F a, TVec2F b) { return a.X * b.X + a.Y * b.Y; }
inline TVec3F CrossVec3F(TVec3F a, TVec3F b)
{
    return {a.Y * b.Z - b.Y * a.Z, a.Z * b.X - b.Z * a.X, a.X * b.Y - b.X * a.Y};
}
float LengthVec2F(TVec2F v);
float DistanceVec3F(TVec3F a, TVec3F b);
inline TVec2F PerpVec2FRight(TVec2F v) { return {v.Y, -v.X}; }
inline TVec2F PerpVec2FLeft(TVec2F v) { return {-v.Y, v.X}; }
// a when b is longer than a, otherwise b.
TVec2F ShorterVec2F(TVec2F a, TVec2F b);
inline float MinF(float a, float b) { return b > a ? a : b; }
inline float MaxF(float a, float b) { return a > b ? a : b; }
// low below low, high above high, x otherwise (NaN stays NaN).
inline float ClampF(float x, float low, float high)
{
    if (x < low)
        return low;
    if (x > high)
        return high;
    return x;
}

// Exact comparisons; a NaN component makes them false.
inline bool SamePointF(TPointF a, TPointF b) { return a.X == b.X && a.Y == b.Y; }
inline bool SameVec2F(TVec2F a, TVec2F b) { return a.X == b.X && a.Y == b.Y; }
inline bool SameRectF(const TRectF& a, const TRectF& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
bool SameSpaceBasis(const TSpaceBasis& a, const TSpaceBasis& b);  // origin and axes

// Rectangles.
inline bool PointInRectF(const TRectF& r, TPointF p)
{
    return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
}
inline bool IsEmptyRectF(const TRectF& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
inline float RectFWidth(const TRectF& r) { return r.Right - r.Left; }
inline float RectFHeight(const TRectF& r) { return r.Bottom - r.Top; }
void OffsetRectF(TRectF& r, double dx, double dy);
// out = a cut to b; false (and out = EmptyRectF) when nothing is left.
bool IntersectRectF(TRectF& out, const TRectF& a, const TRectF& b);

// Normalisation.
bool IsNonZeroF(double x);  // |x| > 1 / 3.4E+38
float InvSqrtF(float x);    // the fast inverse square root, two Newton steps
TVec2F NormalizeVec2F(TVec2F v);  // unchanged when too short to scale
TVec3F NormalizeVec3F(TVec3F v);
TVec2F ScaleVec2FTo(TVec2F v, float length);
TVec2F NormalizeMaxNorm2F(TVec2F v);  // v / max(|x|, |y|)

// Frames. The Init functions answer false when the axes span no frame.
bool InitPlaneBasis(TPlaneBasis& basis, TVec2F origin, TVec2F a, TVec2F b);
bool InitSpaceBasis(TSpaceBasis& basis, TVec3F origin, TVec3F a, TVec3F b, TVec3F c);
TVec2F PlaneBasisVector(const TPlaneBasis& basis, TVec2F uv);
TPointF PlaneBasisToPoint(const TPlaneBasis& basis, TVec2F uv);
TVec3F SpaceBasisVector(const TSpaceBasis& basis, TVec3F uvw);
TVec3F SpaceBasisToPoint(const TSpaceBasis& basis, TVec3F uvw);
TVec2F VectorToPlaneBasis(const TPlaneBasis& basis, TVec2F d);
TVec2F PointToPlaneBasis(const TPlaneBasis& basis, TPointF p);
TVec3F VectorToSpaceBasis(const TSpaceBasis& basis, TVec3F d);
TVec3F PointToSpaceBasis(const TSpaceBasis& basis, TVec3F p);
// PointToSpaceBasis of (p.x, p.y, p.z / k).
TVec3F PointToSpaceBasisK(const TSpaceBasis& basis, TVec3F p, float k);

}  // namespace kov
