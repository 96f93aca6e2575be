// qxAffineUtils - a picture's placed quadrilateral and the destination columns it covers in a
// band of rows.
//
// Drawing a picture under an affine placement walks the destination row by row; the quad says
// which columns of a row may be touched. Plain values; any thread.
#pragma once
#include "Dev3DMath.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

// One edge of the quad: the end with the smaller y, the slope dx/dy (0 when horizontal), and
// its box in whole pixels (top = floor of the smaller y, bottom = ceiling of the larger y, left
// and right likewise).
struct TQuadEdge {
    TPointF Start;
    float Slope = 0;
    int32_t Top = 0, Bottom = 0, Left = 0, Right = 0;
};

struct TAffineQuad {
    int32_t SourceWidth = 0, SourceHeight = 0;
    TPlaneBasis Frame;
    TQuadEdge Edges[4];
    TRect BoundingBox;  // the union of the edges' boxes
};

// Places the source rectangle (0, 0, width, height) by origin + s x axisX + t x axisY; false for
// parallel axes (or a placement beyond the 32-bit pixel range), which draw nothing.
bool InitAffineQuad(TAffineQuad& quad, int32_t width, int32_t height, TPointF origin,
                    TVec2F axisX, TVec2F axisY);
// The columns first .. last the quad may cover in the rows [y0, y1): every edge overlapping the
// band contributes its x at y0 and y1, kept inside its own box. False when the band misses the
// bounding box.
bool QuadRowRange(const TAffineQuad& quad, int32_t y0, int32_t y1, int32_t& first,
                  int32_t& last);

}  // namespace kov
