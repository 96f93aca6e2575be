// The scanline rasterizer and the path filler against coverage computed here from the shapes'
// areas: a pixel fully inside gets 256, a pixel half inside 128.
#include "KovTest.h"
#include "Dev3DMath.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxRasterizer.h"
#include "qxRasterizerUtils.h"
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace kov {
namespace {

// Records every cell the rasterizer emits: (row, column) -> coverage.
struct TCoverageRecorder {
    // Keyed by row first, then column, the reverse of the usual x, y order. A cell that is never
    // reported has no entry, so tests look for a missing key where they expect zero coverage.
    std::map<std::pair<int32_t, int32_t>, int32_t> Cells;
    int32_t Calls = 0;
    // Matches the outline's SpanProc; data is whatever SpanData held, here the recorder. The range
    // first to last includes both ends, and coverage is indexed by the canvas column, not from the
    // start of the span. Reported cells must be above 0, so empty pixels may not appear inside a
    // span.
    static void Span(void* data, TOutline*, int32_t row, int32_t first, int32_t last,
                     int16_t* coverage, int32_t high)
    {
        auto* self = static_cast<TCoverageRecorder*>(data);
        ++self->Calls;
        EXPECT_LE(last, high);
        for (int32_t x = first; x <= last; ++x) {
            EXPECT_GT(coverage[x], 0);
            self->Cells[{row, x}] = coverage[x];
        }
    }
};

// Adds the corners in a fixed turning order and leaves the contour open, relying on the rasterizer
// to close it. As long as x0 < x1 and y0 < y1, two rectangles wind the same way, so their winding
// numbers add up where they overlap.
void AddRect(TOutline& o, float x0, float y0, float x1, float y1)
{
    o.MoveTo({x0, y0});
    o.AddPoint({x1, y0});
    o.AddPoint({x1, y1});
    o.AddPoint({x0, y1});
}

std::map<std::pair<int32_t, int32_t>, int32_t> Rasterize(TOutline& o, int32_t w, int32_t h)
{
    TCoverageRecorder rec;
    // The outline keeps a pointer to the local recorder, so it needs a new SpanData before it is
    // rendered again after this function has returned.
    o.SpanProc = &TCoverageRecorder::Span;
    o.SpanData = &rec;
    auto r = New<TRasterizer>();
    r->Render(&o, w, h);
    return rec.Cells;
}

TEST(Rasterizer, AlignedSquareIsFullyCoveredWithoutPartialBorder)
{
    auto o = New<TOutline>();
    AddRect(*o, 1, 1, 3, 3);
    const auto cells = Rasterize(*o, 5, 5);
    // From 1 to 3 is two whole pixels each way, so four cells and no more: neighbours that the
    // edges merely touch must not be reported.
    ASSERT_EQ(cells.size(), 4u);
    for (const auto& [pos, cov] : cells) {
        EXPECT_EQ(cov, 256) << pos.first << "," << pos.second;
        EXPECT_TRUE(pos.first >= 1 && pos.first <= 2 && pos.second >= 1 && pos.second <= 2);
    }
}

TEST(Rasterizer, HalfPixelEdgesGiveHalfCoverage)
{
    auto o = New<TOutline>();
    // The span 0.5 to 2.5 covers half of column 0, all of column 1 and half of column 2, giving
    // 128, 256, 128.
    AddRect(*o, 0.5f, 0, 2.5f, 2);
    const auto cells = Rasterize(*o, 4, 2);
    for (int32_t row = 0; row < 2; ++row) {
        EXPECT_EQ(cells.at({row, 0}), 128);
        EXPECT_EQ(cells.at({row, 1}), 256);
        EXPECT_EQ(cells.at({row, 2}), 128);
        EXPECT_EQ(cells.count({row, 3}), 0u);
    }
}

TEST(Rasterizer, OverlapIsCoveredOnceByNonZeroAndLeftEmptyByEvenOdd)
{
    for (const bool evenOdd : {false, true}) {
        SCOPED_TRACE(evenOdd ? "even-odd" : "non-zero");
        auto o = New<TOutline>();
        AddRect(*o, 0, 0, 4, 4);
        // Columns 2 and 3 lie in both rectangles and have winding number 2: nonzero, hence filled
        // by one rule, but even, hence empty by the other.
        AddRect(*o, 2, 0, 6, 4);
        o->EvenOdd = evenOdd;
        const auto cells = Rasterize(*o, 8, 4);
        EXPECT_EQ(cells.at({0, 0}), 256);
        EXPECT_EQ(cells.at({0, 5}), 256);
        if (evenOdd)
            EXPECT_EQ(cells.count({0, 3}), 0u);
        else
            EXPECT_EQ(cells.at({0, 3}), 256);
    }
}

TEST(Rasterizer, OnlyHorizontalEdgesDrawNothing)
{
    auto o = New<TOutline>();
    o->MoveTo({0, 1});
    o->AddPoint({5, 1});
    o->AddPoint({5, 1.01f});  // below one sub-scanline
    TCoverageRecorder rec;
    o->SpanProc = &TCoverageRecorder::Span;
    o->SpanData = &rec;
    // Closed by hand so that EdgeCount can be checked before rendering. The closing edge back to
    // (0, 1) is as flat as the others, and flat edges are not kept.
    o->Close();
    EXPECT_EQ(o->EdgeCount(), 0);
    New<TRasterizer>()->Render(o.Get(), 8, 8);
    EXPECT_EQ(rec.Calls, 0);
}

TEST(Rasterizer, ContourOutsideTopLeftIsClipped)
{
    auto o = New<TOutline>();
    // Only the part from (0, 0) to (1.5, 1) lies on the canvas: column 0 in full and half of
    // column 1, in row 0 alone. The cut-off part must neither appear at negative positions nor
    // change the coverage of what remains.
    AddRect(*o, -3.5f, -2, 1.5f, 1);
    const auto cells = Rasterize(*o, 4, 4);
    EXPECT_EQ(cells.at({0, 0}), 256);
    EXPECT_EQ(cells.at({0, 1}), 128);
    EXPECT_EQ(cells.count({1, 0}), 0u);
    for (const auto& [pos, cov] : cells)
        EXPECT_TRUE(pos.first >= 0 && pos.second >= 0);
}

TEST(Rasterizer, OpenContourIsFilledAsClosed)
{
    auto o = New<TOutline>();
    // No point returns to the start and Close is not called, so the left side from (0, 2) to (0,
    // 0) has to be supplied by the rasterizer.
    o->MoveTo({0, 0});
    o->AddPoint({2, 0});
    o->AddPoint({2, 2});
    o->AddPoint({0, 2});
    const auto cells = Rasterize(*o, 3, 3);
    EXPECT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells.at({1, 1}), 256);
}

// The exact area of a convex polygon inside the unit pixel at (px, py): the polygon cut by the
// pixel's four sides (Sutherland-Hodgman), then the shoelace formula.
double PixelArea(std::vector<TPointF> poly, int32_t px, int32_t py)
{
    // Cuts the polygon by one side, keeping the points inside and adding a crossing wherever an
    // edge changes sides. The points stay in boundary order, which the shoelace sum needs. Once
    // nothing is left the loops do not run, so the modulo by the size is never taken with 0.
    auto clip = [&](auto inside, auto cross) {
        std::vector<TPointF> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const TPointF a = poly[i], b = poly[(i + 1) % poly.size()];
            if (inside(a))
                out.push_back(a);
            if (inside(a) != inside(b))
                out.push_back(cross(a, b));
        }
        poly = out;
    };
    // A crossing is computed only for an edge with one end inside and the other outside, so the
    // two ends differ in this coordinate and the divisor is not 0.
    auto atX = [](float x) {
        return [x](TPointF a, TPointF b) {
            return TPointF{x, a.Y + (b.Y - a.Y) * (x - a.X) / (b.X - a.X)};
        };
    };
    auto atY = [](float y) {
        return [y](TPointF a, TPointF b) {
            return TPointF{a.X + (b.X - a.X) * (y - a.Y) / (b.Y - a.Y), y};
        };
    };
    const float l = float(px), r = float(px + 1), t = float(py), b = float(py + 1);
    clip([l](TPointF p) { return p.X >= l; }, atX(l));
    clip([r](TPointF p) { return p.X <= r; }, atX(r));
    clip([t](TPointF p) { return p.Y >= t; }, atY(t));
    clip([b](TPointF p) { return p.Y <= b; }, atY(b));
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const TPointF p = poly[i], q = poly[(i + 1) % poly.size()];
        // Twice the signed area. For the triangle (3, 0), (4, 0), (3, 1) the terms are 0, 4 and
        // -3, so the sum is 1 and the area 0.5, a coverage of 128. The sign depends on the turning
        // direction, which is why the result takes the absolute value.
        a += double(p.X) * q.Y - double(q.X) * p.Y;
    }
    return std::fabs(a) / 2;
}

