// qxRasterizerUtils - filling and stroking paths into 32-bit bitmaps.
#include "qxRasterizerUtils.h"
#include "qxRasterizer.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Paths of moves, lines and Bezier curves become antialiased pixels in a 32-bit bitmap. DrawPath
// maps the points through the transform, flattens curves into short lines and passes the steps
// either straight to the outline, for a fill, or to a point list that FlushStroke widens into an
// outline. The rasterizer scans the outline and calls SpanWriter back with runs of coverage, which
// are blended in Color. Drawing belongs between BeginPaint and EndPaint, and a set FBitmap marks a
// paint in progress. Outline, stroke points and stroke mode are working state shared by these
// steps.
constexpr float kFarCoordinate = 67108864.0f;  // keeps fixed point far from int32's ends
constexpr float kFlatTolerance = 2.0f;         // chord extent, pixels
// Limits the depth of the halving, so the recursion ends even for a curve that does not pass the
// flatness test.
constexpr int32_t kFlattenBudget = 32;

// NaN is caught first because std::clamp would pass it through, and the flatness tests, false for
// NaN, would then halve a curve down to the full budget. The limit is 2^26 pixels, which at 16
// sub-samples makes 2^30.
float ClampCoordinate(float v)
{
    if (std::isnan(v))
        return 0;
    return std::clamp(v, -kFarCoordinate, kFarCoordinate);
}

}  // namespace

TMatrix3 Matrix3Translate(float tx, float ty)
{
    return {{1, 0, 0, 0, 1, 0, tx, ty, 1}};
}

TMatrix3 Matrix3Scale(float sx, float sy)
{
    return {{sx, 0, 0, 0, sy, 0, 0, 0, 1}};
}

// Points are row vectors, so the product applies a first and b second: Scale(2, 2) times
// Translate(10, 0) takes (1, 1) to (12, 2), the opposite order to (22, 2).
TMatrix3 Matrix3Multiply(const TMatrix3& a, const TMatrix3& b)
{
    TMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.M[i * 3 + j] = a.M[i * 3] * b.M[j] + a.M[i * 3 + 1] * b.M[3 + j] +
                             a.M[i * 3 + 2] * b.M[6 + j];
    return r;
}

// The third column is not used: the matrix is taken as affine, with the translation in M[6] and
// M[7].
TPointF Matrix3Apply(const TMatrix3& m, const TPointF& p)
{
    return {m.M[0] * p.X + m.M[3] * p.Y + m.M[6], m.M[1] * p.X + m.M[4] * p.Y + m.M[7]};
}

double QuadBezier(double a, double b, double c, double t)
{
    const double u = 1 - t;
    return u * u * a + 2 * t * u * b + t * t * c;
}

double CubicBezier(double a, double b, double c, double d, double t)
{
    const double u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}

// The figure returns to its start by a line, not by pkClose, so an open stroke draws the fourth
// side too and GetPathBounds goes on into points added afterwards.
void AddPathRect(TPathData& path, float x, float y, float w, float h)
{
    AddPathPoint(path, x, y, pkMoveTo);
    AddPathPoint(path, x + w, y, pkLineTo);
    AddPathPoint(path, x + w, y + h, pkLineTo);
    AddPathPoint(path, x, y + h, pkLineTo);
    AddPathPoint(path, x, y, pkLineTo);
}

