// qxVectorIcons - vector icons and stretched SVG paths.
#include "qxVectorIcons.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxRasterizerUtils.h"
#include "qxSvgUtils.h"
#include <cmath>
#include <string>

namespace kov {

namespace {

// Turns icon descriptions from an ini tree, and single SVG path texts, into images. Load parses
// paths, offsets and scales into pooled layers but keeps colours as text; Draw resolves them, so a
// changed ColorResolver takes effect without loading again. Draw fits the design size into the
// requested box and sends each live layer, with its own matrix, through the one raster helper the
// icon keeps. The free functions at the end use no icon state and stretch a path in each direction
// separately, so proportions are not kept.
bool ParseFloatText(const UnicodeString& text, float& v)
{
    std::string s;
    for (char16_t c : text) {
        if (c > 127)
            return false;
        s.push_back(char(c));
    }
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return false;
    s = s.substr(a);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(s.c_str(), &end);
    // The number must fill the whole text, so "12px" is refused, as are "nan" and "inf".
    if (end == s.c_str() || *end != 0 || !std::isfinite(d))
        return false;
    v = float(d);
    // A value such as 1e300 fits a double but not a float. v has been written by then, so callers
    // may use it only when the answer is true.
    return std::isfinite(v);
}

// A colour text of the form "#RRGGBB[,alpha]" or "r,g,b[,a]" or decimal, else def.
TColor32 PlainColor(const UnicodeString& text, TColor32 def)
{
    if (text.empty())
        return def;
    if (text[0] == u'#') {
        if (text.size() < 7)
            return def;
        uint32_t rgb = 0;
        for (size_t i = 1; i < 7; ++i) {
            const char16_t c = text[i];
            uint32_t d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                return def;
            rgb = rgb << 4 | d;
        }
        uint32_t alpha = 255;
        if (text.size() > 7) {
            float a = 0;
            if (text[7] != u',' || !ParseFloatText(text.substr(8), a) || a < 0 || a > 255)
                return def;
            alpha = uint32_t(a);
        }
        // "#FF8000,128" gives 0x80FF8000; without the suffix alpha is 255. A fraction in the alpha
        // is cut off.
        return alpha << 24 | rgb;
    }
    return def;
}

}  // namespace

TPointF ParsePointPair(const UnicodeString& text, TPointF def)
{
    // Without a comma the whole text is the X part: "5" changes X and leaves Y at def, while ",3"
    // changes only Y.
    const size_t comma = text.find(u',');
    TPointF p = def;
    float v;
    if (ParseFloatText(text.substr(0, comma), v))
        p.X = v;
    if (comma != UnicodeString::npos && ParseFloatText(text.substr(comma + 1), v))
        p.Y = v;
    return p;
}

TVectorIcon::TVectorIcon() : FRaster(New<TRasterHelper>()) {}

TColor32 TVectorIcon::ResolveColor(const UnicodeString& text, TColor32 def)
{
    return ColorResolver ? ColorResolver(text, def) : PlainColor(text, def);
}

bool TVectorIcon::Load(TIniObject* node)
{
    // The entries stay in the vector for reuse; FLayerCount alone tells how many are live. It is
    // zeroed before the first early return, so after a failed Load the icon draws nothing instead
    // of its former layers.
    for (TIconLayer& l : FLayers)
        l.Path.Count = 0;
    FLayerCount = 0;
    if (!node)
        return false;
    Size = ParsePointPair(TIniList::ReadString(node, u"size", u""), {1, 1});
    Color = TIniList::ReadString(node, u"color", u"");
    // Draw divides by both sides of Size, so zero or negative sizes must not get past here.
    if (!(Size.X > 0 && Size.Y > 0))
        return false;
    for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o)) {
        if (TIniItem::GetValue(o) != u"vl")
            continue;
        const UnicodeString path = TIniList::ReadString(o, u"path", u"");
        if (path.empty())
            continue;
        if (size_t(FLayerCount) >= FLayers.size())
            FLayers.emplace_back();
        TIconLayer& l = FLayers[size_t(FLayerCount)];
        // A slot whose path did not parse is taken again by the next layer, so it has to be
        // emptied here as well as at the top.
        l.Path.Count = 0;
        if (ParseSvgPath(path, l.Path, true) != 0)
            continue;  // the layer goes back to the pool
        ++FLayerCount;
        float pen = 1;
        l.Pen = ParseFloatText(TIniList::ReadString(o, u"pen", u""), pen) ? pen : 1;
        l.Color = TIniList::ReadString(o, u"color", u"");
        l.Pos = ParsePointPair(TIniList::ReadString(o, u"pos", u""), {0, 0});
        l.Scale = ParsePointPair(TIniList::ReadString(o, u"scale", u""), {1, 1});
    }
    return FLayerCount > 0;
}

