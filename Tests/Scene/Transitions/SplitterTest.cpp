// The polygon grid splitter: pieces per cell, shared points on lines, W along cuts, clipping.
#include "qxTriangler2.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace kov::test {
namespace {

// Sums the pieces of one cell as triangle fans around each piece's first vertex. The sum is signed
// until the end, so pieces wound in opposite directions would cancel. A piece with fewer than
// three vertices adds nothing.
double FanArea(const TSeparatorBand& b)
{
    double s = 0;
    int32_t start = 0;
    // Each entry is the index one past a piece's last vertex: ends 4 and 8 mean vertices 0 to 3
    // and 4 to 7.
    for (int32_t end : b.PolyEnds) {
        const TSepVertex* p = b.Vertices.data() + start;
        for (int32_t k = 2; k < end - start; ++k)
            s += 0.5 * ((double(p[k - 1].X) - p[0].X) * (double(p[k].Y) - p[0].Y) -
                        (double(p[k].X) - p[0].X) * (double(p[k - 1].Y) - p[0].Y));
        start = end;
    }
    return std::fabs(s);
}

// Shoelace formula, kept separate from FanArea so that the input's area is computed another way.
// For (5,0), (60,0), (5,10) the terms are 0, 600 and -50, giving 275.
double PolygonArea(const std::vector<TSepVertex>& p)
{
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const TSepVertex& a = p[i];
        // The modulo joins the last vertex back to the first, closing the outline.
        const TSepVertex& b = p[(i + 1) % p.size()];
        s += double(a.X) * b.Y - double(b.X) * a.Y;
    }
    return std::fabs(s) / 2;
}

std::vector<TSepVertex> Square(float x0, float y0, float x1, float y1)
{
    // W follows x, so interpolated points show where they were cut.
    return {{x0, y0, x0}, {x1, y0, x1}, {x1, y1, x1}, {x0, y1, x0}};
}

// Three lines bound two bands, 0 to 50 and 50 to 100, so using them on both axes gives four cells.
const std::vector<float> kEdges3 = {0, 50, 100};

struct SplitCase {
    const char* Why;
    std::vector<float> Columns, Rows;
    // Each polygon goes through its own Split call on the same grid, so the expected counts are
    // totals over all of them.
    std::vector<std::vector<TSepVertex>> Polygons;
    // Vertex and piece counts per cell, rows outer.
    std::vector<int> Vertices, Pieces;
    double Area;  // of all pieces together
};

