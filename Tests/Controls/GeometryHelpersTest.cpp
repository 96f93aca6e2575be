// Angle arithmetic, corner bisectors, segment crossings and outline direction indexes; edge
// strips of rectangles and the grey copy made from the brightest channel.
#include "KovTest.h"
#include "SysPixelFormat.h"
#include "qxAngleUtils.h"
#include "qxBitmap.h"
#include "qxEdgeStripUtils.h"
#include "qxFloatUtils.h"
#include "qyExceptions.h"
#include <cmath>
#include <limits>

namespace kov {
namespace {

TEST(AngleUtils, AnglesOfDirectionsOnScreen)
{
    // On screen y grows downwards, so angles grow clockwise: (0, 1) is 90 and (0, -1) is 270.
    // Equal points have no direction and give 90.
    struct Case {
        TPointF A, B;
        double Deg;
        const char* Why;
    } cases[] = {
        {{0, 0}, {1, 0}, 0, "right"},
        {{0, 0}, {0, 1}, 90, "straight down on screen"},
        {{0, 0}, {-1, 0}, 180, "left"},
        {{0, 0}, {1, -1}, 315, "up and right"},
        {{0, 0}, {0, -1}, 270, "up"},
        {{3, 4}, {3, 4}, 90, "equal points"},
        {{0, 0}, {1, -1e-7f}, 360 - 5.7295779e-6, "just below a full turn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const double d = AngleOfDeg(c.A, c.B);
        // In the last case the gap to a full turn is about 5.7e-6 degrees, wider than this
        // tolerance, so a result rounded to 360 or to 0 fails.
        EXPECT_NEAR(d, c.Deg, 1e-6);
        EXPECT_GE(d, 0);
        EXPECT_LT(d, 360);
    }
}

TEST(AngleUtils, DeltasAndSumsStayInTheirRanges)
{
    // The delta is the shorter signed turn from A to B: from 350 to 10 it is 20, not -340. For
    // half a turn, where both ways are equally long, the sign of B - A is kept, so both 180 and
    // -180 occur.
    struct Case {
        double A, B, Want;
    } deltas[] = {{350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {180, 0, -180}, {90, 90, 0}};
    for (const Case& c : deltas)
        EXPECT_DOUBLE_EQ(AngleDelta(c.A, c.B), c.Want) << c.A << " to " << c.B;
    // The delta is first reduced by whole turns, then the sum is brought into 0 up to but not
    // including 360. For example -540 becomes -180, 10 - 180 = -170, and adding 360 gives 190. For
    // the huge delta, 1e12 + 20 leaves 300, and 100 + 300 = 400 gives 40. An infinite delta has no
    // remainder, since fmod gives NaN for it.
    struct Sum {
        double Angle, Delta, Want;
        const char* Why;
    } sums[] = {
        {350, 20, 10, "past a full turn"},
        {10, -540, 190, "delta brought to -180"},
        {0, -1, 359, "below zero"},
        {100, 1e12 + 20, std::fmod(100 + std::fmod(1e12 + 20, 360), 360), "a huge delta"},
        {45, std::numeric_limits<double>::infinity(), 45, "an infinite delta turns nothing"},
    };
    for (const Sum& s : sums) {
        SCOPED_TRACE(s.Why);
        const double r = AddAngle(s.Angle, s.Delta);
        EXPECT_NEAR(r, s.Want, 1e-6);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 360);
    }
    // Only the delta may be of any size. The angle itself must already lie in the range, and 360
    // is outside it.
    EXPECT_THROW(AddAngle(360, 1), EAssertionFailed);
    EXPECT_THROW(AddAngle(-1, 1), EAssertionFailed);
}

TEST(FloatUtils, CornerBisectorsPointIntoTheCorner)
{
    const TPointF square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The second argument is the index of the last point, not the number of points. The outline is
    // closed, so corner 0 lies between points 3 and 1.
    const TVec2F b = CornerBisector(square, 3, 0);
    EXPECT_GT(b.X, 0);
    EXPECT_FLOAT_EQ(b.X, b.Y) << "along (1, 1)";
    const TVec2F c2 = CornerBisector(square, 3, 2);
    EXPECT_LT(c2.X, 0);
    EXPECT_FLOAT_EQ(c2.X, c2.Y);
    const TPointF line[] = {{0, 0}, {5, 0}, {10, 0}};
    // The two edges run the same way, so there is no inner side to point to. The next edge is (5,
    // 0), and its left perpendicular (-y, x) is (0, 5).
    const TVec2F s = CornerBisector(line, 2, 1);
    EXPECT_FLOAT_EQ(s.X, 0) << "a straight corner: the left perpendicular of the next edge";
    EXPECT_FLOAT_EQ(s.Y, 5);
    // A last index of 1 means two points, which make no corner. The two calls after it pass a
    // corner beyond either end of the outline.
    EXPECT_THROW(CornerBisector(line, 1, 0), EAssertionFailed);
    EXPECT_THROW(CornerBisector(square, 3, 4), EAssertionFailed);
    EXPECT_THROW(CornerBisector(square, 3, -1), EAssertionFailed);
}

TEST(FloatUtils, SegmentsCrossWithTheirEndsIncludedButNeverWhenParallel)
{
    struct Case {
        TPointF A1, A2, B1, B2;
        bool Cross;
        const char* Why;
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, "an X"},
        {{0, 0}, {10, 0}, {10, 0}, {10, 10}, true, "touching at an end"},
        {{0, 0}, {10, 0}, {5, 1}, {5, 10}, false, "would meet beyond an end"},
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, "parallel"},
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, false, "collinear overlap is parallel too"},
        {{0, 0}, {0, 0}, {0, 0}, {1, 1}, false, "a point is no segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(SegmentsIntersect(c.A1, c.A2, c.B1, c.B2), c.Cross);
    }
    // Both start at 7, a value that neither result has, so an output left unwritten would show.
    double t = 7, s = 7;
    // Takes a point on each line, then the two directions. (0, 0) + t (1, 0) meets (4, -2) + s (0,
    // 1) at (4, 0), so t is 4 and s is 2. Neither is limited to 0 to 1, as these are whole lines
    // and not segments.
    EXPECT_TRUE(LineParams({0, 0}, {4, -2}, {1, 0}, {0, 1}, t, s));
    EXPECT_DOUBLE_EQ(t, 4);
    EXPECT_DOUBLE_EQ(s, 2);
    EXPECT_FALSE(LineParams({0, 0}, {0, 1}, {1, 0}, {2, 0}, t, s));
}

TEST(FloatUtils, OutlineDirectionIndexesTurnBy158AndCountEighths)
{
    // Every direction of this square points inwards. Edge 3 runs up from (0, 10) to (0, 0):
    // its left perpendicular (-y, x) points right, angle 0, so (0 + 158) div 45 = 3; edge 2
    // runs left and faces up, angle 270: (428 - 360) div 45 = 1.
    const TPointF square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // K counts round the outline, corners and edges in turn: an even K is corner K / 2 and an odd
    // K is edge (K - 1) / 2. So 4 is corner 2, whose bisector points up and left at 225, and 7 is
    // edge 3.
    struct Case {
        int32_t K, Angle, Want;
    } cases[] = {
        {0, 45, 4}, {1, 90, 5}, {2, 135, 6}, {3, 180, 7},
        {4, 225, 0}, {5, 270, 1}, {6, 315, 2}, {7, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.K);
        EXPECT_EQ(OutlineDirectionIndex(square, 3, c.K), c.Want);
        // Works the index out again from the angle in the table. For 225 it is 225 + 158 - 360 =
        // 23, and 23 / 45 = 0; the cast drops the fraction before the division.
        EXPECT_EQ(int32_t(AddAngle(c.Angle, 158)) / 45, c.Want);
    }
    // A last index of 2 is refused even for K 0, and K must lie in 0 to 7.
    EXPECT_THROW(OutlineDirectionIndex(square, 2, 0), EAssertionFailed);
    EXPECT_THROW(OutlineDirectionIndex(square, 3, 8), EAssertionFailed);
    EXPECT_THROW(OutlineDirectionIndex(square, 3, -1), EAssertionFailed);
}

TEST(EdgeStrips, StripsOfEachSideAndNothingForOtherSides)
{
    const TRect r{10, 20, 110, 70};
    // Sides are 0 top, 1 left, 2 right and 3 bottom. Right and Bottom are exclusive. Top and
    // bottom take the corners, so left and right run from 21 to 69, one pixel short at each end.
    struct Case {
        int32_t Side;
        TRect Want;
    } cases[] = {
        {0, {10, 20, 110, 21}}, {1, {10, 21, 11, 69}}, {2, {109, 21, 110, 69}},
        {3, {10, 69, 110, 70}}, {4, {0, 0, 0, 0}},     {-1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Side);
        const TRect s = EdgeStripRect(r, c.Side);
        EXPECT_TRUE(s.Left == c.Want.Left && s.Top == c.Want.Top && s.Right == c.Want.Right &&
                    s.Bottom == c.Want.Bottom);
    }
    // One pixel high: top and bottom are the same row, the sides are empty.
    const TRect thin{0, 5, 8, 6};
    const TRect top = EdgeStripRect(thin, 0), bottom = EdgeStripRect(thin, 3);
    EXPECT_TRUE(top.Top == bottom.Top && top.Bottom == bottom.Bottom);
    // The sides get Top 6 and Bottom 5, so their height is -1 and not 0. A loop that runs while y
    // < Bottom draws nothing, but code that uses the height must allow for it.
    EXPECT_GT(EdgeStripRect(thin, 1).Top, EdgeStripRect(thin, 1).Bottom);
    EXPECT_GT(EdgeStripRect(thin, 2).Top, EdgeStripRect(thin, 2).Bottom);
}

TEST(EdgeStrips, TheFourStripsCoverTheFrameOnce)
{
    const TRect r{0, 0, 5, 4};
    // Counts how often each pixel is covered, so an overlap at a corner shows as 2 and a gap as 0.
    // The frame of a 5 by 4 rectangle has 14 pixels: 5 each for top and bottom, 2 each for the
    // sides.
    int32_t hits[4][5] = {};
    for (int32_t side = 0; side < 4; ++side) {
        const TRect s = EdgeStripRect(r, side);
        for (int32_t y = s.Top; y < s.Bottom; ++y)
            for (int32_t x = s.Left; x < s.Right; ++x)
                ++hits[y][x];
    }
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(hits[y][x], (x == 0 || x == 4 || y == 0 || y == 3) ? 1 : 0) << x << "," << y;
}

TEST(EdgeStrips, GreyFromTheBrightestChannelOnEveryRow)
{
    // Grey is the largest of R, G and B times Factor / 256, rounded down and limited to 255: 200 x
    // 400 / 256 = 312 becomes 255, and 100 x 400 / 256 = 156.25 becomes 156. The alpha stays as it
    // is.
    struct Case {
        uint8_t A, R, G, B;
        int32_t Factor;
        uint8_t Grey;
        const char* Why;
    } cases[] = {
        {128, 10, 200, 30, 400, 255, "brightened past white is limited"},
        {128, 10, 200, 30, 128, 100, "halved"},
        {255, 100, 0, 0, 400, 156, "100 x 400 / 256"},
        {77, 0, 0, 90, 256, 90, "256 keeps the level"},
        {0, 0, 0, 0, 400, 0, "transparent black stays"},
    };
    auto bmp = New<TDirectBitmap>(int32_t(std::size(cases)), 3, A8R8G8B8);
    for (int32_t y = 0; y < 3; ++y)
        for (size_t i = 0; i < std::size(cases); ++i) {
            uint8_t* p = bmp->Row(y) + i * 4;
            // A8R8G8B8 pixels lie in memory with blue first and alpha last.
            p[0] = cases[i].B, p[1] = cases[i].G, p[2] = cases[i].R, p[3] = cases[i].A;
        }
    // Each pixel gets its own factor: run the operation pixel by pixel on row 0, then the
    // whole bitmap with one factor to see every row visited.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Why);
        uint8_t* p = bmp->Row(0) + i * 4;
        GreyFromBrightestChannel(p, 1, cases[i].Factor);
        EXPECT_EQ(p[0], cases[i].Grey);
        EXPECT_EQ(p[1], cases[i].Grey);
        EXPECT_EQ(p[2], cases[i].Grey);
        EXPECT_EQ(p[3], cases[i].A);
    }
    ForEachBitmapRow(*bmp, &GreyFromBrightestChannel, 256);
    // Starts at row 1, because row 0 already holds the grey values from the loop above and would
    // not show whether it was visited.
    for (int32_t y = 1; y < 3; ++y) {
        const uint8_t* p = bmp->Row(y);  // (128, 10, 200, 30) at 256: 200
        EXPECT_EQ(p[0], 200);
        EXPECT_EQ(p[2], 200);
    }
}

}  // namespace
}  // namespace kov
