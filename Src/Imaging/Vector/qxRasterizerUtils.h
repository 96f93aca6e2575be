// qxRasterizerUtils - vector drawing into 32-bit bitmaps: filling and stroking paths.
//
// TRasterHelper is a painting session on one bitmap: a colour, an optional affine transform, a
// clip rectangle, fills by the non-zero or even-odd rule and strokes of a width, over the
// scanline rasterizer. Curves are flattened in pixel space. A helper belongs to one thread at a
// time; the bitmap it paints is the caller's between BeginPaint and EndPaint.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxPathData.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TDirectBitmap;
class TOutline;
class TRasterizer;

// A colour ramp along a line: a table of 1025 colours, index 0 at the line's start and 1024 at
// its end; points are projected perpendicularly onto the line. Set up with AddStop, SetLine and
// Build before a helper paints with it.
class TLinearGradient : public TRefObject {
public:
    // Inserted after the last stop whose position is not above position (0..1).
    void AddStop(float position, TColor32 color);
    void SetLine(const TPointF& p0, const TPointF& p1);
    // Fills the table from the stops, their alpha times opacity (0..1). No stop: opaque black;
    // one stop: its colour. Entries outside the stops stay as they were.
    void Build(float opacity);
    TColor32 ColorAt(const TPointF& p) const;
    TColor32 Entry(int32_t i) const { return FTable[size_t(i)]; }

private:
    struct TStop {
        float Position;
        TColor32 Color;
    };
    TPointF FOrigin;
    double FDx = 0, FDy = 0;      // the axis from start to end
    double FInvLength2 = 0;       // 1 / |axis|^2, 0 for a point
    TColor32 FTable[1025] = {};
    std::vector<TStop> FStops;
};

// Row-major for row vectors (x, y, 1): x' = m0 x + m3 y + m6, y' = m1 x + m4 y + m7.
struct TMatrix3 {
    float M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
TMatrix3 Matrix3Translate(float tx, float ty);
TMatrix3 Matrix3Scale(float sx, float sy);
TMatrix3 Matrix3Multiply(const TMatrix3& a, const TMatrix3& b);  // a, then b
TPointF Matrix3Apply(const TMatrix3& m, const TPointF& p);

class TRasterHelper : public TRefObject {
public:
    TRasterHelper();
    // Painting still open: assertion "Previous TRasterHelper.BeginPaint not Closed".
    void Dispose() override;

    // A new A8R8G8B8 bitmap filled with background. Assertions: still painting, or a side
    // below 1 ("TRasterHelper.BeginPaint: W or H = 0").
    void BeginPaint(int32_t width, int32_t height, TColor32 background);
    // The same over Color with alpha 0.
    void BeginPaint(int32_t width, int32_t height);
    // Paints into the caller's bitmap: A8R8G8B8, A8B8G8R8 or A8r8g8b8 (assertions otherwise).
    void BeginPaint(TDirectBitmap* bitmap);
    // The bitmap painted; the caller owns it (for BeginPaint(bitmap) it is the caller's own).
    TRef<TDirectBitmap> EndPaint();

    void SetTransform(const TMatrix3& m);
    void ResetTransform();

    // Fills the path (or strokes it inside StrokePath). False for a malformed path: one that
    // does not start with a move, a kind other than a move after a close, a curve cut short.
    bool DrawPath(const TPathData& path, bool evenOdd);
    // Strokes with square ends and straight joins; a width below 0.0001 draws nothing.
    bool StrokePath(const TPathData& path, float width, bool closed);

    TColor32 Color = 0xFFFFFFFF;
    TLinearGradient* Gradient = nullptr;  // not owned; when set it paints instead of Color
    TRect ClipRect{0, 0, 2147483647, 2147483647};

private:
    static void SpanWriter(void* data, TOutline* outline, int32_t row, int32_t first,
                           int32_t last, int16_t* coverage, int32_t high);
    void MoveStep(const TPointF& p);
    void LineStep(const TPointF& p);
    void FlushStroke();
    void FlattenQuad(const TPointF& a, const TPointF& b, const TPointF& c);
    void FlattenCubic(const TPointF& a, const TPointF& b, const TPointF& c, const TPointF& d);
    TPointF MapPoint(const TPathPoint& p) const;

