// Tests of the clock-hand sweep: the special angles, full cover, probes on either side.
#include "ArrowGenerator.h"
#include "GeometryTestSupport.h"
#include "SweepShades.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <numbers>

namespace kov {
namespace {

using test::TTriangleRecorder;

constexpr float kPiF = std::numbers::pi_v<float>;

// A rectangle 400 wide and 300 high with its corner at 0,0, the hand turning about its middle
// 200,150, and a soft width of 20. Shades run from 0 for shown to 255 for hidden.
struct TArrowFixture : testing::Test {
    TRef<TArrow> Arrow = New<TArrow>(0.0f, 300.0f, 0.0f, 400.0f, 200.0f, 150.0f, 20.0f);
    TTriangleRecorder Rec;
    void Run(float angle)
    {
        // Tests call Run several times on one arrow, so old triangles must go first or areas and
        // cover counts would add up. The sink has to be set before Generate, which hands its
        // triangles over through it.
        Rec.Triangles.clear();
        Arrow->OnTriangle = Rec.Sink();
        Arrow->Generate(angle);
    }
};

TEST(SweepShades, TableIsASymmetricSCurve)
{
    // Entries mirrored about the middle add up to 255, for example 126 + 129 at 127 and 128.
    // Twelve entries at each end are flat. SweepShade holds positions outside the table to its end
    // values and answers 0 for NaN.
    const auto& t = SweepShadeTable();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[size_t(i)] + t[size_t(255 - i)], 255.0f) << i;
    for (int i = 0; i <= 11; ++i)
        EXPECT_EQ(t[size_t(i)], 0.0f);
    EXPECT_EQ(t[127], 126.0f);
    EXPECT_EQ(t[128], 129.0f);
    for (int i = 244; i < 256; ++i)
        EXPECT_EQ(t[size_t(i)], 255.0f);
    EXPECT_EQ(SweepShade(-40), 0.0f);
    EXPECT_EQ(SweepShade(1e9f), 255.0f);
    EXPECT_EQ(SweepShade(std::nanf("")), 0.0f);
}

TEST_F(TArrowFixture, ZeroEmitsNothing)
{
    // No sweep means no triangles at all, not a rectangle of hidden shade.
    Run(0);
    EXPECT_TRUE(Rec.Triangles.empty());
}

TEST_F(TArrowFixture, FullTurnShowsTheWholeRectangleInTwoTriangles)
{
    // A full turn has no edge left to soften, so a plain rectangle with shade 0 at each corner is
    // enough.
    Run(2 * std::numbers::pi_v<float>);
    ASSERT_EQ(Rec.Triangles.size(), 2u);
    for (const auto& t : Rec.Triangles)
        for (const TSepVertex& v : {t.A, t.B, t.C})
            EXPECT_EQ(v.W, 0.0f);
    EXPECT_DOUBLE_EQ(Rec.Area(), 400.0 * 300.0);
}

TEST_F(TArrowFixture, HalfTurnIsTakenJustBelowPi)
{
    Run(kPiF);
    // The stored angle is a little less than the one passed in, which was pi rounded to float.
    EXPECT_EQ(Arrow->Angle, 3.1415915f);
    EXPECT_FALSE(Rec.Triangles.empty());
}

TEST(ArrowGenerator, ZeroSoftWidthIsAThousandth)
{
    auto arrow = New<TArrow>(0.0f, 10.0f, 0.0f, 10.0f, 5.0f, 5.0f, 0.0f);
    EXPECT_EQ(arrow->SoftWidth, 0.001f);
}

TEST_F(TArrowFixture, EveryAngleCoversTheRectangleOnce)
{
    // The quarter, half and three-quarter turns are in the list along with angles between them.
    for (float a : {0.05f, 0.7f, kPiF / 2, 2.0f, kPiF, 3.6f, 3 * kPiF / 2, 5.5f, 6.2f}) {
        SCOPED_TRACE(a);
        Run(a);
        // Area alone could hide a gap balanced by an overlap, so the probes below also ask for
        // exactly one triangle at each point.
        EXPECT_NEAR(Rec.Area(), 400.0 * 300.0, 0.5);
        for (int iy = 0; iy < 10; ++iy)
            for (int ix = 0; ix < 10; ++ix) {
                // The uneven steps help keep probes off shared triangle edges, where a point could
                // count for two triangles.
                const double x = 7.3 + ix * 39.1, y = 5.1 + iy * 29.3;
                ASSERT_EQ(Rec.CoverCount(x, y), 1) << x << "," << y;
            }
        for (const auto& t : Rec.Triangles)
            for (const TSepVertex& v : {t.A, t.B, t.C}) {
                ASSERT_GE(v.W, 0.0f);
                ASSERT_LE(v.W, 255.0f);
            }
    }
}

TEST_F(TArrowFixture, QuarterTurnShowsBehindTheHandAndHidesLeftOfTheStart)
{
    Run(kPiF / 2);
    // Right of the start line and above the hand (pointing right): swept.
    EXPECT_EQ(*Rec.ShadeAt(330, 40), 0);
    // Shade works out a single point without the triangles and must agree with them.
    EXPECT_EQ(Arrow->Shade(330, 40), 0);
    // Left of the start line, above and below the centre: not swept.
    EXPECT_EQ(*Rec.ShadeAt(60, 40), 255);
    EXPECT_EQ(*Rec.ShadeAt(60, 260), 255);
    // Below the hand: not swept yet.
    EXPECT_EQ(*Rec.ShadeAt(330, 260), 255);
    // Across the start band the shade falls from hidden to shown.
    const float w1 = *Rec.ShadeAt(195, 40), w2 = *Rec.ShadeAt(205, 40);
    // The probes lie 5 to either side of the start line at x = 200, so both fall in the soft band.
    EXPECT_GT(w1, w2);
    EXPECT_GT(w1, 0);
    EXPECT_LT(w2, 255);
}

TEST_F(TArrowFixture, PastHalfTheSweptAreaIsTheUnion)
{
    Run(3 * kPiF / 2);  // hand pointing left: the right half and the bottom left are swept
    // Up to half a turn a point must be both right of the start line and behind the hand. Past
    // half, either is enough: asking for both here would leave 330,40 and 60,260 hidden.
    EXPECT_EQ(*Rec.ShadeAt(330, 260), 0);
    EXPECT_EQ(*Rec.ShadeAt(330, 40), 0);
    EXPECT_EQ(*Rec.ShadeAt(60, 260), 0);
    EXPECT_EQ(*Rec.ShadeAt(60, 40), 255);
}

TEST_F(TArrowFixture, ProbesOnlyGetRevealedAsTheHandTurns)
{
    std::vector<double> before;
    for (int k = 1; k < 60; ++k) {
        // Steps of 6 degrees, from 6 to 354.
        Run(2 * kPiF * float(k) / 60);
        size_t n = 0;
        for (int iy = 0; iy < 8; ++iy)
            for (int ix = 0; ix < 8; ++ix, ++n) {
                const double w = *Rec.ShadeAt(11.3 + ix * 52.7, 9.7 + iy * 39.9);
                // The first pass only fills the list, so each probe is compared with itself; later
                // passes compare with the step before. The slack of 1 takes up rounding.
                if (before.size() <= n)
                    before.push_back(w);
                EXPECT_LE(w, before[n] + 1) << k << " probe " << n;
                before[n] = w;
            }
    }
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(ArrowGenerator, NonFiniteInputsKeepShadesInRange)
{
    const float nan = std::nanf("");
    // The centre's y and the soft width are NaN. Written as two comparisons, the range check below
    // also fails for a NaN shade.
    auto arrow = New<TArrow>(0.0f, 300.0f, 0.0f, 400.0f, 200.0f, nan, nan);
    test::TTriangleRecorder rec;
    arrow->OnTriangle = rec.Sink();
    arrow->Generate(0.25f);
    for (const auto& t : rec.Triangles)
        for (const TSepVertex& v : {t.A, t.B, t.C})
            EXPECT_TRUE(v.W >= 0 && v.W <= 255);
    EXPECT_EQ(arrow->Shade(10, 10), 255.0f);
    auto sane = New<TArrow>(0.0f, 300.0f, 0.0f, 400.0f, 200.0f, 150.0f, 20.0f);
    // No sink is set here; Shade answers from the state Generate leaves, and an infinite angle
    // reveals nothing.
    sane->Generate(std::numeric_limits<float>::infinity());
    EXPECT_EQ(sane->Shade(10, 10), 255.0f);
}

}  // namespace
}  // namespace kov
