// Dev3DMath - single-precision vectors, float rectangles and affine frames.
#include "Dev3DMath.h"
#include <bit>
#include <cmath>

namespace kov {

// Supplies the out-of-line part of a small geometry library: vector lengths and normalisation,
// float rectangle cuts, and conversion between ordinary coordinates and the coordinates of an
// affine frame. A frame goes through its Init function first, which stores the axes and the
// inverse determinant that the conversions into the frame multiply by. The conversions out of a
// frame need only the origin and axes. IsNonZeroF is the shared test that guards divisions and
// inverse roots against tiny values.
const TRectF EmptyRectF = {std::bit_cast<float>(uint32_t(0x7F7FC99E)),
                           std::bit_cast<float>(uint32_t(0x7F7FC99E)),
                           std::bit_cast<float>(uint32_t(0x00000001)),
                           std::bit_cast<float>(uint32_t(0x00000001))};

namespace {

// The determinant of the matrix whose columns are a, b and c.
double Det3Columns(TVec3F a, TVec3F b, TVec3F c)
{
    // Widening to double first keeps each product of two singles exact and triple products of
    // finite singles from overflowing.
    const double ax = a.X, ay = a.Y, az = a.Z, bx = b.X, by = b.Y, bz = b.Z;
    const double cx = c.X, cy = c.Y, cz = c.Z;
    return bx * cy * az + cx * ay * bz + ax * by * cz - bx * ay * cz - ax * cy * bz -
           cx * by * az;
}

}  // namespace

TPointF RectCenterF(const TRect& r)
{
    // The sum is taken in double, so large edges cannot overflow an integer; edges 0 and 5 give
    // 2.5.
    return {float((double(r.Left) + double(r.Right)) * 0.5),
            float((double(r.Top) + double(r.Bottom)) * 0.5)};
}

float LengthVec2F(TVec2F v)
{
    return std::sqrt(v.X * v.X + v.Y * v.Y);
}

float DistanceVec3F(TVec3F a, TVec3F b)
{
    const float dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TVec2F ShorterVec2F(TVec2F a, TVec2F b)
{
    return (b.X * b.X + b.Y * b.Y) > (a.X * a.X + a.Y * a.Y) ? a : b;
}

// InvDet is not compared, since InitSpaceBasis derives it from the axes.
bool SameSpaceBasis(const TSpaceBasis& a, const TSpaceBasis& b)
{
    auto same = [](TVec3F p, TVec3F q) { return p.X == q.X && p.Y == q.Y && p.Z == q.Z; };
    return same(a.Origin, b.Origin) && same(a.A, b.A) && same(a.B, b.B) && same(a.C, b.C);
}

void OffsetRectF(TRectF& r, double dx, double dy)
{
    r.Left = float(r.Left + dx);
    r.Right = float(r.Right + dx);
    r.Top = float(r.Top + dy);
    r.Bottom = float(r.Bottom + dy);
}

bool IntersectRectF(TRectF& out, const TRectF& a, const TRectF& b)
{
    // Working on a copy lets out be the same object as a or b.
    TRectF r = a;
    if (b.Left > r.Left)
        r.Left = b.Left;
    if (b.Top > r.Top)
        r.Top = b.Top;
    if (b.Right < r.Right)
        r.Right = b.Right;
    if (b.Bottom < r.Bottom)
        r.Bottom = b.Bottom;
    // Rectangles that only touch count as empty: 0..10 cut with 10..20 leaves left = right = 10.
    if (IsEmptyRectF(r)) {
        out = EmptyRectF;
        return false;
    }
    out = r;
    return true;
}

// Above this limit 1 / x still fits in a single; NaN compares false and so counts as zero.
bool IsNonZeroF(double x)
{
    return std::fabs(x) > 2.9411764705882355E-39;
}

// Halving the bits halves the exponent, which gives a rough first guess that each step refines.
// For x = 4 the guess is about 0.4831, then 0.49915, then 0.499998. x must be positive.
float InvSqrtF(float x)
{
    // The tuning constant 0x5F375A86 with exactly two refinements, all in single precision.
    float y = std::bit_cast<float>(uint32_t(0x5F375A86) - (std::bit_cast<uint32_t>(x) >> 1));
    y = y * (1.5f - 0.5f * x * y * y);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

TVec2F NormalizeVec2F(TVec2F v)
{
    const float sq = v.X * v.X + v.Y * v.Y;
    if (!IsNonZeroF(sq))
        return v;
    return ScaleVec2F(v, InvSqrtF(sq));
}

TVec3F NormalizeVec3F(TVec3F v)
{
    const float sq = v.X * v.X + v.Y * v.Y + v.Z * v.Z;
    if (!IsNonZeroF(sq))
        return v;
    return ScaleVec3F(v, InvSqrtF(sq));
}

// The direction is kept and a negative length reverses it: (3, 4) to length 10 gives about (6, 8).
// A vector too short to scale comes back unchanged, not at the requested length.
TVec2F ScaleVec2FTo(TVec2F v, float length)
{
    const float sq = v.X * v.X + v.Y * v.Y;
    if (!IsNonZeroF(sq))
        return v;
    return ScaleVec2F(v, InvSqrtF(sq) * length);
}

TVec2F NormalizeMaxNorm2F(TVec2F v)
{
    const float m = MaxF(std::fabs(v.X), std::fabs(v.Y));
    if (!IsNonZeroF(m))
        return v;
    // The larger component becomes 1 or -1: (3, -6) gives (0.5, -1).
    return {v.X / m, v.Y / m};
}

bool InitPlaneBasis(TPlaneBasis& basis, TVec2F origin, TVec2F a, TVec2F b)
{
    basis.Origin = origin;
    basis.A = a;
    basis.B = b;
    const double det = double(a.X) * b.Y - double(b.X) * a.Y;
    if (IsNonZeroF(det)) {
        basis.InvDet = 1.0 / det;
        return true;
    }
    // With finite axes, 0 makes VectorToPlaneBasis answer (0, 0) for finite input instead of
    // dividing by zero.
    basis.InvDet = 0;
    return false;
}

bool InitSpaceBasis(TSpaceBasis& basis, TVec3F origin, TVec3F a, TVec3F b, TVec3F c)
{
    basis.Origin = origin;
    basis.A = a;
    basis.B = b;
    basis.C = c;
    const double det = Det3Columns(a, b, c);
    if (IsNonZeroF(det)) {
        basis.InvDet = 1.0 / det;
        return true;
    }
    basis.InvDet = det;
    return false;
}

TVec2F PlaneBasisVector(const TPlaneBasis& basis, TVec2F uv)
{
    return CombineVec2F(basis.A, basis.B, uv.X, uv.Y);
}

TPointF PlaneBasisToPoint(const TPlaneBasis& basis, TVec2F uv)
{
    return AddPointF(basis.Origin, PlaneBasisVector(basis, uv));
}

TVec3F SpaceBasisVector(const TSpaceBasis& basis, TVec3F uvw)
{
    return Combine3Vec3F(basis.A, basis.B, basis.C, uvw.X, uvw.Y, uvw.Z);
}

TVec3F SpaceBasisToPoint(const TSpaceBasis& basis, TVec3F uvw)
{
    return AddVec3F(basis.Origin, SpaceBasisVector(basis, uvw));
}

// Cramer's rule in the plane: with A = (2, 0), B = (0, 4) and InvDet = 1/8, d = (2, 2) gives (1,
// 0.5).
TVec2F VectorToPlaneBasis(const TPlaneBasis& basis, TVec2F d)
{
    const TVec2F a = basis.A, b = basis.B;
    return {float((double(d.X) * b.Y - double(d.Y) * b.X) * basis.InvDet),
            float((double(d.Y) * a.X - double(d.X) * a.Y) * basis.InvDet)};
}

TVec2F PointToPlaneBasis(const TPlaneBasis& basis, TPointF p)
{
    // SubVec2F takes its first argument from the second, so this is p - Origin; swapping them
    // would negate the result.
    return VectorToPlaneBasis(basis, SubVec2F(basis.Origin, p));
}

TVec3F VectorToSpaceBasis(const TSpaceBasis& basis, TVec3F d)
{
    // Cramer's rule: each unknown is the determinant with its column replaced by d.
    return {float(Det3Columns(d, basis.B, basis.C) * basis.InvDet),
            float(Det3Columns(basis.A, d, basis.C) * basis.InvDet),
            float(Det3Columns(basis.A, basis.B, d) * basis.InvDet)};
}

TVec3F PointToSpaceBasis(const TSpaceBasis& basis, TVec3F p)
{
    return VectorToSpaceBasis(basis, SubVec3F(basis.Origin, p));
}

// k must not be 0, because z is divided by it before the conversion.
TVec3F PointToSpaceBasisK(const TSpaceBasis& basis, TVec3F p, float k)
{
    return PointToSpaceBasis(basis, {p.X, p.Y, p.Z / k});
}

}  // namespace kov