TEST(Rasterizer, NonZeroCoverageIsTheExactAreaInEachPixel)
{
    // Corners on the 1/16 grid, so the fixed-point outline is the polygon itself.
    struct Case {
        const char* Name;
        std::vector<TPointF> Poly;
        int32_t W, H;
    };
    // The shapes must be convex for PixelArea to hold, and new corners must be multiples of 1/16.
    // The sliver is exactly 1/16 high, so its pixels have a coverage of 256 / 16 = 16.
    const Case cases[] = {
        {"half-pixel diagonal", {{0, 0}, {4, 0}, {0, 4}}, 5, 5},
        {"shallow wedge", {{0.25f, 1}, {9.5f, 2.5f}, {0.25f, 3}}, 10, 4},
        {"steep wedge, counter-clockwise", {{2, 0.5f}, {1.5f, 9}, {3.25f, 9}}, 5, 10},
        {"rotated square", {{4, 0.5f}, {7.5f, 4}, {4, 7.5f}, {0.5f, 4}}, 8, 8},
        {"across the left side", {{-3, 0}, {2.5f, 1.5f}, {-1, 4}}, 4, 5},
        {"across the right side", {{1, 0.5f}, {9, 2}, {1.5f, 5}}, 4, 6},
        {"across the top and bottom", {{1, -2}, {3.5f, 2}, {1.25f, 9}}, 5, 5},
        {"thin sliver", {{0, 1}, {6, 1}, {6, 1.0625f}, {0, 1.0625f}}, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto o = New<TOutline>();
        o->MoveTo(c.Poly[0]);
        for (size_t i = 1; i < c.Poly.size(); ++i)
            o->AddPoint(c.Poly[i]);
        const auto cells = Rasterize(*o, c.W, c.H);
        for (int32_t y = 0; y < c.H; ++y) {
            for (int32_t x = 0; x < c.W; ++x) {
                const int32_t want = int32_t(std::lround(PixelArea(c.Poly, x, y) * 256));
                const auto it = cells.find({y, x});
                // The rasterizer reports only cells with coverage, so a missing one counts as 0
                // and is still compared with the area.
                const int32_t got = it == cells.end() ? 0 : it->second;
                EXPECT_NEAR(got, want, 1) << "pixel " << x << "," << y;
            }
        }
        // The loops above look only at canvas pixels; this catches cells reported below it or to
        // its right.
        for (const auto& [pos, cov] : cells)
            EXPECT_TRUE(pos.first < c.H && pos.second < c.W);
    }
}

TEST(Rasterizer, TallShapeOnAWideCanvasIsCoveredInEveryRow)
{
    // 3000 columns leave room for fewer rows than the shape has in one pass of the rasterizer.
    auto o = New<TOutline>();
    AddRect(*o, 0.5f, 0.5f, 2999.5f, 199.5f);
    const auto cells = Rasterize(*o, 3000, 200);
    for (int32_t y : {0, 1, 86, 87, 88, 150, 198, 199}) {
        SCOPED_TRACE(y);
        // The first and last rows are half covered, as are the first and last columns, so a corner
        // pixel gets a quarter: 128 / 2 = 64. The other rows have 128 at both ends and 256
        // between.
        const int32_t edge = y == 0 || y == 199 ? 128 : 256;
        EXPECT_EQ(cells.at({y, 0}), edge / 2);
        EXPECT_EQ(cells.at({y, 1500}), edge);
        EXPECT_EQ(cells.at({y, 2999}), edge / 2);
    }
    // The total also covers the rows not sampled above: a row lost between two passes would make
    // it too small.
    EXPECT_EQ(cells.size(), 3000u * 200u);

    // Edges that begin and end in different passes: each pixel is still its exact area.
    const std::vector<TPointF> diamond{{1500, 10}, {2900, 90.5f}, {1600, 195}, {100, 120.25f}};
    auto d = New<TOutline>();
    d->MoveTo(diamond[0]);
    for (size_t i = 1; i < diamond.size(); ++i)
        d->AddPoint(diamond[i]);
    const auto dc = Rasterize(*d, 3000, 200);
    // Row 9 lies above the top corner at y = 10 and row 195 below the bottom corner at y = 195, so
    // both must be empty. Rows 90 and 120 hold the right and left corners.
    for (int32_t y : {9, 10, 86, 87, 88, 90, 91, 120, 121, 173, 174, 175, 194, 195}) {
        for (int32_t x = 0; x < 3000; ++x) {
            const int32_t want = int32_t(std::lround(PixelArea(diamond, x, y) * 256));
            const auto it = dc.find({y, x});
            const int32_t got = it == dc.end() ? 0 : it->second;
            // Reports only the pixels that differ by more than the rounding step of 1, as there
            // are 14 * 3000 comparisons.
            if (std::abs(got - want) > 1)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << " for " << want;
        }
    }
}

TEST(Rasterizer, ASpanProcedureThatThrowsLeavesNoCoverageBehind)
{
    struct TThrower {
        static void Span(void*, TOutline*, int32_t, int32_t, int32_t, int16_t*, int32_t)
        {
            throw std::runtime_error("span");
        }
    };
    for (const bool evenOdd : {false, true}) {
        SCOPED_TRACE(evenOdd ? "even-odd" : "non-zero");
        // The same rasterizer renders both outlines. The exception leaves Render halfway, and
        // coverage gathered for the first shape must not remain in the rasterizer's buffers.
        auto r = New<TRasterizer>();
        auto o = New<TOutline>();
        o->EvenOdd = evenOdd;
        AddRect(*o, 0.5f, 0, 3.5f, 3);
        // SpanData stays unset, since this procedure ignores its arguments.
        o->SpanProc = &TThrower::Span;
        EXPECT_THROW(r->Render(o.Get(), 4, 3), std::runtime_error);
        // The next outline, elsewhere, sees only its own coverage.
        auto other = New<TOutline>();
        other->EvenOdd = evenOdd;
        AddRect(*other, 0, 2, 1, 3);
        TCoverageRecorder rec;
        other->SpanProc = &TCoverageRecorder::Span;
        other->SpanData = &rec;
        r->Render(other.Get(), 4, 3);
        // The second shape is the single pixel in row 2, column 0, which the first shape also
        // touched, half covered. Leftovers would show as extra cells or as a value other than 256.
        ASSERT_EQ(rec.Cells.size(), 1u);
        EXPECT_EQ(rec.Cells.at({2, 0}), 256);
    }
}

TEST(Rasterizer, AddPointWithoutMoveIsAnAssertion)
{
    auto o = New<TOutline>();
    try {
        o->AddPoint({1, 1});
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // The text is searched for within the message, so what() may carry more around it.
        EXPECT_NE(std::string(e.what()).find(
                      "TOutline.AddPoint Error: No Start Point or Closed Outline"),
                  std::string::npos);
    }
}

TEST(Rasterizer, FarCoordinatesAreHarmless)
{
    auto o = New<TOutline>();
    // These values are far beyond int32_t even before any scaling to fixed point. The shape
    // contains the whole canvas, so all 3 * 2 pixels must be reported.
    AddRect(*o, -1e12f, -1e12f, 1e12f, 1e12f);
    const auto cells = Rasterize(*o, 3, 2);
    EXPECT_EQ(cells.size(), 6u);
}

struct TPaintFixture : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so a colour, clip or open paint does not
    // carry over to the next one.
    TRef<TRasterHelper> Helper = New<TRasterHelper>();
    // Puts the four bytes together with the lowest first, so that the result compares directly
    // with the helper's Color: 0xFF102030 is stored as 30, 20, 10, FF.
    static uint32_t Pixel(const TDirectBitmap& b, int32_t x, int32_t y)
    {
        const uint8_t* p = b.Row(y) + x * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
               uint32_t(p[3]) << 24;
    }
};

