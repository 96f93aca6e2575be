// Transition renderers without a GPU: the factory's table, set-up, progress, soft edges and
// the geometry each renderer hands its tiles.
#include "TransitionTestSupport.h"
#include "qxDrawFilter.h"
#include "qxDrawFilter2.h"
#include "qxKovTypes2.h"
#include "qxRandom.h"
#include <gtest/gtest.h>
#include <cmath>
#include <atomic>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace kov::test {
namespace {

// One row of the factory's table: what the transition describes, and the renderer that must come
// out with its set-up values.
struct FactoryCase {
    const char* Why;
    int32_t Type;
    // The numbers of the flags that are set, not a list of 0 and 1. Their order here carries no
    // weight: {3, 2} picks the same two-slides renderer as {2} does.
    std::vector<int> Flags;
    // What these mean depends on the type: for shapes the centre in percent, for the mosaic
    // columns, rows, appearance and seed in that order.
    std::vector<int32_t> Ints;
    const char* Class;  // nullptr: no renderer
    // For shapes a fraction of the rectangle, so the integers {30, 70} are expected as 0.3 and
    // 0.7.
    float CenterX = 0, CenterY = 0;
    int Reverse = 0;
    // Direction; diagonal mode + 10 x flip; mirror of the clock; broom code; roll kind x 100 +
    // code.
    int Extra = 0;
};

// Where several flags are set, the factory's own order of asking decides. For page, flag 7 beats
// flag 1 because diagonals are asked first; for the sweep, the clock's flag 6 beats the broom's.
// Extra packs two values: 1401 is roll kind 14 with code 1, and 11 is diagonal mode 1 flipped.
const FactoryCase kFactory[] = {
    {"cross-fade", 1, {}, {}, "TAlphaFilter"},
    {"clock", 2, {6}, {}, "TClockEffect", 0.5f, 0.5f, 0, 0},
    {"clock before broom; flag 1 mirrors it", 2, {1, 3, 6, 10}, {}, "TClockEffect", 0.5f, 0.5f,
     0, 1},
    {"broom from the top", 2, {3}, {}, "TBroomEffect", 0, 0, 0, 1},
    {"broom code 9: from the top, reversed", 2, {1, 3}, {}, "TBroomEffect", 0, 0, 1, 1},
    {"broom: top-left cell first", 2, {2, 10}, {}, "TBroomEffect", 0, 0, 0, 8},
    {"broom from the top-right", 2, {4}, {}, "TBroomEffect", 0, 0, 0, 5},
    {"broom from the left", 2, {5}, {}, "TBroomEffect", 0, 0, 0, 4},
    {"broom from the right", 2, {7}, {}, "TBroomEffect", 0, 0, 0, 2},
    {"broom from the bottom-left", 2, {8}, {}, "TBroomEffect", 0, 0, 0, 7},
    {"broom from the bottom", 2, {9}, {}, "TBroomEffect", 0, 0, 0, 3},
    {"broom from the bottom-right", 2, {10}, {}, "TBroomEffect", 0, 0, 0, 6},
    {"sweep without a direction", 2, {0, 1}, {}, nullptr},
    {"circle at the centre percentages", 3, {2}, {30, 70}, "TCircleFilter", 0.3f, 0.7f},
    {"circle reversed by flag 0", 3, {0, 2}, {50, 50}, "TCircleFilter", 0.5f, 0.5f, 1},
    {"first listed flag wins: circle over rectangle", 3, {2, 4}, {}, "TCircleFilter"},
    {"diamond", 3, {3}, {10, 20}, "TRhombFilter", 0.1f, 0.2f},
    {"rectangle", 3, {0, 4}, {}, "TSquareFilter", 0, 0, 1},
    {"shapes without a shape", 3, {0}, {}, nullptr},
    {"gates: horizontal closing", 4, {0}, {}, "THLines", 0.5f, 0.5f, 1},
    {"gates: vertical closing", 4, {1}, {}, "TVLines", 0.5f, 0.5f, 1},
    {"gates: diagonal 1", 4, {2}, {}, "TDiagLines", 0, 0, 1, 1},
    {"gates: diagonal 3", 4, {3}, {}, "TDiagLines", 0, 0, 1, 11},
    {"gates: diagonal 2", 4, {6}, {}, "TDiagLines", 0, 0, 0, 1},
    {"gates: diagonal 4", 4, {7}, {}, "TDiagLines", 0, 0, 0, 11},
    {"gates: horizontal opening", 4, {4}, {}, "THLines", 0.5f, 0.5f, 0},
    {"gates: vertical opening", 4, {5}, {}, "TVLines", 0.5f, 0.5f, 0},
    {"gates: none", 4, {8}, {}, nullptr},
    {"page: diagonal 2", 5, {0}, {}, "TDiagLines", 0, 0, 0, 2},
    {"page: diagonal 3", 5, {2}, {}, "TDiagLines", 0, 0, 0, 10},
    {"page: diagonal 4", 5, {5}, {}, "TDiagLines", 0, 0, 0, 12},
    {"page: diagonal 1", 5, {7}, {}, "TDiagLines", 0, 0, 0, 0},
    {"page: up", 5, {1}, {}, "TVLines", 0, 1},
    {"page: down", 5, {6}, {}, "TVLines", 0, 0},
    {"page: left", 5, {3}, {}, "THLines", 1, 0},
    {"page: right", 5, {4}, {}, "THLines", 0, 0},
    {"page: the listed order, diagonals first", 5, {1, 7}, {}, "TDiagLines", 0, 0, 0, 0},
    {"mosaic", 6, {}, {8, 6, 40, 99}, "TRandomFilter"},
    {"mosaic without columns", 6, {}, {0, 6, 40, 99}, nullptr},
    {"mosaic without rows", 6, {}, {8, 0, 40, 99}, nullptr},
    {"mosaic of more cells than pixels", 6, {}, {5000, 6, 40, 99}, "TRandomFilter"},
    {"mosaic with a negative appearance", 6, {}, {8, 6, -1, 99}, "TRandomFilter"},
    {"push from the right", 7, {0}, {}, "TPushFilter", 0, 0, 0, 2},
    {"push from the bottom", 7, {1}, {}, "TPushFilter", 0, 0, 0, 4},
    {"push from the left", 7, {2}, {}, "TPushFilter", 0, 0, 0, 1},
    {"push from the top", 7, {3}, {}, "TPushFilter", 0, 0, 0, 3},
    {"push: first flag wins", 7, {1, 3}, {}, "TPushFilter", 0, 0, 0, 4},
    {"push without a side", 7, {}, {}, nullptr},
    {"slide from the right", 8, {0}, {}, "TSlideFilter", 0, 0, 0, 2},
    {"slide from the top", 8, {3}, {}, "TSlideFilter", 0, 0, 0, 3},
    {"roll without a direction: from the left edge", 9, {}, {}, "TRollEffect2", 0, 0, 0, 1401},
    {"roll from a corner", 9, {2}, {}, "TRollEffect2", 0, 0, 0, 1503},
    {"roll: first listed flag wins", 9, {3, 9}, {}, "TRollEffect2", 0, 0, 0, 1504},
    {"roll code 6: flag 8 with flag 1", 9, {1, 8}, {}, "TRollEffect2", 0, 0, 1, 1406},
    {"roll from the corner of flag 9", 9, {9}, {}, "TRollEffect2", 0, 0, 0, 1501},
    {"overturn", 10, {0}, {}, "TOverturnEffect", 0, 0, 0, 2},
    {"overturn about the centre", 10, {1, 4}, {}, "TOverturnEffect", 0, 0, 0, 8},
    {"overturn without a side", 10, {4, 5}, {}, nullptr},
    {"two slides", 11, {2}, {}, "TTwoSlidesEffect", 0, 0, 0, 1},
    {"two slides: first flag wins", 11, {3, 2}, {}, "TTwoSlidesEffect", 0, 0, 0, 1},
    {"two slides without a side", 11, {}, {}, nullptr},
    {"object tree without its slide: none, the drawer cross-fades", 12, {}, {}, nullptr},
    {"unknown type", 13, {}, {}, "TAlphaFilter"},
    {"type 0", 0, {}, {}, "TAlphaFilter"},
    {"negative type", -4, {}, {}, "TAlphaFilter"},
};

// The class name is compared first, so the casts that follow only choose which fields to check; a
// renderer of the wrong class cannot pass by failing them all.
TEST(TransitionFactory, MapsTypesAndFlagsToRenderers)
{
    for (const FactoryCase& c : kFactory) {
        SCOPED_TRACE(c.Why);
        TRef<TKovEffect> e = Effect(c.Type, c.Flags, c.Ints);
        TRef<TDrawFilter> f = CreateEffectFilter({800, 600}, e.Get(), nullptr);
        if (!c.Class) {
            // No renderer is a valid answer for a description that lacks a needed flag or number,
            // and callers must allow for it.
            EXPECT_FALSE(f);
            continue;
        }
        ASSERT_TRUE(f);
        EXPECT_EQ(f->ClassName(), c.Class);
        EXPECT_EQ(f->Reverse, c.Reverse);
        // Catches each renderer built on the common shape class, so the centre is checked for
        // circles, diamonds, rectangles and lines alike.
        if (auto* s = dynamic_cast<TCommonFilter*>(f.Get())) {
            EXPECT_FLOAT_EQ(s->CenterX, c.CenterX);
            EXPECT_FLOAT_EQ(s->CenterY, c.CenterY);
        }
        if (auto* d = dynamic_cast<TDiagLines*>(f.Get())) {
            // Flip counts as 0 or 1 here, which turns mode 2 flipped into 12, the way the table
            // writes it.
            EXPECT_EQ(d->Mode + 10 * d->Flip, c.Extra);
        }
        if (auto* s = dynamic_cast<TSlideFilter*>(f.Get())) {
            EXPECT_EQ(s->Direction, c.Extra);
            EXPECT_EQ(s->PadEdges, 1);
        }
        if (auto* k = dynamic_cast<TClockEffect*>(f.Get())) {
            EXPECT_FLOAT_EQ(k->CenterX, c.CenterX);
            EXPECT_FLOAT_EQ(k->CenterY, c.CenterY);
            EXPECT_EQ(k->Mirror, c.Extra == 1);
        }
        if (auto* b = dynamic_cast<TBroomEffect*>(f.Get())) {
            EXPECT_EQ(b->Code, c.Extra);
        }
        if (auto* r = dynamic_cast<TRollEffect2*>(f.Get())) {
            // Code stays below 100, so the kind and the code can be read back from the one number.
            EXPECT_EQ(r->Kind * 100 + r->Code, c.Extra);
            EXPECT_EQ(r->PadEdges, 1);
        }
        if (auto* o = dynamic_cast<TOverturnEffect*>(f.Get())) {
            EXPECT_EQ(o->Direction, c.Extra);
            EXPECT_EQ(o->PadEdges, 1);
        }
        if (auto* t = dynamic_cast<TTwoSlidesEffect*>(f.Get())) {
            EXPECT_EQ(t->Direction, c.Extra);
            EXPECT_EQ(t->PadEdges, 1);
        }
    }
}

TEST(TransitionFactory, EdgeCasesOfTheDescription)
{
    // A missing description gives no renderer on both ways in, the plain factory and the one that
    // also does the set-up.
    EXPECT_FALSE(CreateEffectFilter({800, 600}, nullptr, nullptr));
    EXPECT_FALSE(CreateTransitionFilter({0, 0, 800, 600}, nullptr, 1000, 0.35, nullptr));
    // Mosaic: columns, rows and seed from the integers; 100 and above appear as 1000.
    for (auto [given, want] : {std::pair{99, 99.0f}, {100, 1000.0f}, {0, 0.0f}}) {
        // 99 is taken as it is, but 100 becomes 1000, so there is a jump between the two
        // neighbours and no value from 100 up keeps its own number.
        TRef<TDrawFilter> f = CreateEffectFilter({8, 8}, Effect(6, {}, {8, 6, given, 5}).Get(),
                                                 nullptr);
        auto* m = dynamic_cast<TRandomFilter*>(f.Get());
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Columns, 8);
        EXPECT_EQ(m->Rows, 6);
        EXPECT_EQ(m->Seed, 5);
        EXPECT_FLOAT_EQ(m->Appearance, want);
    }
    // The grid is capped at the target's pixels a side, not at a fixed count; a negative
    // appearance is none.
    struct {
        // The limit works on each side by itself: 5000 columns on 1920 pixels become 1920 while
        // the 1080 rows stay, and 9 rows on 8 pixels become 8. A target of no size still gets a
        // grid of one cell, so later divisions by the grid have something to divide by.
        TSize Size;
        int32_t Columns, Rows, Appearance;
        int32_t WantColumns, WantRows;
        float WantAppearance;
    } const grids[] = {
        {{1920, 1080}, 300, 200, 40, 300, 200, 40},
        {{1920, 1080}, 5000, 1080, 40, 1920, 1080, 40},
        {{640, 8}, 3, 9, -7, 3, 8, 0},
        {{0, 0}, 4, 4, 1, 1, 1, 1},
    };
    for (const auto& g : grids) {
        TRef<TDrawFilter> f = CreateEffectFilter(
            g.Size, Effect(6, {}, {g.Columns, g.Rows, g.Appearance, 5}).Get(), nullptr);
        auto* m = dynamic_cast<TRandomFilter*>(f.Get());
        ASSERT_TRUE(m) << g.Columns << "x" << g.Rows;
        EXPECT_EQ(m->Columns, g.WantColumns);
        EXPECT_EQ(m->Rows, g.WantRows);
        EXPECT_FLOAT_EQ(m->Appearance, g.WantAppearance);
    }
    // Missing lists read as zeros: a shape at the corner.
    auto bare = TRef<TKovEffect>::Adopt(new TKovEffect(3));
    // Here the raw list is given, one entry per flag: the third is set, which is flag 2, the
    // circle. The list is shorter than the flags the factory asks for and there are no integers at
    // all, so both ends of missing data are covered.
    bare->Flags = {0, 0, 1};
    TRef<TDrawFilter> f = CreateEffectFilter({8, 8}, bare.Get(), nullptr);
    ASSERT_TRUE(f);
    // The cast needs no check because flag 2 of type 3 gives a circle, which is a common shape.
    EXPECT_FLOAT_EQ(static_cast<TCommonFilter*>(f.Get())->CenterX, 0);
}

