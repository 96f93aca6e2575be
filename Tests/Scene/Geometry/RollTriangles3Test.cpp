// Tests of the page roll: every direction covers the sheet once, strips keep to their widths
// and to the back-side line, the point transform puts the cylinder where it belongs.
#include "GeometryTestSupport.h"
#include "RollTriangles3.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace kov {
namespace {

using test::TTriangleRecorder;

// The sides differ and the origin is not zero, so a mix-up of width and height or a forgotten
// offset shows up. The values are whole numbers that a float holds exactly, which the ==
// comparisons with corners and edges rely on.
constexpr float kRollLeft = 10, kRollTop = 20, kRollRight = 330, kRollBottom = 200;  // 320 x 180
constexpr float kRadius = 30;
constexpr int32_t kStep = 4;
constexpr double kPi = std::numbers::pi;

// Builds a roller over the test sheet. MaxAngle is set above the limit on purpose; Generate cuts
// it to three quarter turns. The shades 255 and 50 are the bounds the tests expect every W to stay
// within.
TRef<TRoller3> MakeRoller(int32_t code, bool curl, float depth = 1.5f)
{
    TRef<TRoller3> r =
        New<TRoller3>(kRollLeft, kRollTop, kRollRight, kRollBottom, code, curl, depth);
    r->MaxAngle = float(2 * kPi);
    r->ShadeFlat = 255;
    r->ShadeEdge = 50;
    r->Step = kStep;
    r->SetRadius(kRadius);
    return r;
}

TTriangleRecorder Roll(TRoller3& roller, float position)
{
    TTriangleRecorder rec;
    // The sink points at this local recorder, so it is of use only during this call. Each Roll
    // installs a new one before Generate; calling Generate on the roller afterwards needs a new
    // sink first.
    roller.OnTriangle = rec.BackSink();
    roller.Generate(position);
    return rec;
}

// Turns a fraction of the roll into a position. Start may be greater than end, and the formula
// works either way: code 2 without curl runs from 360 to 10, so 0.5 gives 185.
float At(TRoller3& roller, double fraction)
{
    float start, end;
    roller.GetRange(start, end);
    return float(start + (end - start) * fraction);
}

TEST(RollTriangles3, EveryDirectionCoversTheSheetOnceWithShadesBetweenTheTwo)
{
    for (int32_t code = 1; code <= 8; ++code) {
        for (bool curl : {false, true}) {
            TRef<TRoller3> roller = MakeRoller(code, curl);
            for (double fraction : {0.0, 0.1, 0.33, 0.5, 0.72, 0.95, 1.0}) {
                SCOPED_TRACE(testing::Message() << "code " << code << " curl " << curl
                                                << " at " << fraction);
                const TTriangleRecorder rec = Roll(*roller, At(*roller, fraction));
                ASSERT_FALSE(rec.Triangles.empty());
                // Total area alone would accept a gap balanced by an overlap of the same size; the
                // probes below rule that out by counting the triangles over each point.
                EXPECT_NEAR(rec.Area(), 320.0 * 180.0, 0.05);
                for (int iy = 0; iy < 9; ++iy)
                    for (int ix = 0; ix < 13; ++ix) {
                        // The odd offsets keep the probes off the edges shared by triangles.
                        // CoverCount counts only points strictly inside, so a probe on an edge
                        // would count as uncovered.
                        const double x = kRollLeft + (ix + 0.371) * 320 / 13.0;
                        const double y = kRollTop + (iy + 0.419) * 180 / 9.0;
                        ASSERT_EQ(rec.CoverCount(x, y), 1) << x << "," << y;
                    }
                for (const auto& t : rec.Triangles) {
                    // One winding throughout, whatever the direction.
                    EXPECT_GE(t.SignedArea(), -1e-9);
                    for (const TSepVertex& v : {t.A, t.B, t.C}) {
                        EXPECT_GE(v.W, 50.0f);
                        EXPECT_LE(v.W, 255.0f);
                        // Compared without tolerance: a vertex must not leave the sheet even by a
                        // rounding error.
                        EXPECT_TRUE(v.X >= kRollLeft && v.X <= kRollRight && v.Y >= kRollTop &&
                                    v.Y <= kRollBottom);
                    }
                }
            }
        }
    }
}

// Strips of the axis rolls: near and far line of strip k are the first vertices of its two
// triangles.
std::vector<std::pair<double, double>> AxisStrips(const TTriangleRecorder& rec, bool alongY)
{
    std::vector<std::pair<double, double>> strips;
    // Two triangles make one strip, so strip k belongs to triangles 2k and 2k + 1. The tests below
    // use that to look up the Back flag of a strip.
    for (size_t i = 0; i + 1 < rec.Triangles.size(); i += 2) {
        const TSepVertex& n = rec.Triangles[i].A;
        const TSepVertex& f = rec.Triangles[i + 1].A;
        strips.emplace_back(alongY ? n.Y : n.X, alongY ? f.Y : f.X);
    }
    return strips;
}

// Recomputes for each strip which width it should have, 50 on the flat parts and Step on the bend,
// and where it may be cut short. Curl is off, so the back-side line has a simple formula.
TEST(RollTriangles3, StripsAreFiftyOrStepWideAndStopAtTheBackSideLine)
{
    for (int32_t code = 1; code <= 4; ++code) {
        TRef<TRoller3> roller = MakeRoller(code, false);
        const bool alongY = code >= 3;
        // The sign of travel: +1 where the position grows during the roll (codes 1 and 4), -1
        // where it falls. Multiplying by it lets one set of comparisons serve all four directions.
        const double sigma = code == 1 || code == 4 ? 1 : -1;
        const double s1 = alongY ? roller->EndY : roller->EndX;
        for (double fraction : {0.2, 0.5, 0.8}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " at " << fraction);
            const float p = At(*roller, fraction);
            const TTriangleRecorder rec = Roll(*roller, p);
            // Without curling the sheet shows its back past a quarter turn.
            const double backLine = p + sigma * kRadius * kPi / 2;
            const auto strips = AxisStrips(rec, alongY);
            bool reachedBack = false;
            for (size_t k = 0; k < strips.size(); ++k) {
                const auto [near, far] = strips[k];
                const double width = (far - near) * sigma;
                ASSERT_GT(width, 0);
                // A strip cut at the back-side line or at the far edge may have any smaller width,
                // so the width rule is not applied to it.
                const bool stopped = std::fabs(far - backLine) < 1e-3 || far == s1;
                if (!stopped) {
                    // Wide strips are allowed while one still ends before the roll line, and again
                    // past the end of the bend. With code 1 at position 100, the strip from 10
                    // ends at 60 and is wide; from 60 it would reach 110, so steps of 4 begin.
                    // MaxAngle is read after Roll and so is the cut value, which puts the end of
                    // the bend about 141.4 past the line.
                    const bool wide = (near + 50 * sigma - p) * sigma < 0 ||
                                      (near - (sigma * kRadius * roller->MaxAngle + p)) * sigma > 0;
                    EXPECT_NEAR(width, wide ? 50.0 : kStep, 1e-3) << k;
                }
                // Never across the line: a strip lies wholly before or wholly past it.
                EXPECT_FALSE((near - backLine) * sigma < -1e-3 && (far - backLine) * sigma > 1e-3);
                const bool back = (near - backLine) * sigma >= -1e-3;
                EXPECT_EQ(rec.Triangles[2 * k].Back, back) << k;
                EXPECT_EQ(rec.Triangles[2 * k + 1].Back, back) << k;
                reachedBack |= back;
            }
            // The back may appear only if the line falls before the far edge; late in the roll it
            // lies beyond the sheet and no strip is flagged.
            EXPECT_EQ(reachedBack, (s1 - backLine) * sigma > 0);
        }
    }
}

