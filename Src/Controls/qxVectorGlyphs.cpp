// qxVectorGlyphs - vector UI glyphs.
#include "qxVectorGlyphs.h"
#include "qxControlStyles.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include "qxRasterizerUtils.h"
#include "qxSvgUtils.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>

namespace kov {

// Draws small interface glyphs from path strings or computed outlines and keeps most of them for
// reuse. A Get function cleans the scale with SaneScale, looks in the shared caches and renders
// only on a miss. RenderPathImage and RenderPathDataImage stretch a path to fill the image,
// RasterizePathImage takes its coordinates as pixels, and all three end in FillInto. The Create
// functions cache nothing and give a new image on each call. FinishVectorGlyphsModule empties the
// caches.
const char16_t* const kTreeArrowCollapsedPath = u"m 1,1 2,-1 10,10 -10,10 -2,-1 -1,-2 7,-7 -7,-7";
const char16_t* const kTreeArrowExpandedPath = u"m 1,1 2,-1 7,7 7,-7 2,1 1,2 -10,10 -10,-10";
const char16_t* const kDropDownArrowPath = u"m 1,1 1,-1 -2,0";

namespace {

// Index 0 points left, with its tip at x 0 and its edge at x 1; index 1 points right. Negative
// coordinates do no harm, because rendering first moves the path's box to the origin.
const char16_t* const kSideArrowPaths[2] = {u"m 0,0 1,-1 0,2", u"m 0,0 -1,-1 0,2"};
// Ellipses and rounded corners: control points at these fractions of the radius.
constexpr double kEllipseFactor = 0.552;
// This is 1 - 0.552: the same control points, measured from the corner of the box instead of from
// the end of the arc.
constexpr double kCornerFactor = 0.448;
// Collapsed, expanded, then highlighted, which serves both states.
constexpr TColor32 kTreeArrowColors[3] = {0x60000000, 0xC0000000, 0xFF1CC4F6};
constexpr TColor32 kSideArrowColor = 0xC0000000;

struct TGlyphCaches {
    std::map<std::string, TRef<TImage>> Images;  // every cached glyph by its full key
    TRef<TImage> Dial;
    double DialScale = -1;
    TColor32 DialColor = 0;
};

TGlyphCaches& GlyphCaches()
{
    static TGlyphCaches caches;
    return caches;
}

// NaN, infinity, zero, negative and tiny scales become 1, and larger ones stop at 64, which bounds
// image sizes: the dial reaches at most 40 * 64 = 2560 pixels.
double SaneScale(double s)
{
    return std::isfinite(s) && s > 0.0001 ? std::min(s, 64.0) : 1.0;
}

// In the default rounding mode ties go to the even number: 2.5 gives 2, 7.5 gives 8. The glyph
// sizes worked out below depend on it.
int32_t RoundEven(double v)
{
    return int32_t(std::nearbyint(v));
}

// The scale as text with at most decimals places and no trailing zeros.
std::string ScaleText(double s, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, s);
    std::string t = buf;
    // Zeros are cut only after a decimal point, so "1.50000" becomes "1.5" and "1.00000" becomes
    // "1", while a whole "10" keeps its zero.
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0')
            t.pop_back();
        if (!t.empty() && t.back() == '.')
            t.pop_back();
    }
    return t;
}