TEST(TransitionFactory, AnObjectTreeTransitionWithoutItsSlideGetsNoRenderer)
{
    // The renderer plays the transition's objects in the incoming slide (the object
    // library's tests play one): without that slide or without the block there is none, and
    // the drawer cross-fades.
    TRef<TKovEffect> e = Effect(12);
    // The block alone is not enough: with no incoming slide passed, there are no objects to play.
    e->Source = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"t", u""));
    EXPECT_FALSE(CreateEffectFilter({8, 8}, e.Get(), nullptr));
    TRef<TKovEffect> bare = Effect(12);
    EXPECT_FALSE(CreateEffectFilter({8, 8}, bare.Get(), nullptr));
}

// The edge width is the softness times the rectangle's 800 pixel side, 0.35 x 800 = 280, in pixels
// and not as a share. The filter rectangle and the drawn rectangle both start as the rectangle
// given.
TEST(TransitionFactory, SetupGivesEdgeWidthDurationAndRectangle)
{
    TRef<TDrawFilter> f =
        CreateTransitionFilter({100, 50, 900, 650}, Effect(1).Get(), 2000, 0.35, nullptr);
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(f->EdgeWidth, 280);
    EXPECT_FLOAT_EQ(f->Duration, 2000);
    EXPECT_DOUBLE_EQ(f->InvDuration, 1.0 / 2000);
    EXPECT_EQ(f->FilterRect.Left, 100);
    EXPECT_EQ(f->DrawRect.Bottom, 650);
    EXPECT_EQ(f->Progress, 0);
    // A zero duration keeps the phase at 0.
    TRef<TDrawFilter> z = CreateTransitionFilter({0, 0, 8, 8}, Effect(1).Get(), 0, 0, nullptr);
    // The duration is 0, so the progress is clamped to 0 as well, and the inverse is set to 0
    // instead of dividing by zero. The phase then stays a number whatever is asked.
    z->SetProgress(5);
    EXPECT_EQ(z->InvDuration, 0);
    EXPECT_EQ(z->Phase(), 0);
}