// The same width and back-side rules for codes 5 to 8, with two additional stops: strips must also
// end where the line crosses a corner of the sheet.
TEST(RollTriangles3, DiagonalStripsKeepTheirWidthsBetweenCornersAndTheBackSideLine)
{
    for (int32_t code = 5; code <= 8; ++code) {
        TRef<TRoller3> roller = MakeRoller(code, false);
        const double sx = roller->DirX > 0 ? 1 : -1;
        const double startX = roller->StartX, startY = roller->StartY;
        // Strip lines by their parameter: half the corner distance from the start corner.
        auto param = [&](const TSepVertex& v) {
            // Along a 45-degree strip line the sum of the x and y distances from the start corner
            // is constant, so either end of the line gives the same parameter.
            return startX + sx * (std::fabs(v.X - startX) + std::fabs(v.Y - startY)) / 2;
        };
        // Half the distances of the other corners: 180 / 2 = 90 for the end of the start column,
        // 320 / 2 = 160 for the end of the start row, and 500 / 2 = 250 for the opposite corner.
        const double d1 = startX + sx * 90, d2 = startX + sx * 160, far = startX + sx * 250;
        for (double fraction : {0.3, 0.6}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " at " << fraction);
            const TTriangleRecorder rec = Roll(*roller, At(*roller, fraction));
            const double p2 = roller->P2;
            // Multiplying by DirX turns a length measured along the roll into a distance in x, the
            // unit of param. P2 is read after Roll, so that it belongs to the position just
            // generated.
            const double backLine = roller->DirX * kRadius * kPi / 2 + p2;
            bool sawD1 = false, sawD2 = false;
            for (size_t i = 0; i + 1 < rec.Triangles.size(); i += 2) {
                const double near = param(rec.Triangles[i].A), to = param(rec.Triangles[i + 1].A);
                const double width = (to - near) * sx;
                ASSERT_GT(width, 0);
                // A strip spanning a corner would need more than four vertices, as the sheet's
                // outline bends there. Both corners therefore have to appear as strip ends.
                sawD1 |= std::fabs(to - d1) < 1e-3;
                sawD2 |= std::fabs(to - d2) < 1e-3;
                const bool stopped = std::fabs(to - d1) < 1e-3 || std::fabs(to - d2) < 1e-3 ||
                                     std::fabs(to - backLine) < 1e-3 || std::fabs(to - far) < 1e-3;
                if (!stopped) {
                    const bool wide = (50 * sx + near - p2) * sx < 0 ||
                                      (near - (roller->DirX * kRadius * roller->MaxAngle + p2)) *
                                              sx > 0;
                    EXPECT_NEAR(width, wide ? 50.0 : kStep, 1e-3) << i;
                }
                EXPECT_FALSE((near - backLine) * sx < -1e-3 && (to - backLine) * sx > 1e-3);
                EXPECT_EQ(rec.Triangles[i].Back, (near - backLine) * sx >= -1e-3) << i;
            }
            EXPECT_TRUE(sawD1);
            EXPECT_TRUE(sawD2);
        }
    }
}

