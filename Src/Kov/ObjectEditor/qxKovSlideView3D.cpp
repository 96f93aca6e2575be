// qxKovSlideView3D - the object editor's slide view: geometry, selection and overlay.
#include "qxKovSlideView3D.h"
#include "KovDocBoxKeys.h"
#include "KovShowDocument.h"

#include "DrawItems.h"
#include "DrawManager3D3.h"
#include "KovEditorImages.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxDrawSurface.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControls.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxKovObjects4.h"
#include "qxFileAccessorIntf.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxKovVideo.h"
#include "qxLocal.h"
#include "qxVideoFrameUtils.h"
#include "qxPasRes.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_set>

namespace kov {

namespace {

// Both limits are percentages. ZoomToText and TextToZoom clamp to them, so a text of 3 reads as 5
// and a text of 20000 as 10000.
constexpr double kMinZoomPercent = 5, kMaxZoomPercent = 10000;
// Has two uses: TextToZoom turns down a number below it, which covers zero and negatives, and
// ViewToSlide does not divide by a scale that is not above it.
constexpr double kMinScale = 0.00001;
// The grid never draws cells finer than this (view pixels), whatever the zoom.
constexpr double kMinGridCell = 10;
// Past it a line's number no longer converts to an integer, nor its place to a float exactly.
constexpr double kMaxGridLine = 1e15;
// The checkerboard lent to the slide hosts is this many pixels on each side.
constexpr int32_t kCheckerSide = 160;
// Objects this deep are not walked further (a hostile project may nest thousands).
constexpr int32_t kMaxWalkDepth = 2000;

// Rounding to the nearest integer with halves to even (the default floating-point mode).
double RoundEven(double v)
{
    return std::nearbyint(v);
}

// Saturates at two thousand million on either side, because casting a double outside the int32_t
// range is undefined: 3e9 gives 2000000000. The test is written negated so that NaN enters the
// branch too, where it gives the negative limit.
int32_t RoundInt(double v)
{
    if (!(v > -2.0e9 && v < 2.0e9))
        return v > 0 ? 2000000000 : -2000000000;
    return int32_t(std::nearbyint(v));
}

// The corners run top left, top right, bottom right, bottom left. DrawQuad and DrawOverlayQuads
// take P[0] to P[1] as the width and P[0] to P[3] as the height, so this order must be kept.
TOverlayQuad QuadBox(double l, double t, double r, double b, TColor32 color,
                     TOverlayQuad::TKind k)
{
    TOverlayQuad q;
    q.P[0] = {float(l), float(t)};
    q.P[1] = {float(r), float(t)};
    q.P[2] = {float(r), float(b)};
    q.P[3] = {float(l), float(b)};
    q.Color = color;
    q.Kind = k;
    return q;
}

// A line one pixel wide from a to b (half a pixel on each side).
TOverlayQuad LineQuad(TPointF a, TPointF b, TColor32 color)
{
    double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // The offset is the line's unit normal times one half. From (0, 0) to (10, 0) it is (0, 0.5),
    // so the quad spans y from -0.5 to 0.5. When both ends coincide there is no direction to
    // divide by; the preset offset stays, and DrawQuad later skips the quad for its zero width.
    double nx = 0, ny = 0.5;
    if (len > 1e-9) {
        nx = -dy / len * 0.5;
        ny = dx / len * 0.5;
    }
    TOverlayQuad q;
    q.P[0] = {float(a.X + nx), float(a.Y + ny)};
    q.P[1] = {float(b.X + nx), float(b.Y + ny)};
    q.P[2] = {float(b.X - nx), float(b.Y - ny)};
    q.P[3] = {float(a.X - nx), float(a.Y - ny)};
    q.Color = color;
    q.Kind = TOverlayQuad::Outline;
    return q;
}

// Appends two squares: an outline and, one pixel inside it, a black fill that has to come second
// to lie on top. The side is odd, so the rounded point is the middle pixel: with r = 3 and p.X =
// 100.4 the outline covers 97 to 104 and the fill 98 to 103.
void AddHandle(std::vector<TOverlayQuad>& out, TPointF p, int32_t r, TOverlayQuad::TKind kind)
{
    const double x = RoundEven(p.X) - r, y = RoundEven(p.Y) - r;
    const double side = 2.0 * r + 1;
    out.push_back(QuadBox(x, y, x + side, y + side, kOutlineColor, kind));
    if (kind == TOverlayQuad::HandleFrame)
        out.push_back(QuadBox(x + 1, y + 1, x + side - 1, y + side - 1, 0xFF000000,
                          TOverlayQuad::HandleInside));
    else
        out.push_back(QuadBox(x + 1, y + 1, x + side - 1, y + side - 1, 0xFF000000,
                          TOverlayQuad::Pivot));
}

// With markInvisibleOnly set, a marked object that paints something itself gets no outline.
bool ObjectPasses(const TOverlayObject& o, bool markInvisibleOnly)
{
    return o.Marked && (!markInvisibleOnly || o.Invisible);
}

void AddGrid(std::vector<TOverlayQuad>& out, const TSlideViewOverlayState& st)
{
    const TSlideViewGeometry& g = st.Geometry;
    const TViewGridOptions& o = st.Grid;
    const double z = g.GetScale();
    double cx, cy;
    // A cell is either a count of slide pixels or a share of the slide. A screen 1920 wide with 16
    // cells at scale 0.5 gives cells of 60 view pixels. The lower bound of 1 keeps a count of 0
    // from dividing by zero.
    if (o.SizeInPixels) {
        cx = cy = double(o.Cell) * z;
    } else {
        cx = double(g.ScreenWidth) * z / std::max(1, o.HorCellNumber);
        cy = double(g.ScreenHeight) * z / std::max(1, o.VertCellNumber);
    }
    // The negated comparison also replaces NaN. This floor bounds the number of lines as well,
    // since the loops below run once for each cell across the view.
    if (!(cx >= kMinGridCell))
        cx = kMinGridCell;
    if (!(cy >= kMinGridCell))
        cy = kMinGridCell;
    // Offsets are percentages of a cell: 50 with cells of 60 pixels gives 30. A positive offset
    // moves the lines up and left, as it is subtracted when a line is placed and added when the
    // view's edges are turned into line numbers.
    double ox = RoundEven(cx * o.OffsetX * 0.01), oy = RoundEven(cy * o.OffsetY * 0.01);
    if (!std::isfinite(ox))
        ox = 0;
    if (!std::isfinite(oy))
        oy = 0;
    const TPointF s = g.SlideToView({0, 0, 0});
    const TRect& r = g.ViewRect;
    // Line numbers of the view's edges. A slide placed beyond any number a line could have
    // (a zoom or pan of 1e28, a screen of 0 pixels) has no grid in the view.
    double edges[4] = {r.Top + oy - s.Y, r.Bottom + oy - s.Y, r.Left + ox - s.X,
                       r.Right + ox - s.X};
    // The first two edges are rows and divide by cy, the last two are columns and divide by cx.
    // With the slide's top at 100, cells of 50 and a view from 0 to 600, the rows run from -2 to
    // 10. Rounding to the nearest number may add a line just outside the view but drops none
    // inside it.
    for (int i = 0; i < 4; ++i) {
        edges[i] = RoundEven(edges[i] / (i < 2 ? cy : cx));
        if (!(std::abs(edges[i]) < kMaxGridLine))
            return;
    }
    const int64_t rowA = int64_t(edges[0]), rowB = int64_t(edges[1]);
    const int64_t colA = int64_t(edges[2]), colB = int64_t(edges[3]);
    // Each tenth line takes the second colour. The test also holds for negative numbers, since the
    // remainder of -20 by 10 is 0.
    const auto major = [](int64_t i) { return i % 10 == 0; };
    for (int64_t i = rowA; i <= rowB; ++i)
        if (!major(i)) {
            const double y = s.Y + double(i) * cy - oy;
            out.push_back(QuadBox(r.Left, y, r.Right, y + 1, o.Color, TOverlayQuad::Grid));
        }
    for (int64_t j = colA; j <= colB; ++j) {
        const double x = s.X + double(j) * cx - ox;
        out.push_back(QuadBox(x, r.Top, x + 1, r.Bottom, major(j) ? o.Color2 : o.Color,
                          TOverlayQuad::Grid));
    }
    // The major rows get a pass of their own after the columns, so that where they cross a minor
    // column the major colour stays on top. The minor rows went first and lie under all columns.
    for (int64_t i = rowA; i <= rowB; ++i)
        if (major(i)) {
            const double y = s.Y + double(i) * cy - oy;
            out.push_back(QuadBox(r.Left, y, r.Right, y + 1, o.Color2, TOverlayQuad::Grid));
        }
}

}  // namespace

// ---- Zoom texts ----

UnicodeString ZoomToText(double percent)
{
    // Written negated so that NaN ends up at the smallest zoom instead of reaching the integer
    // cast below.
    if (!(percent >= kMinZoomPercent))
        percent = kMinZoomPercent;
    if (percent > kMaxZoomPercent)
        percent = kMaxZoomPercent;
    // Working in whole hundredths keeps the text to two decimals: 12.5 becomes 1250 and then 12,
    // the separator and 50.
    const int64_t n = int64_t(RoundEven(percent * 100));
    std::u16string digits;
    for (char c : std::to_string(n))
        digits += char16_t(c);
    // At least three digits: the smallest value is 500.
    UnicodeString text = digits.substr(0, digits.size() - 2) + DecimalSeparator +
                         digits.substr(digits.size() - 2);
    // The loop halts at the separator, so the zeros of the whole part survive: 100 is first
    // written with two zero decimals, loses those and then the bare separator, and stays 100.
    while (!text.empty() && text.back() == u'0')
        text.pop_back();
    if (!text.empty() && text.back() == DecimalSeparator)
        text.pop_back();
    return text;
}

// Returns a percentage within the zoom limits, or 0 for a text that is not a usable number.
// Callers have to test for 0, which is never a valid result as the smallest one is 5.
double TextToZoom(const UnicodeString& text)
{
    UnicodeString t = text;
    while (!t.empty() && (t.back() == u' ' || t.back() == u'\t'))
        t.pop_back();
    if (!t.empty() && t.back() == u'%')
        t.pop_back();
    std::string ascii;
    bool comma = false;
    for (char16_t c : t) {
        // Takes a decimal comma whatever DecimalSeparator is: 12,5% reads as 12.5. A second comma
        // is left as it is and fails the character check below.
        if (c == u',' && !comma) {
            comma = true;
            c = u'.';
        }
        if (c >= 0x80)
            return 0;
        ascii += char(c);
    }
    size_t a = 0;
    while (a < ascii.size() && (ascii[a] == ' ' || ascii[a] == '\t'))
        ++a;
    ascii.erase(0, a);
    // Plain decimals only: no "inf", "nan" or hexadecimal forms.
    if (ascii.empty() || ascii.find_first_not_of("0123456789.+-eE") != std::string::npos)
        return 0;
    char* end = nullptr;
    const double v = std::strtod(ascii.c_str(), &end);
    // strtod stops at the first character it can't use, so a text such as 1.2.3 passes the
    // character check but leaves a remainder and is refused here. A huge exponent gives infinity
    // and is refused as well.
    if (end != ascii.c_str() + ascii.size() || !std::isfinite(v) || v < kMinScale)
        return 0;
    return std::clamp(v, kMinZoomPercent, kMaxZoomPercent);
}

// Returns null for a side below 1 or above the limit, and MakeCheckerImage passes that null on.
TRef<TSysBitmap> MakeCheckerBitmap(int32_t width, int32_t height)
{
    constexpr int32_t kMaxCheckerSide = 4096;
    if (width < 1 || height < 1 || width > kMaxCheckerSide || height > kMaxCheckerSide)
        return nullptr;
    TRef<TSysBitmap> b = CreateSysBitmap(width, height, A8R8G8B8);
    // Fills strips one pixel high and up to eight wide. The colour is white where the row and
    // column of the eight-pixel cell are both even or both odd, so the top left cell is white and
    // its neighbours grey. The minimum cuts the last strip: at width 20 it runs from 16 to 20.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; x += 8)
            b->FillRect({x, y, std::min(width, x + 8), y + 1},
                        ((y / 8) % 2 == (x / 8) % 2) ? 0xFFFFFFFF : 0xFFCCCCCC);
    return b;
}

// LoadSlide hands this function to the slide host as its source of sample pictures. The result is
// null when there is no stream for the number.
TRef<TImage> SlideViewSamplePicture(int32_t number)
{
    TRef<TPasRes> stream = OpenSamplePicture(number);
    if (!stream)
        return {};
    return LoadImageFromStreamNoOwn(stream.Get(), u"sample.jpg");
}

TRef<TImage> MakeCheckerImage(int32_t width, int32_t height)
{
    TRef<TSysBitmap> b = MakeCheckerBitmap(width, height);
    return b ? CreateImageFromBitmap(b.Get(), true, u"checker.bmp") : nullptr;
}

// ---- Geometry ----

double TSlideViewGeometry::GetScale() const
{
    // Zoom is a factor here, not a percentage: 1 means one view pixel for each slide pixel.
    // Anything below this threshold, 0 included, asks for the scale that fits the slide into the
    // view.
    if (Zoom >= 0.0001f && std::isfinite(Zoom))
        return Zoom;
    const double rw = ViewRect.Width(), rh = ViewRect.Height();
    // The 32 extra slide pixels leave a margin around a fitted slide and keep the divisors above
    // zero even for an empty screen. A slide of 1920 x 1080 in a view of 976 x 556 gives 976 /
    // 1952 and 556 / 1112, so 0.5.
    const double sw = std::abs(double(ScreenWidth)) + 32, sh = std::abs(double(ScreenHeight)) + 32;
    const double fit = std::min(rw / sw, rh / sh);
    return fit >= 0.05 ? fit : 0.05;
}

// Derives Origin and SlideRect from the other fields. Call it after any change to them and before
// SlideToView or ViewToSlide, which read Origin; GetGeometry does this for the view.
void TSlideViewGeometry::Layout()
{
    const double z = GetScale();
    const double rw = ViewRect.Width(), rh = ViewRect.Height();
    const double sw = ScreenWidth, sh = ScreenHeight;
    const double px = std::isfinite(PanX) ? PanX : 0, py = std::isfinite(PanY) ? PanY : 0;
    // The slide's unrounded top left corner relative to the view. Pan is a fraction of the slide's
    // size, and a positive one moves the slide left or up: 0.1 on a width of 1920 at scale 0.5 is
    // 96 pixels. With no pan, a view 1000 wide puts that slide at 500 - 480 = 20.
    const double x0u = rw / 2 - z * sw * (px + 0.5), y0u = rh / 2 - z * sh * (py + 0.5);
    const double x0 = RoundEven(x0u), y0 = RoundEven(y0u);
    Origin.X = float(ViewRect.Left - RoundEven(px * sw * z + rw * z / 2 - rw / 2) + (x0 - x0u));
    Origin.Y = float(ViewRect.Top - RoundEven(py * sh * z + rh * z / 2 - rh / 2) + (y0 - y0u));
    SlideRect.Left = RoundInt(ViewRect.Left + x0);
    SlideRect.Top = RoundInt(ViewRect.Top + y0);
    SlideRect.Right = RoundInt(ViewRect.Left + x0 + z * sw);
    SlideRect.Bottom = RoundInt(ViewRect.Top + y0 + z * sh);
}

// Projects a slide point into the control's pixels. Depth scales the distance from the slide's
// centre by sh / d: on a screen 1080 high, a Z of 2160 gives d = 2160, so the point moves halfway
// to the centre. Where d would be 0 the point is placed as if it had no depth.
TPointF TSlideViewGeometry::SlideToView(TVec3F p) const
{
    const double z = GetScale();
    const double rw = ViewRect.Width(), rh = ViewRect.Height();
    const double sw = ScreenWidth, sh = ScreenHeight;
    double x = p.X, y = p.Y;
    if (p.Z != 0) {
        const double d = 0.5 * p.Z + sh;
        if (d != 0) {
            const double cx = sw / 2, cy = sh / 2;
            x = cx + (p.X - cx) * sh / d;
            y = cy + (p.Y - cy) * sh / d;
        }
    }
    return {float(Origin.X + z * (x + (rw - sw) / 2)), float(Origin.Y + z * (y + (rh - sh) / 2))};
}

// The inverse of SlideToView for points of depth 0 only. With a view 1000 wide, a slide 1920 wide,
// scale 0.5 and no pan, Origin.X is 250 and x = 20 gives -460 + 460 = 0, the slide's left edge. p
// is left untouched when the result is false.
bool TSlideViewGeometry::ViewToSlide(float x, float y, TPointF& p) const
{
    // Both directions work in the control's own pixels: where the control sits in its parent
    // does not enter.
    const double z = GetScale();
    if (!(z > kMinScale))
        return false;
    const double rw = ViewRect.Width(), rh = ViewRect.Height();
    p.X = float((x - Origin.X) / z - (rw - ScreenWidth) / 2.0);
    p.Y = float((y - Origin.Y) / z - (rh - ScreenHeight) / 2.0);
    return true;
}

// ---- Overlay ----

void AddBands(std::vector<TOverlayQuad>& out, const TRect& o, const TRect& i, TColor32 color,
              TOverlayQuad::TKind kind)
{
    // The inner rectangle cut to the outer one, so a slide larger than the view leaves no
    // bands at all rather than negative ones.
    const int32_t il = std::clamp(i.Left, o.Left, o.Right);
    const int32_t ir = std::clamp(i.Right, o.Left, o.Right);
    const int32_t it = std::clamp(i.Top, o.Top, o.Bottom);
    const int32_t ib = std::clamp(i.Bottom, o.Top, o.Bottom);
    // The top and bottom bands take the full width and the side bands only the rows between them.
    // No pixel is covered twice, which would show as darker corners with a translucent shade. If
    // the inner rectangle lies wholly above the outer one, the bottom band alone covers
    // everything.
    if (it > o.Top && o.Right > o.Left)
        out.push_back(QuadBox(o.Left, o.Top, o.Right, it, color, kind));
    if (ib > it && il > o.Left)
        out.push_back(QuadBox(o.Left, it, il, ib, color, kind));
    if (ib > it && o.Right > ir)
        out.push_back(QuadBox(ir, it, o.Right, ib, color, kind));
    if (o.Bottom > ib && o.Right > o.Left)
        out.push_back(QuadBox(o.Left, ib, o.Right, o.Bottom, color, kind));
}

// Turns the view's state into a list of quads in painting order, later ones on top. The background
// has to stay the first entry, because DrawPhase paints quads[0] before the slide and all the
// others after it. An empty view gives an empty list.
std::vector<TOverlayQuad> BuildSlideViewOverlay(const TSlideViewOverlayState& st,
                                                std::span<const TOverlayObject> selection)
{
    std::vector<TOverlayQuad> out;
    const TSlideViewGeometry& g = st.Geometry;
    const TRect& vr = g.ViewRect;
    if (vr.IsEmpty())
        return out;
    out.push_back(QuadBox(vr.Left, vr.Top, vr.Right, vr.Bottom, st.BackColor,
                      TOverlayQuad::Background));
    if (!st.HasSlide)
        return out;
    const TRect sr = g.SlideRect;
    // During playback the surroundings take the back colour instead of the shade, and the early
    // return leaves out the safe zone, outlines, grid, handles and rubber band.
    if (st.Playing) {
        AddBands(out, vr, sr, st.BackColor, TOverlayQuad::Background);
        return out;
    }
    AddBands(out, vr, sr, st.ShadeColor, TOverlayQuad::Shade);
    if (st.SafeTVZone) {
        const double w = double(sr.Right) - sr.Left;
        // One border width, taken from the slide's width, serves all four sides. A slide 1000
        // pixels wide gives (1000 - 898.6) / 2, rounded to 51. The top and bottom strips take the
        // corners, so the side strips start and end t further in.
        const double t = RoundEven((w - w / 1.11286) * 0.5);
        if (t > 0) {
            out.push_back(QuadBox(sr.Left, sr.Top, sr.Right, sr.Top + t, kSafeZoneColor,
                              TOverlayQuad::SafeZone));
            out.push_back(QuadBox(sr.Left, sr.Bottom - t, sr.Right, sr.Bottom, kSafeZoneColor,
                              TOverlayQuad::SafeZone));
            out.push_back(QuadBox(sr.Left, sr.Top + t, sr.Left + t, sr.Bottom - t, kSafeZoneColor,
                              TOverlayQuad::SafeZone));
            out.push_back(QuadBox(sr.Right - t, sr.Top + t, sr.Right, sr.Bottom - t, kSafeZoneColor,
                              TOverlayQuad::SafeZone));
        }
    }
    // At this depth the divisor d in SlideToView is exactly 1: for a height of 1080 it is -2158,
    // and -1079 + 1080 = 1. Nearer points would be blown up without limit or mirrored.
    if (!selection.empty() || st.GridVisible) {
        // A point at or behind this depth is behind the camera's near plane.
        const double nearZ = 2.0 * (1.0 - g.ScreenHeight);
        const auto behind = [&](const TVec3F& p) { return p.Z <= nearZ; };
        for (const TOverlayObject& o : selection) {
            if (!ObjectPasses(o, st.MarkInvisibleOnly))
                continue;
            for (int k = 0; k < 4; ++k) {
                TVec3F a = o.Corners[k], b = o.Corners[(k + 1) % 4];
                const bool ba = behind(a), bb = behind(b);
                if (ba && bb)
                    continue;
                // The edge crosses the near plane, so its hidden end moves along the edge to just
                // in front of the plane. t is the fraction of the way from the visible end f to
                // the hidden end m: f.Z = 0 and m.Z = -4316 with the plane at -2158 give about
                // 0.5. The divisor can't be 0, as the two ends lie on different sides. a and b are
                // copies, so the object's corners stay as they were.
                if (ba || bb) {
                    TVec3F& m = ba ? a : b;
                    const TVec3F& f = ba ? b : a;
                    const double t = (nearZ + 1e-3 - f.Z) / (double(m.Z) - f.Z);
                    m = {float(f.X + (m.X - f.X) * t), float(f.Y + (m.Y - f.Y) * t),
                         float(nearZ + 1e-3)};
                }
                out.push_back(LineQuad(g.SlideToView(a), g.SlideToView(b), kOutlineColor));
            }
        }
        if (st.GridVisible)
            AddGrid(out, st);
        // Handles appear for a single selected object that also has the focus, which SelectObject
        // expresses as index 0. They follow the grid so that its lines don't cross them.
        if (selection.size() == 1 && st.HandleIndex == 0) {
            const int32_t r = std::max(1, st.HandleRadius);
            for (const TOverlayObject& o : selection) {
                if (!o.Marked)
                    continue;
                // MarkInvisibleOnly suppresses the frame handles of a visible object but not its
                // pivot mark, which is added below for any marked object.
                if (!st.MarkInvisibleOnly || o.Invisible)
                    for (int k = 0; k < 4; ++k) {
                        const TVec3F& a = o.Corners[k];
                        const TVec3F& b = o.Corners[(k + 1) % 4];
                        if (behind(a))
                            continue;
                        AddHandle(out, g.SlideToView(a), r, TOverlayQuad::HandleFrame);
                        // The middle is taken in space and projected afterwards, so on an edge
                        // that recedes it sits where perspective puts it, not halfway along the
                        // drawn line.
                        const TVec3F mid{(a.X + b.X) / 2, (a.Y + b.Y) / 2, (a.Z + b.Z) / 2};
                        AddHandle(out, g.SlideToView(mid), r, TOverlayQuad::HandleFrame);
                    }
                if (behind(o.Pivot))
                    continue;
                const TPointF p = g.SlideToView(o.Pivot);
                if (st.CentreMarkSize.Width > 0 && st.CentreMarkSize.Height > 0) {
                    // Integer division: widths of 9 and 10 both give 4, which keeps the mark on
                    // whole pixels so that an unscaled image isn't blurred.
                    const double hx = (st.CentreMarkSize.Width - 1) / 2,
                                 hy = (st.CentreMarkSize.Height - 1) / 2;
                    const double x = RoundEven(p.X) - hx, y = RoundEven(p.Y) - hy;
                    out.push_back(QuadBox(x, y, x + st.CentreMarkSize.Width,
                                      y + st.CentreMarkSize.Height, 0xFFFFFFFF,
                                      TOverlayQuad::CentreMark));
                } else {
                    AddHandle(out, p, r, TOverlayQuad::Pivot);
                }
            }
        }
    }
    // The rubber band is kept relative to the view rectangle, unlike the other coordinates here,
    // so the view's corner is added. The fill replaces the selection colour's alpha by 0x80; the
    // side edges start one pixel in so that the frame's corners are not drawn twice.
    if (!st.RubberBand.IsEmpty()) {
        const TRect& b = st.RubberBand;
        const double l = double(b.Left) + vr.Left, t = double(b.Top) + vr.Top;
        const double rr = double(b.Right) + vr.Left, bb = double(b.Bottom) + vr.Top;
        out.push_back(QuadBox(l, t, rr, bb, (st.SelectionColor & 0x00FFFFFF) | 0x80000000,
                          TOverlayQuad::RubberFill));
        const TColor32 c = st.SelectionColor;
        out.push_back(QuadBox(l, t, rr, t + 1, c, TOverlayQuad::RubberFrame));
        out.push_back(QuadBox(l, bb - 1, rr, bb, c, TOverlayQuad::RubberFrame));
        out.push_back(QuadBox(l, t + 1, l + 1, bb - 1, c, TOverlayQuad::RubberFrame));
        out.push_back(QuadBox(rr - 1, t + 1, rr, bb - 1, c, TOverlayQuad::RubberFrame));
    }
    return out;
}

// Tells whether an object paints nothing of its own, so that its outline is the one sign of it.
// That holds for the four types below, for an opacity near 0 and for a box with a clear fill. Null
// counts as visible.
bool IsInvisibleObject(TKovObjectProps* props)
{
    if (!props)
        return false;
    switch (props->Type) {
    case kotSplitter:
    case kotViewport:
    case kotMaskStencil:
    case kotMaskContent:
        return true;
    default:
        break;
    }
    // The stored opacity serves only when there is no live object; otherwise the opacity of the
    // object itself replaces it.
    float opacity = props->Values[kpOpacity];
    if (auto* obj = dynamic_cast<TKovObject*>(props->DrawObject))
        opacity = obj->GetOpacity();
    if (opacity < 0.0001f)
        return true;
    return props->Type == kotBox && IsClearBoxFill(props->Node);
}

// The search starts at the parent, so a stencil does not count as being inside itself unless
// another stencil encloses it.
bool IsInsideStencil(TKovObjectProps* props)
{
    int32_t depth = 0;
    for (TKovObjectProps* p = props ? props->Parent : nullptr; p && depth < kMaxWalkDepth;
         p = p->Parent, ++depth)
        if (p->Type == kotMaskStencil)
            return true;
    return false;
}

// ---- The view ----

namespace {

// Parents before children, children in list order; stops at kMaxWalkDepth.
template <class F>
void WalkViewObjects(TKovObject* obj, F&& visit, int32_t depth = 0)
{
    if (!obj || depth > kMaxWalkDepth)
        return;
    visit(obj);
    for (int32_t i = 0; i < obj->GetChildCount(); ++i)
        WalkViewObjects(obj->GetChild(i), visit, depth + 1);
}

// The visit number of props in a walk of the props tree that takes the last child first;
// -1 when it is not there.
int64_t ReverseVisitNumber(TKovObjectProps* root, TKovObjectProps* target)
{
    // Uses a stack of its own instead of recursion. For a root with children A and B, where B has
    // a child C, the numbers are root 0, B 1, C 2 and A 3: later siblings and all they hold come
    // before earlier ones. ObjectAt relies on this to decide between two hits.
    int64_t count = 0;
    std::vector<std::pair<TKovObjectProps*, int32_t>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [p, depth] = stack.back();
        stack.pop_back();
        if (!p)
            continue;
        if (p == target)
            return count;
        ++count;
        if (depth >= kMaxWalkDepth)
            continue;
        // Pushed first to last so the last child is taken first.
        for (TKovObjectProps* c : p->Children)
            stack.push_back({c, depth + 1});
    }
    return -1;
}

// The view's draw items: the background of a frame (phase 0) and the overlay over the slide
// (phase 1).
class TSlideViewHostItem : public TDrawItem {
public:
    TSlideViewHostItem(TSlideView3D* view, int32_t phase) : View(view), Phase(phase) {}
    bool Draw(TDrawer& drawer) override
    {
        // Once Dispose has cleared View, the item draws nothing and still reports success. Besides
        // the two phases above, RenderFrame also makes an item with phase 2, which draws the slide
        // through the sharpening target.
        if (View)
            View->DrawPhase(drawer, Phase);
        return true;
    }
    TSlideView3D* View;  // not owned: the view owns the item and clears this when it goes
    int32_t Phase;
};

// A quad through the drawer's box primitive: one colour at all corners, its alpha as given.
void DrawQuad(TDrawer& d, const TOverlayQuad& q)
{
    // Only P[0], P[1] and P[3] are read, so the quad has to be a parallelogram. The edge lengths
    // become the box's scale and the edges divided by them its unit axes. Edges without length
    // would divide by zero and are skipped; the negated tests catch NaN too.
    const double ax = double(q.P[1].X) - q.P[0].X, ay = double(q.P[1].Y) - q.P[0].Y;
    const double bx = double(q.P[3].X) - q.P[0].X, by = double(q.P[3].Y) - q.P[0].Y;
    const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    if (!(la > 1e-6) || !(lb > 1e-6) || !std::isfinite(la + lb))
        return;
    TBoxDrawParams p;
    p.Color1 = q.Color;
    p.Color2 = q.Color;
    p.ScaleX = float(la);
    p.ScaleY = float(lb);
    d.DrawBox({q.P[0].X, q.P[0].Y, 0}, {0, 0}, {float(ax / la), float(ay / la), 0},
              {float(bx / lb), float(by / lb), 0}, p);
}

struct THitFilter {
    uint8_t Mode = 0;
};

// Mode 2 accepts only objects inside a mask stencil, whatever their TranspForClick says. Any other
// mode accepts only objects outside stencils that take clicks.
bool HitFilter(void* data, TKovObject* obj)
{
    auto* f = static_cast<THitFilter*>(data);
    TKovObjectProps* props = obj->Props;
    if (f->Mode == 2)
        return IsInsideStencil(props);
    return !obj->TranspForClick && !IsInsideStencil(props);
}

}  // namespace