// These values pass through float fields and int32_t widths, where they would turn into infinity,
// NaN or an overflow. The factory refuses them as a whole, so no renderer has to check again.
TEST(TransitionFactory, AbsurdNumbersGiveNoRenderer)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase {
        TRect Rect;
        double Duration, Softness;
        const char* Why;
    };
    // 1e300 is a good double but far above the largest float, about 3.4e38. The last rectangle is
    // 4000000000 wide, more than an int32_t can hold, so its width cannot be judged by a plain
    // int32_t subtraction.
    const TCase cases[] = {
        {{0, 0, 8, 8}, nan, 0.35, "duration not a number"},
        {{0, 0, 8, 8}, inf, 0.35, "infinite duration"},
        {{0, 0, 8, 8}, 1e300, 0.35, "duration beyond a float"},
        {{0, 0, 8, 8}, 1000, nan, "softness not a number"},
        {{0, 0, 8, 8}, 1000, -inf, "infinite softness"},
        {{-2000000000, 0, 2000000000, 8}, 1000, 0.35, "a rectangle wider than any screen"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_FALSE(CreateTransitionFilter(c.Rect, Effect(3, {2}).Get(), c.Duration, c.Softness,
                                            nullptr));
    }
}

TEST(TransitionFactory, ReuseFollowsTheRectangle)
{
    TRef<TDrawFilter> f = CreateTransitionFilter({0, 0, 8, 8}, Effect(1).Get(), 10, 0, nullptr);
    EXPECT_TRUE(CanReuseTransitionFilter(f.Get(), {0, 0, 8, 8}));
    EXPECT_FALSE(CanReuseTransitionFilter(f.Get(), {0, 0, 8, 9}));
    // An empty rectangle is one with no width or a negative one. Two of them match whatever their
    // coordinates, as nothing would be drawn for either.
    f->DrawRect = {5, 5, 5, 9};
    EXPECT_TRUE(CanReuseTransitionFilter(f.Get(), {0, 0, -1, 3})) << "both empty";
    EXPECT_FALSE(CanReuseTransitionFilter(nullptr, {0, 0, 8, 8}));
}

