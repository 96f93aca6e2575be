// The clock, broom, roll, overturn and two-slides renderers without a GPU: what they hand the
// tiles of a recording controller, and how the factory fills them from a description.
#include "ArrowGenerator.h"
#include "BroomGenerator.h"
#include "RollTriangles3.h"
#include "TransitionTestSupport.h"
#include "qxDrawFilter.h"
#include "qxDrawFilter2.h"
#include "qxKovTypes2.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <typeinfo>
#include <vector>

namespace kov::test {
namespace {

// Builds the renderers from small descriptions, lets them draw into recording tiles and compares
// the recorded triangles with figures worked out by hand. A case usually sets the progress, from 0
// to 100, draws, and then reads areas, alphas, blend modes or call order back from a cell.
// Recorded triangles pile up in a cell, so a case that draws more than once takes a new controller
// or clears the cell first. Generators and rollers are looked at only after a draw. The last cases
// check which numbers the factory refuses and what a missing controller leads to.
constexpr double kPi = std::numbers::pi;

// Runs the factory and narrows the result to T. The expectations do not stop the test: a wrong
// type is reported here and the caller gets an empty reference.
template <class T>
TRef<T> Made(const TRect& rect, TRef<TKovEffect> e, double softness = 0.1)
{
    TRef<TDrawFilter> f = CreateTransitionFilter(rect, e.Get(), 100, softness, nullptr);
    EXPECT_TRUE(f);
    EXPECT_TRUE(dynamic_cast<T*>(f.Get()));
    // Share, not Adopt: f still owns its reference and gives it up on return, so the result needs
    // one of its own.
    return TRef<T>::Share(dynamic_cast<T*>(f.Get()));
}

// The alpha of the mask at (x, y): interpolated in the first recorded triangle holding the
// point; -1 where no triangle holds it.
double AlphaAt(const TRecordingTile& t, double x, double y)
{
    for (const auto& tri : t.Triangles) {
        const TSepVertex &a = tri.V[0], &b = tri.V[1], &c = tri.V[2];
        // Twice the signed area of the triangle. Its sign cancels in l1 and l2, so the winding of
        // the recorded triangle does not matter.
        const double d = (double(b.Y) - c.Y) * (double(a.X) - c.X) +
                         (double(c.X) - b.X) * (double(a.Y) - c.Y);
        // A triangle without area holds no point, and dividing by d would give infinite or
        // undefined weights.
        if (std::fabs(d) < 1e-9)
            continue;
        const double l1 = ((double(b.Y) - c.Y) * (x - c.X) + (double(c.X) - b.X) * (y - c.Y)) / d;
        const double l2 = ((double(c.Y) - a.Y) * (x - c.X) + (double(a.X) - c.X) * (y - c.Y)) / d;
        const double l3 = 1 - l1 - l2;
        // The small tolerance lets a point on an edge shared by two triangles count as inside in
        // spite of rounding.
        if (l1 >= -1e-9 && l2 >= -1e-9 && l3 >= -1e-9)
            return l1 * a.W + l2 * b.W + l3 * c.W;
    }
    // No real alpha is negative, so a gap in the mask cannot be mistaken for a hidden spot with
    // alpha 0.
    return -1;
}

// Sum of the flat (source) areas of a tile's textured 3D triangles.
double SourceArea(const TRecordingTile& t)
{
    double s = 0;
    for (const TTexturedTri3D& tri : t.Textures3D) {
        const TSepVertex* v = tri.Source;
        // Absolute areas are added, so triangles of opposite winding cannot cancel, and a piece
        // drawn twice raises the sum.
        s += std::fabs(0.5 * ((double(v[1].X) - v[0].X) * (double(v[2].Y) - v[0].Y) -
                              (double(v[2].X) - v[0].X) * (double(v[1].Y) - v[0].Y)));
    }
    return s;
}

// Clock

TEST(ClockRenderer, TurnsOnceOverTheTransition)
{
    const TRect rect{0, 0, 800, 600};
    // Effect takes the kind of transition, its set flags, then its integers and its floats. Kind 2
    // with flag 6 gives a clock.
    TRef<TClockEffect> f = Made<TClockEffect>(rect, Effect(2, {6}));
    TRecordingController c(rect);
    // The angle is the full turn times progress / 100: 25 gives 2 pi x 0.25 = pi / 2.
    for (auto [progress, angle] : {std::pair{25.0f, kPi / 2}, {50.0f, kPi}, {100.0f, 2 * kPi}}) {
        SCOPED_TRACE(progress);
        f->SetProgress(progress);
        EXPECT_DOUBLE_EQ(f->SweepAngle(), angle);
        // Without this the second pass would measure two draws, 960000 instead of 480000.
        c.Cell(0, 0)->Triangles.clear();
        ASSERT_TRUE(f->Draw(&c));
        // The area is the full rectangle at each progress because the hidden part is drawn too,
        // with alpha 0, and not left out.
        EXPECT_NEAR(c.Cell(0, 0)->Area(), 800.0 * 600, 1) << "the rectangle covered once";
    }
    // At the end two triangles show all of the slide.
    EXPECT_EQ(c.Cell(0, 0)->Triangles.size(), 2u);
    // This corner lies in the last quarter of the turn. Full alpha here means no soft edge is left
    // behind at the end.
    EXPECT_EQ(AlphaAt(*c.Cell(0, 0), 10, 10), 255);
    // At the start nothing is drawn, but the batch runs.
    f->SetProgress(0);
    c.Cell(0, 0)->Triangles.clear();
    // Emptied so that the begin and end marks below can come only from this draw.
    c.Cell(0, 0)->Log.clear();
    f->Draw(&c);
    EXPECT_TRUE(c.Cell(0, 0)->Triangles.empty());
    EXPECT_EQ(c.Cell(0, 0)->Log, "BE");
}

// At a quarter turn the hand points right from the centre (400, 300), so only the quarter between
// twelve and three o'clock shows the slide.
TEST(ClockRenderer, AQuarterTurnShowsTheUpperRightQuarter)
{
    const TRect rect{0, 0, 800, 600};
    TRef<TClockEffect> f = Made<TClockEffect>(rect, Effect(2, {6}));
    f->SetProgress(25);
    TRecordingController c(rect);
    f->Draw(&c);
    ASSERT_TRUE(f->Generator);
    EXPECT_FLOAT_EQ(f->Generator->Angle, float(kPi / 2));
    EXPECT_FLOAT_EQ(f->Generator->CenterX, 400);
    // Softness 0.1 times the width of 800. The height would give 60.
    EXPECT_FLOAT_EQ(f->Generator->SoftWidth, 80);
    const TRecordingTile& t = *c.Cell(0, 0);
    // The three points lie at least 200 units from the hand and the start line, well outside the
    // soft width of 80, so their alphas are plainly 255 or 0.
    EXPECT_NEAR(AlphaAt(t, 700, 100), 255, 1e-3) << "swept: the slide shows";
    EXPECT_NEAR(AlphaAt(t, 100, 100), 0, 1e-3) << "left of the start line: hidden";
    EXPECT_NEAR(AlphaAt(t, 600, 500), 0, 1e-3) << "ahead of the hand: hidden";
}

// Flag 1 added to the clock's flag mirrors the sweep left to right. The rectangle starts at 100 on
// purpose: its mirror axis is x = 500, so a mirror that forgot the left edge and used 800 - x
// would be caught.
TEST(ClockRenderer, MirroredClockTurnsTheOtherWay)
{
    const TRect rect{100, 0, 900, 600};
    TRef<TClockEffect> plain = Made<TClockEffect>(rect, Effect(2, {6}));
    TRef<TClockEffect> mirrored = Made<TClockEffect>(rect, Effect(2, {1, 6}));
    TRecordingController a(rect), b(rect);
    plain->SetProgress(30);
    mirrored->SetProgress(30);
    plain->Draw(&a);
    mirrored->Draw(&b);
    // x and 1000 - x (a vertex at 200 lands at 800) show the same.
    for (double y : {50.0, 250.0, 420.0, 590.0})
        for (double x : {110.0, 200.0, 333.0, 480.0, 520.0, 777.0, 890.0}) {
            const double want = AlphaAt(*a.Cell(0, 0), x, y);
            // Stops at a point no triangle holds; otherwise a gap in both masks would compare as
            // -1 against -1 and pass.
            ASSERT_GE(want, 0);
            EXPECT_NEAR(AlphaAt(*b.Cell(0, 0), 1000 - x, y), want, 1e-2) << x << "," << y;
        }
    EXPECT_NEAR(b.Cell(0, 0)->Area(), 800.0 * 600, 1);
}

TEST(ClockRenderer, DrawsIntoTheDrawingRectangle)
{
    // Set up on one rectangle, drawn into another half its size: the mask follows.
    TRef<TClockEffect> f = Made<TClockEffect>({0, 0, 800, 600}, Effect(2, {6}));
    TRef<TClockEffect> g = Made<TClockEffect>({0, 0, 800, 600}, Effect(2, {6}));
    // Changed after the factory has set the renderer up, so FilterRect and DrawRect differ. The
    // soft edge has to shrink with the rest for the alphas to agree: (300, 200) here answers to
    // the centre (400, 300) of the whole.
    f->DrawRect = {100, 50, 500, 350};
    f->SetProgress(40);
    g->SetProgress(40);
    TRecordingController c(f->DrawRect), whole({0, 0, 800, 600});
    f->Draw(&c);
    g->Draw(&whole);
    EXPECT_NEAR(c.Cell(0, 0)->Area(), 400.0 * 300, 1);
    for (auto [x, y] : {std::pair{120.0, 60.0}, {300.0, 200.0}, {480.0, 340.0}, {410.0, 90.0}})
        EXPECT_NEAR(AlphaAt(*c.Cell(0, 0), x, y),
                    AlphaAt(*whole.Cell(0, 0), (x - 100) * 2, (y - 50) * 2), 1e-2);
}

// Broom

TEST(BroomRenderer, EveryBroomHidesAllAtItsStartAndShowsAllAtItsEnd)
{
    const TRect rect{0, 0, 640, 480};
    // The flags of the eight cells of the direction grid around the centre.
    for (int flag : {2, 3, 4, 5, 7, 8, 9, 10}) {
        TRef<TBroomEffect> f = Made<TBroomEffect>(rect, Effect(2, {flag}, {}, {0.1f}));
        SCOPED_TRACE("code " + std::to_string(f->Code));
        // Float 0 times the mean of width and height: 0.1 x (640 + 480) / 2 = 56. The size is the
        // same for all eight directions.
        EXPECT_FLOAT_EQ(f->BroomSize, 56);
        for (auto [progress, alpha] : {std::pair{0.0f, 0.0}, {100.0f, 255.0}}) {
            f->SetProgress(progress);
            TRecordingController c(rect);
            f->Draw(&c);
            const TRecordingTile& t = *c.Cell(0, 0);
            // A fully hidden picture is still drawn, with alpha 0, so the area is complete at both
            // ends of the sweep.
            EXPECT_NEAR(t.Area(), 640.0 * 480, 1);
            // The points reach within one unit of the edges and corners. A sweep range that is too
            // short would leave part of the soft broom there, most easily in the diagonal
            // directions.
            for (double y : {1.0, 240.0, 479.0})
                for (double x : {1.0, 320.0, 639.0})
                    EXPECT_NEAR(AlphaAt(t, x, y), alpha, 0.5) << x << "," << y << " at " << progress;
        }
    }
}

// Flag 1 beside the direction flag leaves an up broom with Code 1 and sets Reverse. The sweep then
// runs from the end of the generator's range to its start.
TEST(BroomRenderer, CodeNineSweepsTheUpBroomBackwards)
{
    const TRect rect{0, 0, 640, 480};
    TRef<TBroomEffect> f = Made<TBroomEffect>(rect, Effect(2, {1, 3}, {}, {0.1f}));
    EXPECT_EQ(f->Code, 1);
    EXPECT_EQ(f->Reverse, 1);
    TRecordingController c(rect);
    // No progress has been set, so this draw is at phase 0. It comes before the generator is
    // looked at.
    f->Draw(&c);
    ASSERT_TRUE(dynamic_cast<TBroomUp*>(f->Generator.Get()));
    float start = 0, end = 0;
    f->Generator->GetRange(start, end);
    EXPECT_FLOAT_EQ(float(f->SweepAngle()), end) << "at phase 0 the end of the range";
    f->SetProgress(100);
    EXPECT_FLOAT_EQ(float(f->SweepAngle()), start);
    // The generator and its range are made once.
    TBroom* first = f->Generator.Get();
    f->Draw(&c);
    EXPECT_EQ(f->Generator.Get(), first);
    EXPECT_FLOAT_EQ(f->SweepStart, start);
    // SweepStart and SweepLength keep the generator's own direction even with Reverse set; the
    // turning round happens in SweepAngle. Phase 0 gives start + length, phase 1 gives start.
    EXPECT_FLOAT_EQ(f->SweepLength, end - start);
}

// Roll

TEST(RollRenderer, RollSizeGivesRadiusAndStep)
{
    struct TCase {
        int32_t Size;
        float Radius;
        int32_t Step;
    };
    // Below 100 the expected step is a tenth of the size, truncated, but at least 3: 95 / 10 = 9,
    // while 29 / 10 = 2 is raised to 3. The sizes from 100 up have a step of 8. The radius is the
    // size itself, except that 1 is raised to 2.
    for (const TCase& k : {TCase{1, 2, 3}, {29, 29, 3}, {95, 95, 9}, {99, 99, 9}, {100, 100, 8},
                           {250, 250, 8}}) {
        SCOPED_TRACE(k.Size);
        // Made directly and not by the factory, because the size has to be in place before Setup
        // and the first draw.
        auto f = TRef<TRollEffect2>::Adopt(new TRollEffect2(14, 1));
        f->RollSize = k.Size;
        f->Setup({0, 0, 800, 600}, 100, 0);
        // The renderers that come from the factory are drawn without this step; here it has to be
        // done by hand after Setup.
        f->DrawRect = f->FilterRect;
        TRecordingController c({0, 0, 800, 600});
        f->Draw(&c);
        ASSERT_TRUE(f->Roller);
        EXPECT_EQ(f->Roller->Radius, k.Radius);
        EXPECT_EQ(f->Roller->Step, k.Step);
        // Half a turn for a roll that is not a pipe; the pipe in the next test goes to three
        // quarters, 3 pi / 2 = 4.712389.
        EXPECT_FLOAT_EQ(f->Roller->MaxAngle, float(kPi));
    }
}

TEST(RollRenderer, FactoryFillsTheRollFromTheDescription)
{
    // Float 0 gives the size, 0.125 x 800 = 100, and float 1 the curl depth. Flag 10 switches the
    // colour on and flag 11 the depth.
    TRef<TRollEffect2> f = Made<TRollEffect2>({0, 0, 800, 600},
                                              Effect(9, {10, 11}, {1, 0x336699}, {0.125f, 0.5f}));
    EXPECT_TRUE(f->Pipe);
    EXPECT_EQ(f->RollSize, 100);
    EXPECT_TRUE(f->UseColor);
    // The description keeps red in the lowest byte, so 0x336699 is red 0x99, green 0x66, blue
    // 0x33.
    EXPECT_EQ(f->ColorR, 0x99);
    EXPECT_EQ(f->ColorG, 0x66);
    EXPECT_EQ(f->ColorB, 0x33);
    EXPECT_TRUE(f->UseVolume);
    EXPECT_FLOAT_EQ(f->Volume, 0.5f);
    TRecordingController c({0, 0, 800, 600});
    f->Draw(&c);
    EXPECT_FLOAT_EQ(f->Roller->MaxAngle, 4.712389f) << "a pipe turns as far as the roll goes";
    EXPECT_TRUE(f->Roller->Curl);
    EXPECT_FLOAT_EQ(f->Roller->Depth, 0.5f);
    // Roll size is the width times float 0, truncated.
    TRef<TRollEffect2> g = Made<TRollEffect2>({0, 0, 800, 600}, Effect(9, {}, {}, {0.2999f}));
    // 0.2999 x 800 = 239.92, which rounding would have made 240.
    EXPECT_EQ(g->RollSize, 239);
    EXPECT_FALSE(g->Pipe);
}

// Codes 4 and 6 share one roller direction. What tells them apart is the range, whose two ends are
// swapped for code 6, so the same roll is run through from its end to its start.
TEST(RollRenderer, CodeSixRollsTheWayOfCodeFourBackwards)
{
    const TRect rect{0, 0, 800, 600};
    TRef<TRollEffect2> f = Made<TRollEffect2>(rect, Effect(9, {1, 8}, {}, {0.1f}));
    ASSERT_EQ(f->Code, 6);
    EXPECT_EQ(TRollEffect2::RollerDirection(14, 6), TRollEffect2::RollerDirection(14, 4));
    TRecordingController c(rect);
    f->Draw(&c);
    EXPECT_EQ(f->Roller->DirY, -1) << "direction 3: bottom to top";
    float start = 0, end = 0;
    f->Roller->GetRange(start, end);
    EXPECT_EQ(f->RangeStart, end);
    EXPECT_EQ(f->RangeEnd, start);
}

TEST(RollRenderer, DrawsTheFlatPartThenTheCurledPartCoveringTheSheetOnce)
{
    const TRect rect{0, 0, 800, 600};
    for (int flag : {6, 2, 3}) {  // from the left edge, from a corner, from the bottom
        TRef<TRollEffect2> f = Made<TRollEffect2>(rect, Effect(9, {flag}, {}, {0.1f}));
        SCOPED_TRACE("code " + std::to_string(f->Code) + " kind " + std::to_string(f->Kind));
        // Part of the way through, so that a flat and a curled part both exist; at either end one
        // of them may be missing.
        f->SetProgress(40);
        TRecordingController c(rect);
        f->Draw(&c);
        const TRecordingTile& t = *c.Cell(0, 0);
        EXPECT_EQ(t.Modes, "11") << "the flat part, then the curled part, both premultiplied";
        // Measured on the source side, where curling does not change areas. A strip lost or drawn
        // twice at the fold line would show up here.
        EXPECT_NEAR(SourceArea(t), 800.0 * 600, 1);
        // The flat batch holds untouched slide; the curled one is moved and shaded.
        bool moved = false;
        for (const TTexturedTri3D& tri : t.Textures3D)
            for (int k = 0; k < 3; ++k) {
                // The flat batch is held to the roller's own transform as well, so the two parts
                // meet without a seam at the fold.
                const TRollPoint3 p = f->Roller->TransformPoint(tri.Source[k].X, tri.Source[k].Y);
                EXPECT_EQ(tri.Dest[k].X, p.X);
                EXPECT_EQ(tri.Dest[k].Z, p.Z);
                // The shade travels in W and stays between 50 and 255.
                EXPECT_TRUE(tri.Source[k].W >= 50 && tri.Source[k].W <= 255);
                // A vertex of the curled batch may still lie where it was, so a single shifted one
                // is enough.
                moved |= tri.Batch == 2 && (tri.Dest[k].X != tri.Source[k].X ||
                                            tri.Dest[k].Y != tri.Source[k].Y);
            }
        EXPECT_TRUE(moved);
    }
}

TEST(RollRenderer, TheSheetLiesFlatAtTheEndOrReversedAtTheStart)
{
    // The incoming slide unrolls onto the screen; reversed, the outgoing one rolls away.
    const TRect rect{0, 0, 800, 600};
    // Flag 1 reverses the roll, so the flat sheet is found at progress 0 and not at 100.
    for (auto [flags, progress] : {std::pair{std::vector<int>{6}, 100.0f}, {{1, 6}, 0.0f}}) {
        TRef<TRollEffect2> f = Made<TRollEffect2>(rect, Effect(9, flags, {}, {0.1f}));
        SCOPED_TRACE(f->Code);
        f->SetProgress(progress);
        TRecordingController c(rect);
        f->Draw(&c);
        const TRecordingTile& t = *c.Cell(0, 0);
        // A single batch: with nothing curled, no second one is opened.
        EXPECT_EQ(t.Modes, "1");
        EXPECT_NEAR(SourceArea(t), 800.0 * 600, 1);
        for (const TTexturedTri3D& tri : t.Textures3D)
            for (int k = 0; k < 3; ++k) {
                // Compared exactly, since vertices of a flat sheet should pass through without any
                // rounding.
                EXPECT_EQ(tri.Dest[k].X, tri.Source[k].X);
                EXPECT_EQ(tri.Dest[k].Y, tri.Source[k].Y);
                EXPECT_EQ(tri.Dest[k].Z, 0);
            }
    }
}

TEST(RollRenderer, CurledSideInAColourTakesTheShade)
{
    const TRect rect{0, 0, 800, 600};
    // 0x0080FF has red in its low byte: red 255, green 128, blue 0. The recorded colours are laid
    // out the other way, alpha on top, then red, green and blue.
    TRef<TRollEffect2> f =
        Made<TRollEffect2>(rect, Effect(9, {6, 10}, {0, 0x0080FF}, {0.1f}));
    f->SetProgress(50);
    TRecordingController c(rect);
    f->Draw(&c);
    const TRecordingTile& t = *c.Cell(0, 0);
    // The flat part is still textured; the curled part is an untextured batch of coloured
    // triangles.
    EXPECT_EQ(t.Modes, "1u");
    ASSERT_FALSE(t.Colors3D.empty());
    // Red 255, green 128, blue 0, times the rounded shade over 256; opaque.
    for (const TColorTri3D& tri : t.Colors3D)
        for (uint32_t col : tri.Colors) {
            EXPECT_EQ(col >> 24, 255u);
            EXPECT_EQ(col & 255, 0u);
            const uint32_t r = col >> 16 & 255, g = col >> 8 & 255;
            // The shade runs from 50 to 255, so in whole numbers red runs from 255 x 50 / 256 = 49
            // to 255 x 255 / 256 = 254.
            EXPECT_TRUE(r >= 255 * 50 / 256 && r <= 255 * 255 / 256) << r;
            const uint32_t v = r * 256 / 255;  // the shade, give or take one
            // Both channels must come from one shade. For shade 200 red is 199, which gives back v
            // = 199; green is 128 x 200 / 256 = 100 against the 99.5 worked out here. The
            // tolerance covers these truncations.
            EXPECT_NEAR(double(g), 128.0 * v / 256, 1.01);
        }
}

TEST(RollRenderer, VisitsTheCellsOfTheClipInTheOrderTheRollReachesThem)
{
    // A grid of three columns and two rows; the clip leaves the first column out.
    TRecordingController c;
    c.SetCells({0, 100, 400, 800}, {0, 300, 600});
    c.Clip = {100, 0, 800, 600};
    TRef<TRollEffect2> f = Made<TRollEffect2>({100, 0, 800, 600}, Effect(9, {9, 1}, {}, {0.05f}));
    ASSERT_EQ(TRollEffect2::RollerDirection(f->Kind, f->Code), 8) << "up and to the left";
    f->SetProgress(60);
    f->Draw(&c);
    // The maps hold grid indices of the columns and rows inside the clip. Column 0 ends at 100,
    // where the clip begins, so it only touches the clip and is left out.
    EXPECT_EQ(f->ColumnMap, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(f->RowMap, (std::vector<int32_t>{0, 1}));
    // The roll is as wide as the clipped rectangle, 800 - 100, not as the grid.
    EXPECT_FLOAT_EQ(f->Roller->Width, 700);
    // Two columns times two rows. It must be an ASSERT, because the entries are read by index
    // below.
    ASSERT_GE(c.Order.size(), 4u);
    // Right to left, bottom to top: the flat part first.
    EXPECT_EQ(c.Order[0].X, 2);
    EXPECT_EQ(c.Order[0].Y, 1);
    EXPECT_EQ(c.Order[1].X, 2);
    EXPECT_EQ(c.Order[1].Y, 0);
    for (const TPoint& p : c.Order)
        EXPECT_NE(p.X, 0) << "a cell outside the clip";
    double area = 0;
    for (int col = 1; col < 3; ++col)
        for (int row = 0; row < 2; ++row)
            area += SourceArea(*c.Cell(col, row));
    // The pieces of all four cells together make the sheet once, so each cell gets only the part
    // clipped to it.
    EXPECT_NEAR(area, 700.0 * 600, 1);
}

// Overturn

TEST(OverturnRenderer, TurnAndShadeOverTheTransition)
{
    const TRect rect{0, 0, 800, 600};
    TRef<TOverturnEffect> lin = Made<TOverturnEffect>(rect, Effect(10, {0}, {}, {0.3f}));
    // Flag 5 asks for the eased turn.
    TRef<TOverturnEffect> eased = Made<TOverturnEffect>(rect, Effect(10, {0, 5}, {}, {0.3f}));
    EXPECT_TRUE(eased->NonLinear);
    // The plain turn is pi times the phase. The eased one uses 2 x phase squared in the first
    // half: 2 x 0.25 x 0.25 = 0.125. The shades fit 100 + 155 x cos(theta): at 45 degrees 100 +
    // 109.6 gives 210.
    for (auto [progress, theta, thetaEased, shade] :
         {std::tuple{0.0f, 0.0, 0.0, 255}, {25.0f, kPi / 4, kPi * 0.125, 210},
          {50.0f, kPi / 2, kPi / 2, 100}}) {
        SCOPED_TRACE(progress);
        lin->SetProgress(progress);
        eased->SetProgress(progress);
        EXPECT_DOUBLE_EQ(lin->TurnAngle(), theta);
        EXPECT_DOUBLE_EQ(eased->TurnAngle(), thetaEased);
        EXPECT_EQ(TOverturnEffect::ShadeAt(theta), shade);
    }
}

TEST(OverturnRenderer, FillsBlackThenDrawsTheCard)
{
    const TRect rect{0, 0, 800, 600};
    TRef<TOverturnEffect> f = Made<TOverturnEffect>(rect, Effect(10, {0}, {}, {0.3f}));
    TRecordingController c(rect);
    f->Draw(&c);
    const TRecordingTile& t = *c.Cell(0, 0);
    EXPECT_EQ(t.Modes, "u1");
    // Two coloured triangles, then two textured ones. The order matters: black drawn after the
    // card would cover it.
    EXPECT_EQ(t.Ops, "ccTT");
    for (uint32_t col : t.FlatColors)
        EXPECT_EQ(col, 0xFF000000u);
    // At the start the card is the slide, in the screen plane.
    for (const TTexturedTri3D& tri : t.Textures3D)
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(tri.Dest[k].X, tri.Source[k].X);
            EXPECT_FLOAT_EQ(tri.Dest[k].Y, tri.Source[k].Y);
            EXPECT_FLOAT_EQ(tri.Dest[k].Z, 0);
            EXPECT_EQ(tri.Source[k].W, 255);
        }
    // Half way it stands edge-on, at the darkest shade.
    f->SetProgress(50);
    TRecordingController h(rect);
    f->Draw(&h);
    for (const TTexturedTri3D& tri : h.Cell(0, 0)->Textures3D)
        for (int k = 0; k < 3; ++k) {
            // The cosine of a quarter turn is zero apart from rounding, so the corners fall
            // together on the axis at x = 400.
            EXPECT_NEAR(tri.Dest[k].X, 400, 1e-3);
            EXPECT_EQ(tri.Source[k].W, 100);
        }
}

TEST(OverturnRenderer, EveryDirectionStartsUprightAndTurnsAboutItsAxis)
{
    const TRect rect{0, 0, 800, 600};
    for (int dir = 1; dir <= 8; ++dir) {
        SCOPED_TRACE(dir);
        // Directions 5 to 8 repeat 1 to 4 with the third argument set, which turns the card about
        // its centre. Without it one edge stays in the screen plane.
        auto f = TRef<TOverturnEffect>::Adopt(
            new TOverturnEffect(dir > 4 ? dir - 4 : dir, 0.5f, dir > 4, false));
        f->Setup(rect, 100, 0);
        f->DrawRect = rect;
        TRecordingController c(rect);
        f->Draw(&c);
        for (const TTexturedTri3D& tri : c.Cell(0, 0)->Textures3D)
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(tri.Dest[k].X, tri.Source[k].X, 1e-3);
                EXPECT_NEAR(tri.Dest[k].Y, tri.Source[k].Y, 1e-3);
            }
        f->SetProgress(25);
        TRecordingController q(rect);
        f->Draw(&q);
        // Directions 1, 2, 5 and 6 turn about a vertical axis and move X; the other four turn
        // about a horizontal one and move Y.
        const bool vertical = (dir - 1) % 4 < 2;
        float zMin = 1e9f, zMax = -1e9f;
        for (const TTexturedTri3D& tri : q.Cell(0, 0)->Textures3D)
            for (int k = 0; k < 3; ++k) {
                const TSepVertex& s = tri.Source[k];
                const TEffVertex3D& d = tri.Dest[k];
                zMin = std::min(zMin, d.Z);
                zMax = std::max(zMax, d.Z);
                // The axis stays; the sides come in by cos 45 degrees.
                if (vertical) {
                    EXPECT_NEAR(d.Y, s.Y, 1e-3);
                    // Progress 25 is a turn of 45 degrees: the left edge at 0 moves to 400 - 400 x
                    // 0.7071 = 117.16.
                    EXPECT_NEAR(d.X, 400 + (s.X - 400) * std::cos(kPi / 4), 1e-2);
                } else {
                    EXPECT_NEAR(d.X, s.X, 1e-3);
                    EXPECT_NEAR(d.Y, 300 + (s.Y - 300) * std::cos(kPi / 4), 1e-2);
                }
            }
        const double half = vertical ? 400 : 300;
        // Depth 0.5 scales the distance from the screen: 0.5 x 0.7071 x 400 = 141.42 for a
        // vertical axis and 106.07 for a horizontal one.
        const double dz = 0.5 * std::sin(kPi / 4) * half;
        // The spread in Z is 2 x dz in both cases. About the centre it lies evenly around 0;
        // otherwise it is shifted back so that it starts at 0.
        if (dir > 4) {
            EXPECT_NEAR(zMin, -dz, 1e-2) << "about the centre";
            EXPECT_NEAR(zMax, dz, 1e-2);
        } else {
            EXPECT_NEAR(zMin, 0, 1e-3) << "the near edge stays in the screen plane";
            EXPECT_NEAR(zMax, 2 * dz, 1e-2);
        }
    }
}

TEST(OverturnRenderer, SkipsCellsOutsideTheDrawingRectangle)
{
    TRecordingController c;
    c.SetCells({0, 400, 800}, {0, 600});
    c.Clip = {0, 0, 800, 600};
    // The renderer's rectangle ends at 400 while the clip goes on to 800. The black fill reaches
    // both cells, the card only the left one.
    TRef<TOverturnEffect> f = Made<TOverturnEffect>({0, 0, 400, 600}, Effect(10, {2}, {}, {0.2f}));
    f->Draw(&c);
    EXPECT_EQ(c.Cell(0, 0)->Modes, "u1");
    EXPECT_EQ(c.Cell(1, 0)->Modes, "u") << "filled black, no card";
}

// Two slides

TEST(TwoSlidesRenderer, AtTheStartTheOutgoingSlideStaysAndTheIncomingOneWaitsBehind)
{
    const TRect rect{0, 0, 800, 600};
    TRef<TTwoSlidesEffect> f =
        Made<TTwoSlidesEffect>(rect, Effect(11, {2}, {}, {0.5f, 0.4f, 30}));
    // The floats are depth, distance and tilt; the tilt is given in degrees and kept in radians.
    EXPECT_FLOAT_EQ(f->Angle, float(30 * kPi / 180));
    EXPECT_FLOAT_EQ(f->Depth, 0.5f);
    EXPECT_FLOAT_EQ(f->Distance, 0.4f);
    TRecordingController c(rect);
    // Phase 0: the drawer draws the incoming slide first, then the outgoing one.
    f->Draw(&c);
    f->Draw(&c);
    const TRecordingTile& t = *c.Cell(0, 0);
    // The second call must not fill again, or it would wipe out the slide drawn by the first.
    EXPECT_EQ(t.Modes, "u11") << "black once, then the two slides";
    // Two triangles for a slide and two for its reflection, drawn twice: 0 to 3 belong to the
    // incoming slide, 4 to 7 to the outgoing one. The loops below rely on these positions.
    ASSERT_EQ(t.Textures3D.size(), 8u) << "each slide with its reflection";
    // The incoming slide at t = 1: no sideways offset, pushed back by 600 x depth and tilted.
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) {
            const TSepVertex& s = t.Textures3D[size_t(i)].Source[k];
            const TEffVertex3D& d = t.Textures3D[size_t(i)].Dest[k];
            EXPECT_NEAR(d.X, s.X, 1e-3);
            EXPECT_EQ(d.Y, s.Y);
            // 300 is the height 600 times depth 0.5. The tilt adds X x sin 30 degrees, so the left
            // edge lies at 300 and the right edge at 700.
            EXPECT_NEAR(d.Z, 300 + s.X * std::sin(30 * kPi / 180), 1e-2);
        }
    // The outgoing slide at t = 0: in place.
    for (int i = 4; i < 6; ++i)
        for (int k = 0; k < 3; ++k) {
            const TSepVertex& s = t.Textures3D[size_t(i)].Source[k];
            const TEffVertex3D& d = t.Textures3D[size_t(i)].Dest[k];
            EXPECT_EQ(d.X, s.X);
            EXPECT_EQ(d.Y, s.Y);
            EXPECT_EQ(d.Z, 0);
        }
    // The reflection: the part below a third of the height, mirrored about the bottom edge,
    // fading out towards that third.
    for (int i = 6; i < 8; ++i)
        for (int k = 0; k < 3; ++k) {
            const TSepVertex& s = t.Textures3D[size_t(i)].Source[k];
            const TEffVertex3D& d = t.Textures3D[size_t(i)].Dest[k];
            // A third of the height is 200; the bound leaves a little slack below it.
            EXPECT_GE(s.Y, 198.0f);
            EXPECT_FLOAT_EQ(d.Y, 1200 - s.Y);
            // The shade is 0 at Y = 200 and rises to 192 - 64 = 128 at the bottom edge, where the
            // reflection touches the slide.
            EXPECT_NEAR(s.W, 192 * s.Y / 600 - 64, 1e-3);
        }
}