TSlideView3D::TSlideView3D(TFrameControl* owner) : TFrame3DPanel(owner, false)
{
    InitControls();
}

void TSlideView3D::InitControls()
{
    TControlStyles* styles = GetStyles();
    if (!styles || !styles->Store)
        return;
    BackColor = styles->Store->RampColor(0.2);
    // The shade is the back colour with its alpha set to 0xAA, about two thirds, so what lies
    // outside the slide still shows through dimmed.
    ShadeColor = (BackColor & 0x00FFFFFF) | 0xAA000000;
}

void TSlideView3D::Dispose()
{
    // The selection points at objects of the slide, so it is emptied before the slide is released.
    // The draw items are cut off from the view next, since a drawer may still hold a reference to
    // one of them.
    Selection.clear();
    FVideoWait = false;
    OnGetSection = nullptr;
    for (TRef<TDrawItem>* h : {&FHost, &FOverlayItem, &FSharpenItem}) {
        if (*h)
            static_cast<TSlideViewHostItem*>(h->Get())->View = nullptr;
        h->Reset();
    }
    FDrawer.Reset();
    FSlide.Reset();
    FSlideHost.Reset();
    // After the clips: their extractors stop with the slide, then the factory lets go of its
    // screen's textures.
    FFrameFactory.Reset();
    FFactoryScreen = nullptr;
    FClipsWaitForScreen = false;
    FChecker.Reset();
    FCentreMark.Reset();
    TFrame3DPanel::Dispose();
}