// Too early counts as the start and too late as the end, so a renderer never has to handle a phase
// outside 0 to 1.
TEST(TransitionRenderer, ProgressIsClampedToTheDuration)
{
    TRef<TDrawFilter> f = CreateTransitionFilter({0, 0, 8, 8}, Effect(1).Get(), 100, 0, nullptr);
    for (auto [given, want] : {std::pair{-5.0f, 0.0f}, {101.0f, 100.0f}, {40.0f, 40.0f}}) {
        f->SetProgress(given);
        EXPECT_EQ(f->Progress, want) << given;
    }
}

// Runs over the whole factory table, so a renderer added there is covered too. Rows that give no
// renderer are passed over.
TEST(TransitionRenderer, EveryRendererReturnsAtOnceWithoutController)
{
    for (const FactoryCase& c : kFactory) {
        TRef<TDrawFilter> f =
            CreateTransitionFilter({0, 0, 80, 60}, Effect(c.Type, c.Flags, c.Ints).Get(), 10,
                                   0.35, nullptr);
        if (f) {
            EXPECT_FALSE(f->Draw(nullptr)) << c.Why;
        }
    }
}

TEST(TransitionRenderer, CrossFadeDrawsTheRectangleAtOneAlpha)
{
    TRecordingController c({0, 0, 800, 600});
    TRef<TDrawFilter> f = CreateTransitionFilter({0, 0, 800, 600}, Effect(1).Get(), 2, 0, nullptr);
    f->SetProgress(1);
    ASSERT_TRUE(f->Draw(&c));
    TRecordingTile* t = c.Cell(0, 0);
    // The letters record the calls on the tile: begun once and ended once.
    EXPECT_EQ(t->Log, "BE");
    // Two triangles make up the rectangle. Progress 1 of a duration of 2 is half way, so each
    // corner has the alpha 255 / 2 = 127.5.
    ASSERT_EQ(t->Triangles.size(), 2u);
    EXPECT_NEAR(t->Area(), 800.0 * 600, 1e-3);
    for (const auto& tri : t->Triangles)
        for (const TSepVertex& v : tri.V)
            EXPECT_FLOAT_EQ(v.W, 127.5f);
    // A progress that is not a number counts as the start.
    f->SetProgress(std::numeric_limits<float>::quiet_NaN());
    f->Draw(&c);
    EXPECT_FLOAT_EQ(t->Triangles.back().V[0].W, 0);
}

TEST(SoftEdge, TableHasTheEasedRows)
{
    const std::pair<float, float> rows[] = {{0, 0}, {18.21f, 2.59f}, {72.86f, 41.47f},
                                            {127.5f, 127.0f}, {182.14f, 213.53f}, {255, 255}};
    // The table has 15 rows at even steps of 255 / 14 = 18.21, so row 4 lies at 72.86 and row 7 in
    // the middle at 127.5. The values start flat and end flat, which is what makes the edge soft.
    const int at[] = {0, 1, 4, 7, 10, 14};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(EdgeLUT[at[k]].Position, rows[k].first, 0.01) << k;
        EXPECT_NEAR(EdgeLUT[at[k]].Value, rows[k].second, 0.01) << k;
    }
}