TEST_F(TPaintFixture, MalformedPathsAreRefused)
{
    struct Case {
        std::vector<TPathPoint> Points;
        const char* Why;
    };
    const Case cases[] = {
        {{{0, 0, pkLineTo}, {5, 5, pkLineTo}}, "starts with a line"},
        {{{0, 0, pkMoveTo}, {5, 0, pkLineTo}, {0, 0, pkClose}, {3, 3, pkLineTo}},
         "a line right after a close"},
        {{{0, 0, pkMoveTo}, {5, 5, pkQuadratic}}, "a quadratic without its end"},
        {{{0, 0, pkMoveTo}, {5, 5, pkCubic}, {6, 6, pkCubic}}, "a cubic cut short"},
    };
    // All the cases share one open paint, so a refused path must leave the helper usable for the
    // next. The final loop shows that none of them painted anything, not even the case that begins
    // with a valid line.
    Helper->BeginPaint(8, 8, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TPathData p;
        for (const TPathPoint& q : c.Points)
            AddPathPoint(p, q.X, q.Y, q.Kind);
        EXPECT_FALSE(Helper->DrawPath(p, false));
    }
    auto b = Helper->EndPaint();
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(Pixel(*b, x, y), 0u);
}

TEST_F(TPaintFixture, FilledRectangleTakesTheColourInsideTheClip)
{
    TPathData p;
    // The last two arguments are a width and a height, so the rectangle covers columns 1 to 4 and
    // rows 1 to 3.
    AddPathRect(p, 1, 1, 4, 3);
    Helper->Color = 0xFF102030;
    // The right side is exclusive: column 3 is painted and column 4 is not, although the rectangle
    // reaches it. The bottom may lie beyond the bitmap.
    Helper->ClipRect = {0, 0, 4, 100};
    Helper->BeginPaint(6, 6, 0);
    EXPECT_TRUE(Helper->DrawPath(p, false));
    auto b = Helper->EndPaint();
    EXPECT_EQ(Pixel(*b, 1, 1), 0xFF102030u);
    EXPECT_EQ(Pixel(*b, 3, 3), 0xFF102030u);
    EXPECT_EQ(Pixel(*b, 4, 2), 0u) << "right of the clip";
    EXPECT_EQ(Pixel(*b, 0, 0), 0u);
    EXPECT_EQ(Pixel(*b, 1, 4), 0u);
}