TEST(TwoSlidesRenderer, ReflectionOnlyWhenSwingingSideways)
{
    const TRect rect{0, 0, 800, 600};
    // Directions 1 and 2 swing sideways, 3 and 4 up and down.
    for (auto [flag, dir, triangles] : {std::tuple{2, 1, 4u}, {0, 2, 4u}, {3, 3, 2u}, {1, 4, 2u}}) {
        SCOPED_TRACE(dir);
        TRef<TTwoSlidesEffect> f =
            Made<TTwoSlidesEffect>(rect, Effect(11, {flag}, {}, {0.5f, 0.4f, 30}));
        ASSERT_EQ(f->Direction, dir);
        f->SetProgress(70);
        TRecordingController c(rect);
        f->Draw(&c);
        // One Draw records one slide, so two triangles mean no reflection and four mean one.
        EXPECT_EQ(c.Cell(0, 0)->Textures3D.size(), triangles);
    }
}

TEST(TwoSlidesRenderer, AReflectionOverARectangleEndingAtZeroHasFiniteShades)
{
    // The fade divides by the rectangle's bottom.
    const TRect rect{-200, -100, 0, 0};
    TRef<TTwoSlidesEffect> f = Made<TTwoSlidesEffect>(rect, Effect(11, {2}, {}, {0.5f, 0.4f, 30}));
    f->SetProgress(30);
    TRecordingController c(rect);
    f->Draw(&c);
    // Makes sure the reflection is really there; without it the loop would check only the slide,
    // which has no fade.
    ASSERT_EQ(c.Cell(0, 0)->Textures3D.size(), 4u);
    for (const TTexturedTri3D& tri : c.Cell(0, 0)->Textures3D)
        for (const TSepVertex& v : tri.Source)
            EXPECT_TRUE(std::isfinite(v.W));
}