// A shape that records its rings.
class TRingRecorder : public TCommonFilter {
public:
    // The radius is fixed at 1000, far outside the bands tested, which end at 129 at most, so the
    // limit does not cut any of them.
    TRingRecorder() : TCommonFilter(0, 0) { MaxRadius = 1000; }
    struct TRing {
        double R0, R1;
        float A0, A1;
        int32_t Index;
    };
    std::vector<TRing> Rings;
    void CalcMaxRadius() override { MaxRadius = 1000; }
    // Takes the place of drawing: the band code calls this for each ring from the inside out, with
    // index -1 for the opaque core.
    void DrawRing(double r0, double r1, float a0, float a1, int32_t index) override
    {
        Rings.push_back({r0, r1, a0, a1, index});
    }
};

// The edge is cut into 14 equal steps, and a step that would leave the ring no wider than 2 is
// joined to the next. An edge of 14 has steps of 1, so rings grow to 3; one of 28 has steps of 2,
// so they grow to 4; one of 29 has steps of 2.07 and keeps all 14.
TEST(SoftEdge, NarrowStepsMergeIntoTheNextRing)
{
    struct TCase {
        float Edge;
        // For the edge of 14 the last ring is 2 wide, from 12 to 14: the final step is drawn
        // however narrow it is, or the edge would break off before it is transparent.
        std::vector<double> Ends;  // outer ends, from the inner radius
    };
    const TCase cases[] = {
        {14, {3, 6, 9, 12, 14}},
        {28, {4, 8, 12, 16, 20, 24, 28}},
        {29, {}},  // all 14
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Edge);
        TRingRecorder f;
        f.DrawSoftBand(100, 100 + c.Edge);
        ASSERT_FALSE(f.Rings.empty());
        EXPECT_EQ(f.Rings[0].Index, -1);
        EXPECT_EQ(f.Rings[0].R1, 100) << "the core";
        // Leaves out the core, which comes first and is not a step of the edge.
        const size_t n = f.Rings.size() - 1;
        EXPECT_EQ(n, c.Ends.empty() ? 14u : c.Ends.size());
        for (size_t i = 0; i < c.Ends.size() && i < n; ++i)
            EXPECT_NEAR(f.Rings[i + 1].R1 - 100, c.Ends[i], 1e-4) << i;
        EXPECT_EQ(f.Rings.back().A1, 0) << "the last ring ends transparent";
        EXPECT_NEAR(f.Rings.back().R1, 100 + c.Edge, 1e-4);
        for (size_t i = 1; i <= n; ++i) {
            // Ring numbers count the rings drawn, without gaps where steps were joined.
            EXPECT_EQ(f.Rings[i].Index, int32_t(i - 1));
            if (i > 1) {
                // The very same number has to be used on both sides; even a small difference would
                // show as a line between two rings.
                EXPECT_EQ(f.Rings[i].R0, f.Rings[i - 1].R1) << "rings meet";
            }
        }
    }
}

TEST(SoftEdge, AnEdgeWiderThanTheBandStartsAtTheCentre)
{
    TRingRecorder f;
    // The edge is 100 wide and its inner half lies below radius 0. The first ring starts at 0 with
    // the alpha the edge has there, half way through, and not with full alpha.
    f.DrawSoftBand(-50, 50);
    ASSERT_FALSE(f.Rings.empty());
    EXPECT_EQ(f.Rings[0].R0, 0) << "no core";
    EXPECT_NEAR(f.Rings[0].A0, 255 - EdgeEase(127.5f), 1e-3);
    TRingRecorder none;
    // The band ends at radius 0, so there is no area to draw, and no ring of zero width is sent
    // either.
    none.DrawSoftBand(-10, 0);
    EXPECT_TRUE(none.Rings.empty()) << "nothing at band position 0";
}

TEST(ShapeRenderers, CircleRadiusAndSegments)
{
    auto centred = TRef<TCircleFilter>::Adopt(new TCircleFilter(0.5f, 0.5f, false));
    centred->Setup({0, 0, 800, 600}, 1, 0);
    // The farthest corner is 400 across and 300 down from the centre: the root of 400 x 400 + 300
    // x 300 is 500.
    EXPECT_FLOAT_EQ(centred->MaxRadius, 500);
    EXPECT_EQ(centred->Segments, 128);
    auto outside = TRef<TCircleFilter>::Adopt(new TCircleFilter(-0.5f, 0.5f, false));
    outside->Setup({0, 0, 800, 600}, 1, 0);
    // The centre lies half a width, 400 pixels, left of the rectangle. The circle has to cross
    // that gap first and reaches the picture as a larger arc, so it gets twice the segments.
    EXPECT_FLOAT_EQ(outside->CenterOffset, 400);
    EXPECT_EQ(outside->Segments, 256);
    // A 30, 40, 50 triangle to the nearest corner; the next lines have the point on the border and
    // straight below it.
    EXPECT_DOUBLE_EQ(DistanceToRect(-30, -40, {0, 0, 10, 10}), 50);
    EXPECT_DOUBLE_EQ(DistanceToRect(5, 10, {0, 0, 10, 10}), 0) << "borders are inside";
    EXPECT_DOUBLE_EQ(DistanceToRect(5, 13, {0, 0, 10, 10}), 3);
}

TEST(ShapeRenderers, CircleDrawsNothingAtTheStartAndAllWhenReversed)
{
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        TRecordingController c({0, 0, 800, 600});
        auto f = TRef<TCircleFilter>::Adopt(new TCircleFilter(0.5f, 0.5f, reverse));
        f->Setup({0, 0, 800, 600}, 1, 20);
        // Set by hand because Setup is called directly here and not through
        // CreateTransitionFilter.
        f->DrawRect = f->FilterRect;
        f->Draw(&c);
        TRecordingTile* t = c.Cell(0, 0);
        // The tile is begun and ended even when the circle has no size yet, so an empty log always
        // means a tile that was left out.
        EXPECT_EQ(t->Log, "BE");
        if (!reverse) {
            EXPECT_TRUE(t->Triangles.empty());
            continue;
        }
        // Clipped to the rectangle, the core and the edge cover all of it.
        EXPECT_NEAR(t->Area(), 800.0 * 600, 800.0 * 600 * 0.001);
    }
}