TEST_F(TPaintFixture, StrokeOfOneSegmentHasSquareEnds)
{
    TPathData p;
    AddPathPoint(p, 0, 5, pkMoveTo);
    AddPathPoint(p, 10, 5, pkLineTo);
    Helper->Color = 0xFFFFFFFF;
    Helper->BeginPaint(12, 8, 0);
    // Half of the width lies on each side of y = 5, so rows 4 and 5 are fully covered and their
    // neighbours untouched. The stroke ends at x = 10 exactly, without a cap reaching into column
    // 10.
    EXPECT_TRUE(Helper->StrokePath(p, 2, false));
    auto b = Helper->EndPaint();
    for (int32_t x = 0; x < 12; ++x) {
        SCOPED_TRACE(x);
        const uint32_t want = x < 10 ? 0xFFFFFFFFu : 0u;
        EXPECT_EQ(Pixel(*b, x, 4), want);
        EXPECT_EQ(Pixel(*b, x, 5), want);
        EXPECT_EQ(Pixel(*b, x, 3), 0u);
        EXPECT_EQ(Pixel(*b, x, 6), 0u);
    }
}

TEST_F(TPaintFixture, ZeroWidthStrokeChangesNothing)
{
    TPathData p;
    AddPathRect(p, 1, 1, 4, 4);
    Helper->BeginPaint(6, 6, 0);
    // A stroke without width succeeds and paints nothing; false is the answer for malformed paths.
    EXPECT_TRUE(Helper->StrokePath(p, 0, true));
    auto b = Helper->EndPaint();
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(Pixel(*b, x, y), 0u);
}