void TSlideView3D::Resize()
{
    TFrame3DPanel::Resize();
    Redraw(true);
}

void TSlideView3D::SetSlideObject(TKovSlide* slide)
{
    if (!FSlide && UpdateLock > 0) {
        // The first slide always shows at once.
        const int32_t lock = UpdateLock;
        // With the lock at 0, Redraw invalidates now instead of just noting a pending redraw. The
        // lock is then put back so that the caller's EndUpdate calls still balance.
        UpdateLock = 0;
        Redraw(true);
        UpdateLock = lock;
    }
    // The entries point into the old slide and have to go before it is replaced.
    Selection.clear();
    HandleIndex = -1;
    FSlide = TRef<TKovSlide>::Share(slide);
    Redraw(true);
}

void TSlideView3D::ClearSlide()
{
    // The slide was built on the host, so the host is released last, after SetSlideObject has let
    // go of the slide.
    SlideTimes = TSlideTimes();
    SlideIndex = -1;
    SetSlideObject(nullptr);
    FSlideHost.Reset();
}

void TSlideView3D::SetSlide(int32_t slideIndex, int32_t slideCount, const TSlideTimes& times,
                            double slideStart, double cursorTime)
{
    if (!OnGetSection) {
        ClearSlide();
        return;
    }
    SlideTimes = times;
    // Has to be set before LoadSlide, which places the objects at BaseTime + SlideTime. On failure
    // the view is emptied rather than left showing the former slide.
    BaseTime = std::isfinite(slideStart) ? slideStart : 0;
    if (!LoadSlide(slideIndex, slideCount, cursorTime))
        ClearSlide();
}

