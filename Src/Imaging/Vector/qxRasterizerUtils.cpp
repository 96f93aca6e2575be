// qxRasterizerUtils - filling and stroking paths into 32-bit bitmaps.
#include "qxRasterizerUtils.h"
#include "qxRasterizer.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kov {

namespace {

// PointToFixed multiplies by 16, so this limit of 2^26 pixels becomes 2^30, exactly the bound that
// function clamps to, and the difference of two clamped values still fits int32.
constexpr float kFarCoordinate = 67108864.0f;  // keeps fixed point far from int32's ends
// A piece must be shorter than this in both x and y before FlattenCurve accepts it. The points are
// already mapped, so the limit is in bitmap pixels whatever the transform's scale.
constexpr float kFlatTolerance = 2.0f;         // chord extent, pixels
// Greatest depth of halving for one curve, not a count of its pieces.
constexpr int32_t kFlattenBudget = 32;
// Curve pieces one DrawPath may make. The halving budget alone allows 2^32 pieces for a curve
// that spans millions of pixels; past this cap the remaining curves are drawn as chords.
constexpr int32_t kMaxCurveSegments = 1 << 16;

// dst and src premultiplied: dst := src + dst x (255 - src alpha) / 255, rounded.
void BlendPremultipliedOver(TColor32& dst, TColor32 src)
{
    // With source alpha 128, inv is 127, and a destination channel of 200 keeps (200 x 127 + 127)
    // / 255 = 100. The 127 added before the division makes it round to nearest.
    const uint32_t inv = 255 - (src >> 24);
    TColor32 r = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const uint32_t s = (src >> (8 * ch)) & 0xFF;
        const uint32_t d = (dst >> (8 * ch)) & 0xFF;
        // For a proper premultiplied source, s is at most its alpha and the sum stays within 255.
        // The cap matters when a channel exceeds its alpha: without it the carry would spill into
        // the next channel.
        const uint32_t v = std::min<uint32_t>(255, s + (d * inv + 127) / 255);
        r |= v << (8 * ch);
    }
    dst = r;
}

// The end (exclusive) of the run of whole cells (256) from first, at most last + 1; eight cells
// to a test where SSE2 is there.
int32_t WholeRunEnd(const int16_t* coverage, int32_t first, int32_t last)
{
    int32_t end = first;
#if defined(__SSE2__)
    const __m128i whole = _mm_set1_epi16(256);
    for (; end + 8 <= last + 1; end += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + end));
        // The byte mask holds two bits a cell. If cell 3 is the first that is not whole, the
        // lowest clear bit is 6, and 6 / 2 gives the cell's offset again.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, whole));
        if (mask != 0xFFFF)
            return end + __builtin_ctz(unsigned(~mask & 0xFFFF)) / 2;
    }
#endif
    // Handles the last cells, fewer than eight, or the whole run where SSE2 is absent.
    while (end <= last && coverage[end] == 256)
        ++end;
    return end;
}

// n pixels of the 32-bit value, four to a store where SSE2 is there.
void StorePixels(uint8_t* p, int32_t n, uint32_t value)
{
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int32_t(value));
    for (; n >= 4; n -= 4, p += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), four);
#endif
    // The remaining pixels go through memcpy, so p needs no 4-byte alignment; the wide store above
    // is an unaligned one too.
    for (; n > 0; --n, p += 4)
        std::memcpy(p, &value, 4);
}

float ClampCoordinate(float v)
{
    // NaN has to be caught first: its comparisons are all false, so std::clamp would hand it back
    // unchanged.
    if (std::isnan(v))
        return 0;
    return std::clamp(v, -kFarCoordinate, kFarCoordinate);
}

}  // namespace

// Points are row vectors here, so the translation sits in the last row, M[6] and M[7], where
// Matrix3Apply reads it.
TMatrix3 Matrix3Translate(float tx, float ty)
{
    return {{1, 0, 0, 0, 1, 0, tx, ty, 1}};
}

TMatrix3 Matrix3Scale(float sx, float sy)
{
    return {{sx, 0, 0, 0, sy, 0, 0, 0, 1}};
}