// Curve control points count too, so the box can be larger than the visible curve. A path without
// points gives an all-zero box.
TRectF AllPointsBox(const TPathData& path)
{
    TRectF r{};
    bool first = true;
    for (int32_t i = 0; i < path.Count; ++i) {
        const TPathPoint& p = path.Points[size_t(i)];
        // Close records here carry 0,0 as a filler, which would pull the box to the origin.
        if (p.Kind == pkClose)
            continue;
        if (first) {
            r = {p.X, p.Y, p.X, p.Y};
            first = false;
            continue;
        }
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

TRef<TImage> FillInto(const TPathData& path, int32_t width, int32_t height, TColor32 color,
                      const TMatrix3* transform)
{
    if (width < 1 || height < 1)
        return {};
    auto bitmap = New<TDirectBitmap>(width, height, A8R8G8B8);
    // An empty path still gives an image of the requested size, with nothing drawn on it.
    if (path.Count > 0) {
        auto raster = New<TRasterHelper>();
        raster->Color = color;
        raster->BeginPaint(bitmap.Get());
        if (transform)
            raster->SetTransform(*transform);
        raster->DrawPath(path, false);
        raster->EndPaint();
    }
    return ImageFromBitmap(bitmap.Get(), true, u"");
}

void AddEllipse(TPathData& path, double cx, double cy, double r, bool reversed)
{
    const double k = r * kEllipseFactor;
    // Four quarter arcs from the rightmost point, clockwise on screen (or the other way).
    const double pts[4][2] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
    // The direction of travel at each of the four points. For r = 10, k is 5.52 and the first arc
    // leaves (cx + 10, cy) through (cx + 10, cy + 5.52) and (cx + 5.52, cy + 10) to (cx, cy + 10).
    const double tangents[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    auto add = [&](double x, double y, int32_t kind) {
        AddPathPoint(path, float(x), float(y), kind);
    };
    add(pts[0][0], pts[0][1], pkMoveTo);
    for (int q = 0; q < 4; ++q) {
        // Reversed, the points are visited as 0, 3, 2, 1 and the tangents change sign. Callers use
        // this for a circle inside a forward outline, which a nonzero winding fill leaves open.
        const int a = reversed ? (4 - q) % 4 : q;
        const int b = reversed ? (4 - q + 3) % 4 : (q + 1) % 4;
        const double sgn = reversed ? -1 : 1;
        add(pts[a][0] + sgn * tangents[a][0] * k, pts[a][1] + sgn * tangents[a][1] * k, pkCubic);
        add(pts[b][0] - sgn * tangents[b][0] * k, pts[b][1] - sgn * tangents[b][1] * k, pkCubic);
        add(pts[b][0], pts[b][1], pkCubic);
    }
    add(0, 0, pkClose);
}

// The gear: eight teeth around a ring with a round hole, and a small drop-down triangle to its
// right, drawn in a 16 x 10 box.
const TPathData& GearPath()
{
    static const TPathData path = [] {
        TPathData p;
        const double cx = 5, cy = 5, outer = 5, inner = 3.9;
        constexpr int kTeeth = 8;
        for (int i = 0; i < kTeeth * 4; ++i) {
            // Each tooth: two points on the outer radius, two on the inner one.
            const double step = 2 * std::numbers::pi / (kTeeth * 4);
            // A step is 11.25 degrees. The half step back centres the first tooth on angle 0:
            // outer points at -5.625 and 5.625 degrees, inner ones at 16.875 and 28.125, and the
            // next tooth around 45.
            const double a = (i - 0.5) * step;
            const double r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
            AddPathPoint(p, float(cx + r * std::cos(a)), float(cy + r * std::sin(a)),
                         i == 0 ? pkMoveTo : pkLineTo);
        }
        AddPathPoint(p, 0, 0, pkClose);
        AddEllipse(p, cx, cy, 1.7, true);
        AddPathPoint(p, 11, 4, pkMoveTo);
        AddPathPoint(p, 16, 4, pkLineTo);
        AddPathPoint(p, 13.5f, 7, pkLineTo);
        AddPathPoint(p, 0, 0, pkClose);
        // The box must reach 0..16 x 0..10 exactly, whatever the teeth's angles give.
        AddPathPoint(p, 0, 0, pkMoveTo);
        AddPathPoint(p, 0, 0, pkClose);
        // The teeth alone end at 5 + 5 * cos(5.625 degrees), about 9.98, so without these points
        // the stretch would distort the gear slightly. A lone move point is enough, as
        // AllPointsBox counts it.
        AddPathPoint(p, 16, 10, pkMoveTo);
        AddPathPoint(p, 16, 10, pkClose);
        return p;
    }();
    return path;
}

// A null image kept under a key looks like a miss, so the callers try to render it again.
TRef<TImage> Cached(const std::string& key)
{
    auto& m = GlyphCaches().Images;
    auto it = m.find(key);
    return it == m.end() ? TRef<TImage>() : it->second;
}

TRef<TImage> Keep(const std::string& key, TRef<TImage> image)
{
    GlyphCaches().Images[key] = image;
    return image;
}

// The store's address keeps glyphs themed by different stores apart in the cache.
std::string StoreTag(TStylesStore* styles)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(styles));
    return buf;
}

}  // namespace