// With curl the place of the back-side line is not recomputed here; only the order is checked.
// Front strips come first, and from the first strip flagged as back the flag stays set to the far
// edge.
TEST(RollTriangles3, CurlMovesTheBackSideLineButNeverCutsAStrip)
{
    TRef<TRoller3> roller = MakeRoller(1, true, 1.0f);
    const TTriangleRecorder rec = Roll(*roller, At(*roller, 0.4));
    const auto strips = AxisStrips(rec, false);
    size_t k = 0;
    while (k < strips.size() && !rec.Triangles[2 * k].Back)
        ++k;
    ASSERT_GT(k, 0u);
    ASSERT_LT(k, strips.size());  // the sheet turns over within the rectangle
    for (size_t j = k; j < strips.size(); ++j)
        EXPECT_TRUE(rec.Triangles[2 * j].Back);
}

TEST(RollTriangles3, DiagonalLinesPassThroughBothBendingCorners)
{
    // Corners of the start column's end and the start row's end, per diagonal.
    const struct {
        int32_t Code;
        TSepVertex C1, C2;
    } kCases[] = {{5, {kRollLeft, kRollBottom}, {kRollRight, kRollTop}},
                  {6, {kRollLeft, kRollTop}, {kRollRight, kRollBottom}},
                  {7, {kRollRight, kRollBottom}, {kRollLeft, kRollTop}},
                  {8, {kRollRight, kRollTop}, {kRollLeft, kRollBottom}}};
    for (const auto& c : kCases) {
        TRef<TRoller3> roller = MakeRoller(c.Code, true);
        const TTriangleRecorder rec = Roll(*roller, At(*roller, 0.5));
        for (const TSepVertex& corner : {c.C1, c.C2}) {
            // The corner must appear with exactly its own coordinates. One computed with a small
            // error would leave a sliver of the sheet uncovered or spill over the edge.
            bool found = false;
            for (const auto& t : rec.Triangles)
                for (const TSepVertex& v : {t.A, t.B, t.C})
                    found |= v.X == corner.X && v.Y == corner.Y;
            EXPECT_TRUE(found) << "code " << c.Code << " corner " << corner.X << ","
                               << corner.Y;
        }
        // XW and XH lie half the width and half the height from the start side: 160 and 90, added
        // for codes 5 and 6, which start at the left, and subtracted for 7 and 8.
        EXPECT_EQ(roller->XW, c.Code <= 6 ? kRollLeft + 160 : kRollRight - 160);
        EXPECT_EQ(roller->XH, c.Code <= 6 ? kRollLeft + 90 : kRollRight - 90);
    }
}