TEST(TwoSlidesRenderer, EachSlideSwingsToItsSideAndBack)
{
    // Phase 0.25 from 0.5: the outgoing slide at t = e, the incoming at 1 - e.
    const TRect rect{0, 0, 800, 600};
    // The tilt is 0, so Z comes from the depth alone.
    TRef<TTwoSlidesEffect> f = Made<TTwoSlidesEffect>(rect, Effect(11, {3}, {}, {0.5f, 0.4f, 0}));
    ASSERT_EQ(f->Direction, 3);
    f->SetProgress(25);
    // The eased phase: 2 x 0.25 x 0.25 = 0.125.
    const double e = 2 * 0.25 * 0.25;
    const TEffVertex3D out = f->Place(400, 100, e, 800, 600);
    // The sign of the last two arguments picks the side. 240 x sin(pi / 8) = 91.8, so the outgoing
    // slide moves from 100 down to 191.8 and the incoming one, with the same sine, up to 8.2.
    EXPECT_NEAR(out.Y, 100 + 600 * 0.4 * std::sin(kPi * e), 1e-3) << "down and out";
    EXPECT_NEAR(out.Z, e * 300, 1e-3);
    const TEffVertex3D in = f->Place(400, 100, 1 - e, -800, -600);
    EXPECT_NEAR(in.Y, 100 - 600 * 0.4 * std::sin(kPi * (1 - e)), 1e-3) << "up and in";
    // The incoming slide is still far back, 0.875 x 300 = 262.5, against 37.5 for the outgoing
    // one.
    EXPECT_NEAR(in.Z, (1 - e) * 300, 1e-3);
}