void TSlideView3D::ReloadSlide(double cursorTime, int32_t slideCount, const TSlideTimes& times)
{
    // The host learns the new slide count even if the reload below is not possible. BaseTime is
    // kept from the last SetSlide.
    if (FSlideHost)
        FSlideHost->SlideCount = slideCount;
    if (!FSlide || !OnGetSection || SlideIndex < 0)
        return;
    SlideTimes = times;
    if (!LoadSlide(SlideIndex, slideCount, cursorTime))
        ClearSlide();
}

// Reloads the objects in place and returns how many distinct ones were found. Null entries are
// skipped and duplicates count once. All objects are gathered before the first one is reloaded, so
// no walk runs over the tree while it is being changed.
int32_t TSlideView3D::ReloadObjects(std::span<TKovObjectProps* const> list)
{
    if (!FSlide)
        return 0;
    std::vector<TKovObject*> found;
    for (TKovObjectProps* props : list) {
        if (!props)
            continue;
        TKovObject* object = nullptr;
        WalkViewObjects(FSlide.Get(), [&](TKovObject* o) {
            if (!object && o->Props == props)
                object = o;
        });
        // The caller may hold another props instance for the same object, so the GUID is tried
        // when no object has this very pointer.
        if (!object)
            object = FindObjectByGUID(props->GUID);
        if (object && std::find(found.begin(), found.end(), object) == found.end())
            found.push_back(object);
    }
    for (TKovObject* o : found) {
        o->ReloadProps(true);
        o->Changed = 1;
    }
    if (!found.empty()) {
        FSlide->UpdateAndPlace(BaseTime + SlideTime, Playing, true);
        RefreshVideo();
        Redraw(true);
    }
    return int32_t(found.size());
}

