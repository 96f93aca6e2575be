// qxRasterizer - the polygon core of software vector drawing: outlines and the scanline
// rasterizer.
//
// TOutline collects closed polygons as edges in fixed point (16 units a pixel); TRasterizer
// turns an outline into anti-aliased coverage, one pixel row at a time, and hands each run of
// covered pixels to the outline's span procedure. Neither knows colours or bitmaps: the span
// procedure paints. The non-zero rule takes each pixel's coverage from the exact area the
// edges enclose in it; the even-odd rule counts 16 x 16 sub-samples a pixel, because an area
// sum cannot tell two layers of one cell from one (see Render). An outline and a rasterizer belong to one thread at a time; both keep their
// arrays between uses and only grow them.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <utility>
#include <vector>

namespace kov {

struct TPointF;
class TOutline;

// (data, outline, row, first, last, coverage, high): one run of covered pixels of row, columns
// first .. last (inclusive), every cell 1 .. 256. coverage is the whole row array, high its last
// index. The rasterizer clears cells first .. last after the call.
using TSpanProc = void (*)(void* data, TOutline* outline, int32_t row, int32_t first,
                           int32_t last, int16_t* coverage, int32_t high);

struct TOutlineEdge {
    int32_t X0 = 0;     // fixed-point x of the upper end
    int32_t Y0 = 0;     // fixed-point y of the upper end
    int32_t Dy = 0;     // signed height in sub-scanlines: its sign is the winding direction
    float Slope = 0;    // x units per sub-scanline downward
    int32_t X1 = 0;     // fixed-point x of the lower end
};

class TOutline : public TRefObject {
public:
    TOutline();

    // No edges; closed. The arrays keep their capacity.
    void Reset();
    // Starts a contour, first closing an open one back to its start.
    void MoveTo(const TPointF& p);
    // The edge from the last point to p. Raises the assertion "TOutline.AddPoint Error: No Start
    // Point or Closed Outline" when no contour is open.
    void AddPoint(const TPointF& p);
    // Closes an open contour and orders the edges by their upper end.
    void Close();

    int32_t EdgeCount() const { return FEdgeCount; }
    const TOutlineEdge& Edge(int32_t i) const { return FEdges[size_t(i)]; }
    bool IsClosed() const { return FClosed; }

    bool EvenOdd = false;            // the fill rule: even-odd, else non-zero winding
    TSpanProc SpanProc = nullptr;    // not owned
    void* SpanData = nullptr;        // not owned

private:
    friend class TRasterizer;
    void AddFixed(int32_t x, int32_t y);
    void CloseContour();

    std::vector<TOutlineEdge> FEdges;
    int32_t FEdgeCount = 0;
    bool FClosed = true;
    float FStartX = 0, FStartY = 0;
    int32_t FLastX = 0, FLastY = 0;
    std::vector<int32_t> FSortIndex;
    // The box of the kept edges, fixed point; empty (min above max) without edges.
    int32_t FMinX = 0, FMinY = 0, FMaxX = -1, FMaxY = -1;
};

class TRasterizer : public TRefObject {
public:
    TRasterizer();
    // Closes the outline, then calls its span procedure for every run of covered pixels inside
    // 0 .. width-1 x 0 .. height-1, rows top to bottom, runs left to right. Nothing without a
    // span procedure or edges.
    //
    // Non-zero: a pixel's coverage is the area inside the outline, exact for the pixel's part of
    // each edge, its absolute winding-weighted sum capped at a whole pixel (two contours of one
    // direction both half-covering a pixel in the same place count as one whole pixel, as in
    // every area-accumulating rasterizer). Even-odd: 16 x 16 sub-samples a pixel.
    void Render(TOutline* outline, int32_t width, int32_t height);

private:
    void RenderArea(int32_t width, int32_t height);
    void RenderSampled(int32_t width, int32_t height);
    void AreaPiece(double x0, double y0, double x1, double y1, float dir);
    void AreaLine(float x0, float y0, float x1, float y1, float dir);
    void EmitAreaRow(int32_t row, float* cells);
    void GrowCoverage(int32_t width);
    void Accumulate(int32_t x, int32_t dir);
    void Flush(int32_t row);

    TOutline* FOutline = nullptr;
    std::vector<int32_t> FActive;
    std::vector<int32_t> FActiveX;
    int32_t FActiveCount = 0;
    int32_t FFillMask = -1;
    std::vector<std::pair<int32_t, int32_t>> FPairs;  // (x, edge) for the general sort
    std::vector<int16_t> FCoverage;
    std::vector<int32_t> FSpanDelta;  // steps of whole cells, summed into FCoverage by Flush
    int32_t FRightLimit = 0;
    int32_t FCursorX = 0;
    int32_t FWinding = 0;
    int32_t FEntryDir = 0;
    int32_t FFirstTouched = 2147483647;
    int32_t FLastTouched = 0;
    // The area path: per band of rows, each cell's change of the covered area from the cell on
    // its left, summed along the row when it is emitted.
    std::vector<float> FArea;
    int32_t FAreaLeft = 0;     // the band's first column
    int32_t FAreaWidth = 0;    // its columns; a row of FArea has two more
    int32_t FAreaTop = 0;      // the band's first row
    int32_t FAreaRows = 0;
};

// The fixed-point value of a float coordinate: x 16, rounded half to even, clamped to +-2^30
// (NaN gives 0).
int32_t PointToFixed(float v);

}  // namespace kov