TEST_F(TPaintFixture, CurvesAreFlattenedInsideTheirHull)
{
    // A quadratic bump: everything painted lies within the control polygon's box.
    TPathData p;
    AddPathPoint(p, 0, 20, pkMoveTo);
    // The control point carries the curve's kind and the point after it is the end. Halfway along,
    // y = 20 / 4 + 0 / 2 + 20 / 4 = 10 at x = 10, so the pixel at y = 15 is inside and the one at
    // y = 5, though within the control triangle, is outside.
    AddPathPoint(p, 10, 0, pkQuadratic);
    AddPathPoint(p, 20, 20, pkLineTo);
    Helper->BeginPaint(24, 24, 0);
    EXPECT_TRUE(Helper->DrawPath(p, false));
    auto b = Helper->EndPaint();
    EXPECT_EQ(Pixel(*b, 10, 15) >> 24, 255u);
    EXPECT_EQ(Pixel(*b, 10, 5) >> 24, 0u) << "the curve peaks at y = 10";
    EXPECT_EQ(Pixel(*b, 22, 22), 0u);
}

TEST_F(TPaintFixture, PaintingTwiceOrEndingUnopenedAreAssertions)
{
    EXPECT_THROW(Helper->EndPaint(), EAssertionFailed);
    // A refused BeginPaint leaves no paint open, which is why the next one succeeds.
    EXPECT_THROW(Helper->BeginPaint(0, 5, 0), EAssertionFailed);
    Helper->BeginPaint(2, 2, 0);
    EXPECT_THROW(Helper->BeginPaint(2, 2, 0), EAssertionFailed);
    // The paint opened first has survived the refused second BeginPaint and can still be ended.
    Helper->EndPaint();
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(TPaintFixture, CurvesAcrossMillionsOfPixelsStayBounded)
{
    // Far outside the flatness test's reach: without the piece cap this makes 2^32 pieces.
    TPathData p;
    AddPathPoint(p, -6.0e7f, 5, pkMoveTo);
    AddPathPoint(p, 0, 6.0e7f, pkCubic);
    AddPathPoint(p, 3.0e7f, -6.0e7f, pkQuadratic);
    AddPathPoint(p, 6.0e7f, 5, pkLineTo);
    AddPathPoint(p, 0, 3.0e7f, pkQuadratic);
    AddPathPoint(p, -6.0e7f, 5, pkLineTo);
    Helper->BeginPaint(16, 16, 0);
    // The pixels are not compared: what counts is that filling and stroking both finish and accept
    // the path. The work must depend on the limit on pieces, not on the length of the curves.
    EXPECT_TRUE(Helper->DrawPath(p, false));
    EXPECT_TRUE(Helper->StrokePath(p, 2, true));
    Helper->EndPaint();
}

}  // namespace
}  // namespace kov