TRef<TImage> TVectorIcon::Draw(int32_t width, int32_t height, TColor32 defaultColor,
                               int32_t rotation)
{
    if (FLayerCount == 0)
        return {};
    // The smaller ratio keeps the proportions: a 10 x 20 design asked for at 100 x 100 gets s = 5
    // and a 50 x 100 canvas, so the image can be smaller than the box.
    const float s = std::min(float(width) / Size.X, float(height) / Size.Y);
    const double w = std::nearbyint(double(Size.X) * s), h = std::nearbyint(double(Size.Y) * s);
    // A canvas that rounds to no pixel (or past any sane size) gives no image.
    if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384))
        return {};
    const int32_t W = int32_t(w), H = int32_t(h);
    float ox = std::trunc((float(W) - Size.X * s) * 0.5f);
    float oy = std::trunc((float(H) - Size.Y * s) * 0.5f);
    const TColor32 background = ResolveColor(Color, defaultColor) & 0x00FFFFFF;
    // Adding 360 after the remainder brings negative angles into range: -90 becomes 270 and q = 3.
    // Angles in between drop to the quarter turn below, so 100 acts as 90.
    int32_t q = ((rotation % 360 + 360) / 90) % 4;
    const bool swap = q == 1 || q == 3;
    FRaster->BeginPaint(swap ? H : W, swap ? W : H, background);
    float fx = s, fy = s;
    // A negative factor mirrors an axis and would put the drawing outside the canvas, so the
    // offset is then measured from the far edge. Together with the swap, q = 1 sends the design's
    // top left corner to the top right, a clockwise quarter turn.
    if (q == 2 || q == 3) {
        fx = -s;
        ox = float(W) - ox;
    }
    if (q == 1 || q == 2) {
        fy = -s;
        oy = float(H) - oy;
    }
    for (int32_t i = 0; i < FLayerCount; ++i) {
        const TIconLayer& l = FLayers[size_t(i)];
        const float sx = l.Scale.X * fx, sy = l.Scale.Y * fy;
        // Pos is in design units and is not multiplied by the layer's own Scale, so rescaling a
        // layer leaves its origin in place.
        const float tx = l.Pos.X * fx + ox, ty = l.Pos.Y * fy + oy;
        // Points are row vectors with the translation in the third row. The swapped form feeds
        // design y into canvas x and design x into canvas y, matching the exchanged canvas sides.
        TMatrix3 m;
        if (!swap)
            m = {{sx, 0, 0, 0, sy, 0, tx, ty, 1}};
        else
            m = {{0, sx, 0, sy, 0, 0, ty, tx, 1}};
        FRaster->SetTransform(m);
        FRaster->Color = ResolveColor(l.Color, defaultColor);
        FRaster->DrawPath(l.Path, false);
    }
    FRaster->ResetTransform();
    TRef<TDirectBitmap> b = FRaster->EndPaint();
    return CreateImageFromBitmap(b.Get(), true, u"");
}

bool DrawSvgPathInto(TDirectBitmap* bitmap, const UnicodeString& text, const TRect& r,
                     TColor32 color, bool chained)
{
    if (!bitmap || r.IsEmpty() || r.Left < 0 || r.Top < 0 || r.Right > bitmap->Width() ||
        r.Bottom > bitmap->Height())
        return false;
    TPathData path;
    if (ParseSvgPath(text, path, chained) != 0)
        return false;
    const TRectF box = GetPathBounds(path);
    const float bw = box.Right - box.Left, bh = box.Bottom - box.Top;
    if (!(bw > 0) || !(bh > 0))
        return false;
    // The order matters: the box moves to the origin first, so that scaling does not shift its
    // corner, and only then to r. A box from 10 to 30 drawn into 5 to 45 has factor 2: 10 goes to
    // 0, 0, 5 and 30 goes to 20, 40, 45.
    TMatrix3 m = Matrix3Multiply(Matrix3Translate(-box.Left, -box.Top),
                                 Matrix3Scale(float(r.Width()) / bw, float(r.Height()) / bh));
    if (r.Left > 0 || r.Top > 0)
        m = Matrix3Multiply(m, Matrix3Translate(float(r.Left), float(r.Top)));
    auto raster = New<TRasterHelper>();
    raster->Color = color;
    raster->BeginPaint(bitmap);
    raster->SetTransform(m);
    raster->DrawPath(path, false);
    raster->EndPaint();
    return true;
}

TRef<TImage> DrawSvgPathImage(const UnicodeString& path, int32_t width, int32_t height,
                              TColor32 color, bool chained)
{
    auto b = New<TDirectBitmap>(width, height, A8R8G8B8);
    b->FillRect({0, 0, width, height}, 0);
    DrawSvgPathInto(b.Get(), path, {0, 0, width, height}, color, chained);
    return CreateImageFromBitmap(b.Get(), true, u"");
}

}  // namespace kov