TRef<TImage> RenderPathDataImage(const TPathData& path, int32_t width, int32_t height,
                                 TColor32 color)
{
    if (width < 1 || height < 1)
        return {};
    const TRectF box = AllPointsBox(path);
    const float bw = box.Right - box.Left, bh = box.Bottom - box.Top;
    // Written as a negation so that NaN is caught too. A flat path cannot be stretched and would
    // divide by zero below.
    if (!(bw > 0) || !(bh > 0))
        return FillInto({}, width, height, color, nullptr);
    // Each axis has its own factor, so the proportions come from width and height. The drop-down
    // arrow's 2 x 1 box drawn at 7 x 4 is scaled by 3.5 and 4.
    const TMatrix3 m = Matrix3Multiply(Matrix3Translate(-box.Left, -box.Top),
                                       Matrix3Scale(float(width) / bw, float(height) / bh));
    return FillInto(path, width, height, color, &m);
}

TRef<TImage> RenderPathImage(const UnicodeString& text, int32_t width, int32_t height,
                             TColor32 color)
{
    TPathData path;
    // A path that fails to parse is emptied, so the caller gets an image with nothing drawn rather
    // than part of a shape.
    if (ParseSvgPath(text, path) != 0)
        path = {};
    return RenderPathDataImage(path, width, height, color);
}

TRef<TImage> RasterizePathImage(const TPathData& path, int32_t width, int32_t height,
                                TColor32 color)
{
    return FillInto(path, width, height, color, nullptr);
}

TRef<TImage> GetUIGlyphBitmap(TStylesStore* styles, double scale, bool expanded,
                              bool highlighted)
{
    // Keyed by the scale too: forms of several scales each get arrows of their own size.
    const double s = SaneScale(scale);
    const int slot = (highlighted ? 2 : 0) + (expanded ? 1 : 0);
    // Highlighted arrows are not themed, so their key leaves the store out and all stores share
    // them.
    const std::string key = "TreeArrow:" + std::to_string(slot) + ":" + ScaleText(s, 5) + ":" +
                            (highlighted ? std::string() : StoreTag(styles));
    if (TRef<TImage> c = Cached(key))
        return c;
    // The length is odd, which gives the tip a middle pixel, and 13:20 is the shape of the path's
    // own box. Scale 1 gives 9 and 6, scale 1.5 gives 15 and 10. Scales up to 0.1 give -1, and so
    // a null image.
    const int32_t n = 2 * RoundEven(5 * s) - 1;
    const int32_t m = RoundEven(n * 13.0 / 20.0);
    const TColor32 color = highlighted ? kTreeArrowColors[2] : kTreeArrowColors[expanded ? 1 : 0];
    TRef<TImage> image = expanded ? RenderPathImage(kTreeArrowExpandedPath, n, m, color)
                                  : RenderPathImage(kTreeArrowCollapsedPath, m, n, color);
    if (!highlighted && styles)
        image = styles->ThemeBitmap(image);
    return Keep(key, image);
}

TRef<TImage> GetSideArrowGlyph(double scale, int32_t index)
{
    const double s = SaneScale(scale);
    // Any index but 0 means the right arrow, which keeps the array access in range.
    index = index == 0 ? 0 : 1;
    const std::string key = "SideArrow:" + std::to_string(index) + ":" + ScaleText(s, 5);
    if (TRef<TImage> c = Cached(key))
        return c;
    // At least 1, so even the smallest scale gives an image. Scale 1 gives 5 x 9.
    const int32_t k = std::max(1, RoundEven(5 * s));
    return Keep(key, RenderPathImage(kSideArrowPaths[index], k, 2 * k - 1, kSideArrowColor));
}

// Scale 1.25 with 0xFF808080 gives "DropDownArrow:1.25:#FF808080". The text is plain ASCII, so
// GetDropDownArrowGlyph can narrow it again without loss.
UnicodeString DropDownArrowKey(double scale, TColor32 color)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", unsigned(color));
    const std::string k = "DropDownArrow:" + ScaleText(SaneScale(scale), 5) + ":#" + hex;
    return UnicodeString(k.begin(), k.end());
}

TRef<TImage> GetDropDownArrowGlyph(double scale, TColor32 color)
{
    const UnicodeString k16 = DropDownArrowKey(scale, color);
    const std::string key(k16.begin(), k16.end());
    if (TRef<TImage> c = Cached(key))
        return c;
    // Odd again, for a centred tip: 7 x 4 at scale 1, 9 x 5 at 1.5, where 4.5 rounds to 4.
    const int32_t w = 2 * RoundEven(3 * SaneScale(scale)) + 1;
    return Keep(key, RenderPathImage(kDropDownArrowPath, w, RoundEven(w * 4.0 / 7.0), color));
}