TEST(ShapeRenderers, BandsCoverTheRectangleAtTheEnd)
{
    // The rectangle does not start at 0, so a renderer that forgets to add its left or top edge
    // fails.
    const TRect rect{10, 20, 330, 200};
    const double whole = double(rect.Width()) * rect.Height();
    struct TCase {
        const char* Why;
        TRef<TDrawFilter> F;
    };
    // Centres are in percent and several lie outside 0 to 100. These are the hard rows: the
    // largest radius must then reach from beyond one side to the farthest corner on the other.
    const TCase cases[] = {
        {"circle", CreateEffectFilter({}, Effect(3, {2}, {25, 60}).Get(), nullptr)},
        {"circle outside", CreateEffectFilter({}, Effect(3, {2}, {-50, 160}).Get(), nullptr)},
        {"diamond", CreateEffectFilter({}, Effect(3, {3}, {25, 60}).Get(), nullptr)},
        {"diamond outside", CreateEffectFilter({}, Effect(3, {3}, {150, -20}).Get(), nullptr)},
        {"rectangle", CreateEffectFilter({}, Effect(3, {4}, {25, 60}).Get(), nullptr)},
        {"rectangle outside", CreateEffectFilter({}, Effect(3, {4}, {-30, 50}).Get(), nullptr)},
        {"rectangle beyond the top-left corner",
         CreateEffectFilter({}, Effect(3, {4}, {-30, -40}).Get(), nullptr)},
        {"rectangle far above the top-left corner",
         CreateEffectFilter({}, Effect(3, {4}, {-5, -100}).Get(), nullptr)},
        {"rectangle beyond the bottom-right corner",
         CreateEffectFilter({}, Effect(3, {4}, {140, 160}).Get(), nullptr)},
        {"gates", CreateEffectFilter({}, Effect(4, {4}).Get(), nullptr)},
        {"gates vertical", CreateEffectFilter({}, Effect(4, {5}).Get(), nullptr)},
        {"diagonal both ways", CreateEffectFilter({}, Effect(4, {6}).Get(), nullptr)},
        {"diagonal flipped", CreateEffectFilter({}, Effect(4, {7}).Get(), nullptr)},
        {"page", CreateEffectFilter({}, Effect(5, {1}).Get(), nullptr)},
        {"page left", CreateEffectFilter({}, Effect(5, {3}).Get(), nullptr)},
        {"page diagonal", CreateEffectFilter({}, Effect(5, {0}).Get(), nullptr)},
        {"page diagonal 4", CreateEffectFilter({}, Effect(5, {5}).Get(), nullptr)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        ASSERT_TRUE(c.F);
        c.F->Setup(rect, 100, 30);
        c.F->DrawRect = rect;
        // Makes all of them run forwards, so that progress 100 is the covered end.
        c.F->Reverse = 0;
        TRecordingController ctl(rect);
        c.F->SetProgress(100);
        c.F->Draw(&ctl);
        // Adds up only triangles that are opaque at all three corners, so the soft edge cannot
        // stand in for a core that is too small. The area is half the cross product of two sides.
        // Overlapping triangles count twice and push the sum above the whole, so the check fails
        // on gaps and on overlaps.
        double opaque = 0;
        for (const auto& t : ctl.Cell(0, 0)->Triangles)
            if (t.V[0].W >= 254.99f && t.V[1].W >= 254.99f && t.V[2].W >= 254.99f)
                opaque += std::fabs(0.5 * ((double(t.V[1].X) - t.V[0].X) *
                                               (double(t.V[2].Y) - t.V[0].Y) -
                                           (double(t.V[2].X) - t.V[0].X) *
                                               (double(t.V[1].Y) - t.V[0].Y)));
        EXPECT_NEAR(opaque, whole, whole * 0.002) << "the opaque core covers it all";
        // Halfway, part of it.
        TRecordingController half(rect);
        c.F->SetProgress(50);
        c.F->Draw(&half);
        EXPECT_LT(half.Cell(0, 0)->Area(), whole * 0.999);
        EXPECT_GT(half.Cell(0, 0)->Area(), whole * 0.01);
    }
}

// The share of rect's pixel centres (sampled every 4 pixels) that some triangle covers.
double CoveredShare(const TRecordingTile& tile, const TRect& rect)
{
    // The sign tells on which side of the line from a to b the point lies; 0 is on the line.
    auto side = [](const TSepVertex& a, const TSepVertex& b, double x, double y) {
        return (double(b.X) - a.X) * (y - a.Y) - (double(b.Y) - a.Y) * (x - a.X);
    };
    int32_t in = 0, all = 0;
    for (int32_t y = rect.Top + 2; y < rect.Bottom; y += 4)
        for (int32_t x = rect.Left + 2; x < rect.Right; x += 4) {
            ++all;
            for (const auto& t : tile.Triangles) {
                const double d0 = side(t.V[0], t.V[1], x, y), d1 = side(t.V[1], t.V[2], x, y),
                             d2 = side(t.V[2], t.V[0], x, y);
                // A point is inside when it lies on the same side of all three lines. Both signs
                // are accepted because the triangles may turn either way round.
                if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) {
                    ++in;
                    // Each point counts once however many triangles lie over it, so unlike a sum
                    // of areas the share cannot pass 1.
                    break;
                }
            }
        }
    // An empty rectangle has no sample points and gives 0 instead of a division by zero.
    return all ? double(in) / all : 0.0;
}