// The factory's numbers

TEST(SweepFactory, NumbersThatAreNotFiniteOrAbsurdGiveNoRenderer)
{
    // Any ordered comparison with NaN is false, so a check that only asks whether a number is too
    // large lets it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct TCase {
        TRef<TKovEffect> Effect;
        const char* Why;
    };
    // Each case spoils one number and leaves the others ordinary. The size of 1e30 matters because
    // converting a float that does not fit into an integer is undefined in C++, so it has to be
    // refused before the conversion.
    const TCase cases[] = {
        {Effect(2, {3}, {}, {nan}), "broom size not a number"},
        {Effect(2, {3}, {}, {3e9f}), "broom size beyond any screen"},
        {Effect(9, {}, {}, {inf}), "infinite roll size"},
        {Effect(9, {}, {}, {1e30f}), "roll size beyond an integer"},
        {Effect(9, {11}, {}, {0.1f, nan}), "curl depth not a number"},
        {Effect(10, {0}, {}, {-inf}), "infinite turn depth"},
        {Effect(11, {0}, {}, {0.5f, nan, 30}), "swing distance not a number"},
        {Effect(11, {0}, {}, {0.5f, 0.5f, inf}), "infinite tilt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_FALSE(CreateTransitionFilter({0, 0, 800, 600}, c.Effect.Get(), 100, 0.1, nullptr));
    }
    // A volume that is not used does not matter; a clock has no numbers.
    EXPECT_TRUE(CreateTransitionFilter({0, 0, 800, 600}, Effect(9, {}, {}, {0.1f, nan}).Get(), 100,
                                       0.1, nullptr));
    // Flag 6 picks the clock, which ignores the float; with flag 3 the same value is refused above
    // as a broom size.
    EXPECT_TRUE(CreateTransitionFilter({0, 0, 800, 600}, Effect(2, {6}, {}, {nan}).Get(), 100,
                                       0.1, nullptr));
}

TEST(SweepFactory, RenderersReturnAtOnceWithoutController)
{
    // One description for each kind of renderer: clock, broom, roll, overturn and two slides.
    for (auto e : {Effect(2, {6}), Effect(2, {3}), Effect(9), Effect(10, {0}), Effect(11, {0})}) {
        TRef<TDrawFilter> f = CreateTransitionFilter({0, 0, 80, 60}, e.Get(), 10, 0.1, nullptr);
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->Draw(nullptr)) << f->ClassName();
    }
}

}  // namespace
}  // namespace kov::test
