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
    bool FSwapRB = false;  // painting an A8B8G8R8 bitmap
    TMatrix3 FTransform;
    bool FUseTransform = false;
    int32_t FStrokeMode = 0;  // 0 fill, 1 closed stroke, 2 open stroke
    std::vector<TPointF> FStrokePoints;
    float FStrokeWidth = 0;
};

// Path builders.
void AddPathRect(TPathData& path, float x, float y, float w, float h);
// The box of the points from the first that is not a close up to the next close; all zero for
// none.
TRectF GetPathBounds(const TPathData& path);

// One coordinate of a Bezier curve at t, in double precision.
double QuadBezier(double a, double b, double c, double t);
double CubicBezier(double a, double b, double c, double d, double t);

}  // namespace kov
