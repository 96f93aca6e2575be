// qxTriangler2 - the vertex of transition geometry and the polygon grid splitter.
//
// Geometry generators hand out triangles of TSepVertex; the grid splitter cuts convex polygons
// along vertical and horizontal grid lines so that every piece lies in one cell, interpolating
// W along cut edges. A splitter belongs to one thread at a time; what it hands out is borrowed
// until its next Split or Clear.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

// 12 bytes: position in screen pixels and W, a shade or mask value 0 .. 255.
struct TSepVertex {
    float X = 0;
    float Y = 0;
    float W = 0;
};
static_assert(sizeof(TSepVertex) == 12);

// Receives the triangles of a generator; the vertices are valid during the call only.
using TTriangleProc = std::function<void(const TSepVertex& a, const TSepVertex& b,
                                         const TSepVertex& c)>;

// The output of one band (one cell of the grid splitter): polygon pieces back to back. Piece k
// spans the vertices from PolyEnds[k - 1] (0 for the first) to PolyEnds[k] - 1.
struct TSeparatorBand {
    std::vector<TSepVertex> Vertices;
    std::vector<int32_t> PolyEnds;
    int32_t VertexCount() const { return int32_t(Vertices.size()); }
    int32_t PolyEndCount() const { return int32_t(PolyEnds.size()); }
    // Counts to 0; the room stays for the next frame.
    void Clear()
    {
        Vertices.clear();
        PolyEnds.clear();
    }
};

// Cuts polygons along one axis into the bands between consecutive edges.
class TXSeparator : public TRefObject {
public:
    // edges: at least two positions (assertion otherwise), meant in increasing order; edges out
    // of order give odd pieces but never a hang.
    explicit TXSeparator(std::span<const float> edges);

    // Cut the convex polygon vertices[first .. last] along X or along Y; the pieces are
    // appended to the bands. Vertices outside the outermost edges are dropped; a polygon with
    // a vertex that is not a finite number within the float range is dropped whole (positions
    // come from show options). A range outside vertices is an assertion.
    void SplitX(std::span<const TSepVertex> vertices, int32_t first, int32_t last);
    void SplitY(std::span<const TSepVertex> vertices, int32_t first, int32_t last);
    // Empties every band.
    void Clear();

    int32_t BandCount() const { return FN; }
    // Borrowed until the next split or clear. index in 0 .. BandCount() - 1 (assertion).
    const TSeparatorBand& Band(int32_t index) const;

private:
    template <bool AlongX>
    void Split(std::span<const TSepVertex> vertices, int32_t first, int32_t last);
    int32_t CodeOf(float v);
    void Emit(const TSepVertex& p, int32_t code);
    template <bool AlongX>
    void MoveTo(const TSepVertex& v, int32_t code, bool closing);

    std::vector<float> FEdges;  // N + 3: a sentinel, the N + 1 positions, a sentinel
    std::vector<TSeparatorBand> FBands;
    int32_t FN = 0;
    TSepVertex FCurrent;
    int32_t FCurrentCode = 0;
    int32_t FEmitted = 0;
    int32_t FSearch = 0;  // the band the next code search starts from (-1 .. N)
};

// Cuts polygons into the cells of a grid: first into rows, then each row into columns.
class T2DSeparator : public TRefObject {
public:
    // Both need at least two positions (assertion otherwise).
    T2DSeparator(std::span<const float> columnEdges, std::span<const float> rowEdges);
    void Dispose() override;

    // Cuts the convex polygon vertices[first .. last] (in order) into the cells; the pieces
    // are appended to the cells. Same rules as TXSeparator.
    void Split(std::span<const TSepVertex> vertices, int32_t first, int32_t last);
    // The pieces of a cell, borrowed until the next Split or Clear; column and row inside the
    // grid (assertion).
    const TSeparatorBand& GetCell(int32_t column, int32_t row) const;
    void Clear();

    int32_t ColumnCount() const { return FColumnCount; }
    int32_t RowCount() const { return FRowCount; }

private:
    TRef<TXSeparator> FRows;
    std::vector<TRef<TXSeparator>> FColumns;  // one per row
    int32_t FColumnCount = 0, FRowCount = 0;
};

}  // namespace kov
