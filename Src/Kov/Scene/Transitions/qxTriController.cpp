// qxTriController - grid, cell tiles and the whole-grid tile.
#include "qxTriController.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

namespace {

// Divides the target into grid cells and carries triangles to the tiles that draw them. SetGrid
// comes first, as it fixes the edges and empties the tile slots, which GetTile then fills on
// demand. The whole-grid tile gathers triangles cut along the same edges, and its EndDraw replays
// the pieces into the cell tiles. Replacing the grid drops all these tiles, so none outlives the
// edges it was made from.
int32_t TruncEdge(float v)
{
    // Edges come from rectangles, but a float beyond the integer range must not be undefined.
    if (!(v > -2147483648.0f))
        return INT32_MIN;
    // As a float this limit rounds up to 2^31, so every value that passes fits the cast below.
    if (!(v < 2147483647.0f))
        return INT32_MAX;
    return int32_t(v);
}

}  // namespace

void TEffController::Dispose()
{
    ClearTiles();
    TRefObject::Dispose();
}

void TEffController::SetGrid(std::span<const float> columnEdges, int32_t columns,
                             std::span<const float> rowEdges, int32_t rows)
{
    KOV_ASSERT_MSG(columns >= 1 && rows >= 1 && columnEdges.size() > size_t(columns) &&
                       rowEdges.size() > size_t(rows),
                   "TEffController.SetGrid: edges missing");
    // Must run before the counts change, since it walks the slots by the old ones.
    ClearTiles();
    FColumns = columns;
    FRows = rows;
    FColumnEdges.assign(columnEdges.begin(), columnEdges.begin() + columns + 1);
    FRowEdges.assign(rowEdges.begin(), rowEdges.begin() + rows + 1);
    FTiles.assign(size_t(columns) * size_t(rows), nullptr);
}

TEffTile* TEffController::GetTile(int32_t column, int32_t row)
{
    // The unsigned casts turn a negative index into a huge one, so one comparison checks both
    // ends.
    KOV_ASSERT_MSG(uint32_t(column) < uint32_t(FColumns) && uint32_t(row) < uint32_t(FRows),
                   "TEffController.GetTile: cell out of range");
    // With 3 rows, column 2 and row 1 land in slot 2 x 3 + 1 = 7.
    TRef<TEffTile>& slot = FTiles[size_t(column) * size_t(FRows) + size_t(row)];
    if (!slot) {
        const size_t c = size_t(column), r = size_t(row);
        const TRect rect{TruncEdge(FColumnEdges[c]), TruncEdge(FRowEdges[r]),
                         TruncEdge(FColumnEdges[c + 1]), TruncEdge(FRowEdges[r + 1])};
        slot = CreateTile(rect, {column, row});
    }
    return slot.Get();
}

TMultiTile* TEffController::GetWholeTile()
{
    if (!FWholeTile)
        FWholeTile = TRef<TMultiTile>::Adopt(new TMultiTile(this));
    return FWholeTile.Get();
}

TRect TEffController::GetBounds() const
{
    if (FColumns <= 0 || FRows <= 0)
        return {};
    return {TruncEdge(FColumnEdges.front()), TruncEdge(FRowEdges.front()),
            TruncEdge(FColumnEdges.back()), TruncEdge(FRowEdges.back())};
}

// Empties the slots but keeps their number, so GetTile can refill them under the same grid. Before
// any grid both counts are 0 and the loops do nothing.
void TEffController::ClearTiles()
{
    for (int32_t r = 0; r < FRows; ++r)
        for (int32_t c = 0; c < FColumns; ++c)
            FTiles[size_t(c) * size_t(FRows) + size_t(r)].Reset();
    FWholeTile.Reset();
}

// The whole tile

TMultiTile::TMultiTile(TEffController* controller)
    : TEffTile(controller, controller ? controller->GetBounds() : TRect{}, {0, 0})
{
    // The base initialiser runs before this check, which is why it tests the pointer for itself.
    KOV_ASSERT_MSG(controller != nullptr, "TMultiTile: no controller");
    FSeparator = TRef<T2DSeparator>::Adopt(
        new T2DSeparator(controller->ColumnEdges(), controller->RowEdges()));
}

void TMultiTile::Dispose()
{
    FSeparator.Reset();
    TEffTile::Dispose();
}

void TMultiTile::BeginDraw(bool, uint8_t)
{
    FSeparator->Clear();
}

// Only cuts and stores; the cell tiles see nothing until EndDraw.
void TMultiTile::AddTriangle(TTriVertices v)
{
    FSeparator->Split(v, 0, 2);
}

void TMultiTile::AddColorTriangle(TTriVertices, TTriColors)
{
    KOV_ASSERT_MSG(false, "Not Supported Yet");
}

void TMultiTile::AddTexturedTriangle(TTriVertices, TTriVertices)
{
    KOV_ASSERT_MSG(false, "Not Supported Yet");
}

void TMultiTile::AddColorTriangle3D(TTriVertices3D, TTriColors)
{
    KOV_ASSERT_MSG(false, "Not Supported Yet");
}

void TMultiTile::AddTexturedTriangle3D(TTriVertices, TTriVertices3D)
{
    KOV_ASSERT_MSG(false, "Not Supported Yet");
}

void TMultiTile::EndDraw()
{
    for (int32_t r = 0; r < Owner->Rows(); ++r)
        for (int32_t c = 0; c < Owner->Columns(); ++c) {
            const TSeparatorBand& cell = FSeparator->GetCell(c, r);
            TEffTile* tile = Owner->GetTile(c, r);
            tile->BeginDraw(true, 0);
            int32_t start = 0;
            // PolyEnds holds running end positions in the shared vertex list. Ends 4 and 7 mean a
            // quad, drawn as (0, 1, 2) and (0, 2, 3), then the triangle (4, 5, 6). Fans suffice
            // because a triangle cut by straight grid lines leaves convex pieces; a piece of fewer
            // than 3 vertices draws nothing.
            for (int32_t end : cell.PolyEnds) {
                const TSepVertex* p = cell.Vertices.data() + start;
                for (int32_t k = 2; k < end - start; ++k) {
                    const TSepVertex tri[3] = {p[0], p[k - 1], p[k]};
                    tile->AddTriangle(tri);
                }
                start = end;
            }
            tile->EndDraw();
        }
    FSeparator->Clear();
}

}  // namespace kov