    TRef<TRasterizer> FRasterizer;
    TRef<TOutline> FOutline;
    TRef<TDirectBitmap> FBitmap;
    bool FSwapRB = false;        // painting an A8B8G8R8 bitmap
    bool FPremultiplied = false;  // painting an A8r8g8b8 bitmap
    TMatrix3 FTransform;
    bool FUseTransform = false;
    int32_t FStrokeMode = 0;  // 0 fill, 1 closed stroke, 2 open stroke
    std::vector<TPointF> FStrokePoints;
    float FStrokeWidth = 0;
    int32_t FCurveSegments = 0;  // pieces made by flattening in this DrawPath
};

// Path builders.
void AddPathRect(TPathData& path, float x, float y, float w, float h);
// The rectangle grown by t (clockwise) and shrunk by t (counter-clockwise): the non-zero rule
// fills a frame 2t wide centred on the rectangle's border.
void AddPathFrame(TPathData& path, float x, float y, float w, float h, float t);
// Four cubic quarters from (cx + rx, cy) through the bottom, left and top.
void AddPathEllipse(TPathData& path, float cx, float cy, float rx, float ry);
// Rounded rectangles: corners as quadratics controlled by the corner, or as cubics.
void AddPathRoundRectQuad(TPathData& path, float x, float y, float w, float h, float r);
void AddPathRoundRect(TPathData& path, float x, float y, float w, float h, float r);
// The box of the points from the first that is not a close up to the next close; all zero for
// none.
TRectF GetPathBounds(const TPathData& path);

// One coordinate of a Bezier curve at t, in double precision.
double QuadBezier(double a, double b, double c, double t);
double CubicBezier(double a, double b, double c, double d, double t);

// Rectangle operations (right and bottom exclusive).
// The rectangle cut to clip, filled as TDirectBitmap::FillRect does; nothing when empty.
void FillRectClipped(TDirectBitmap* bitmap, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, TColor32 color, const TRect& clip);
// One-pixel frame: left column (without its bottom pixel) and top row (without its last pixel)
// in color1, right column and bottom row in color2; each clipped.
void DrawFrameRect(TDirectBitmap* bitmap, const TRect& r, TColor32 color1, TColor32 color2,
                   const TRect& clip);
// A vertical gradient over r cut to clip and the bitmap, channels in 16.16 fixed point from
// r's top, so a clipped part paints exactly as in the whole fill. Colours are written.
void FillVertGradient(TDirectBitmap* bitmap, const TRect& r, const TRect& clip, TColor32 color1,
                      TColor32 color2);

// The two-pixel bevel of themed controls over the whole bitmap (w x h), each part a plain
// TDirectBitmap::FillRect in this order, later parts winning where they overlap: top row
// (0, 0, w, 1) and left column (0, 1, 1, h) in outerLight, (1, 1, w-1, 2) and (1, 2, 2, h-1) in
// innerLight, bottom row (0, h-1, w, h) and right column (w-1, 0, w, h) in outerDark, (w-2, 1,
// w-1, h-2) and (1, h-2, w-1, h-1) in innerDark, the interior (2, 2, w-2, h-2) in fill.
void DrawBevelFrame(TDirectBitmap* bitmap, TColor32 outerLight, TColor32 innerLight,
                    TColor32 outerDark, TColor32 innerDark, TColor32 fill);
// A solid triangle height rows high at (x, y), one FillRect a row, k = height div 2 columns at
// its widest: rows j and height-1-j (j < k) are j + 1 wide, the middle row y + k is k wide.
// pointRight: the vertical side at column x; else at column x + k - 1. Rows off the bitmap are
// skipped, so a huge height costs only the bitmap's rows.
void DrawArrowTriangle(TDirectBitmap* bitmap, int32_t x, int32_t y, int32_t height,
                       TColor32 color, bool pointRight);

}  // namespace kov
