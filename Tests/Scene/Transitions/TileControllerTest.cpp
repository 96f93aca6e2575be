// The tile controller: cells, truncated rectangles, the whole tile's fans, fresh tiles.
#include "TransitionTestSupport.h"
#include "qyExceptions.h"
#include <gtest/gtest.h>
#include <string>

namespace kov::test {
namespace {

// Gives small grids and hand-placed triangles to the recording controller and reads back cell
// rectangles, batches and clipped pieces. Cells are made on first request and kept until SetGrid
// replaces the grid. The whole tile takes one batch between BeginDraw and EndDraw and spreads it
// over the cells. Cells outside the grid, missing edges and unsupported triangle kinds end in
// EAssertionFailed.
TEST(TileController, OneCellGridAndItsBounds)
{
    TRecordingController c;
    EXPECT_EQ(c.GetBounds().Right, 0) << "no grid, no bounds";
    c.SetRect({0, 0, 800, 600});
    const TRect r = c.GetTile(0, 0)->Rect;
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Right, 800);
    EXPECT_EQ(r.Bottom, 600);
    EXPECT_EQ(c.GetTile(0, 0), c.GetTile(0, 0)) << "made once";
    // One step past the last cell and one before the first, in each direction.
    for (auto [col, row] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}})
        EXPECT_THROW(c.GetTile(col, row), EAssertionFailed) << col << "," << row;
    const TRect b = c.GetBounds();
    EXPECT_EQ(b.Right, 800);
    EXPECT_EQ(b.Bottom, 600);
}

TEST(TileController, CellRectanglesAreTruncated)
{
    TRecordingController c;
    // Truncation goes towards zero: -0.5 becomes 0, where rounding down would give -1, and 10.9
    // becomes 10.
    const float cols[] = {10.9f, 20.9f}, rows[] = {-0.5f, 5.99f};
    c.SetGrid(cols, 1, rows, 1);
    const TRect r = c.GetTile(0, 0)->Rect;
    EXPECT_EQ(r.Left, 10);
    EXPECT_EQ(r.Right, 20);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Bottom, 5);
}

TEST(TileController, WholeTileHandsEachCellItsClippedPieceAsAFan)
{
    TRecordingController c;
    const float cols[] = {0, 100, 200, 300}, rows[] = {0, 100};
    c.SetGrid(cols, 3, rows, 1);
    TMultiTile* whole = c.GetWholeTile();
    whole->BeginDraw(false, 1);
    // A triangle across the border of the first two cells.
    const TSepVertex tri[3] = {{50, 10, 0}, {150, 10, 200}, {50, 90, 0}};
    whole->AddTriangle(tri);
    whole->EndDraw();
    TRecordingTile* left = c.Cell(0, 0);
    TRecordingTile* right = c.Cell(1, 0);
    TRecordingTile* empty = c.Cell(2, 0);
    for (TRecordingTile* t : {left, right, empty}) {
        EXPECT_EQ(t->Log, "BE") << "every cell is begun and ended";
        EXPECT_TRUE(t->Textured);
        // The cells are begun textured and with mode 0, although the whole tile was begun with
        // false and 1.
        EXPECT_EQ(t->Mode, 0);
    }
    // Left: a quadrilateral (two fan triangles), right: the tip.
    EXPECT_EQ(left->Triangles.size(), 2u);
    EXPECT_EQ(right->Triangles.size(), 1u);
    EXPECT_TRUE(empty->Triangles.empty());
    // The cut at x = 100 meets the slanted side at y = 50, leaving 3000 on the left and 1000 on
    // the right.
    EXPECT_NEAR(left->Area() + right->Area(), 0.5 * 100 * 80, 1e-2);
    // Fans turn around the piece's first vertex.
    EXPECT_FLOAT_EQ(left->Triangles[0].V[0].X, left->Triangles[1].V[0].X);
    // The second triangle starts where the first ended, so the fan has neither gap nor overlap.
    EXPECT_FLOAT_EQ(left->Triangles[0].V[2].X, left->Triangles[1].V[1].X);
    // W is interpolated where the cut runs: alpha 100 at x = 100.
    for (const auto& t : right->Triangles)
        for (const TSepVertex& v : t.V)
            if (v.X == 100) {
                // W runs from 0 at x = 50 to 200 at x = 150, so both cut points get half.
                EXPECT_FLOAT_EQ(v.W, 100);
            }
    // The whole tile starts empty again.
    whole->BeginDraw(true, 0);
    whole->EndDraw();
    // Had the earlier triangle been kept, this empty batch would have handed it out again and the
    // count would be four.
    EXPECT_EQ(left->Triangles.size(), 2u);
}

TEST(TileController, WholeTileTakesPlainTrianglesOnly)
{
    TRecordingController c({0, 0, 10, 10});
    TMultiTile* whole = c.GetWholeTile();
    const TSepVertex v[3] = {};
    const uint32_t colors[3] = {};
    const TEffVertex3D v3[3] = {};
    // Looks at the message as well as the type, since other failed checks throw the same class. A
    // call that does not throw gives false.
    auto notSupported = [](auto call) {
        try {
            call();
        } catch (const EAssertionFailed& e) {
            return std::string(e.what()).find("Not Supported Yet") != std::string::npos;
        }
        return false;
    };
    EXPECT_TRUE(notSupported([&] { whole->AddColorTriangle(v, colors); }));
    EXPECT_TRUE(notSupported([&] { whole->AddTexturedTriangle(v, v); }));
    EXPECT_TRUE(notSupported([&] { whole->AddColorTriangle3D(v3, colors); }));
    EXPECT_TRUE(notSupported([&] { whole->AddTexturedTriangle3D(v, v3); }));
}

TEST(TileController, SetGridFreesTheTilesAndTheNextRequestMakesFreshOnes)
{
    TRecordingController c({0, 0, 100, 100});
    c.GetTile(0, 0);
    c.GetWholeTile();
    // Only the cell is counted; the whole tile is not.
    EXPECT_EQ(c.Made, 1);
    const float cols[] = {0, 50, 100}, rows[] = {0, 100};
    c.SetGrid(cols, 2, rows, 1);
    EXPECT_EQ(c.GetTile(1, 0)->Rect.Left, 50);
    // The new grid has two cells but only the requested one has been made, so the count rises by
    // one.
    EXPECT_EQ(c.Made, 2);
    EXPECT_EQ(c.GetWholeTile()->Rect.Right, 100);
    // Three columns need four edges and cols holds three.
    EXPECT_THROW(c.SetGrid(cols, 3, rows, 1), EAssertionFailed) << "edges missing";
}

}  // namespace
}  // namespace kov::test
