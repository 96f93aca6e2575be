// qxDrawFilter - the cross-fade, the shape masks, mosaic, slide and push, and the factory.
#include "qxDrawFilter.h"
#include "KovSlideEffect.h"
#include "qxDrawFilter2.h"
#include "qxKovTypes2.h"
#include "qxRandom.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kov {

namespace {

// The phase of a renderer; a progress that is not a number (it comes from the caller's
// clock) counts as the start.
double SafePhase(const TDrawFilter& f)
{
    // Only NaN and the infinities are replaced. A finite phase outside 0..1 passes through, and
    // callers clamp it where it matters.
    const double p = f.Phase();
    return std::isfinite(p) ? p : 0.0;
}

bool SameRect(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

TSepVertex Vert(double x, double y, float alpha)
{
    return {float(x), float(y), alpha};
}

}  // namespace

double DistanceToRect(double x, double y, const TRect& r)
{
    const double dx = x < r.Left ? r.Left - x : (x > r.Right ? x - r.Right : 0.0);
    const double dy = y < r.Top ? r.Top - y : (y > r.Bottom ? y - r.Bottom : 0.0);
    if (dx == 0)
        return dy;
    if (dy == 0)
        return dx;
    return std::sqrt(dx * dx + dy * dy);
}

// Y grows downwards, so increasing angles run clockwise on the screen. The sum is made in double
// and rounded to float once, in Vert.
TSepVertex PolarPoint(TPointF centre, double r, double angle, float alpha)
{
    return Vert(centre.X + r * std::cos(angle), centre.Y + r * std::sin(angle), alpha);
}

// Cross-fade

namespace {

float FadeAlpha(const TDrawFilter& f)
{
    // The clamp keeps a phase beyond either end at fully clear or fully opaque; 0.5 gives 127.5.
    return float(std::clamp(255.0 * SafePhase(f), 0.0, 255.0));
}

}  // namespace

uint8_t TAlphaFilter::Alpha() const
{
    // Truncates as ByteOf does in the 3D tile, so 127.5 is reported as the 127 that is drawn.
    return uint8_t(FadeAlpha(*this));
}

// Draws DrawRect as two triangles with the same alpha at each corner, so opacity is even across
// the slide.
bool TAlphaFilter::Draw(TEffController* controller)
{
    if (!controller)
        return false;
    const float a = FadeAlpha(*this);
    TEffTile* tile = controller->GetWholeTile();
    tile->BeginDraw(true, 0);
    const float l = float(DrawRect.Left), t = float(DrawRect.Top);
    const float r = float(DrawRect.Right), b = float(DrawRect.Bottom);
    const TSepVertex t1[3] = {{l, t, a}, {r, t, a}, {l, b, a}};
    const TSepVertex t2[3] = {{r, b, a}, {l, b, a}, {r, t, a}};
    tile->AddTriangle(t1);
    tile->AddTriangle(t2);
    tile->EndDraw();
    return true;
}

// Shapes

void TCommonFilter::Setup(const TRect& rect, float duration, float edgeWidth)
{
    // The base Setup comes first and the radius last: the CalcMaxRadius overrides read the filter
    // rectangle, the edge width and the centre. CenterX and CenterY are fractions of the
    // rectangle, so 0.5 on a left of 100 and a width of 800 gives 500; fractions outside 0..1 put
    // the centre outside.
    TDrawFilter::Setup(rect, duration, edgeWidth);
    Center = {float(rect.Left + double(rect.Width()) * CenterX),
              float(rect.Top + double(rect.Height()) * CenterY)};
    CalcMaxRadius();
}

bool TCommonFilter::Draw(TEffController* controller)
{
    if (!controller)
        return false;
    FTile = controller->GetWholeTile();
    // x is the band's outer end and x - EdgeWidth its inner one. MaxRadius includes the edge
    // width, so at phase 1 the opaque core has reached the farthest point. With a reach of 400 and
    // an edge of 80, phase 0.5 gives x = 240 and a band from 160 to 240.
    double x = double(MaxRadius) * SafePhase(*this);
    // Runs the radius backwards: the shape starts at full size and shrinks to nothing.
    if (Reverse)
        x = MaxRadius - x;
    FTile->BeginDraw(true, 0);
    DrawSoftBand(x - EdgeWidth, x);
    FTile->EndDraw();
    // The tile is borrowed for this call only; EmitTriangle ignores triangles while it is null.
    FTile = nullptr;
    return true;
}

// Draws an opaque core up to a, then up to 14 rings from a to b whose alpha follows the edge
// table. The overridden DrawRing decides the shape; this method only hands out radii, alphas and a
// running index.
void TCommonFilter::DrawSoftBand(double a, double b)
{
    // Nothing has left the centre yet; a NaN also ends here.
    if (!(b > 0))
        return;
    if (a > 0)
        DrawRing(0, a, 255, 255, -1);
    // Band positions are single floats, so that a step of exactly two pixels stays two pixels
    // and merges into the next ring.
    float prev = float(a);
    float prevValue = 0;
    if (a < 0) {
        // The part of the edge before the centre is skipped.
        prev = 0;
        // Finds how far the edge has already fallen at the centre. With a = -40 and b = 40 the
        // centre is halfway, so EdgeEase gets 127.5. The divisor is positive, because a < 0 < b in
        // this branch.
        prevValue = EdgeEase(float(-a * 255 / (b - a)));
    }
    // Pixels per unit of the table, whose positions run up to 255: a band of 80 pixels gives about
    // 0.314.
    const double step = (b - a) / 255;
    int32_t count = 0;
    for (int i = 1; i <= 14; ++i) {
        const float r = float(double(EdgeLUT[i].Position) * step + a);
        const float v = EdgeLUT[i].Value;
        // Steps of 2 pixels or less merge into the next ring; the last ends at b.
        if (r > 0 && prev < MaxRadius && (i == 14 || r - prev > 2)) {
            // Table values rise outwards, so alpha is 255 minus the value. The inner alpha repeats
            // the previous ring's outer one, which keeps the fade continuous across the join.
            DrawRing(prev, r, 255 - prevValue, 255 - v, count);
            // Counts only rings that were drawn. Were merged steps counted too, two neighbours
            // could get the same parity and TCircleFilter's points would no longer meet.
            ++count;
            prev = r;
            prevValue = v;
        }
    }
}

void TCommonFilter::EmitTriangle(const TSepVertex& a, const TSepVertex& b, const TSepVertex& c)
{
    if (!FTile)
        return;
    // With equal rectangles the vertices go through untouched, with no rounding from the scaling
    // below.
    if (SameRect(FilterRect, DrawRect)) {
        const TSepVertex t[3] = {a, b, c};
        FTile->AddTriangle(t);
        return;
    }
    const double w = FilterRect.Width(), h = FilterRect.Height();
    const double w2 = DrawRect.Width(), h2 = DrawRect.Height();
    // Shapes are computed for the rectangle given to Setup and stretched about the centre into the
    // current DrawRect. With a set-up width of 800 and its centre at 400, drawn into 0..400, x =
    // 600 becomes 400 * 200 / 800 + 200 = 300. The soft edge scales along with it.
    const double ox = DrawRect.Left + w2 * CenterX, oy = DrawRect.Top + h2 * CenterY;
    auto map = [&](const TSepVertex& p) {
        return Vert(w2 * (p.X - Center.X) / w + ox, h2 * (p.Y - Center.Y) / h + oy, p.W);
    };
    const TSepVertex t[3] = {map(a), map(b), map(c)};
    FTile->AddTriangle(t);
}

// Alphas go clockwise from the top left. Both triangles share the diagonal from top right to
// bottom left.
void TCommonFilter::DrawQuad(double x0, double y0, double x1, double y1, float aTL, float aTR,
                             float aBR, float aBL)
{
    const TSepVertex tl = Vert(x0, y0, aTL), tr = Vert(x1, y0, aTR);
    const TSepVertex br = Vert(x1, y1, aBR), bl = Vert(x0, y1, aBL);
    EmitTriangle(tl, tr, bl);
    EmitTriangle(tr, br, bl);
}

// Takes the corners in order around the outline, either way round; the split runs from p1 to p3.
void TCommonFilter::DrawQuad4(const TSepVertex& p0, const TSepVertex& p1, const TSepVertex& p2,
                              const TSepVertex& p3)
{
    EmitTriangle(p0, p1, p3);
    EmitTriangle(p1, p2, p3);
}

TCircleFilter::TCircleFilter(float centreX, float centreY, bool reverse)
    : TCommonFilter(centreX, centreY)
{
    Reverse = reverse ? 1 : 0;
}

// Radii count from where the circle first touches the rectangle, so a centre outside wastes no
// time on empty space; DrawRing adds CenterOffset back. For 800 x 600 centred and an edge of 80
// the far corner is 500 away, the offset 0 and the maximum 580.
void TCircleFilter::CalcMaxRadius()
{
    const TRect& r = FilterRect;
    double far2 = 0;
    for (double x : {double(r.Left), double(r.Right)})
        for (double y : {double(r.Top), double(r.Bottom)}) {
            const double dx = x - Center.X, dy = y - Center.Y;
            far2 = std::max(far2, dx * dx + dy * dy);
        }
    FarCorner = float(std::sqrt(far2));
    CenterOffset = float(DistanceToRect(Center.X, Center.Y, r));
    MaxRadius = FarCorner - CenterOffset + EdgeWidth;
    // With the centre outside, only an arc of each circle crosses the rectangle. Each circle then
    // has 128 points, 2.8125 degrees apart.
    if (CenterOffset > 0)
        Segments = 256;
}

// Builds the ring as a closed strip of Segments triangles that alternate between two inner points
// with one outer and one inner point with two outer.
void TCircleFilter::DrawRing(double r0, double r1, float a0, float a1, int32_t index)
{
    r0 += CenterOffset;
    r1 += CenterOffset;
    const int32_t half = Segments / 2;
    const double step = 2 * std::numbers::pi / Segments;
    // Even rings start the inner circle at 0 and the outer one a step later; odd rings (and
    // the core) the other way round, so that neighbouring rings interleave.
    const bool even = (index & 1) == 0;
    // The circle shared by two rings gets the same angles from both: an even ring's outer points
    // start one step on, as do the next odd ring's inner points. The core has index -1, counts as
    // odd and puts its outer points at 0, where ring 0 starts its inner ones.
    const double innerStart = even ? 0 : step, outerStart = even ? step : 0;
    auto inner = [&](int32_t j) {
        // The remainder makes the last index return to point 0, so the strip closes on exactly the
        // same vertex.
        return PolarPoint(Center, r0, innerStart + 2 * step * (j % half), a0);
    };
    auto outer = [&](int32_t j) {
        return PolarPoint(Center, r1, outerStart + 2 * step * (j % half), a1);
    };
    int32_t i = 0, o = 0;
    for (int32_t k = 0; k < Segments; ++k) {
        if ((k & 1) == 0) {
            // At radius 0 the two inner points coincide and the triangle has no area; it is left
            // out but the index still advances, which turns the core into a fan.
            if (r0 > 0)
                EmitTriangle(inner(i), outer(o), inner(i + 1));
            ++i;
        } else {
            EmitTriangle(inner(i), outer(o), outer(o + 1));
            ++o;
        }
    }
}

// The reach is the horizontal distance to the farther side, so a centre at either side has to
// cross the whole width.
void THLines::CalcMaxRadius()
{
    MaxRadius = EdgeWidth + float(std::max(std::fabs(Center.X - double(FilterRect.Left)),
                                           std::fabs(Center.X - double(FilterRect.Right))));
}

// Draws a ring as two strips of full height, mirrored about the centre, each with its outer alpha
// on the side away from it. For the core r0 is 0 and the strips meet at the centre.
void THLines::DrawRing(double r0, double r1, float a0, float a1, int32_t)
{
    const double cx = Center.X, top = FilterRect.Top, bottom = FilterRect.Bottom;
    DrawQuad(cx - r1, top, cx - r0, bottom, a1, a0, a0, a1);
    DrawQuad(cx + r0, top, cx + r1, bottom, a0, a1, a1, a0);
}

// The same measure as in THLines, taken vertically.
void TVLines::CalcMaxRadius()
{
    MaxRadius = EdgeWidth + float(std::max(std::fabs(Center.Y - double(FilterRect.Top)),
                                           std::fabs(Center.Y - double(FilterRect.Bottom))));
}

// Two strips of full width, above and below the centre, with the outer alpha on the far edges.
void TVLines::DrawRing(double r0, double r1, float a0, float a1, int32_t)
{
    const double cy = Center.Y, left = FilterRect.Left, right = FilterRect.Right;
    DrawQuad(left, cy - r1, right, cy - r0, a1, a1, a0, a0);
    DrawQuad(left, cy + r0, right, cy + r1, a0, a0, a1, a1);
}

// Kind 8 gives mode 1, opening from the middle both ways, and variants 1 and 3 run it in reverse.
// Any other kind gives a single moving edge: mode 0 for variants 1 and 3, mode 2 for the rest.
// Variants above 2 flip the slant, so variant 4 of kind 10 is mode 2 flipped.
TRef<TDiagLines> TDiagLines::FromKind(int32_t kind, int32_t variant)
{
    const bool flip = variant > 2;
    if (kind == 8) {
        auto f = TRef<TDiagLines>::Adopt(new TDiagLines(1, flip));
        f->Reverse = variant == 1 || variant == 3 ? 1 : 0;
        return f;
    }
    return TRef<TDiagLines>::Adopt(new TDiagLines(variant == 1 || variant == 3 ? 0 : 2, flip));
}

// Places the starting line by where it meets the top and the bottom, measured from the left. The
// two differ by the height, which makes it a 45 degree line. For 800 x 600 in mode 1 the shift is
// 700, so the line runs from 700 at the top to 100 at the bottom, through the middle. Modes 0 and
// 2 start outside opposite corners and travel w + h = 1400.
void TDiagLines::CalcMaxRadius()
{
    const int64_t w = FilterRect.Width(), h = FilterRect.Height();
    const int64_t shift = Mode == 0 ? 0 : (Mode == 1 ? (w + h) / 2 : w + h);
    TopShift = float(shift);
    BottomShift = float(shift - h);
    MaxRadius = float(Mode == 1 ? double(TopShift) + EdgeWidth : double(w + h) + EdgeWidth);
    // Exchanging the two ends mirrors the slant and leaves the travel unchanged.
    if (Flip)
        std::swap(TopShift, BottomShift);
}

// Radii are horizontal distances, so across the 45 degree slant an edge of 80 looks about 57
// pixels wide. Mode 0 draws only to the right of the line, mode 2 only to the left, mode 1 both
// ways.
void TDiagLines::DrawRing(double r0, double r1, float a0, float a1, int32_t)
{
    const double left = FilterRect.Left, top = FilterRect.Top, bottom = FilterRect.Bottom;
    const double ts = left + TopShift, bs = left + BottomShift;
    if (Mode != 2)
        DrawQuad4(Vert(ts + r0, top, a0), Vert(ts + r1, top, a1), Vert(bs + r1, bottom, a1),
                  Vert(bs + r0, bottom, a0));
    if (Mode != 0)
        DrawQuad4(Vert(ts - r1, top, a1), Vert(ts - r0, top, a0), Vert(bs - r0, bottom, a0),
                  Vert(bs - r1, bottom, a1));
}

// Distance here is horizontal plus vertical, the measure in which a diamond is a circle. For 800 x
// 600 centred the far corner is 400 + 300 = 700 away; the offset is the same sum to the nearest
// point and is 0 for a centre inside.
void TRhombFilter::CalcMaxRadius()
{
    const TRect& r = FilterRect;
    const double cx = Center.X, cy = Center.Y;
    const double hd = cx < r.Left ? r.Left - cx : (cx > r.Right ? cx - r.Right : 0.0);
    const double vd = cy < r.Top ? r.Top - cy : (cy > r.Bottom ? cy - r.Bottom : 0.0);
    CenterOffset = float(hd + vd);
    const double far = std::max(std::fabs(cx - r.Left), std::fabs(cx - r.Right)) +
                       std::max(std::fabs(cy - r.Top), std::fabs(cy - r.Bottom));
    MaxRadius = float(EdgeWidth + far - CenterOffset);
}

// Fills the space between two diamonds with four quads, one for each side. With an inner radius of
// 0 the inner points fall together and each quad becomes a triangle.
void TRhombFilter::DrawRing(double r0, double r1, float a0, float a1, int32_t)
{
    r0 += CenterOffset;
    r1 += CenterOffset;
    const double cx = Center.X, cy = Center.Y;
    const TSepVertex iR = Vert(cx + r0, cy, a0), iB = Vert(cx, cy + r0, a0);
    const TSepVertex iL = Vert(cx - r0, cy, a0), iT = Vert(cx, cy - r0, a0);
    const TSepVertex oR = Vert(cx + r1, cy, a1), oB = Vert(cx, cy + r1, a1);
    const TSepVertex oL = Vert(cx - r1, cy, a1), oT = Vert(cx, cy - r1, a1);
    DrawQuad4(iR, oR, oT, iT);
    DrawQuad4(iT, oT, oL, iL);
    DrawQuad4(iL, oL, oB, iB);
    DrawQuad4(iB, oB, oR, iR);
}

void TSquareFilter::CalcMaxRadius()
{
    const TRect& r = FilterRect;
    const double w = r.Width(), h = r.Height();
    // A rectangle without height would divide by zero, so its vertical distances count as 0.
    const double k = h != 0 ? w / h : 0.0;
    const double cx = Center.X, cy = Center.Y;
    // Distances in the band's own measure (half-widths; vertical ones scaled by the aspect):
    // to the nearest point of the rectangle along each axis (0 within its span) and to its
    // far side. The band first touches the rectangle once it has reached the nearest point
    // along both axes, and has covered it when it has passed the far side along both: so the
    // offset is the larger of the near distances, and the band runs on to the larger of the
    // far ones. A centre beyond a corner thus starts at the rectangle and sweeps all of it.
    const double nearX = cx < r.Left ? r.Left - cx : (cx > r.Right ? cx - r.Right : 0.0);
    const double nearY = (cy < r.Top ? r.Top - cy : (cy > r.Bottom ? cy - r.Bottom : 0.0)) * k;
    const double farX = std::max(std::fabs(cx - r.Left), std::fabs(r.Right - cx));
    const double farY = std::max(std::fabs(cy - r.Top), std::fabs(r.Bottom - cy)) * k;
    CenterOffset = float(std::max(nearX, nearY));
    MaxRadius = float(std::max(farX, farY) - CenterOffset + EdgeWidth);
    // Turns a half-width into a half-height. For 800 x 600 centred, farX is 400 and farY is 300 *
    // 4/3 = 400, so all sides are reached together; a radius of 400 then draws a half-height of
    // 400 * 0.75 = 300.
    Ratio = w != 0 ? h / w : 0.0;
}

// The offset is added before the ratio is applied, so heights scale from the full distance. The
// four quads meet along the lines joining inner and outer corners, where their alphas agree.
void TSquareFilter::DrawRing(double r0, double r1, float a0, float a1, int32_t)
{
    r0 += CenterOffset;
    r1 += CenterOffset;
    const double cx = Center.X, cy = Center.Y;
    const double h0 = r0 * Ratio, h1 = r1 * Ratio;
    const TSepVertex iTL = Vert(cx - r0, cy - h0, a0), iTR = Vert(cx + r0, cy - h0, a0);
    const TSepVertex iBR = Vert(cx + r0, cy + h0, a0), iBL = Vert(cx - r0, cy + h0, a0);
    const TSepVertex oTL = Vert(cx - r1, cy - h1, a1), oTR = Vert(cx + r1, cy - h1, a1);
    const TSepVertex oBR = Vert(cx + r1, cy + h1, a1), oBL = Vert(cx - r1, cy + h1, a1);
    DrawQuad4(oTL, oTR, iTR, iTL);
    DrawQuad4(iBL, iBR, oBR, oBL);
    DrawQuad4(oTL, iTL, iBL, oBL);
    DrawQuad4(iTR, oTR, oBR, iBR);
}

// Mosaic

void TRandomFilter::Setup(const TRect& rect, float duration, float edgeWidth)
{
    TDrawFilter::Setup(rect, duration, edgeWidth);
    // Start times are counted in hundredths of Appearance: 10 gives starts spread over 1000 steps.
    const int32_t n = int32_t(std::trunc(double(Appearance) * 100));
    const int32_t columns = std::max(Columns, 0), rows = std::max(Rows, 0);
    // Negative counts were raised to 0 above, so the table is then empty rather than sized from a
    // negative number.
    CellStart.assign(size_t(columns) * size_t(rows), 0);
    // The generator is local and seeded each time, so the same seed and grid give the same pattern
    // after every Setup.
    TLcgState lcg{uint32_t(Seed)};
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            CellStart[size_t(c) * size_t(rows) + size_t(r)] =
                int32_t(std::trunc(double(lcg.NextFloat()) * n));
}

bool TRandomFilter::Draw(TEffController* controller)
{
    if (!controller)
        return false;
    // The grid was changed after Setup, or Setup never ran; reading the start times would go past
    // the table.
    if (CellStart.size() != size_t(std::max(Columns, 0)) * size_t(std::max(Rows, 0)))
        return false;  // not set up
    // The clock runs from -256 to Appearance * 100, the extra 256 steps being one cell's fade.
    // With Appearance 10, phase 0.5 gives t = 372: a cell starting at 300 is opaque, one at 500
    // has v = 128 and alpha 127, one at 700 is not drawn yet.
    const double t = std::trunc((double(Appearance) * 100 + 256) * SafePhase(*this) - 256);
    TEffTile* tile = controller->GetWholeTile();
    tile->BeginDraw(true, 0);
    const double cw = double(DrawRect.Width()) / Columns, ch = double(DrawRect.Height()) / Rows;
    for (int32_t r = 0; r < Rows; ++r)
        for (int32_t c = 0; c < Columns; ++c) {
            const double v = CellStartAt(c, r) - t;
            if (v >= 255)
                continue;
            const float a = v < 0 ? 255.0f : float(255 - v);
            // A cell's right side is computed just as its neighbour's left side is, so both round
            // to the same float and leave no seam.
            const double x0 = DrawRect.Left + c * cw, x1 = DrawRect.Left + (c + 1) * cw;
            const double y0 = DrawRect.Top + r * ch, y1 = DrawRect.Top + (r + 1) * ch;
            const TSepVertex t1[3] = {Vert(x0, y0, a), Vert(x1, y0, a), Vert(x0, y1, a)};
            const TSepVertex t2[3] = {Vert(x1, y0, a), Vert(x1, y1, a), Vert(x0, y1, a)};
            tile->AddTriangle(t1);
            tile->AddTriangle(t2);
        }
    tile->EndDraw();
    return true;
}

// Slide and push

TSlideFilter::TSlideFilter(int32_t direction) : Direction(direction)
{
    // The slide moves by fractions of a pixel, so filtering at its right and bottom edges reads
    // one texel further; padding puts the edge colour there.
    PadEdges = 1;
}

bool TSlideFilter::Draw(TEffController* controller)
{
    if (!controller)
        return false;
    // The travel is the size of the controller's clip, not of DrawRect.
    const TRect clip = controller->GetClipRect();
    const double w = double(clip.Right) - clip.Left, h = double(clip.Bottom) - clip.Top;
    const double phase = SafePhase(*this);
    // Offset of the whole slide, shrinking to 0 at phase 1. Direction 1 enters from the left, 2
    // from the right, 3 from the top and 4 from the bottom: with w = 800 and phase 0.25, direction
    // 1 gives 200 - 800 = -600. Any other value leaves the slide in place.
    double dx = 0, dy = 0;
    switch (Direction) {
    case 1:
        dx = w * phase - w;
        break;
    case 2:
        dx = w - w * phase;
        break;
    case 3:
        dy = h * phase - h;
        break;
    case 4:
        dy = h - h * phase;
        break;
    default:
        break;
    }
    for (int32_t row = 0; row < controller->Rows(); ++row)
        for (int32_t col = 0; col < controller->Columns(); ++col) {
            TEffTile* tile = controller->GetTile(col, row);
            const TRect& t = tile->Rect;
            // Only the part of the cell inside the clip is drawn, and a cell wholly outside opens
            // no batch.
            const TRect r{std::max(t.Left, clip.Left), std::max(t.Top, clip.Top),
                          std::min(t.Right, clip.Right), std::min(t.Bottom, clip.Bottom)};
            if (r.IsEmpty())
                continue;
            const double l = r.Left, tp = r.Top, rt = r.Right, b = r.Bottom;
            tile->BeginDraw(true, 0);
            // The source W of 255 keeps full brightness. The destination's 0 has no effect in the
            // 3D tile, which ignores that component.
            const TSepVertex s1[3] = {Vert(l, tp, 255), Vert(rt, tp, 255), Vert(l, b, 255)};
            const TSepVertex d1[3] = {Vert(l + dx, tp + dy, 0), Vert(rt + dx, tp + dy, 0),
                                      Vert(l + dx, b + dy, 0)};
            const TSepVertex s2[3] = {Vert(rt, b, 255), Vert(l, b, 255), Vert(rt, tp, 255)};
            const TSepVertex d2[3] = {Vert(rt + dx, b + dy, 0), Vert(l + dx, b + dy, 0),
                                      Vert(rt + dx, tp + dy, 0)};
            tile->AddTexturedTriangle(s1, d1);
            tile->AddTexturedTriangle(s2, d2);
            tile->EndDraw();
        }
    return true;
}

// Runs the time backwards and exchanges opposite directions, so the outgoing slide leaves just
// ahead of the incoming one. A quarter of the way with w = 800, the incoming slide of direction 1
// is at -600 and ends at 200; the outgoing one has direction 2 at phase 0.75, so 800 - 600 = 200.
// A second call undoes the first.
void TPushFilter::InvertForOutgoing()
{
    Progress = Duration - Progress;
    static constexpr int32_t kSwap[5] = {0, 2, 1, 4, 3};
    if (Direction >= 1 && Direction <= 4)
        Direction = kSwap[Direction];
}

// The factory

namespace {

// Reads parameters by index; an entry beyond the end of its list counts as 0 or unset, so short
// lists need no check by the makers. It holds a reference, so the effect must outlive it.
struct TEffectReader {
    const TKovEffect& E;
    bool Flag(size_t i) const { return i < E.Flags.size() && E.Flags[i] != 0; }
    int32_t Int(size_t i) const { return i < E.IntParams.size() ? E.IntParams[i] : 0; }
    float Float(size_t i) const { return i < E.FloatParams.size() ? E.FloatParams[i] : 0.0f; }
};

// The first set flag of the list, mapped to its number; 0 when none is set.
int32_t FirstFlag(const TEffectReader& r, std::initializer_list<std::pair<int, int>> map)
{
    // The order of the list is the priority when several flags are set.
    for (auto [flag, value] : map)
        if (r.Flag(size_t(flag)))
            return value;
    return 0;
}

template <class T, class... A>
TRef<TDrawFilter> Make(A&&... args)
{
    return TRef<TDrawFilter>::Adopt(new T(std::forward<A>(args)...));
}

TRef<TDrawFilter> MakeCentred(TRef<TCommonFilter> f, uint8_t reverse)
{
    f->Reverse = reverse;
    return f;
}

// Integers 0 and 1 are the centre in percent, so 50 becomes 0.5. Flag 0 reverses; flags 2, 3 and 4
// pick circle, rhomb or square, the lowest winning. Without any of them there is no filter.
TRef<TDrawFilter> MakeShape(const TEffectReader& r)
{
    const float cx = float(r.Int(0) * 0.01), cy = float(r.Int(1) * 0.01);
    const uint8_t rev = r.Flag(0) ? 1 : 0;
    if (r.Flag(2))
        return Make<TCircleFilter>(cx, cy, rev != 0);
    if (r.Flag(3))
        return MakeCentred(TRef<TCommonFilter>::Adopt(new TRhombFilter(cx, cy)), rev);
    if (r.Flag(4))
        return MakeCentred(TRef<TCommonFilter>::Adopt(new TSquareFilter(cx, cy)), rev);
    return nullptr;
}

TRef<TDrawFilter> MakeGates(const TEffectReader& r)
{
    auto lines = [](bool horizontal, uint8_t reverse) -> TRef<TDrawFilter> {
        TRef<TCommonFilter> f = horizontal ? TRef<TCommonFilter>::Adopt(new THLines(0.5f, 0.5f))
                                           : TRef<TCommonFilter>::Adopt(new TVLines(0.5f, 0.5f));
        return MakeCentred(f, reverse);
    };
    if (r.Flag(0))
        return lines(true, 1);
    if (r.Flag(1))
        return lines(false, 1);
    // Flags 2 and 3 map to variants 1 and 3, which FromKind reverses, and flags 6 and 7 to the
    // forward variants 2 and 4. That matches the straight lines, where flags 0 and 1 reverse and 4
    // and 5 do not.
    if (const int32_t v = FirstFlag(r, {{2, 1}, {3, 3}, {6, 2}, {7, 4}}))
        return TDiagLines::FromKind(8, v);
    if (r.Flag(4))
        return lines(true, 0);
    if (r.Flag(5))
        return lines(false, 0);
    return nullptr;
}

TRef<TDrawFilter> MakePage(const TEffectReader& r)
{
    // Tried in this order, the first set flag wins. Positive values are FromKind variants,
    // negative ones straight edges whose centre lies on a side of the rectangle, so the shape
    // grows from there: bottom for -1, top for -4, right for -2 and left for -3.
    static constexpr std::pair<int, int> kOrder[] = {{0, 2},  {2, 3},  {5, 4},  {7, 1},
                                                     {1, -1}, {6, -4}, {3, -2}, {4, -3}};
    for (auto [flag, what] : kOrder) {
        if (!r.Flag(size_t(flag)))
            continue;
        switch (what) {
        case -1:
            return Make<TVLines>(0.0f, 1.0f);
        case -4:
            return Make<TVLines>(0.0f, 0.0f);
        case -2:
            return Make<THLines>(1.0f, 0.0f);
        case -3:
            return Make<THLines>(0.0f, 0.0f);
        default:
            return TDiagLines::FromKind(10, what);
        }
    }
    return nullptr;
}

// Cells smaller than a pixel show nothing more: the grid is capped at the target's pixels a
// side (at least one cell). A negative appearance is none: all cells come in together.
TRef<TDrawFilter> MakeMosaic(TSize size, const TEffectReader& r)
{
    const int32_t columns = r.Int(0), rows = r.Int(1), appearance = std::max(r.Int(2), 0);
    if (columns < 1 || rows < 1)
        return nullptr;
    auto f = TRef<TRandomFilter>::Adopt(new TRandomFilter(
        std::min(columns, std::max(size.Width, 1)), std::min(rows, std::max(size.Height, 1)),
        r.Int(3)));
    // Values up to 99 are used as they are; from 100 on the value is fixed at 1000, which Setup
    // turns into 100000 steps.
    f->Appearance = appearance < 100 ? float(appearance) : 1000.0f;
    return f;
}

// Directions of push, slide, overturn and two slides: flags 0..3 stand for the direction
// characters 2, 1, 3, 4.
int32_t SideOf(const TEffectReader& r)
{
    return FirstFlag(r, {{0, 2}, {1, 4}, {2, 1}, {3, 3}});
}

// A factor from a document that scales a size: finite and within reason, or no renderer.
bool SaneFactor(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxSweepSize;
}

// Flag 6 (the centre of the direction grid) picks the clock, mirrored by flag 1; another cell of
// the grid picks the broom from that side, reversed by flag 1.
TRef<TDrawFilter> MakeSweep(TSize size, const TEffectReader& r)
{
    if (r.Flag(6))
        return Make<TClockEffect>(0.5f, 0.5f, r.Flag(1));
    const int32_t code = FirstFlag(r, {{2, 8}, {3, 1}, {4, 5}, {5, 4}, {7, 2}, {8, 7}, {9, 3},
                                       {10, 6}});
    if (!code)
        return nullptr;
    // The broom size is a share of the mean of width and height: 800 x 600 with a factor of 0.1
    // gives 70.
    const double broom = (double(size.Width) + size.Height) * 0.5 * r.Float(0);
    if (!SaneFactor(broom))
        return nullptr;
    // Codes 1 to 8 name the side, and the reversed ones follow as 9 to 16.
    return Make<TBroomEffect>(r.Flag(1) ? code + 8 : code, float(broom));
}

TRef<TDrawFilter> MakeRoll(TSize size, const TEffectReader& r)
{
    const double rollSize = double(size.Width) * r.Float(0);
    // Checked before the size is cast to an integer below, as a NaN or a value beyond int32 has no
    // defined conversion. The volume is checked only when flag 11 turns it on.
    if (!SaneFactor(rollSize) || (r.Flag(11) && !SaneFactor(r.Float(1))))
        return nullptr;
    // Flags 2 .. 9 are the direction characters in reverse order; the corners make kind 15.
    const int32_t kind = r.Flag(2) || r.Flag(4) || r.Flag(7) || r.Flag(9) ? 15 : 14;
    // Sides and corners share the codes 1 to 4 and the kind tells them apart: flag 3 is kind 14
    // with code 4, flag 4 is kind 15 with code 4. With no direction set, kind 14 and code 1
    // remain.
    int32_t code = FirstFlag(r, {{2, 3}, {3, 4}, {4, 4}, {5, 3}, {6, 1}, {7, 2}, {8, 2}, {9, 1}});
    if (!code)
        code = 1;
    if (r.Flag(1))
        code += 4;
    auto f = TRef<TRollEffect2>::Adopt(new TRollEffect2(kind, code));
    f->Pipe = r.Int(0) == 1;
    f->RollSize = int32_t(std::trunc(rollSize));
    f->UseColor = r.Flag(10);
    // The colour is a Windows RGB word: red in the low byte.
    const uint32_t rgb = uint32_t(r.Int(1));
    // For example 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
    f->ColorR = uint8_t(rgb & 255);
    f->ColorG = uint8_t(rgb >> 8 & 255);
    f->ColorB = uint8_t(rgb >> 16 & 255);
    f->UseVolume = r.Flag(11);
    f->Volume = r.Float(1);
    return f;
}

TRef<TDrawFilter> MakeOverturn(const TEffectReader& r)
{
    const int32_t d = SideOf(r);
    // Without a direction, or with a factor out of bounds, there is no filter, and the caller gets
    // null.
    if (!d || !SaneFactor(r.Float(0)))
        return nullptr;
    return Make<TOverturnEffect>(d, r.Float(0), r.Flag(4), r.Flag(5));
}

TRef<TDrawFilter> MakeTwoSlides(const TEffectReader& r)
{
    const int32_t d = SideOf(r);
    if (!d || !SaneFactor(r.Float(0)) || !SaneFactor(r.Float(1)) || !SaneFactor(r.Float(2)))
        return nullptr;
    return Make<TTwoSlidesEffect>(d, r.Float(0), r.Float(1), r.Float(2));
}

}  // namespace

// Chooses the class from the effect's type and leaves its parameters to the makers. The filter
// returned has not been set up; CreateTransitionFilter does that. A null result means the
// parameters describe nothing drawable, while an unlisted type falls back to the cross-fade.
TRef<TDrawFilter> CreateEffectFilter(TSize size, const TKovEffect* effect, TDrawItem* slide)
{
    if (!effect)
        return nullptr;
    const TEffectReader r{*effect};
    switch (effect->Type) {
    case kovEffectDissolve:
        return Make<TAlphaFilter>();
    case kovEffectHourHand:
        return MakeSweep(size, r);
    case kovEffectCurling:
        return MakeRoll(size, r);
    case kovEffectFlip:
        return MakeOverturn(r);
    case kovEffectSwap:
        return MakeTwoSlides(r);
    case kovEffectShapes:
        return MakeShape(r);
    case kovEffectGates:
        return MakeGates(r);
    case kovEffectPage:
        return MakePage(r);
    case kovEffectMosaic:
        return MakeMosaic(size, r);
    case kovEffectPush:
        if (const int32_t d = SideOf(r))
            return Make<TPushFilter>(d);
        return nullptr;
    case kovEffectSlide:
        if (const int32_t d = SideOf(r))
            return Make<TSlideFilter>(d);
        return nullptr;
    case kovEffectObjects:
        return ObjectTreeEffectFilter(slide, effect->Source.Get());
    default:
        return Make<TAlphaFilter>();
    }
}

TRef<TDrawFilter> CreateTransitionFilter(const TRect& rect, const TKovEffect* effect,
                                         double duration, double softness, TDrawItem* slide)
{
    if (!effect)
        return nullptr;
    // Subtracted in 64 bits, since corners far apart would overflow int32. The limit is tested
    // before the sides are narrowed again.
    const int64_t w = int64_t(rect.Right) - rect.Left, h = int64_t(rect.Bottom) - rect.Top;
    if (std::abs(w) > kMaxFilterSide || std::abs(h) > kMaxFilterSide)
        return nullptr;
    // Softness is a share of the width, also for shapes that move vertically: 800 * 0.1 gives an
    // edge of 80.
    const float d = float(duration), edge = float(double(w) * softness);
    // The floats are tested as well as the doubles, because a value such as 1e300 is finite as a
    // double but not as a float.
    if (!std::isfinite(duration) || !std::isfinite(softness) || !std::isfinite(d) ||
        !std::isfinite(edge))
        return nullptr;
    TRef<TDrawFilter> f =
        CreateEffectFilter({int32_t(std::max<int64_t>(w, 0)), int32_t(std::max<int64_t>(h, 0))},
                           effect, slide);
    if (!f)
        return nullptr;
    // Setup computes the geometry for this rectangle, and DrawRect starts out equal to it. A
    // caller that changes DrawRect later gets the shapes stretched by EmitTriangle without a new
    // Setup.
    f->Setup(rect, d, edge);
    f->DrawRect = rect;
    return f;
}

// A filter can stay when it was made for the same rectangle. A TSlideEffFilter is kept for any
// rectangle, and two empty rectangles count as equal wherever they lie.
bool CanReuseTransitionFilter(const TDrawFilter* filter, const TRect& rect)
{
    if (!filter)
        return false;
    if (dynamic_cast<const TSlideEffFilter*>(filter))
        return true;
    return SameRect(filter->DrawRect, rect) || (filter->DrawRect.IsEmpty() && rect.IsEmpty());
}

}  // namespace kov