// Generate writes the cut value back into the field: 10 becomes 3 * pi / 2, about 4.712.
// TransformPoint leaves it alone, and a value below the limit, such as 1, is kept.
TEST(RollTriangles3, MaxAngleIsCutToThreeQuarterTurnsAtGenerate)
{
    TRef<TRoller3> roller = MakeRoller(4, true);
    roller->MaxAngle = 10;
    roller->TransformPoint(50, 50);
    EXPECT_EQ(roller->MaxAngle, 10.0f);
    Roll(*roller, 60);
    EXPECT_EQ(roller->MaxAngle, 4.712389f);
    roller->MaxAngle = 1;
    Roll(*roller, 60);
    EXPECT_EQ(roller->MaxAngle, 1.0f);
}

// The roll begins before the start edge by the radius, or by a quarter arc when curling: 10 - 30 =
// -20 for code 1 without curl. For diagonals that length is divided by the square root of 2 and
// shifted by half of height minus width: code 5 gives 33.32 - 70 = -36.68, so it starts at 46.68,
// right of the left edge.
TEST(RollTriangles3, RangeStartsBeforeTheStartEdgeByTheWrappedArc)
{
    const double b = kPi / 2;
    const struct {
        int32_t Code;
        bool Curl;
        double Start, End;
    } kCases[] = {
        {1, false, kRollLeft - kRadius, kRollRight},
        {2, true, kRollRight + kRadius * b, kRollLeft},
        {3, true, kRollBottom + kRadius * b, kRollTop},
        {4, false, kRollTop - kRadius, kRollBottom},
        {5, true, kRollLeft - (kRadius * b / 1.41421356 + (180.0 - 320.0) * 0.5), kRollRight},
        {8, false, kRollRight + (kRadius / 1.41421356 + (180.0 - 320.0) * 0.5), kRollLeft},
    };
    for (const auto& c : kCases) {
        TRef<TRoller3> roller = MakeRoller(c.Code, c.Curl);
        float start, end;
        roller->GetRange(start, end);
        // The start is the result of arithmetic and may differ in the last bits; the end is an
        // edge of the sheet and has to match exactly.
        EXPECT_FLOAT_EQ(start, float(c.Start)) << c.Code;
        EXPECT_EQ(end, float(c.End)) << c.Code;
    }
}

