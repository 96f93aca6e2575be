// qxTriController - the tile controller through which transition renderers draw.
//
// A controller divides the target area into a grid of cells by column and row edges; each
// cell has a tile that turns triangles into drawing (the 3D tiles of the effecter, a recording
// tile in tests). The whole-grid tile cuts polygons along the grid with the splitter and hands
// the pieces to the cell tiles as fans. Not thread-safe: one drawing thread at a time. Tiles
// are made on demand and belong to the controller; pointers handed out are borrowed until the
// next SetGrid or ClearTiles.
#pragma once
#include "SysObj.h"
#include "qxTriangler2.h"
#include "qyTypes.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TEffController;
class TMultiTile;

// A vertex of a 3D triangle: x, y, z and a fourth value the tiles ignore.
struct TEffVertex3D {
    float X = 0, Y = 0, Z = 0, W = 0;
};

using TTriVertices = std::span<const TSepVertex, 3>;
using TTriVertices3D = std::span<const TEffVertex3D, 3>;
using TTriColors = std::span<const uint32_t, 3>;

class TEffTile : public TRefObject {
public:
    TEffTile(TEffController* owner, const TRect& rect, TPoint index)
        : Owner(owner), Rect(rect), Index(index)
    {
    }
    // Starts a batch; textured draws the slide texture, mode picks the blending variant (0
    // ordinary, 1 the texture taken as premultiplied when the vertex colour multiplies it).
    virtual void BeginDraw(bool textured, uint8_t mode) = 0;
    // Screen positions, textured at the same positions; W is the alpha 0 .. 255.
    virtual void AddTriangle(TTriVertices v) = 0;
    // Untextured; the W values are ignored. Colours are A8R8G8B8.
    virtual void AddColorTriangle(TTriVertices v, TTriColors colors) = 0;
    // The texture at the source positions drawn at the destination positions; the source W is
    // a grey level 0 .. 255 multiplied into the texture.
    virtual void AddTexturedTriangle(TTriVertices source, TTriVertices dest) = 0;
    virtual void AddColorTriangle3D(TTriVertices3D v, TTriColors colors) = 0;
    virtual void AddTexturedTriangle3D(TTriVertices source, TTriVertices3D dest) = 0;
    // Draws the batch.
    virtual void EndDraw() = 0;

    TEffController* Owner = nullptr;  // not owned
    TRect Rect;
    TPoint Index;  // column, row
};

class TEffController : public TRefObject {
public:
    // Frees every tile.
    void Dispose() override;
    // Frees all tiles and takes columns + 1 column edges and rows + 1 row edges (the spans
    // must hold them, and both counts be at least 1: assertions).
    void SetGrid(std::span<const float> columnEdges, int32_t columns,
                 std::span<const float> rowEdges, int32_t rows);
    // The tile of a cell, made on first request; column and row inside the grid (assertion).
    TEffTile* GetTile(int32_t column, int32_t row);
    // The whole-grid tile, made on first request (assertion without a grid).
    TMultiTile* GetWholeTile();
    // The truncated outer edges; all zero without a grid.
    TRect GetBounds() const;
    // Frees every cell tile and the whole tile.
    void ClearTiles();
    // The rectangle drawing is clipped to.
    virtual TRect GetClipRect() = 0;

    int32_t Columns() const { return FColumns; }
    int32_t Rows() const { return FRows; }
    const std::vector<float>& ColumnEdges() const { return FColumnEdges; }
    const std::vector<float>& RowEdges() const { return FRowEdges; }

protected:
    // A new tile for the cell (the caller takes the reference).
    virtual TRef<TEffTile> CreateTile(const TRect& rect, TPoint index) = 0;

private:
    TRef<TMultiTile> FWholeTile;
    std::vector<float> FColumnEdges, FRowEdges;
    int32_t FColumns = 0, FRows = 0;
    std::vector<TRef<TEffTile>> FTiles;  // column-major: column x rows + row
};

// The tile of the whole grid: cuts what it is given along the grid and draws each cell's
// pieces through the cell's tile as fans. Takes plain triangles only.
class TMultiTile : public TEffTile {
public:
    // controller must be given (assertion); the rectangle is its bounds.
    explicit TMultiTile(TEffController* controller);
    void Dispose() override;
    // Empties the splitter; both arguments are ignored (the cells draw textured in mode 0).
    void BeginDraw(bool textured, uint8_t mode) override;
    void AddTriangle(TTriVertices v) override;
    // The other drawing operations are assertions ("Not Supported Yet").
    void AddColorTriangle(TTriVertices v, TTriColors colors) override;
    void AddTexturedTriangle(TTriVertices source, TTriVertices dest) override;
    void AddColorTriangle3D(TTriVertices3D v, TTriColors colors) override;
    void AddTexturedTriangle3D(TTriVertices source, TTriVertices3D dest) override;
    // Every cell tile is begun and ended (rows outer, columns inner), even without pieces.
    void EndDraw() override;

private:
    TRef<T2DSeparator> FSeparator;
};

}  // namespace kov