// The product applies a first, then b. Scale by 2 times translate by 10 takes x = 3 to 16; with
// the operands swapped it goes to 26.
TMatrix3 Matrix3Multiply(const TMatrix3& a, const TMatrix3& b)
{
    TMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.M[i * 3 + j] = a.M[i * 3] * b.M[j] + a.M[i * 3 + 1] * b.M[3 + j] +
                             a.M[i * 3 + 2] * b.M[6 + j];
    return r;
}

// Affine only: the third column (M[2], M[5], M[8]) is ignored and there is no perspective divide.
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

// Makes a band 2t wide centred on the rectangle's edge: with x = 10, w = 20 and t = 1 the outer
// contour spans 9 to 31 and the inner one 11 to 29. The inner contour runs the opposite way round
// from AddPathRect's, so the windings cancel and the middle stays empty under the non-zero rule as
// well as the even-odd one.
void AddPathFrame(TPathData& path, float x, float y, float w, float h, float t)
{
    AddPathRect(path, x - t, y - t, w + 2 * t, h + 2 * t);
    const float x0 = x + t, y0 = y + t, x1 = x + w - t, y1 = y + h - t;
    AddPathPoint(path, x0, y0, pkMoveTo);
    AddPathPoint(path, x0, y1, pkLineTo);
    AddPathPoint(path, x1, y1, pkLineTo);
    AddPathPoint(path, x1, y0, pkLineTo);
    AddPathPoint(path, x0, y0, pkLineTo);
}