TEST(ShapeRenderers, ARectangleFromBeyondACornerReachesThePictureAtOnce)
{
    // The band grows from the picture's nearest corner from the start: some of it is drawn
    // after a tenth of the time, more at each step.
    const TRect rect{0, 0, 320, 180};
    for (auto [x, y] : {std::pair{-5, -100}, {-100, -5}, {130, -20}, {-10, 150}, {300, 300}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        TRef<TDrawFilter> f = CreateEffectFilter({}, Effect(3, {4}, {x, y}).Get(), nullptr);
        ASSERT_TRUE(f);
        // The edge is 0, so a covered point is fully covered and the share measures the band
        // itself.
        f->Setup(rect, 100, 0);
        f->DrawRect = rect;
        f->Reverse = 0;
        double before = 0;
        for (int32_t p = 10; p <= 90; p += 20) {
            TRecordingController ctl(rect);
            f->SetProgress(float(p));
            f->Draw(&ctl);
            const double share = CoveredShare(*ctl.Cell(0, 0), rect);
            // The first comparison is with 0, so something has to be visible at a tenth of the
            // time. A band that spent its first part crossing the gap outside the picture would
            // fail here.
            EXPECT_GT(share, before) << p;
            before = share;
        }
        // Growing at each step is not enough: a band that arrived too early would stand still at
        // the end.
        EXPECT_LT(before, 1.0) << "still sweeping at nine tenths";
    }
}

TEST(ShapeRenderers, DiagonalZeroLineRunsAtFortyFiveDegrees)
{
    auto f = TDiagLines::FromKind(10, 1);
    EXPECT_EQ(f->Mode, 0);
    EXPECT_FALSE(f->Flip);
    f->Setup({0, 0, 400, 300}, 1, 0);
    // A line at 45 degrees moves sideways by as much as it goes down, so over 300 rows its ends
    // are 300 apart. It has 400 + 300 = 700 to travel before the whole rectangle is behind it.
    EXPECT_EQ(f->TopShift, 0);
    EXPECT_EQ(f->BottomShift, -300);
    EXPECT_EQ(f->MaxRadius, 700);
    auto both = TDiagLines::FromKind(8, 3);
    both->Setup({0, 0, 401, 300}, 1, 10);
    EXPECT_EQ(both->Mode, 1);
    // Half of 401 + 300 is 350.5, cut to 350. The line starts in the middle and spreads both ways,
    // so it needs that half and the edge of 10 on top, which makes 360.
    EXPECT_EQ(both->TopShift, 350 - 300) << "flipped: the shifts swap";
    EXPECT_EQ(both->BottomShift, 350);
    EXPECT_EQ(both->MaxRadius, 360);
}

TEST(ShapeRenderers, DrawnRectangleMapsTheFilterRectangle)
{
    auto f = TRef<THLines>::Adopt(new THLines(0.5f, 0.5f));
    f->Setup({0, 0, 200, 100}, 1, 0);
    f->DrawRect = {1000, 0, 1400, 200};  // twice the size, elsewhere
    f->SetProgress(1);
    TRecordingController c(f->DrawRect);
    f->Draw(&c);
    // The lines are worked out for 200 x 100 and stretched to the drawn rectangle, so at the end
    // they cover its 400 x 200.
    EXPECT_NEAR(c.Cell(0, 0)->Area(), 400.0 * 200, 1e-2);
}

TEST(Mosaic, CellsRepeatFromTheSeedWithTheirOwnGenerator)
{
    auto make = [] {
        auto f = TRef<TRandomFilter>::Adopt(new TRandomFilter(7, 5, 4242));
        // Set before Setup, because Setup draws the start times of the cells from it.
        f->Appearance = 60;
        f->Setup({0, 0, 700, 500}, 100, 0);
        return f;
    };
    auto a = make();
    // Another user of the process-wide generator between two set-ups changes nothing.
    SetLcgSeed(99);
    LcgRandom();
    auto b = make();
    EXPECT_EQ(a->CellStart, b->CellStart);
    // The same arithmetic as the process-wide generator: rows outer, columns inner.
    SetLcgSeed(4242);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(a->CellStartAt(c, r), int32_t(std::trunc(double(LcgRandomFloat()) * 6000)));
}

// Preview and export threads may set up mosaics at the same moment; with one generator for the
// process their cells came out scrambled.
TEST(Mosaic, TwoThreadsMakingMosaicsAtOnceGetTheirOwnCells)
{
    // 128 x 128 cells mean 16384 random numbers for each set-up, long enough for the two threads
    // to run into each other.
    auto cells = [](int32_t seed) {
        auto f = TRef<TRandomFilter>::Adopt(new TRandomFilter(128, 128, seed));
        f->Appearance = 99;
        f->Setup({0, 0, 1280, 1280}, 100, 0);
        return f->CellStart;
    };
    // Worked out before any thread starts, so these are the undisturbed answers.
    const std::vector<int32_t> wantA = cells(1), wantB = cells(2);
    std::atomic<int> wrong{0}, ready{0};
    auto run = [&](int32_t seed, const std::vector<int32_t>& want) {
        // Each thread reports and then waits for the other, so both begin their loops together and
        // not one after the other.
        ++ready;
        while (ready.load() < 2) {
        }
        for (int i = 0; i < 100; ++i)
            if (cells(seed) != want)
                ++wrong;
    };
    std::thread a(run, 1, std::cref(wantA)), b(run, 2, std::cref(wantB));
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    // If both seeds gave the same cells, a mix-up between the threads would go unnoticed.
    EXPECT_NE(wantA, wantB);
}

TEST(Mosaic, CellsFadeInOverTheirSpan)
{
    auto f = TRef<TRandomFilter>::Adopt(new TRandomFilter(4, 3, 1));
    // With an appearance of 0 no cell starts later than another, so all of them have the same
    // alpha and one corner can speak for the rest.
    f->Appearance = 0;  // all cells together
    f->Setup({0, 0, 400, 300}, 256, 0);
    f->DrawRect = {0, 0, 400, 300};
    struct TCase {
        float Progress;
        size_t Triangles;
        float Alpha;
    };
    // There are 4 x 3 = 12 cells of two triangles each, so 24. At the start the cells are still
    // transparent and nothing is drawn. Half way, 255 / 2 = 127.5 is cut to 127.
    for (TCase c : {TCase{0, 0, 0}, {128, 24, 127}, {256, 24, 255}}) {
        SCOPED_TRACE(c.Progress);
        TRecordingController ctl(f->DrawRect);
        f->SetProgress(c.Progress);
        f->Draw(&ctl);
        const auto& tris = ctl.Cell(0, 0)->Triangles;
        ASSERT_EQ(tris.size(), c.Triangles);
        if (!tris.empty()) {
            EXPECT_FLOAT_EQ(tris[0].V[0].W, c.Alpha);
        }
        if (c.Progress == 256) {
            EXPECT_NEAR(ctl.Cell(0, 0)->Area(), 400.0 * 300, 1e-2);
        }
    }
}

TEST(SlideRenderers, MoveTheClipRectangleInFromTheirSide)
{
    const TRect clip{0, 0, 800, 600};
    struct TCase {
        int32_t Direction;
        float Progress;
        float Dx, Dy;
    };
    // The distance left is the side's full length times the share of time still to go: direction 1
    // at progress 50 stands 400 to the left of its place.
    const TCase cases[] = {
        {1, 0, -800, 0}, {1, 50, -400, 0}, {1, 100, 0, 0}, {2, 0, 800, 0}, {2, 50, 400, 0},
        {3, 0, 0, -600}, {3, 50, 0, -300}, {4, 0, 0, 600},  {4, 100, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Direction * 1000 + c.Progress);
        auto f = TRef<TSlideFilter>::Adopt(new TSlideFilter(c.Direction));
        f->Setup(clip, 100, 0);
        f->SetProgress(c.Progress);
        TRecordingController ctl(clip);
        f->Draw(&ctl);
        const auto& tex = ctl.Cell(0, 0)->Textures;
        ASSERT_EQ(tex.size(), 2u);
        for (const TTexturedTri& t : tex)
            for (int k = 0; k < 3; ++k) {
                // Source and target differ by the same shift at each corner, so the picture is
                // moved and not stretched. Its alpha stays at 255: the slide does not fade.
                EXPECT_FLOAT_EQ(t.Dest[k].X - t.Source[k].X, c.Dx);
                EXPECT_FLOAT_EQ(t.Dest[k].Y - t.Source[k].Y, c.Dy);
                EXPECT_FLOAT_EQ(t.Source[k].W, 255);
            }
    }
}

TEST(SlideRenderers, PushInvertsForTheOutgoingSlideAndBack)
{
    auto f = TRef<TPushFilter>::Adopt(new TPushFilter(1));
    f->Setup({0, 0, 10, 10}, 100, 0);
    f->SetProgress(30);
    // Opposite sides change places, 1 with 2 and 3 with 4, as the outgoing slide leaves on the
    // side across from where the other comes in. Numbers outside 1 to 4 stay as they are.
    const int32_t swapped[5] = {0, 2, 1, 4, 3};
    for (int32_t d = 0; d <= 5; ++d) {
        f->Direction = d;
        f->InvertForOutgoing();
        EXPECT_EQ(f->Direction, d >= 1 && d <= 4 ? swapped[d] : d);
        // The progress is turned round too: 100 - 30 = 70. A second call undoes both, so it can be
        // used before and after drawing the outgoing slide, and the next pass starts again from
        // 30.
        EXPECT_EQ(f->Progress, 70);
        f->InvertForOutgoing();
        EXPECT_EQ(f->Direction, d);
        EXPECT_EQ(f->Progress, 30);
    }
}

TEST(SlideRenderers, SkipCellsOutsideTheClip)
{
    TRecordingController ctl;
    // Two cells need three column borders: the counts given to SetGrid are cells, so each list is
    // one longer than its count.
    const float cols[] = {0, 100, 200}, rows[] = {0, 100};
    ctl.SetGrid(cols, 2, rows, 1);
    ctl.Clip = {0, 0, 100, 100};
    auto f = TRef<TSlideFilter>::Adopt(new TSlideFilter(2));
    f->Setup({0, 0, 200, 100}, 1, 0);
    f->Draw(&ctl);
    // The cell inside the clip is drawn even at progress 0, so the empty log of the other one is
    // due to the clip and not to the time.
    EXPECT_EQ(ctl.Cell(0, 0)->Textures.size(), 2u);
    EXPECT_EQ(ctl.Cell(1, 0)->Log, "") << "outside the clip: not begun";
}

}  // namespace
}  // namespace kov::test