TRef<TImage> GetGearMenuGlyph(double scale, TColor32 color)
{
    const double s = SaneScale(scale);
    const std::string key =
        "Gear:" + (s == 1 ? std::string() : ScaleText(s, 16)) + ":" + std::to_string(color);
    if (TRef<TImage> c = Cached(key))
        return c;
    return Keep(key, RenderPathDataImage(GearPath(), RoundEven(16 * s), RoundEven(10 * s), color));
}

TRef<TImage> CreateChevronGlyph(double scale, TColor32 color)
{
    const int32_t n = 2 * RoundEven(5 * SaneScale(scale)) - 1;
    return RenderPathImage(kTreeArrowCollapsedPath, RoundEven(n * 13.0 / 20.0), n, color);
}

TRef<TImage> GetDialGlyph(double scale, TColor32 color)
{
    const double s = SaneScale(scale);
    TGlyphCaches& caches = GlyphCaches();
    // There is one slot, so a request for another scale or colour redraws the dial and replaces
    // the kept one.
    if (caches.Dial && std::fabs(caches.DialScale - s) < 0.0001 && caches.DialColor == color)
        return caches.Dial;
    const int32_t c = RoundEven(40 * s);
    TPathData path;
    AddEllipse(path, c / 2.0, c / 2.0, c / 2.0, false);
    // The reversed circle leaves a rim 1.5 * s wide. At scale 1 the radii are 20 and 18.5, with a
    // dot of radius 1.5 in the middle.
    AddEllipse(path, c / 2.0, c / 2.0, c / 2.0 - 1.5 * s, true);
    AddEllipse(path, c / 2.0, c / 2.0, 1.5 * s, false);
    caches.Dial = RasterizePathImage(path, c, c, color);
    caches.DialScale = s;
    caches.DialColor = color;
    return caches.Dial;
}

TRef<TImage> CreateBarGlyph(double scale, TColor32 color)
{
    const double s = SaneScale(scale);
    // The 2 extra pixels of height leave an unpainted border of one pixel above and below the bar.
    // At scale 1 the image is 20 x 4 and the bar 18 x 2.
    const int32_t w = RoundEven(20 * s), h = RoundEven(1.5 * s) + 2;
    if (w < 1)
        return {};
    auto bitmap = New<TDirectBitmap>(w, h, A8R8G8B8);
    bitmap->FillRect({1, 1, w - 1, h - 1}, color);
    return ImageFromBitmap(bitmap.Get(), true, u"");
}

TRef<TImage> CreateRoundRectImage(int32_t width, int32_t height, double radius, TColor32 color)
{
    if (width < 1 || height < 1)
        return {};
    // Limited to half the shorter side so that neighbouring corners cannot overlap: radius 50 on
    // 100 x 20 becomes 10. A radius that is not finite counts as 0 and gives a plain rectangle.
    const double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0,
                                std::min(width, height) / 2.0);
    const double k = r * kCornerFactor, w = width, h = height;
    TPathData p;
    auto add = [&p](double x, double y, int32_t kind) {
        AddPathPoint(p, float(x), float(y), kind);
    };
    add(r, 0, pkMoveTo);
    add(w - r, 0, pkLineTo);
    // For width 100 and r = 10, k is 4.48: the curve runs from (90, 0) through (95.52, 0) and
    // (100, 4.48) to (100, 10). The other corners mirror it.
    add(w - k, 0, pkCubic), add(w, k, pkCubic), add(w, r, pkCubic);
    add(w, h - r, pkLineTo);
    add(w, h - k, pkCubic), add(w - k, h, pkCubic), add(w - r, h, pkCubic);
    add(r, h, pkLineTo);
    add(k, h, pkCubic), add(0, h - k, pkCubic), add(0, h - r, pkCubic);
    add(0, r, pkLineTo);
    add(0, k, pkCubic), add(k, 0, pkCubic), add(r, 0, pkCubic);
    add(0, 0, pkClose);
    return RasterizePathImage(p, width, height, color);
}

void FinishVectorGlyphsModule()
{
    TGlyphCaches& caches = GlyphCaches();
    caches.Images.clear();
    // The dial's scale and colour can stay, since GetDialGlyph tests the image first. A later
    // request simply renders again.
    caches.Dial.Reset();
}

}  // namespace kov