// Four cubic quarters, from the rightmost point through the bottom (y grows downward), the left
// and the top. The factor k places the control points so that each cubic comes close to a quarter
// ellipse.
void AddPathEllipse(TPathData& path, float cx, float cy, float rx, float ry)
{
    constexpr float k = 0.552f;
    const float kx = rx * k, ky = ry * k;
    AddPathPoint(path, cx + rx, cy, pkMoveTo);
    // A cubic takes three consecutive points and starts at the point before them. DrawPath reads
    // the kind of the first one only and steps over the other two, so their kinds do not act as
    // commands there.
    auto quarter = [&](float c1x, float c1y, float c2x, float c2y, float ex, float ey) {
        AddPathPoint(path, c1x, c1y, pkCubic);
        AddPathPoint(path, c2x, c2y, pkQuadratic);
        AddPathPoint(path, ex, ey, pkLineTo);
    };
    quarter(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    quarter(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    quarter(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    quarter(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
}

// Each corner is one quadratic whose control point is the rectangle's own corner, followed by its
// end point. This is not a true arc: with r = 8 the curve's middle lies 2 pixels from both sides,
// where a circle would be about 2.34 away. The straight parts run from x + r to x1 - r, so r is
// expected to be at most half of w and h.
void AddPathRoundRectQuad(TPathData& path, float x, float y, float w, float h, float r)
{
    const float x1 = x + w, y1 = y + h;
    AddPathPoint(path, x + r, y, pkMoveTo);
    AddPathPoint(path, x1 - r, y, pkLineTo);
    AddPathPoint(path, x1, y, pkQuadratic);
    AddPathPoint(path, x1, y + r, pkLineTo);
    AddPathPoint(path, x1, y1 - r, pkLineTo);
    AddPathPoint(path, x1, y1, pkQuadratic);
    AddPathPoint(path, x1 - r, y1, pkLineTo);
    AddPathPoint(path, x + r, y1, pkLineTo);
    AddPathPoint(path, x, y1, pkQuadratic);
    AddPathPoint(path, x, y1 - r, pkLineTo);
    AddPathPoint(path, x, y + r, pkLineTo);
    AddPathPoint(path, x, y, pkQuadratic);
    AddPathPoint(path, x + r, y, pkLineTo);
}

void AddPathRoundRect(TPathData& path, float x, float y, float w, float h, float r)
{
    const float x1 = x + w, y1 = y + h, c = 0.448f * r;
    auto corner = [&](float ax, float ay, float bx, float by, float ex, float ey) {
        AddPathPoint(path, ax, ay, pkCubic);
        AddPathPoint(path, bx, by, pkQuadratic);
        AddPathPoint(path, ex, ey, pkLineTo);
    };
    AddPathPoint(path, x + r, y, pkMoveTo);
    AddPathPoint(path, x1 - r, y, pkLineTo);
    corner(x1 - c, y, x1, y + c, x1, y + r);
    AddPathPoint(path, x1, y1 - r, pkLineTo);
    corner(x1, y1 - c, x1 - c, y1, x1 - r, y1);
    AddPathPoint(path, x + r, y1, pkLineTo);
    corner(x + c, y1, x, y1 - c, x, y1 - r);
    AddPathPoint(path, x, y + r, pkLineTo);
    corner(x, y + c, x + c, y, x + r, y);
}

// The last point repeats the first. A closed stroke depends on this, because FlushStroke adds no
// segment from the last point back to the start.
void AddPathRect(TPathData& path, float x, float y, float w, float h)
{
    AddPathPoint(path, x, y, pkMoveTo);
    AddPathPoint(path, x + w, y, pkLineTo);
    AddPathPoint(path, x + w, y + h, pkLineTo);
    AddPathPoint(path, x, y + h, pkLineTo);
    AddPathPoint(path, x, y, pkLineTo);
}

// Covers the points up to the first pkClose that follows them; leading pkClose entries are
// skipped, and a path without points gives a default rectangle. Control points count like any
// others, so the box may be larger than the curve itself.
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

void TLinearGradient::AddStop(float position, TColor32 color)
{
    auto it = FStops.begin();
    // Stops stay sorted, and one at an equal position goes after those already there. Two stops at
    // 0.5 therefore make a hard colour change in the order they were added.
    while (it != FStops.end() && it->Position <= position)
        ++it;
    FStops.insert(it, {position, color});
}

void TLinearGradient::SetLine(const TPointF& p0, const TPointF& p1)
{
    FOrigin = p0;
    FDx = double(p1.X) - p0.X;
    FDy = double(p1.Y) - p0.Y;
    const double len2 = FDx * FDx + FDy * FDy;
    // A line of zero length gets a factor of 0, so ColorAt finds table entry 0 for every point
    // instead of dividing by zero.
    FInvLength2 = len2 > 0 ? 1.0 / len2 : 0.0;
}

// Turns the stops into the colour table that ColorAt reads, so it has to run again after a stop or
// the opacity changes. SetLine does not affect the table and may be called before or after.
void TLinearGradient::Build(float opacity)
{
    // Opacity scales only the alpha: alpha 200 at opacity 0.5 becomes 100, with the colour
    // channels untouched.
    auto scaled = [opacity](TColor32 c) {
        const int32_t a = int32_t(std::lrint(double(c >> 24) * std::clamp(opacity, 0.0f, 1.0f)));
        return (c & 0x00FFFFFF) | uint32_t(std::clamp(a, 0, 255)) << 24;
    };
    if (FStops.empty()) {
        // Without stops the gradient is plain black at the given opacity.
        std::fill(std::begin(FTable), std::end(FTable), scaled(0xFF000000));
        return;
    }
    if (FStops.size() == 1) {
        std::fill(std::begin(FTable), std::end(FTable), scaled(FStops[0].Color));
        return;
    }
    for (size_t n = 0; n + 1 < FStops.size(); ++n) {
        const TStop& s = FStops[n];
        const TStop& e = FStops[n + 1];
        const int32_t i0 = int32_t(std::lrint(1024.0 * s.Position));
        const int32_t i1 = int32_t(std::lrint(1024.0 * e.Position));
        // Positions have to lie in 0 .. 1, as they index the table directly; AddStop's ordering
        // provides i0 <= i1.
        KOV_ASSERT(0 <= i0 && i0 <= i1 && i1 <= 1024);
        if (i1 == i0) {
            // Two stops on one entry: the later colour wins, and the next interval, if there is
            // one, starts from it.
            FTable[size_t(i0)] = scaled(e.Color);
            continue;
        }
        for (int32_t k = 0; k <= i1 - i0; ++k) {
            // The blend weight runs from 0 at s to 256 at e. Between entries 0 and 512, entry 256
            // gets weight 128, an even mix. Both ends are written, so neighbouring intervals share
            // an entry.
            const int32_t w = int32_t(std::lrint(double(k) * 256.0 / double(i1 - i0)));
            FTable[size_t(i0 + k)] = scaled(BlendColor32(s.Color, e.Color, w));
        }
    }
}

// Projects p onto the gradient line and scales the result to 0 .. 1024. For a line from (0, 0) to
// (100, 0), the point (25, 7) gives entry 256, and points beyond an end take that end's entry.
TColor32 TLinearGradient::ColorAt(const TPointF& p) const
{
    const double t = ((double(p.X) - FOrigin.X) * FDx + (double(p.Y) - FOrigin.Y) * FDy) *
                     FInvLength2 * 1024.0;
    const double i = std::clamp(std::nearbyint(t), 0.0, 1024.0);
    // std::clamp lets NaN through, and converting NaN to an index is undefined, so it is mapped to
    // entry 0 here.
    return FTable[size_t(std::isnan(i) ? 0 : i)];
}

TRasterHelper::TRasterHelper()
    : FRasterizer(New<TRasterizer>()), FOutline(New<TOutline>())
{
    FOutline->SpanProc = &TRasterHelper::SpanWriter;
    // The outline keeps a plain pointer back to this helper, through which SpanWriter reaches the
    // bitmap, colour and clip. The helper must stay at its address and outlive any rendering of
    // the outline.
    FOutline->SpanData = this;
}

void TRasterHelper::Dispose()
{
    // A paint still open here means a BeginPaint without its EndPaint. The check comes before the
    // outline and rasterizer are let go.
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
    // A bitmap made here uses straight alpha in the default channel order, so both format flags
    // are cleared; they may still be set from an earlier paint on a caller's bitmap.
    FBitmap = New<TDirectBitmap>(width, height, A8R8G8B8);
    FBitmap->FillRect({0, 0, width, height}, background);
    FSwapRB = false;
    FPremultiplied = false;
}

void TRasterHelper::BeginPaint(int32_t width, int32_t height)
{
    // The background is the drawing colour at alpha 0, so pixels the drawing leaves alone are
    // transparent but still carry that colour. Color has to be set before this call to have that
    // effect.
    BeginPaint(width, height, SetColor32Alpha(Color, 0));
}

void TRasterHelper::BeginPaint(TDirectBitmap* bitmap)
{
    if (FBitmap)
        AssertFailed("Previous TRasterHelper.BeginPaint not Closed", __FILE__, __LINE__);
    if (!bitmap)
        AssertFailed("ABitmap Parameter Not Assigned", __FILE__, __LINE__);
    TPixelFormat* f = bitmap->PixelFormat();
    if (f != A8R8G8B8 && f != A8B8G8R8 &&
        f != A8r8g8b8)
        AssertFailed("Ivalid ABitmap PixelFormat", __FILE__, __LINE__);
    // Takes a shared reference, so drawing goes straight into the caller's bitmap and EndPaint
    // returns that same object.
    FBitmap = TRef<TDirectBitmap>::Share(bitmap);
    // These two flags select SpanWriter's arithmetic: red and blue exchanged, or premultiplied
    // blending.
    FSwapRB = f == A8B8G8R8;
    FPremultiplied = f == A8r8g8b8;
}

TRef<TDirectBitmap> TRasterHelper::EndPaint()
{
    if (!FBitmap)
        AssertFailed("No Previous Call of TRasterHelper.BeginPaint", __FILE__, __LINE__);
    TRef<TDirectBitmap> b;
    // The swap hands over the reference and leaves FBitmap empty, which is what marks the paint as
    // ended and lets the next BeginPaint pass its check.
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

// Maps into bitmap coordinates, clamping after the transform because a large scale can push even
// modest points out of range. Flattening and stroking work on these mapped points, so the stroke
// width is in pixels and is not scaled by the transform.
TPointF TRasterHelper::MapPoint(const TPathPoint& p) const
{
    TPointF q{p.X, p.Y};
    if (FUseTransform)
        q = Matrix3Apply(FTransform, q);
    return {ClampCoordinate(q.X), ClampCoordinate(q.Y)};
}

void TRasterHelper::MoveStep(const TPointF& p)
{
    if (FStrokeMode == 0) {
        FOutline->MoveTo(p);
        return;
    }
    // A new contour ends the previous polyline, whose stroke must be added to the outline before
    // its points are dropped.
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

// Turns the collected centre line into outline contours by walking it forward along one side and
// backward along the other. Mode 1 makes two separate contours of opposite direction, a ring; mode
// 2 makes a single contour with flat ends. A line from (0, 0) to (10, 0) of width 2 in mode 2
// gives (0, -1), (10, -1), (10, 1), (0, 1). Fewer than two points draw nothing.
void TRasterHelper::FlushStroke()
{
    const size_t n = FStrokePoints.size();
    if (n >= 2) {
        const float half = FStrokeWidth / 2;
        auto offsetOf = [half](const TPointF& a, const TPointF& b) {
            const float dx = b.X - a.X, dy = b.Y - a.Y;
            const float len = std::sqrt(dx * dx + dy * dy);
            // Repeated points have no direction; a zero offset avoids dividing by zero.
            if (len == 0)
                return TPointF{0, 0};
            // The segment's direction turned by a quarter and scaled to half the width. Walking
            // the segment backward flips the sign, which puts the second pass on the other side.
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
                // Each segment adds both its offset ends, so the outline joins neighbouring
                // segments with a straight line across the corner.
                FOutline->AddPoint({b.X + o.X, b.Y + o.Y});
            }
        };
        pass(true, true);
        pass(false, FStrokeMode == 1);
    }
    FStrokePoints.clear();
}

namespace {

// Halves a curve's parameter range until a piece is short and flat, handing the end of each piece
// to emit; a path gives at most kMaxCurveSegments pieces in all (segments counts them).
template <class PointAt, class Emit>
void FlattenCurve(const PointAt& at, TPointF start, TPointF end, int32_t& segments,
                  const Emit& emit)
{
    auto rec = [&](auto& self, float t0, float t1, TPointF s, TPointF e, int32_t budget) -> void {
        // The t1 > t0 test stops the halving once float precision leaves no value between the two
        // ends. After the piece limit is reached, each pending half still emits its end as a
        // chord, so the curve still arrives at its end point.
        if (budget <= 0 || !(t1 > t0) || segments >= kMaxCurveSegments) {
            ++segments;
            emit(e);
            return;
        }
        const float tm = (t0 + t1) / 2;
        const TPointF m = at(tm);
        // Both tests are needed. The middle of a symmetric S-curve lies on its chord, so flatness
        // alone would accept the whole S; a loop that returns to its start has no chord length, so
        // size alone would drop it.
        if (std::fabs(s.X - e.X) < kFlatTolerance && std::fabs(s.Y - e.Y) < kFlatTolerance &&
            std::fabs((s.X + e.X) / 2 - m.X) <= 0.5f && std::fabs((s.Y + e.Y) / 2 - m.Y) <= 0.5f) {
            ++segments;
            emit(e);
            return;
        }
        // The first half goes before the second, so the ends are emitted in drawing order. The
        // start is not emitted, as the caller's previous step has already added it.
        self(self, t0, tm, s, m, budget - 1);
        self(self, tm, t1, m, e, budget - 1);
    };
    rec(rec, 0.0f, 1.0f, start, end, kFlattenBudget);
}

}  // namespace

void TRasterHelper::FlattenQuad(const TPointF& a, const TPointF& b, const TPointF& c)
{
    auto at = [&](double t) {
        return TPointF{float(QuadBezier(a.X, b.X, c.X, t)), float(QuadBezier(a.Y, b.Y, c.Y, t))};
    };
    FlattenCurve(at, a, c, FCurveSegments, [this](const TPointF& e) { LineStep(e); });
}

void TRasterHelper::FlattenCubic(const TPointF& a, const TPointF& b, const TPointF& c,
                                 const TPointF& d)
{
    auto at = [&](double t) {
        return TPointF{float(CubicBezier(a.X, b.X, c.X, d.X, t)),
                       float(CubicBezier(a.Y, b.Y, c.Y, d.Y, t))};
    };
    FlattenCurve(at, a, d, FCurveSegments, [this](const TPointF& e) { LineStep(e); });
}

// Checks and collects the whole path first and renders once at the end, so a malformed path
// returns false with nothing painted. The path must begin with a move, need another after each
// pkClose, and hold all the points of its curves. Without an open bitmap it is only checked.
bool TRasterHelper::DrawPath(const TPathData& path, bool evenOdd)
{
    FOutline->Reset();
    // One count is shared by all curves of the path.
    FCurveSegments = 0;
    if (FStrokeMode == 0) {
        FOutline->EvenOdd = evenOdd;
    } else {
        // A stroke this thin paints nothing yet counts as success, and the path is not checked.
        if (FStrokeWidth < 0.0001f)
            return true;
        FStrokePoints.clear();
        // Strokes need the non-zero rule: where a stroke crosses itself, even-odd would leave a
        // hole.
        FOutline->EvenOdd = false;
    }
    bool expectMove = true;
    TPointF prev{0, 0};
    // Count may differ from the array's size, so the smaller of the two bounds the reading.
    const int32_t count = std::min<int32_t>(path.Count, int32_t(path.Points.size()));
    for (int32_t i = 0; i < count; ++i) {
        const TPathPoint& p = path.Points[size_t(i)];
        if (expectMove && p.Kind != pkMoveTo) {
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
            // A quadratic needs this point and the next one; a cubic needs two after this one.
            if (count - i < 2) {
                FOutline->Reset();
                FStrokePoints.clear();
                return false;
            }
            const TPointF c = MapPoint(p);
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
            // Nothing is added to the outline here. An open contour is closed by the next MoveTo
            // or by Render.
            expectMove = true;
            break;
        default:
            AssertFailed("Unknown Path Command", __FILE__, __LINE__);
        }
    }
    if (FStrokeMode != 0)
        FlushStroke();
    if (FBitmap) {
        // The rasterizer takes only a right and a bottom limit, so those sides of ClipRect are
        // applied here and the left and top ones in SpanWriter.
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
    // Mode 1 strokes a closed line as a ring, mode 2 an open one with flat ends, and 0 means
    // filling.
    FStrokeMode = closed ? 1 : 2;
    bool ok = false;
    try {
        ok = DrawPath(path, false);
    } catch (...) {
        // The mode must return to 0 even on an exception, or later DrawPath calls would stroke
        // instead of fill.
        FStrokeMode = 0;
        throw;
    }
    FStrokeMode = 0;
    return ok;
}

// Called by the rasterizer for each run of covered pixels while DrawPath renders. Coverage scales
// the colour's alpha, and the result is then blended in the bitmap's own format.
void TRasterHelper::SpanWriter(void* data, TOutline* outline, int32_t row, int32_t first,
                               int32_t last, int16_t* coverage, int32_t high)
{
    (void)outline;
    (void)high;
    auto* self = static_cast<TRasterHelper*>(data);
    if (row < self->ClipRect.Top)
        return;
    // If the clip lies right of the run, first passes last and the loops below do nothing.
    first = std::max(first, self->ClipRect.Left);
    uint8_t* line = self->FBitmap->Row(row);
    const TLinearGradient* gradient = self->Gradient;
    if (!gradient && !self->FPremultiplied) {
        // One colour in straight arithmetic: whole cells of an opaque colour are stores.
        TColor32 base = self->Color;
        if (self->FSwapRB)
            base = (base & 0xFF00FF00) | ((base >> 16) & 0xFF) | ((base & 0xFF) << 16);
        const uint32_t alpha = base >> 24;
        if (alpha == 0)
            return;
        const uint8_t bytes[4] = {uint8_t(base), uint8_t(base >> 8), uint8_t(base >> 16),
                                  uint8_t(alpha)};
        uint32_t pixel;  // the colour as the bitmap's bytes
        std::memcpy(&pixel, bytes, 4);
        int32_t x = first;
        while (x <= last) {
            const int32_t cell = coverage[x];
            uint8_t* px = line + size_t(x) * 4;
            if (cell == 256 && alpha == 255) {
                // Cell x is already known to be whole, so the search starts one further on.
                const int32_t end = WholeRunEnd(coverage, x + 1, last);
                StorePixels(px, end - x, pixel);
                x = end;
                continue;
            }
            ++x;
            if (cell == 0)
                continue;
            // Coverage 128 of an opaque colour gives alpha 255 x 128 >> 8 = 127. A full cell keeps
            // the colour as it is.
            const TColor32 c = cell < 256 ? (base & 0x00FFFFFF) | ((alpha * uint32_t(cell)) >> 8) << 24
                                          : base;
            if ((c >> 24) == 0)
                continue;
            TColor32 dst = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 |
                           uint32_t(px[3]) << 24;
            // A fully transparent destination is replaced rather than blended, so its hidden
            // colour cannot tint the edges of the shape.
            if ((c >> 24) == 255 || (dst >> 24) == 0)
                dst = c;
            else
                BlendColor32Over(dst, c);
            px[0] = uint8_t(dst);
            px[1] = uint8_t(dst >> 8);
            px[2] = uint8_t(dst >> 16);
            px[3] = uint8_t(dst >> 24);
        }
        return;
    }
    for (int32_t x = first; x <= last; ++x) {
        const int32_t cell = coverage[x];
        if (cell == 0)
            continue;
        // The gradient is looked up at bitmap coordinates, so its line is not moved by the
        // helper's transform.
        TColor32 c = gradient ? gradient->ColorAt({float(x), float(row)}) : self->Color;
        if (cell < 256)
            c = (c & 0x00FFFFFF) | (((c >> 24) * uint32_t(cell)) >> 8) << 24;
        // Each format blends in its own arithmetic: the swapped one with its red and blue
        // exchanged, the premultiplied one with the premultiplied "over".
        if (self->FSwapRB)
            c = (c & 0xFF00FF00) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
        uint8_t* px = line + size_t(x) * 4;
        const uint32_t sa = c >> 24;
        if (sa == 0)
            continue;
        TColor32 dst = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 |
                       uint32_t(px[3]) << 24;
        if (self->FPremultiplied)
            BlendPremultipliedOver(dst, PremultiplyColor32(c));
        else if (sa == 255 || (dst >> 24) == 0)
            dst = c;  // opaque over anything, or anything over nothing: the colour itself
        else
            BlendColor32Over(dst, c);
        px[0] = uint8_t(dst);
        px[1] = uint8_t(dst >> 8);
        px[2] = uint8_t(dst >> 16);
        px[3] = uint8_t(dst >> 24);
    }
}

void FillRectClipped(TDirectBitmap* bitmap, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, TColor32 color, const TRect& clip)
{
    const TRect r{std::max(left, clip.Left), std::max(top, clip.Top),
                  std::min(right, clip.Right), std::min(bottom, clip.Bottom)};
    if (r.IsEmpty())
        return;
    bitmap->FillRect(r, color);
}

// The top-right and bottom-left corner pixels take color2: the color1 strips stop one pixel short
// of them.
void DrawFrameRect(TDirectBitmap* bitmap, const TRect& r, TColor32 color1, TColor32 color2,
                   const TRect& clip)
{
    FillRectClipped(bitmap, r.Left, r.Top, r.Left + 1, r.Bottom - 1, color1, clip);
    FillRectClipped(bitmap, r.Left, r.Top, r.Right - 1, r.Top + 1, color1, clip);
    FillRectClipped(bitmap, r.Right - 1, r.Top, r.Right, r.Bottom, color2, clip);
    FillRectClipped(bitmap, r.Left, r.Bottom - 1, r.Right, r.Bottom, color2, clip);
}

void FillVertGradient(TDirectBitmap* bitmap, const TRect& r, const TRect& clip, TColor32 color1,
                      TColor32 color2)
{
    const int64_t h = int64_t(r.Bottom) - r.Top;
    if (h <= 0)
        return;
    // Clipped to the bitmap as well, because rows are written below through raw pointers.
    const TRect c{std::max({r.Left, clip.Left, 0}), std::max({r.Top, clip.Top, 0}),
                  std::min({r.Right, clip.Right, bitmap->Width()}),
                  std::min({r.Bottom, clip.Bottom, bitmap->Height()})};
    if (c.IsEmpty())
        return;
    const int64_t skipped = int64_t(c.Top) - r.Top;
    int64_t sum[4], step[4];
    for (int ch = 0; ch < 4; ++ch) {
        const double c1 = double((color1 >> (8 * ch)) & 0xFF);
        const double c2 = double((color2 >> (8 * ch)) & 0xFF);
        step[ch] = std::llrint((c2 - c1) / double(h) * 65536.0);
        // Channels are 16.16 fixed point, and a clipped top starts part of the way down the ramp.
        // From 0 to 200 over 4 rows gives 0, 50, 100, 150, so the last row stops one step before
        // color2; with two rows clipped off, drawing starts at 100.
        sum[ch] = std::llrint((c1 + (c2 - c1) * double(skipped) / double(h)) * 65536.0);
    }
    TPixelFormat* f = bitmap->PixelFormat();
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        TColor32 color = 0;
        for (int ch = 0; ch < 4; ++ch) {
            // The rounded step can drift slightly past either end of the range over many rows; the
            // clamp keeps the channel within a byte.
            const int64_t v = std::clamp<int64_t>(sum[ch] >> 16, 0, 255);
            color |= uint32_t(v) << (8 * ch);
            sum[ch] += step[ch];
        }
        uint8_t* line = bitmap->Row(y);
        if (f == A8R8G8B8) {
            for (int32_t x = c.Left; x < c.Right; ++x) {
                uint8_t* px = line + size_t(x) * 4;
                px[0] = uint8_t(color);
                px[1] = uint8_t(color >> 8);
                px[2] = uint8_t(color >> 16);
                px[3] = uint8_t(color >> 24);
            }
        } else if (f == R8G8B8) {
            for (int32_t x = c.Left; x < c.Right; ++x) {
                uint8_t* px = line + size_t(x) * 3;
                px[0] = uint8_t(color);
                px[1] = uint8_t(color >> 8);
                px[2] = uint8_t(color >> 16);
            }
        } else {
            // Other pixel formats leave the conversion to the bitmap, one row at a time.
            bitmap->FillRect({c.Left, y, c.Right, y + 1}, color);
        }
    }
}

void DrawBevelFrame(TDirectBitmap* bitmap, TColor32 outerLight, TColor32 innerLight,
                    TColor32 outerDark, TColor32 innerDark, TColor32 fill)
{
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    bitmap->FillRect({0, 0, w, 1}, outerLight);
    bitmap->FillRect({0, 1, 1, h}, outerLight);
    bitmap->FillRect({1, 1, w - 1, 2}, innerLight);
    bitmap->FillRect({1, 2, 2, h - 1}, innerLight);
    // The dark edges are drawn after the light ones and cover the top-right and bottom-left
    // corners, so the order of these calls decides the corner colours. The inner ring works the
    // same way.
    bitmap->FillRect({0, h - 1, w, h}, outerDark);
    bitmap->FillRect({w - 1, 0, w, h}, outerDark);
    bitmap->FillRect({w - 2, 1, w - 1, h - 2}, innerDark);
    bitmap->FillRect({1, h - 2, w - 1, h - 1}, innerDark);
    bitmap->FillRect({2, 2, w - 2, h - 2}, fill);
}

// Draws rows growing from 1 to height / 2 pixels from the top and from the bottom towards the
// middle. Height 7 gives widths 1, 2, 3, 3, 3, 2, 1. The flat side is on the left when pointing
// right, else on the right.
void DrawArrowTriangle(TDirectBitmap* bitmap, int32_t x, int32_t y, int32_t height,
                       TColor32 color, bool pointRight)
{
    const int64_t k = height / 2;
    if (k <= 0)
        return;
    // Edges are computed in 64 bits; this brings them back to int32 without wrapping, and -1 still
    // lies left of the bitmap.
    auto clampX = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1, 2147483647)); };
    auto row = [&](int64_t top, int64_t left, int64_t right) {  // right exclusive
        bitmap->FillRect({clampX(left), int32_t(top), clampX(right), int32_t(top + 1)}, color);
    };
    auto rowOfWidth = [&](int64_t top, int64_t width) {
        if (pointRight)
            row(top, x, int64_t(x) + width);
        else
            row(top, int64_t(x) + k - width, int64_t(x) + k);
    };
    const int64_t rows = bitmap->Height();
    // Row j from the top is y + j, from the bottom y + height - 1 - j: only the j whose rows lie
    // on the bitmap are drawn.
    const int64_t top = y, bottom = int64_t(y) + height - 1;
    // With y = -2 the loop starts at j = 2, the first row on the bitmap, so a far-off or huge
    // arrow costs no more than the visible rows.
    for (int64_t j = std::max<int64_t>(0, -top); j < std::min(k, rows - top); ++j)
        rowOfWidth(top + j, j + 1);
    for (int64_t j = std::max<int64_t>(0, bottom - rows + 1); j < std::min(k, bottom + 1); ++j)
        rowOfWidth(bottom - j, j + 1);
    // An odd height leaves one row between the halves, filled here at full width. For an even
    // height this row is already k wide and is drawn again unchanged in extent.
    if (top + k >= 0 && top + k < rows)
        row(top + k, x, int64_t(x) + k);
}

}  // namespace kov