// Builds a new host and slide from the show's sections and puts them in place. Both failure
// returns come before the old host is moved out, so a false result leaves the view as it was and
// the callers decide to clear it.
bool TSlideView3D::LoadSlide(int32_t slideIndex, int32_t slideCount, double cursorTime)
{
    if (slideIndex < 0)
        return false;
    TIniSection* main = OnGetSection(u"Main");
    // Indexes start at 0 and section names at 1: index 0 reads Slide1.
    TIniSection* slideSection = OnGetSection(u"Slide" + IntToStr(slideIndex + 1));
    if (!slideSection)
        return false;
    const TSize screen = ReadShowSize(main);
    const int32_t sw = screen.Width, sh = screen.Height;
    // The old host outlives the old slide, which is let go when the new one is set.
    const TRef<TKovSlideHost> oldHost = std::move(FSlideHost);
    // Captured by value in the host's callback, so the host keeps a working copy when Dispose
    // clears OnGetSection.
    const auto sections = OnGetSection;
    // Button themes come from the folder the show names when the view is given none, as for
    // every other view of slides (an empty folder drew every button as nothing).
    UnicodeString buttons = ResourceFolder;
    if (buttons.empty() && main)
        buttons = ReadDoc(main, DocKey::ButtonsFolder);
    FSlideHost = New<TKovSlideHost>(
        Accessor, buttons, [screen] { return screen; },
        [sections](const UnicodeString& name) -> TIniList* { return sections(name); },
        &SlideViewSamplePicture);
    FSlideHost->ScreenSize = screen;
    // Made once and shared by each host this view creates until Dispose drops it.
    if (!FChecker)
        FChecker = MakeCheckerImage(kCheckerSide, kCheckerSide);
    FSlideHost->EmptyMaskContent = FChecker;
    FSlideHost->SlideCount = slideCount;
    FSlideHost->GetSlideEnd = OnGetSlideEnd;
    // Video clips decode into frames of the screen the view paints on, as the preview's do
    // (without a factory every clip showed its "Video not found" plate).
    FSlideHost->GetFrameFactory = [this]() -> TRefObject* { return GetVideoFrameFactory(); };
    auto slide = New<TKovSlide>(FSlideHost.Get(), 1, nullptr);
    // The editor's slide: audio objects show their icons, a transition's slide its stand-ins.
    slide->EditMode = true;
    slide->SetNativeSize({float(sw), float(sh)});
    // From the end of the slide before it to its own end (its start past the show).
    const auto slideEnd = [this](int32_t number) {
        return OnGetSlideEnd ? std::trunc(OnGetSlideEnd(number)) : 0.0;
    };
    // slideEnd takes numbers from 1, so slideEnd(slideIndex) is the end of the slide before this
    // one. Index 2 runs from the end of slide 2 to the end of slide 3, and index 0 starts at 0. An
    // index equal to slideCount gets a length of zero.
    slide->Start = slideIndex > 0 && slideIndex <= slideCount ? slideEnd(slideIndex) : 0.0;
    slide->NextStart = slideIndex < slideCount ? slideEnd(slideIndex + 1) : slide->Start;
    slide->LoadFromProject(main, slideSection, nullptr, false, slideIndex,
                           SlideTimes.TransitionIn, SlideTimes.TransitionOut);
    SlideIndex = slideIndex;
    SlideTime = std::isfinite(cursorTime) ? cursorTime : 0;
    slide->UpdateAndPlace(BaseTime + SlideTime, false, true);
    // Stored directly and not through SetScreenSize, since SetSlideObject just below asks for a
    // full redraw anyway. RefreshVideo has to follow it, as it looks at FSlide.
    if (sw != ScreenWidth || sh != ScreenHeight) {
        ScreenWidth = sw;
        ScreenHeight = sh;
    }
    SetSlideObject(slide.Get());
    RefreshVideo();
    return true;
}