TEST(Splitter, CutsPolygonsIntoTheCells)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Counts run (column 0, row 0), (1, 0), (0, 1), (1, 1). In the case with a vertex on a line,
    // the right cell gets that single point as a piece of zero area, so the total stays 200. The
    // value 3.40282e38 is still a finite float, yet its polygon must be dropped too. A dropped
    // polygon must not affect the next one, which still yields its 4 vertices.
    const SplitCase cases[] = {
        {"inside one cell: unchanged", kEdges3, kEdges3, {Square(10, 10, 20, 20)},
         {4, 0, 0, 0}, {1, 0, 0, 0}, 100},
        {"across a vertical line: two quads", kEdges3, kEdges3, {Square(40, 10, 60, 20)},
         {4, 4, 0, 0}, {1, 1, 0, 0}, 200},
        {"across both lines: four quads", kEdges3, kEdges3, {Square(40, 40, 60, 60)},
         {4, 4, 4, 4}, {1, 1, 1, 1}, 400},
        {"a vertex on a line belongs to both cells", kEdges3, kEdges3,
         {{{30, 10, 0}, {50, 20, 0}, {30, 30, 0}}}, {3, 1, 0, 0}, {1, 1, 0, 0}, 200},
        {"outside the grid: nothing", kEdges3, kEdges3, {Square(200, 200, 300, 300)},
         {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {"clipped to the outer lines", kEdges3, kEdges3, {Square(-20, 10, 20, 20)},
         {4, 0, 0, 0}, {1, 0, 0, 0}, 200},
        {"two splits share a cell as two pieces", kEdges3, kEdges3,
         {Square(10, 10, 20, 20), Square(30, 30, 40, 40)}, {8, 0, 0, 0}, {2, 0, 0, 0}, 200},
        {"a non-finite vertex drops the polygon", kEdges3, kEdges3,
         {{{10, 10, 0}, {nan, 20, 0}, {10, 30, 0}}, Square(10, 10, 20, 20)}, {4, 0, 0, 0},
         {1, 0, 0, 0}, 100},
        {"an infinite vertex drops the polygon", kEdges3, kEdges3,
         {{{10, 10, 0}, {std::numeric_limits<float>::infinity(), 20, 0}, {10, 30, 0}}},
         {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {"beyond the sentinels drops the polygon", kEdges3, kEdges3,
         {{{10, 10, 0}, {3.40282e38f, 20, 0}, {10, 30, 0}}}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = TRef<T2DSeparator>::Adopt(new T2DSeparator(c.Columns, c.Rows));
        // The last two arguments are the first and last vertex index, both inclusive, hence size -
        // 1.
        for (const auto& p : c.Polygons)
            s->Split(p, 0, int32_t(p.size()) - 1);
        double area = 0;
        // Advances with the column in the inner loop, matching the row-by-row order of the
        // expected counts.
        int i = 0;
        for (int r = 0; r < s->RowCount(); ++r)
            for (int col = 0; col < s->ColumnCount(); ++col, ++i) {
                const TSeparatorBand& b = s->GetCell(col, r);
                EXPECT_EQ(b.VertexCount(), c.Vertices[size_t(i)]) << col << "," << r;
                EXPECT_EQ(b.PolyEndCount(), c.Pieces[size_t(i)]) << col << "," << r;
                area += FanArea(b);
            }
        EXPECT_NEAR(area, c.Area, 1e-3);
        s->Clear();
        EXPECT_EQ(s->GetCell(0, 0).VertexCount(), 0);
    }
}

TEST(Splitter, PointsOnACutLineCarryInterpolatedW)
{
    // A single row from 0 to 100 leaves the line at x = 50 as the one cut through the square.
    auto s = TRef<T2DSeparator>::Adopt(new T2DSeparator(kEdges3, std::vector<float>{0, 100}));
    const std::vector<TSepVertex> sq = Square(40, 10, 60, 20);
    s->Split(sq, 0, 3);
    const TSeparatorBand& left = s->GetCell(0, 0);
    const TSeparatorBand& right = s->GetCell(1, 0);
    int onLine = 0;
    for (const TSeparatorBand* b : {&left, &right})
        for (const TSepVertex& v : b->Vertices) {
            EXPECT_LE(v.X, b == &left ? 50.0f : 60.0f);
            EXPECT_GE(v.X, b == &left ? 40.0f : 50.0f);
            EXPECT_FLOAT_EQ(v.W, v.X) << "W follows x along the cut";
            // The comparison is exact on purpose: a cut point must lie on the line itself, not
            // merely near it. Each cell holds (50, 10) and (50, 20), which makes four.
            onLine += v.X == 50.0f;
        }
    EXPECT_EQ(onLine, 4) << "both cells share the two points on the line";
}

TEST(Splitter, UnequalLinesGiveOneCrossingPerLineInOrderOfTravel)
{
    const std::vector<float> cols = {0, 10, 15, 40, 100};
    auto x = TRef<TXSeparator>::Adopt(new TXSeparator(cols));
    // A thin triangle from x = 5 to x = 60: its top edge travels right across three lines.
    const std::vector<TSepVertex> tri = {{5, 0, 0}, {60, 0, 110}, {5, 10, 0}};
    x->SplitX(tri, 0, 2);
    // Band 0 has the two vertices at x = 5 plus two crossings, and each middle band has two
    // crossings on either side. The last band has two crossings and the tip, so the loop expects 3
    // there.
    const int want[4] = {4, 4, 4, 4};
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(x->Band(b).VertexCount(), b == 3 ? 3 : want[b]) << b;
    // Band 0 (0..10): start vertex, crossing at 10 on top, crossing at 10 below, last vertex.
    const TSeparatorBand& b0 = x->Band(0);
    EXPECT_FLOAT_EQ(b0.Vertices[1].X, 10);
    EXPECT_FLOAT_EQ(b0.Vertices[1].W, 10);  // W = 2 (x - 5)
    EXPECT_FLOAT_EQ(b0.Vertices[1].Y, 0);
    // Band 3 (40..100) holds the tip and the two crossings at 40, top first.
    const TSeparatorBand& b3 = x->Band(3);
    EXPECT_FLOAT_EQ(b3.Vertices[0].X, 40);
    EXPECT_FLOAT_EQ(b3.Vertices[0].Y, 0);
    EXPECT_FLOAT_EQ(b3.Vertices[1].X, 60);
    EXPECT_FLOAT_EQ(b3.Vertices[2].X, 40);
    // The lower crossing lies on the slanted edge, at y = 10 * (60 - 40) / 55, about 3.64, which
    // tells it from the top one at y = 0.
    EXPECT_GT(b3.Vertices[2].Y, 0);
    double area = 0;
    for (int b = 0; b < 4; ++b)
        area += FanArea(x->Band(b));
    EXPECT_NEAR(area, PolygonArea(tri), 1e-3);
}

TEST(Splitter, ATriangleOverManyCellsKeepsItsArea)
{
    // Five uneven columns by four rows, one of them only 1 high. The triangle lies wholly inside
    // the grid, so nothing is clipped and the pieces must add up to its full area of 3296.
    const std::vector<float> cols = {0, 7.5f, 20, 33, 64, 100}, rows = {0, 12, 13, 50, 80};
    auto s = TRef<T2DSeparator>::Adopt(new T2DSeparator(cols, rows));
    const std::vector<TSepVertex> tri = {{3, 2, 0}, {97, 40, 255}, {20, 79, 128}};
    s->Split(tri, 0, 2);
    double area = 0;
    for (int r = 0; r < s->RowCount(); ++r)
        for (int c = 0; c < s->ColumnCount(); ++c)
            area += FanArea(s->GetCell(c, r));
    EXPECT_NEAR(area, PolygonArea(tri), 1e-2);
}

TEST(Splitter, CutsNearTheFloatRangeStayFinite)
{
    // Edge differences of such vertices overflow a float; the cut points must not.
    auto s = TRef<T2DSeparator>::Adopt(new T2DSeparator(kEdges3, kEdges3));
    // 3e38 - (-3e38) is 6e38, above the float maximum of about 3.4e38, so a plain float difference
    // would become infinite and spoil the interpolation.
    const std::vector<TSepVertex> tri = {{-3e38f, 10, 0}, {3e38f, 20, 255}, {3e38f, -3e38f, 9}};
    s->Split(tri, 0, 2);
    int seen = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            for (const TSepVertex& v : s->GetCell(c, r).Vertices) {
                EXPECT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.W));
                ++seen;
            }
    // Without this the test would also pass if the polygon were dropped and the loops saw no
    // vertices.
    EXPECT_GT(seen, 0);
}

TEST(Splitter, FewerThanTwoEdgesIsAnAssertion)
{
    const std::vector<float> one = {5};
    // One line bounds no band, so the constructor has to refuse it. The check accepts an exception
    // of any type, but the assertion must throw rather than end the process.
    EXPECT_ANY_THROW(TRef<TXSeparator>::Adopt(new TXSeparator(one)));
}

}  // namespace
}  // namespace kov::test