TEST(RollTriangles3, TransformKeepsTheFlatPartAndWrapsAQuarterArcOntoTheCylinderTop)
{
    for (int32_t code = 1; code <= 8; ++code) {
        for (bool curl : {false, true}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " curl " << curl);
            TRef<TRoller3> roller = MakeRoller(code, curl, 1.5f);
            const float p = At(*roller, 0.6);  // past the start edge
            // Called for its effect on the roller, not for the triangles: TransformPoint takes no
            // position and works with the one stored there.
            Roll(*roller, p);
            const double dx = roller->DirX, dy = roller->DirY;
            // The roll line through the sheet's centre: for a diagonal the position counts
            // along x on the 45-degree line through the end corner.
            double lx, ly;
            if (dx * dy == 0) {
                // A straight roll leaves the other coordinate free, so the sheet's centre is
                // taken: 170 for x or 110 for y.
                lx = dx != 0 ? p : (kRollLeft + kRollRight) / 2.0;
                ly = dy != 0 ? p : (kRollTop + kRollBottom) / 2.0;
            } else {
                lx = p;
                // Walks back from the end corner at 45 degrees: for code 5 at position 230, which
                // is 100 short of EndX 330, y is 200 - 100 = 100.
                ly = roller->EndY - std::fabs(roller->EndX - p) * (dy > 0 ? 1 : -1);
            }
            // Behind the line nothing moves.
            const TRollPoint3 behind = roller->TransformPoint(float(lx - dx * 20),
                                                              float(ly - dy * 20));
            EXPECT_NEAR(behind.X, lx - dx * 20, 1e-3);
            EXPECT_NEAR(behind.Y, ly - dy * 20, 1e-3);
            EXPECT_EQ(behind.Z, 0.0f);
            // A quarter arc past it lands one radius past the line, on top of the cylinder.
            const double q = kRadius * kPi / 2;
            // The arc of 47.1 is wrapped through 90 degrees, so it advances by only one radius,
            // 30. With curl Z is depth times radius, -1.5 * 30 = -45; without curl the point stays
            // at 0.
            const TRollPoint3 top = roller->TransformPoint(float(lx + dx * q),
                                                           float(ly + dy * q));
            EXPECT_NEAR(top.X, lx + dx * kRadius, 1e-2);
            EXPECT_NEAR(top.Y, ly + dy * kRadius, 1e-2);
            EXPECT_NEAR(top.Z, curl ? -1.5 * kRadius : 0.0, 1e-3);
        }
    }
}

TEST(RollTriangles3, CurlTurnsSmoothlyAsTheLineCrossesTheStartEdge)
{
    for (int32_t code : {1, 3, 5, 8}) {
        TRef<TRoller3> roller = MakeRoller(code, true, 1.0f);
        // For a diagonal the start edge is the start corner's line in position terms.
        const double s0 = code == 3   ? roller->StartY
                          : code <= 4 ? roller->StartX
                                      : roller->StartX - (180.0 - 320.0) *
                                                             (roller->DirX > 0 ? 1 : -1) * 0.5;
        // The sign of travel, so that the first position is the one before the edge in each
        // direction. For diagonals DirX also shortens the offset, which does no harm as only its
        // sign matters.
        const double dir = code <= 4 ? (code == 3 ? -1.0 : 1.0) : roller->DirX;
        for (const auto& [x, y] : {std::pair{60.0f, 80.0f}, {170.0f, 110.0f}, {300.0f, 190.0f}}) {
            // Set directly, without Generate, so MaxAngle keeps the full turn given by MakeRoller.
            roller->Position = float(s0 - dir * 0.01);
            const TRollPoint3 a = roller->TransformPoint(x, y);
            roller->Position = float(s0 + dir * 0.01);
            const TRollPoint3 b = roller->TransformPoint(x, y);
            EXPECT_NEAR(a.X, b.X, 0.1) << code << " " << x << "," << y;
            EXPECT_NEAR(a.Y, b.Y, 0.1) << code << " " << x << "," << y;
            EXPECT_NEAR(a.Z, b.Z, 0.1) << code << " " << x << "," << y;
        }
    }
}