// t counts from the start of the slide; BaseTime turns it into show time. Without a slide the time
// falls back to 0, and so it does for a value that is not finite.
void TSlideView3D::SetTime(double t)
{
    if (!FSlide) {
        SlideTime = 0;
        return;
    }
    SlideTime = std::isfinite(t) ? t : 0;
    FSlide->UpdateAndPlace(BaseTime + SlideTime, Playing, true);
    RefreshVideo();
    Redraw();
}

TVideoFrameFactory* TSlideView3D::GetVideoFrameFactory()
{
    // The form's screen; a view painted on a screen of no form keeps the last one it painted.
    T3DScreen* screen = GetRenderTarget();
    if (!screen)
        screen = FDrawerScreen;
    if (!screen) {
        // Remembers that a clip asked too early. Paint3D sees the flag once there is a screen and
        // has the clips opened again.
        FClipsWaitForScreen = true;
        return nullptr;
    }
    // Frames belong to one screen, so a change of screen needs a new factory. Paint3D compares
    // FFactoryScreen in the same way to find clips left on the old one.
    if (!FFrameFactory || FFactoryScreen != screen) {
        FFrameFactory = TRef<TVideoFrameFactory>::Adopt(new TVideoFrameFactory3D(screen, true));
        FFactoryScreen = screen;
    }
    return FFrameFactory.Get();
}

void TSlideView3D::OpenWaitingClips()
{
    // Cleared before the reload, not after it: if a clip asks for the factory again and there is
    // still no screen, GetVideoFrameFactory sets the flag anew and that must not be lost.
    FClipsWaitForScreen = false;
    if (!FSlide)
        return;
    std::vector<TKovObjectProps*> clips;
    WalkViewObjects(FSlide.Get(), [&](TKovObject* o) {
        if (dynamic_cast<TKovVideo*>(o) && o->Props)
            clips.push_back(o->Props);
    });
    // In place: the objects, their props and the selection stay, the clips open on the
    // screen's factory.
    ReloadObjects(clips);
}

bool TSlideView3D::IsReady() const
{
    return !FSlide || FSlide->IsReadyAt(BaseTime + SlideTime);
}

// Waits for the slide's content without blocking. While it isn't ready, each Update calls this
// again and another update is queued; once it is ready, one redraw ends the cycle. Playback stays
// out of this.
void TSlideView3D::RefreshVideo()
{
    if (Playing || !FSlide)
        return;
    if (IsReady()) {
        FVideoWait = false;
        Redraw();
        return;
    }
    FVideoWait = true;
    QueueUpdate();
}

void TSlideView3D::Update()
{
    TFrame3DPanel::Update();
    if (FVideoWait) {
        // Dropped first because RefreshVideo sets it again if the slide is still not ready. If
        // playback has begun meanwhile, the waiting simply ends here.
        FVideoWait = false;
        RefreshVideo();
    }
}

TKovSlide* TSlideView3D::GetSlide() const
{
    return FSlide.Get();
}

void TSlideView3D::SetScreenSize(int32_t width, int32_t height)
{
    if (width == ScreenWidth && height == ScreenHeight)
        return;
    ScreenWidth = width;
    ScreenHeight = height;
    Redraw(true);
}

void TSlideView3D::SetZoom(float zoom, float panX, float panY)
{
    // A factor as in TSlideViewGeometry, not the percentage TextToZoom returns: 0.5 is 50%, and 0
    // fits the slide to the view.
    Zoom = zoom;
    PanX = panX;
    PanY = panY;
    Redraw(true);
}

void TSlideView3D::SetInsets(const TRect& insets)
{
    if (insets.Left == Insets.Left && insets.Top == Insets.Top && insets.Right == Insets.Right &&
        insets.Bottom == Insets.Bottom)
        return;
    Insets = insets;
    Redraw(true);
}

TRect TSlideView3D::GetViewRect() const
{
    // Insets larger than the control give an empty rectangle, for which BuildSlideViewOverlay
    // returns no quads and RenderFrame skips the slide.
    return {Insets.Left, Insets.Top, Width() - Insets.Right, Height() - Insets.Bottom};
}

TSlideViewGeometry TSlideView3D::GetGeometry() const
{
    // Computed afresh on each call, so there is no cached layout to refresh after a change of
    // size, insets, zoom or pan.
    TSlideViewGeometry g;
    g.ViewRect = GetViewRect();
    g.ScreenWidth = ScreenWidth;
    g.ScreenHeight = ScreenHeight;
    g.Zoom = Zoom;
    g.PanX = PanX;
    g.PanY = PanY;
    g.Layout();
    return g;
}

double TSlideView3D::GetScale() const
{
    return GetGeometry().GetScale();
}

TPointF TSlideView3D::SlideToView(TVec3F p) const
{
    return GetGeometry().SlideToView(p);
}

bool TSlideView3D::ViewToSlide(float x, float y, TPointF& p) const
{
    return GetGeometry().ViewToSlide(x, y, p);
}

// Searches twice, first among objects inside mask stencils and then among the others. If both find
// something, the one outside wins unless the stencil's object has the lower reverse visit number:
// with 2 against 5 the stencil's object is returned.
TKovObjectProps* TSlideView3D::ObjectAt(float x, float y)
{
    TPointF p;
    if (!FSlide || !ViewToSlide(x, y, p))
        return nullptr;
    const float sx = float(RoundEven(p.X)), sy = float(RoundEven(p.Y));
    TPointF local;
    THitFilter filter;
    filter.Mode = 2;
    TKovObject* a = FSlide->FindObjectAt(sx, sy, local, &HitFilter, &filter);
    filter.Mode = 1;
    TKovObject* b = FSlide->FindObjectAt(sx, sy, local, &HitFilter, &filter);
    TKovObject* hit = b;
    if (!b) {
        hit = a;
    } else if (a && a->Props && b->Props) {
        TKovObjectProps* root = FSlide->Props;
        const int64_t na = ReverseVisitNumber(root, a->Props);
        const int64_t nb = ReverseVisitNumber(root, b->Props);
        if (nb >= 0 && na >= 0 && nb < na)
            hit = a;
    }
    return hit ? hit->Props : nullptr;
}

TKovObject* TSlideView3D::FindObjectByGUID(const TByteString& guid) const
{
    TKovObject* found = nullptr;
    if (!FSlide || guid.IsEmpty())
        return nullptr;
    WalkViewObjects(FSlide.Get(), [&](TKovObject* o) {
        if (!found && o->Props && o->Props->GUID.Length() == guid.Length() &&
            o->Props->GUID.Compare(guid) == 0)
            found = o;
    });
    return found;
}