// Covers the first figure up to its pkClose, after skipping leading closes. Control points count
// like end points, so the box of a curve can be larger than the curve.
TRectF GetPathBounds(const TPathData& path)
{
    int32_t i = 0;
    while (i < path.Count && path.Points[size_t(i)].Kind == pkClose)
        ++i;
    if (i >= path.Count)
        return {};
    TRectF r{path.Points[size_t(i)].X, path.Points[size_t(i)].Y, path.Points[size_t(i)].X,
             path.Points[size_t(i)].Y};
    for (; i < path.Count && path.Points[size_t(i)].Kind != pkClose; ++i) {
        const TPathPoint& p = path.Points[size_t(i)];
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

TRasterHelper::TRasterHelper()
    : FRasterizer(New<TRasterizer>()), FOutline(New<TOutline>())
{
    FOutline->SpanProc = &TRasterHelper::SpanWriter;
    // A plain pointer, not a reference: the helper owns the outline, and a counted reference back
    // would keep both alive.
    FOutline->SpanData = this;
}

void TRasterHelper::Dispose()
{
    if (FBitmap)
        AssertFailed("Previous TRasterHelper.BeginPaint not Closed", __FILE__, __LINE__);
    FOutline.Reset();
    FRasterizer.Reset();
    TRefObject::Dispose();
}

void TRasterHelper::BeginPaint(int32_t width, int32_t height, TColor32 background)
{
    if (FBitmap)
        AssertFailed("Previous TRasterHelper.BeginPaint not Closed", __FILE__, __LINE__);
    if (width < 1 || height < 1)
        AssertFailed("TRasterHelper.BeginPaint: W or H = 0", __FILE__, __LINE__);
    FBitmap = New<TDirectBitmap>(width, height, A8R8G8B8);
    FBitmap->FillRect({0, 0, width, height}, background);
    FSwapRB = false;
}

// The background is the current Color made fully transparent, so Color has to be set before this
// call.
void TRasterHelper::BeginPaint(int32_t width, int32_t height)
{
    BeginPaint(width, height, SetColor32Alpha(Color, 0));
}

void TRasterHelper::BeginPaint(TDirectBitmap* bitmap)
{
    if (FBitmap)
        AssertFailed("Previous TRasterHelper.BeginPaint not Closed", __FILE__, __LINE__);
    if (!bitmap)
        AssertFailed("ABitmap Parameter Not Assigned", __FILE__, __LINE__);
    // SpanWriter addresses four bytes per pixel and handles red and blue in two orders, which
    // limits the formats accepted. The bitmap is painted over as it stands, without a background
    // fill.
    TPixelFormat* f = bitmap->PixelFormat();
    if (f != A8R8G8B8 && f != A8B8G8R8 &&
        f != A8r8g8b8)
        AssertFailed("Ivalid ABitmap PixelFormat", __FILE__, __LINE__);
    FBitmap = TRef<TDirectBitmap>::Share(bitmap);
    FSwapRB = f == A8B8G8R8;
}

TRef<TDirectBitmap> TRasterHelper::EndPaint()
{
    if (!FBitmap)
        AssertFailed("No Previous Call of TRasterHelper.BeginPaint", __FILE__, __LINE__);
    TRef<TDirectBitmap> b;
    // The swap hands the reference to the caller and empties FBitmap, which lets the next
    // BeginPaint or Dispose pass its check.
    b.Swap(FBitmap);
    return b;
}

void TRasterHelper::SetTransform(const TMatrix3& m)
{
    FTransform = m;
    FUseTransform = true;
}

void TRasterHelper::ResetTransform()
{
    FTransform = TMatrix3();
    FUseTransform = false;
}

// Mapping comes before flattening and stroking, so the curve tolerance and the stroke width are in
// bitmap pixels: under a scale of 2, a width of 3 still draws 3 pixels. Control points may be
// mapped like end points because an affine map of them maps the whole curve.
TPointF TRasterHelper::MapPoint(const TPathPoint& p) const
{
    TPointF q{p.X, p.Y};
    if (FUseTransform)
        q = Matrix3Apply(FTransform, q);
    return {ClampCoordinate(q.X), ClampCoordinate(q.Y)};
}

// A fill lets the outline close the previous figure; a stroke has to widen the points gathered so
// far before a new list starts.
void TRasterHelper::MoveStep(const TPointF& p)
{
    if (FStrokeMode == 0) {
        FOutline->MoveTo(p);
        return;
    }
    FlushStroke();
    FStrokePoints.push_back(p);
}

void TRasterHelper::LineStep(const TPointF& p)
{
    if (FStrokeMode == 0)
        FOutline->AddPoint(p);
    else
        FStrokePoints.push_back(p);
}

// Walks the points forward and then backward, shifting each segment sideways by half the width.
// Reversing the direction flips the shift, so the two passes trace opposite sides. An open stroke
// (mode 2) joins them into one loop with straight ends; a closed one (mode 1) makes two rings of
// opposite direction, and the non-zero rule fills the band between. A single point draws nothing.
void TRasterHelper::FlushStroke()
{
    const size_t n = FStrokePoints.size();
    if (n >= 2) {
        const float half = FStrokeWidth / 2;
        auto offsetOf = [half](const TPointF& a, const TPointF& b) {
            const float dx = b.X - a.X, dy = b.Y - a.Y;
            const float len = std::sqrt(dx * dx + dy * dy);
            if (len == 0)
                return TPointF{0, 0};
            // The direction turned by a quarter and scaled to half the width: from (0, 0) to (10,
            // 0) at width 4 this is (0, -2), and (0, 2) on the way back, a band 4 high.
            return TPointF{dy / len * half, -dx / len * half};
        };
        auto pass = [&](bool forward, bool startWithMove) {
            for (size_t j = 0; j + 1 < n; ++j) {
                const TPointF& a = FStrokePoints[forward ? j : n - 1 - j];
                const TPointF& b = FStrokePoints[forward ? j + 1 : n - 2 - j];
                const TPointF o = offsetOf(a, b);
                const TPointF pa{a.X + o.X, a.Y + o.Y};
                if (j == 0 && startWithMove)
                    FOutline->MoveTo(pa);
                else
                    FOutline->AddPoint(pa);
                // Both ends of a segment are added, so at a corner the line to the next segment's
                // shifted start forms a bevel.
                FOutline->AddPoint({b.X + o.X, b.Y + o.Y});
            }
        };
        pass(true, true);
        pass(false, FStrokeMode == 1);
    }
    FStrokePoints.clear();
}

// Halves the parameter range until a piece is short and its midpoint lies near that of the chord.
// Only end points are emitted, as the start is already in the outline, and the first half is done
// before the second to keep them in order. A straight run from (0, 0) to (8, 0) with its control
// point at (4, 0) gives eight lines, since a chord of exactly 2 is still split.
void TRasterHelper::FlattenQuad(const TPointF& a, const TPointF& b, const TPointF& c)
{
    auto at = [&](double t) {
        return TPointF{float(QuadBezier(a.X, b.X, c.X, t)), float(QuadBezier(a.Y, b.Y, c.Y, t))};
    };
    // A lambda has no name for itself inside its body, so it is passed along as self.
    auto rec = [&](auto& self, float t0, float t1, TPointF s, TPointF e, int32_t budget) -> void {
        if (budget <= 0 || !(t1 > t0)) {
            LineStep(e);
            return;
        }
        const float tm = (t0 + t1) / 2;
        const TPointF m = at(tm);
        if (std::fabs(s.X - e.X) < kFlatTolerance && std::fabs(s.Y - e.Y) < kFlatTolerance &&
            std::fabs((s.X + e.X) / 2 - m.X) <= 0.5f && std::fabs((s.Y + e.Y) / 2 - m.Y) <= 0.5f) {
            LineStep(e);
            return;
        }
        self(self, t0, tm, s, m, budget - 1);
        self(self, tm, t1, m, e, budget - 1);
    };
    rec(rec, 0.0f, 1.0f, a, c, kFlattenBudget);
}

void TRasterHelper::FlattenCubic(const TPointF& a, const TPointF& b, const TPointF& c,
                                 const TPointF& d)
{
    auto at = [&](double t) {
        return TPointF{float(CubicBezier(a.X, b.X, c.X, d.X, t)),
                       float(CubicBezier(a.Y, b.Y, c.Y, d.Y, t))};
    };
    auto rec = [&](auto& self, float t0, float t1, TPointF s, TPointF e, int32_t budget) -> void {
        if (budget <= 0 || !(t1 > t0)) {
            LineStep(e);
            return;
        }
        const float tm = (t0 + t1) / 2;
        const TPointF m = at(tm);
        // Both tests are needed. The S-curve (0, 0), (10, 20), (20, -20), (30, 0) has its midpoint
        // exactly on the chord's, and just the 30 pixel extent makes it split; a loop that ends
        // where it starts has no extent, and the midpoint test catches it.
        if (std::fabs(s.X - e.X) < kFlatTolerance && std::fabs(s.Y - e.Y) < kFlatTolerance &&
            std::fabs((s.X + e.X) / 2 - m.X) <= 0.5f && std::fabs((s.Y + e.Y) / 2 - m.Y) <= 0.5f) {
            LineStep(e);
            return;
        }
        self(self, t0, tm, s, m, budget - 1);
        self(self, tm, t1, m, e, budget - 1);
    };
    rec(rec, 0.0f, 1.0f, a, d, kFlattenBudget);
}

// Rendering waits until the whole path has been read, so a malformed path returns false with no
// pixel changed. False means a figure without pkMoveTo or a curve short of points; a stroke of
// almost no width counts as success.
bool TRasterHelper::DrawPath(const TPathData& path, bool evenOdd)
{
    FOutline->Reset();
    if (FStrokeMode == 0) {
        FOutline->EvenOdd = evenOdd;
    } else {
        if (FStrokeWidth < 0.0001f)
            return true;
        FStrokePoints.clear();
        FOutline->EvenOdd = false;
    }
    bool expectMove = true;
    TPointF prev{0, 0};
    const int32_t count = std::min<int32_t>(path.Count, int32_t(path.Points.size()));
    for (int32_t i = 0; i < count; ++i) {
        const TPathPoint& p = path.Points[size_t(i)];
        if (expectMove && p.Kind != pkMoveTo) {
            // Earlier figures may already be in the outline and the current one in the stroke
            // list, so both are emptied.
            FOutline->Reset();
            FStrokePoints.clear();
            return false;
        }
        switch (p.Kind) {
        case pkMoveTo:
            prev = MapPoint(p);
            MoveStep(prev);
            expectMove = false;
            break;
        case pkLineTo:
            prev = MapPoint(p);
            LineStep(prev);
            break;
        case pkQuadratic: {
            if (count - i < 2) {
                FOutline->Reset();
                FStrokePoints.clear();
                return false;
            }
            const TPointF c = MapPoint(p);
            // The entry after the control point is taken as the end point whatever its Kind says,
            // and i then steps over it.
            const TPointF e = MapPoint(path.Points[size_t(i + 1)]);
            FlattenQuad(prev, c, e);
            prev = e;
            i += 1;
            break;
        }
        case pkCubic: {
            if (count - i < 3) {
                FOutline->Reset();
                FStrokePoints.clear();
                return false;
            }
            const TPointF c1 = MapPoint(p);
            const TPointF c2 = MapPoint(path.Points[size_t(i + 1)]);
            const TPointF e = MapPoint(path.Points[size_t(i + 2)]);
            FlattenCubic(prev, c1, c2, e);
            prev = e;
            i += 2;
            break;
        }
        case pkClose:
            // No line is added here: a filled figure is closed by the outline itself. The flag
            // makes the next command start a new figure.
            expectMove = true;
            break;
        default:
            AssertFailed("Unknown Path Command", __FILE__, __LINE__);
        }
    }
    // The last figure has no following move to flush it.
    if (FStrokeMode != 0)
        FlushStroke();
    if (FBitmap) {
        // The right and bottom of ClipRect limit the area scanned; the left and top are applied in
        // SpanWriter.
        const int32_t w = std::min(FBitmap->Width(), ClipRect.Right);
        const int32_t h = std::min(FBitmap->Height(), ClipRect.Bottom);
        if (w > 0 && h > 0)
            FRasterizer->Render(FOutline.Get(), w, h);
    }
    return true;
}

bool TRasterHelper::StrokePath(const TPathData& path, float width, bool closed)
{
    FStrokeWidth = width;
    FStrokeMode = closed ? 1 : 2;
    bool ok = false;
    try {
        ok = DrawPath(path, false);
    } catch (...) {
        // Left set, the mode would turn a later DrawPath fill into a stroke.
        FStrokeMode = 0;
        throw;
    }
    FStrokeMode = 0;
    return ok;
}

void TRasterHelper::SpanWriter(void* data, TOutline* outline, int32_t row, int32_t first,
                               int32_t last, int16_t* coverage, int32_t high)
{
    auto* self = static_cast<TRasterHelper*>(data);
    if (row < self->ClipRect.Top)
        return;
    first = std::max(first, self->ClipRect.Left);
    uint8_t* line = self->FBitmap->Row(row);
    TColor32 color = self->Color;
    // Exchanges red and blue once per span, leaving alpha and green: 0x80112233 becomes
    // 0x80332211.
    if (self->FSwapRB)
        color = (color & 0xFF00FF00) | ((color >> 16) & 0xFF) | ((color & 0xFF) << 16);
    for (int32_t x = first; x <= last; ++x) {
        const int32_t cell = coverage[x];
        if (cell == 0)
            continue;
        TColor32 c = color;
        // Coverage counts the 16 x 16 sub-samples, so 256 is a full pixel and keeps the alpha.
        // Half coverage, 128, turns alpha 255 into 255 * 128 >> 8 = 127.
        if (cell < 256)
            c = (c & 0x00FFFFFF) | (((c >> 24) * uint32_t(cell)) >> 8) << 24;
        uint8_t* px = line + size_t(x) * 4;
        // Put together and written back byte by byte, so the layout in memory does not depend on
        // the host's byte order.
        TColor32 dst = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 |
                       uint32_t(px[3]) << 24;
        BlendColor32Over(dst, c);
        px[0] = uint8_t(dst);
        px[1] = uint8_t(dst >> 8);
        px[2] = uint8_t(dst >> 16);
        px[3] = uint8_t(dst >> 24);
    }
}

}  // namespace kov