// Columns form the outer loop in each case, even for code 3, which rolls along y; the direction
// only decides whether columns and rows count up or down. Code 3 has its rows reversed, code 2 its
// columns and code 8 both.
TEST(RollTriangles3, CellsComeInTheOrderTheRollReachesThem)
{
    const struct {
        int32_t Code;
        std::vector<std::pair<int32_t, int32_t>> Order;
    } kCases[] = {
        {1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {2, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {3, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
        {8, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
    };
    for (const auto& c : kCases) {
        TRef<TRoller3> roller = MakeRoller(c.Code, false);
        std::vector<std::pair<int32_t, int32_t>> seen;
        roller->ForEachCell([&](int32_t col, int32_t row) { seen.emplace_back(col, row); }, 3,
                            2);
        EXPECT_EQ(seen, c.Order) << c.Code;
    }
    TRef<TRoller3> roller = MakeRoller(2, false);
    int calls = 0;
    // A negative count means no cells, so the callback must not run.
    roller->ForEachCell([&](int32_t, int32_t) { ++calls; }, -3, 2);
    EXPECT_EQ(calls, 0);
}

// First come inputs that must yield no triangles at all: values that are not finite, too large or
// not positive, an empty sheet, and the codes 0 and 9 on either side of the valid 1 to 8. Then
// come unusual inputs that must still give a correct sheet.
TEST(RollTriangles3, BadInputGivesNothingAndOddInputStaysSound)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        const char* Name;
        float Left, Right, Radius, Position;
        int32_t Code;
    } kCases[] = {
        {"nan position", kRollLeft, kRollRight, kRadius, kNan, 1},
        {"infinite position", kRollLeft, kRollRight, kRadius, kInf, 5},
        {"nan radius", kRollLeft, kRollRight, kNan, 100, 2},
        {"zero radius", kRollLeft, kRollRight, 0, 100, 6},
        {"negative radius", kRollLeft, kRollRight, -4, 100, 3},
        {"huge radius", kRollLeft, kRollRight, 1e30f, 100, 4},
        {"huge rectangle", -1e30f, 1e30f, kRadius, 0, 1},
        {"infinite rectangle", kRollLeft, kInf, kRadius, 100, 7},
        {"empty rectangle", kRollLeft, kRollLeft, kRadius, 100, 8},
        {"direction 0", kRollLeft, kRollRight, kRadius, 100, 0},
        {"direction 9", kRollLeft, kRollRight, kRadius, 100, 9},
    };
    for (const auto& c : kCases) {
        // Built directly because the rectangle varies; MaxAngle and the shades keep the values the
        // constructor gives them.
        TRef<TRoller3> roller =
            New<TRoller3>(c.Left, kRollTop, c.Right, kRollBottom, c.Code, true, 1.0f);
        roller->SetRadius(c.Radius);
        roller->Step = kStep;
        const TTriangleRecorder rec = Roll(*roller, c.Position);
        EXPECT_TRUE(rec.Triangles.empty()) << c.Name;
    }
    // Shades of far apart magnitudes: rounding must not leave the range between them.
    {
        TRef<TRoller3> roller = MakeRoller(1, false);
        // Next to 6.25 a float cannot register 1e-38, so a blend of the two can round to 0, below
        // the smaller shade. The flat shade is also the lower one here, so the bounds must hold
        // whichever of the two is greater.
        roller->ShadeFlat = 1e-38f;
        roller->ShadeEdge = 6.25f;
        const TTriangleRecorder rec = Roll(*roller, At(*roller, 0.5));
        ASSERT_FALSE(rec.Triangles.empty());
        for (const auto& t : rec.Triangles)
            for (const TSepVertex& v : {t.A, t.B, t.C})
                EXPECT_TRUE(v.W >= 1e-38f && v.W <= 6.25f) << v.W;
    }
    // A back-side line just past the far edge, inside a wide step: the strip ends at the edge.
    {
        TRef<TRoller3> roller = MakeRoller(1, false);
        // Wide strips run from 10 to 260, since another 50 would pass the roll line at 300. The
        // next step would reach 360, beyond both the far edge at 330 and the back-side line at
        // 347, and must stop at the nearer of the two.
        roller->Step = 100;
        const TTriangleRecorder rec = Roll(*roller, 300);  // back-side line at 347
        EXPECT_NEAR(rec.Area(), 320.0 * 180.0, 0.05);
        for (const auto& t : rec.Triangles)
            for (const TSepVertex& v : {t.A, t.B, t.C})
                EXPECT_LE(v.X, kRollRight);
    }
    // A step below one would never advance: it is taken as one.
    for (int32_t step : {0, -5}) {
        TRef<TRoller3> roller = MakeRoller(1, false);
        roller->Step = step;
        const TTriangleRecorder rec = Roll(*roller, At(*roller, 0.5));
        EXPECT_NEAR(rec.Area(), 320.0 * 180.0, 0.05);
    }
}

}  // namespace
}  // namespace kov