TKovObjectProps* TSlideView3D::FindPropsByGUID(const TByteString& guid) const
{
    TKovObject* o = FindObjectByGUID(guid);
    return o ? o->Props : nullptr;
}

// The focus index is 0 with handles and -1 without. Asking for the selection already shown causes
// no redraw, and a GUID that isn't found clears the selection and returns false.
bool TSlideView3D::SelectObject(const TByteString& guid, bool withHandles)
{
    if (!FSlide)
        return false;
    if (TKovObject* o = FindObjectByGUID(guid)) {
        const int32_t index = withHandles ? 0 : -1;
        if (Selection.size() == 1 && Selection[0] == o && HandleIndex == index)
            return true;
        Selection.assign(1, o);
        HandleIndex = index;
        Redraw();
        return true;
    }
    if (!Selection.empty()) {
        Selection.clear();
        HandleIndex = -1;
        Redraw();
    }
    return false;
}

// Selection ends up in the order of the slide's tree, not of the list, and focusIndex counts in
// that order: a list of C and A in a tree A, B, C gives A, C, and focus 0 means A. Null entries,
// empty GUIDs and duplicates drop out in the set.
void TSlideView3D::SetSelection(std::span<TKovObjectProps* const> list, int32_t focusIndex)
{
    const auto key = [](const TByteString& g) {
        return std::string(reinterpret_cast<const char*>(g.Data()), size_t(g.Length()));
    };
    std::unordered_set<std::string> wanted;
    for (TKovObjectProps* p : list)
        if (p && !p->GUID.IsEmpty())
            wanted.insert(key(p->GUID));
    bool changed = false;
    size_t found = 0;
    if (FSlide && !wanted.empty())
        WalkViewObjects(FSlide.Get(), [&](TKovObject* o) {
            if (o == FSlide.Get() || !o->Props)
                return;
            const TByteString& g = o->Props->GUID;
            if (!wanted.count(key(g)))
                return;
            // The old entries are overwritten in place, so comparing them along the way shows
            // whether anything differs and a repeated call costs no redraw.
            if (found < Selection.size()) {
                if (Selection[found] != o) {
                    Selection[found] = o;
                    changed = true;
                }
            } else {
                Selection.push_back(o);
                changed = true;
            }
            ++found;
        });
    // At this point Selection can only be too long, never too short, so the resize cuts off
    // leftovers of a longer former selection.
    if (Selection.size() != found) {
        Selection.resize(found);
        changed = true;
    }
    const int32_t index = (focusIndex >= 0 && size_t(focusIndex) < found) ? focusIndex : -1;
    if (index != HandleIndex) {
        HandleIndex = index;
        changed = true;
    }
    if (changed)
        Redraw();
}

void TSlideView3D::ClearSelection()
{
    SetSelection({}, -1);
}

void TSlideView3D::SetRubberBand(const TRect& r)
{
    const bool same = r.Left == RubberBand.Left && r.Top == RubberBand.Top &&
                      r.Right == RubberBand.Right && r.Bottom == RubberBand.Bottom;
    // Two empty rectangles with different coordinates look the same, so moving from one to the
    // other needs no redraw.
    const bool bothEmpty = r.IsEmpty() && RubberBand.IsEmpty();
    RubberBand = r;
    if (!same && !bothEmpty)
        Redraw();
}

void TSlideView3D::SetGrid(const TViewGridOptions& options, bool visible)
{
    Grid = options;
    Grid.HorCellNumber = std::max(1, Grid.HorCellNumber);
    Grid.VertCellNumber = std::max(1, Grid.VertCellNumber);
    GridVisible = visible;
    Redraw();
}

void TSlideView3D::SetSafeTVZone(bool on)
{
    SafeTVZone = on;
    Redraw();
}

void TSlideView3D::SetUnsharpAmount(float amount)
{
    UnsharpAmount = std::isfinite(amount) ? amount : 0;
    Redraw();
}

void TSlideView3D::SetPlaying(bool on)
{
    if (Playing == on)
        return;
    Playing = on;
    Redraw();
}

// Raises the lock by any amount, which lets a caller restore what ResetUpdate returned: a lock of
// 2 is reset to 0, and BeginUpdate(2) brings it back.
int32_t TSlideView3D::BeginUpdate(int32_t delta)
{
    UpdateLock += delta;
    return UpdateLock;
}

int32_t TSlideView3D::EndUpdate()
{
    if (UpdateLock > 0) {
        --UpdateLock;
        // Only the call that releases the last lock repaints, and once at most, however many
        // redraws were asked for meanwhile.
        if (UpdateLock == 0 && RedrawPending) {
            RedrawPending = false;
            InvalidateView();
        }
    }
    return UpdateLock;
}

int32_t TSlideView3D::ResetUpdate()
{
    const int32_t before = UpdateLock;
    if (UpdateLock > 0) {
        // Set to 1 so that EndUpdate takes its normal way to 0 and carries out a pending redraw.
        UpdateLock = 1;
        EndUpdate();
    }
    return before;
}

// The wish for a full redraw is recorded even under a lock. A frame painted in the meantime clears
// both flags in RenderFrame, so nothing is left for EndUpdate to repeat.
void TSlideView3D::Redraw(bool full)
{
    if (full)
        FullRedraw = true;
    if (UpdateLock == 0)
        InvalidateView();
    else
        RedrawPending = true;
}

void TSlideView3D::InvalidateView()
{
    ++InvalidateCount;
    Invalidate();
}

TSlideViewOverlayState TSlideView3D::OverlayState() const
{
    TSlideViewOverlayState st;
    st.Geometry = GetGeometry();
    st.HasSlide = FSlide.Get() != nullptr;
    st.Playing = Playing;
    st.SafeTVZone = SafeTVZone;
    st.GridVisible = GridVisible;
    st.Grid = Grid;
    st.MarkInvisibleOnly = MarkInvisibleOnly;
    st.HandleIndex = HandleIndex;
    st.HandleRadius = const_cast<TSlideView3D*>(this)->Scale(3);
    if (FCentreMark && FCentreMark->Params.Width > 0 && FCentreMark->Params.Height > 0) {
        auto* self = const_cast<TSlideView3D*>(this);
        // The mark grows only when the handle radius did. Otherwise it keeps the image's own size,
        // which DrawOverlayQuads then draws pixel for pixel without smoothing.
        const bool scaled = st.HandleRadius > 3;
        const int32_t w = FCentreMark->Params.Width, h = FCentreMark->Params.Height;
        st.CentreMarkSize = {scaled ? std::max(1, self->ScaleX(w)) : w,
                             scaled ? std::max(1, self->ScaleY(h)) : h};
    }
    st.RubberBand = RubberBand;
    st.BackColor = BackColor;
    st.ShadeColor = ShadeColor;
    return st;
}

std::vector<TOverlayQuad> TSlideView3D::BuildOverlay() const
{
    std::vector<TOverlayObject> objects;
    objects.reserve(Selection.size());
    for (TKovObject* o : Selection) {
        TOverlayObject item;
        TVec3F corners[4];
        o->GetCorners(corners, 0.5f);
        std::copy(std::begin(corners), std::end(corners), item.Corners);
        item.Pivot = o->Matrix.Origin;
        TKovObjectProps* p = o->Props;
        // Selection can hold an object whose props are no longer selected. Such an object and any
        // splitter stay in the list but get no marks, though they still count towards the single
        // selection that handles require.
        item.Marked = p && p->IsSelected() && p->Type != kotSplitter;
        item.Invisible = IsInvisibleObject(p);
        objects.push_back(item);
    }
    return BuildSlideViewOverlay(OverlayState(), objects);
}

