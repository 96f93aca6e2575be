// Float vectors, rectangles and frames.
#include "Dev3DMath.h"
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <limits>

namespace kov {
namespace {

// Fixes the numeric rules of the float vector, rectangle and basis helpers: argument order,
// half-open edges, NaN, and what is left in the output when a call fails. Results are compared
// exactly where float arithmetic allows it and within a tolerance where an approximate root or a
// solved basis takes part. The basis tests go both ways, from coordinates to a point and back to
// the coordinates.
TEST(Dev3DMath, SubtractsTheFirstArgumentFromTheSecond)
{
    const TVec2F d = SubVec2F({1, 1}, {4, 5});
    EXPECT_EQ(d.X, 3);
    EXPECT_EQ(d.Y, 4);
    EXPECT_EQ(LengthVec2F(d), 5);
    const TVec3F e = SubVec3F({1, 2, 3}, {2, 4, 6});
    EXPECT_EQ(e.X, 1);
    EXPECT_EQ(e.Z, 3);
}

TEST(Dev3DMath, FastInverseSquareRootIsCloseAfterTwoSteps)
{
    // Two Newton steps from the 0x5F375A86 guess leave about 2.2e-6 at 4.0: the guess is 3.4%
    // off there and each step squares the relative error (times 1.5).
    EXPECT_NEAR(InvSqrtF(4.0f), 0.5f, 3e-6f);
    for (float x : {0.01f, 1.0f, 2.0f, 1000.0f, 1e8f}) {
        SCOPED_TRACE(x);
        // Multiplying by the true root turns the error into a relative one, so a single tolerance
        // serves from 0.01 to 1e8.
        EXPECT_NEAR(InvSqrtF(x) * std::sqrt(x), 1.0f, 1e-5f);
    }
}

TEST(Dev3DMath, NormalisationsLeaveTooShortVectorsAlone)
{
    // The divisor is the largest absolute component, 3, so the sign survives: -3 / 3 = -1.
    const TVec2F m = NormalizeMaxNorm2F({-3, 2});
    EXPECT_EQ(m.X, -1);
    EXPECT_FLOAT_EQ(m.Y, 0.6666667f);
    const TVec2F z = NormalizeMaxNorm2F({0, 0});
    EXPECT_EQ(z.X, 0);
    EXPECT_EQ(z.Y, 0);
    // The square, 1e-42, is below the smallest normal float, about 1.2e-38.
    const TVec2F tiny = NormalizeVec2F({1e-21f, 0});
    EXPECT_EQ(tiny.X, 1e-21f);  // its squared length is no number to divide by
    const TVec3F n = NormalizeVec3F({0, 3, 4});
    EXPECT_NEAR(n.Y, 0.6f, 1e-5f);
    EXPECT_NEAR(n.Z, 0.8f, 1e-5f);
    const TVec2F s = ScaleVec2FTo({3, 4}, 10);
    EXPECT_NEAR(s.X, 6, 1e-4f);
    EXPECT_NEAR(s.Y, 8, 1e-4f);
}

TEST(Dev3DMath, RectanglesHalfOpenAndIntersections)
{
    const TRectF r = MakeRectF(0, 0, 10, 20);
    struct Case { TPointF P; bool In; const char* Why; };
    const Case cases[] = {
        {{0, 0}, true, "left and top edges belong to the rectangle"},
        {{10, 5}, false, "the right edge does not"},
        {{5, 20}, false, "the bottom edge does not"},
        {{9.99f, 19.99f}, true, "just inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(PointInRectF(r, c.P), c.In);
    }
    TRectF out;
    EXPECT_TRUE(IntersectRectF(out, r, MakeRectF(5, -5, 15, 5)));
    EXPECT_TRUE(SameRectF(out, MakeRectF(5, 0, 10, 5)));
    // A miss still writes out: a fixed pattern replaces the previous intersection, and
    // IsEmptyRectF recognises it.
    EXPECT_FALSE(IntersectRectF(out, r, MakeRectF(20, 20, 30, 30)));
    EXPECT_EQ(std::bit_cast<uint32_t>(out.Left), 0x7F7FC99Eu);
    EXPECT_EQ(std::bit_cast<uint32_t>(out.Bottom), 0x00000001u);
    EXPECT_TRUE(IsEmptyRectF(out));
    const TPointF c = RectCenterF({1, 2, 4, 7});
    EXPECT_EQ(c.X, 2.5f);
    EXPECT_EQ(c.Y, 4.5f);
}

TEST(Dev3DMath, MinMaxClampAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so neither limit applies and NaN comes through.
    EXPECT_TRUE(std::isnan(ClampF(nan, 0, 1)));
    EXPECT_EQ(ClampF(-1, 0, 1), 0);
    EXPECT_EQ(ClampF(2, 0, 1), 1);
    EXPECT_EQ(ClampF(0.5f, 0, 1), 0.5f);
    EXPECT_EQ(MinF(1, 2), 1);
    EXPECT_EQ(MaxF(1, 2), 2);
    EXPECT_FALSE(SamePointF({nan, 0}, {nan, 0}));
    const TVec2F shorter = ShorterVec2F({3, 0}, {0, 4});
    EXPECT_EQ(shorter.X, 3);
}

TEST(Dev3DMath, PlaneBasisRoundTripsAndParallelAxesFail)
{
    TPlaneBasis b;
    ASSERT_TRUE(InitPlaneBasis(b, {10, 20}, {2, 0}, {1, 3}));
    // The point is (10, 20) + 1.5 * (2, 0) - 2 * (1, 3) = (11, 14).
    const TPointF p = PlaneBasisToPoint(b, {1.5f, -2});
    const TVec2F uv = PointToPlaneBasis(b, p);
    EXPECT_NEAR(uv.X, 1.5f, 1e-5f);
    EXPECT_NEAR(uv.Y, -2, 1e-5f);
    ASSERT_FALSE(InitPlaneBasis(b, {10, 20}, {1, 2}, {2, 4}));
    // A failed setup must not leave the earlier basis in b, which would turn this point into (15,
    // 10).
    const TVec2F zero = PointToPlaneBasis(b, {50, 50});
    EXPECT_EQ(zero.X, 0);
    EXPECT_EQ(zero.Y, 0);
}

TEST(Dev3DMath, SpaceBasisSolvesByCramersRule)
{
    TSpaceBasis b;
    ASSERT_TRUE(InitSpaceBasis(b, {1, 2, 3}, {2, 0, 0}, {0, 1, 1}, {1, 0, 4}));
    const TVec3F p = SpaceBasisToPoint(b, {0.5f, -1, 2});
    const TVec3F uvw = PointToSpaceBasis(b, p);
    EXPECT_NEAR(uvw.X, 0.5f, 1e-5f);
    EXPECT_NEAR(uvw.Y, -1, 1e-5f);
    EXPECT_NEAR(uvw.Z, 2, 1e-5f);
    // Z is passed in doubled together with the factor 2, and the coordinates come out as before.
    const TVec3F k = PointToSpaceBasisK(b, {p.X, p.Y, p.Z * 2}, 2);
    EXPECT_NEAR(k.Z, 2, 1e-5f);
    TSpaceBasis flat;
    // The third axis is the sum of the other two, so the determinant is 0 and no solution exists.
    EXPECT_FALSE(InitSpaceBasis(flat, {}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}));
    EXPECT_TRUE(SameSpaceBasis(b, b));
    const TVec3F cross = CrossVec3F({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(cross.Z, 1);
}

}  // namespace
}  // namespace kov