void DrawOverlayQuads(TDrawer& drawer, std::span<const TOverlayQuad> quads, TImage* centreMark)
{
    for (const TOverlayQuad& q : quads) {
        if (q.Kind == TOverlayQuad::CentreMark && centreMark &&
            centreMark->Params.Width > 0 && centreMark->Params.Height > 0) {
            const float iw = float(centreMark->Params.Width),
                        ih = float(centreMark->Params.Height);
            // The axes say how far one image pixel reaches: an image 16 wide on a quad 32 wide
            // gives 2 and is smoothed, while a factor of 1 both ways is drawn unsmoothed. Without
            // a usable image the mark falls through to a plain box.
            const TVec3F ax{(q.P[1].X - q.P[0].X) / iw, (q.P[1].Y - q.P[0].Y) / iw, 0};
            const TVec3F ay{(q.P[3].X - q.P[0].X) / ih, (q.P[3].Y - q.P[0].Y) / ih, 0};
            TBitmapDrawParams p;
            p.Smoothing = ax.X == 1 && ay.Y == 1 ? 0 : 2;
            drawer.DrawBitmap(centreMark, {q.P[0].X, q.P[0].Y, 0}, {0, 0}, ax, ay, p);
            continue;
        }
        DrawQuad(drawer, q);
    }
}

void TSlideView3D::SetCentreMark(TImage* image)
{
    if (FCentreMark.Get() == image)
        return;
    FCentreMark = TRef<TImage>::Share(image);
    Redraw();
}

void TSlideView3D::DrawPhase(TDrawer& d, int32_t phase)
{
    if (phase == 2) {
        auto* d3 = dynamic_cast<T3DDrawer*>(&d);
        // FSlideView is set only while RenderFrame draws the sharpening item, so a call at any
        // other moment does nothing.
        if (!d3 || !FSlide || !FSlideView)
            return;
        d3->BeginScreenSharpen();
        d3->DrawItem(FSlide.Get(), d3->SharpenTargetView(*FSlideView));
        d3->EndScreenSharpen(UnsharpAmount);
        return;
    }
    const std::vector<TOverlayQuad> quads = BuildOverlay();
    if (quads.empty())
        return;
    if (phase == 0)
        DrawQuad(d, quads[0]);
    else
        DrawOverlayQuads(d, std::span<const TOverlayQuad>(quads).subspan(1), FCentreMark.Get());
}

// Draws the background, the slide and the overlay in that order. Each pass is called before its
// result is combined with ok, so a failed pass is reported but does not keep the later ones from
// running.
bool TSlideView3D::RenderFrame(T3DDrawer* drawer, const TDrawView& view)
{
    if (!drawer)
        return false;
    if (!FHost) {
        FHost = TRef<TDrawItem>::Adopt(new TSlideViewHostItem(this, 0));
        FOverlayItem = TRef<TDrawItem>::Adopt(new TSlideViewHostItem(this, 1));
    }
    // Three passes of the drawer, each a whole frame of its own: the slide's objects are
    // placed by the drawer's camera for the slide's own view, which a pass nested in another
    // item's view does not set up.
    // Visible is in the target's pixels, as the slide's pass below has it: the background and
    // the overlay cover the control where it stands in the target (with Visible at 0, 0 they
    // were drawn off by the control's place in its form).
    TDrawView own = view;
    own.Visible = {float(view.PixelRect.Left), float(view.PixelRect.Top),
                   float(view.PixelRect.Left) + (view.Visible.Right - view.Visible.Left),
                   float(view.PixelRect.Top) + (view.Visible.Bottom - view.Visible.Top)};
    bool ok = drawer->DrawItem(FHost.Get(), own);
    const TSlideViewGeometry g = GetGeometry();
    const TRect& sr = g.SlideRect;
    if (FSlide && g.ScreenWidth > 0 && g.ScreenHeight > 0 && sr.Right > sr.Left &&
        sr.Bottom > sr.Top && !g.ViewRect.IsEmpty()) {
        // The scene's whole extent lands on the slide's rectangle; the control clips it.
        const TPointF a = g.SlideToView({0, 0, 0});
        const TPointF b = g.SlideToView({float(g.ScreenWidth), float(g.ScreenHeight), 0});
        const float ox = float(view.PixelRect.Left), oy = float(view.PixelRect.Top);
        TDrawView v;
        v.PixelRect = view.PixelRect;
        // Maps the scene onto the target: a slide whose left edge is at 20 in a control standing
        // at 300 starts at 320. It may reach past PixelRect when zoomed in.
        v.Visible = {ox + a.X, oy + a.Y, ox + b.X, oy + b.Y};
        v.SceneSize = {float(g.ScreenWidth), float(g.ScreenHeight)};
        if (std::fabs(UnsharpAmount) > 0.0001f && drawer->GetCapabilityLevel() == 2) {
            // A pass of its own opens the sharpening target, draws the slide into it and
            // applies the mask.
            if (!FSharpenItem)
                FSharpenItem = TRef<TDrawItem>::Adopt(new TSlideViewHostItem(this, 2));
            // Points at the local v for the length of this one call and has to be cleared again
            // before v goes out of scope.
            FSlideView = &v;
            ok = drawer->DrawItem(FSharpenItem.Get(), view) && ok;
            FSlideView = nullptr;
        } else {
            ok = drawer->DrawItem(FSlide.Get(), v) && ok;
        }
    }
    ok = drawer->DrawItem(FOverlayItem.Get(), own) && ok;
    RedrawPending = false;
    FullRedraw = false;
    return ok;
}

void TSlideView3D::Paint(TDrawSurfaceEx* surface)
{
    // Paint3D takes the control's place from this origin while FPainting is set. The flag is also
    // reset when painting throws, since a later Paint3D from elsewhere would otherwise use a stale
    // origin.
    FPaintOrigin = surface->Origin;
    FPainting = true;
    try {
        TFrame3DPanel::Paint(surface);
    } catch (...) {
        FPainting = false;
        throw;
    }
    FPainting = false;
}

void TSlideView3D::Paint3D(T3DScreen* screen, const TRect& rect, const TScreenView& view)
{
    TFrame3DPanel::Paint3D(screen, rect, view);
    if (!screen || Width() <= 0 || Height() <= 0)
        return;
    // A drawer is tied to its screen and is rebuilt when that changes. FDrawerScreen has to be up
    // to date before the clips are opened below, as GetVideoFrameFactory falls back to it for a
    // view without a render target.
    if (!FDrawer || FDrawerScreen != screen) {
        FDrawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(screen));
        FDrawer->InitShaders();
        FDrawerScreen = screen;
    }
    // Clips that found no screen when the slide was built (the view was not shown yet), or
    // whose frames belong to a screen the view left, open now on this one.
    if (FClipsWaitForScreen ||
        (FFrameFactory && FFactoryScreen != (GetRenderTarget() ? GetRenderTarget() : screen)))
        OpenWaitingClips();
    // The surface's own origin: in a form with a menu bar the root control starts below the
    // bar, so a rectangle measured from the root would put the picture too high by the bar.
    const TRect mine = FPainting ? TRect{FPaintOrigin.X, FPaintOrigin.Y,
                                         FPaintOrigin.X + Width(), FPaintOrigin.Y + Height()}
                                 : FormRect();
    TDrawView v;
    v.PixelRect = mine;
    v.Visible = {0, 0, float(Width()), float(Height())};
    v.SceneSize = {float(Width()), float(Height())};
    RenderFrame(FDrawer.Get(), v);
}

}  // namespace kov
