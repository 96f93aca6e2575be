// Vector drawing against cairo filling the same paths into an ARGB32 surface: the built-in
// style icons at 64 px, and 1,000 glyph outlines of DejaVu Sans at 48 px (FreeType outlines,
// handed to both as the same move, line, quadratic and cubic points).
#include "qxBitmap.h"
#include "qxControlStyles.h"
#include "qxIni.h"
#include "qxRasterizerUtils.h"
#include "qxStream.h"
#include "qxSvgUtils.h"
#include "SysPixelFormat.h"
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kov;

// One shape in pixel space, as both libraries get it.
struct TShape {
    TPathData Path;
};

// Reads the style text built into the program as an INI document and turns the path of each child
// object under an icon into a shape of its own, moved to the origin and scaled to px. An icon
// drawn from three paths therefore gives three shapes, each enlarged on its own.
std::vector<TShape> IconShapes(int32_t px)
{
    auto text = New<TStringStream>(std::string(BuiltInStyleText()));
    auto ini = New<TIniFile>();
    ini->LoadFromStream(text.Get());
    std::vector<TShape> shapes;
    TIniSection* icons = TIniFile::FindSection(ini.Get(), u"icons");
    for (TIniObject* o = icons->GetFirstObject(); o; o = icons->GetNextObject(o)) {
        for (TIniObject* l = o->GetFirstObject(); l; l = o->GetNextObject(l)) {
            TShape s;
            ParseSvgPath(TIniList::ReadString(l, u"path", u""), s.Path, true);
            const TRectF b = GetPathBounds(s.Path);
            // The longer side decides the scale, which keeps the proportions: a 24 x 12 path at 64
            // px gets k = 2.67 and ends up 64 x 32. A path without extent keeps its size instead
            // of dividing by zero.
            const float w = std::max(b.Right - b.Left, b.Bottom - b.Top);
            const float k = w > 0 ? float(px) / w : 1;
            for (int32_t i = 0; i < s.Path.Count; ++i) {
                s.Path.Points[size_t(i)].X = (s.Path.Points[size_t(i)].X - b.Left) * k;
                s.Path.Points[size_t(i)].Y = (s.Path.Points[size_t(i)].Y - b.Top) * k;
            }
            shapes.push_back(std::move(s));
        }
    }
    return shapes;
}

// Callbacks through which FreeType hands over an outline piece by piece; u is the TDecompose given
// to FT_Outline_Decompose, and a result other than 0 would stop the walk. Base is the pixel row of
// the baseline.
struct TDecompose {
    TPathData* Path;
    float Base;
    static TPointF P(const FT_Vector* v, float base)
    {
        // FreeType counts in 64ths of a pixel with y upwards, the surfaces in pixels with y
        // downwards: with a base of 38.4, the point (96, 640) becomes (1.5, 28.4).
        return {float(v->x) / 64.0f, base - float(v->y) / 64.0f};
    }
    static int Move(const FT_Vector* to, void* u)
    {
        auto* d = static_cast<TDecompose*>(u);
        const TPointF p = P(to, d->Base);
        AddPathPoint(*d->Path, p.X, p.Y, pkMoveTo);
        return 0;
    }
    static int Line(const FT_Vector* to, void* u)
    {
        auto* d = static_cast<TDecompose*>(u);
        const TPointF p = P(to, d->Base);
        AddPathPoint(*d->Path, p.X, p.Y, pkLineTo);
        return 0;
    }
    static int Conic(const FT_Vector* c, const FT_Vector* to, void* u)
    {
        auto* d = static_cast<TDecompose*>(u);
        const TPointF a = P(c, d->Base), b = P(to, d->Base);
        // The kind on the control point announces the curve, and the end point follows as
        // pkLineTo. Whoever walks the path must take the two together.
        AddPathPoint(*d->Path, a.X, a.Y, pkQuadratic);
        AddPathPoint(*d->Path, b.X, b.Y, pkLineTo);
        return 0;
    }
    static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u)
    {
        auto* d = static_cast<TDecompose*>(u);
        const TPointF a = P(c1, d->Base), b = P(c2, d->Base), e = P(to, d->Base);
        // A cubic takes three entries, and only the first kind tells it apart: read singly, the
        // other two would pass for a quadratic and its end.
        AddPathPoint(*d->Path, a.X, a.Y, pkCubic);
        AddPathPoint(*d->Path, b.X, b.Y, pkQuadratic);
        AddPathPoint(*d->Path, e.X, e.Y, pkLineTo);
        return 0;
    }
};

std::vector<TShape> GlyphShapes(int32_t count, int32_t px)
{
    std::vector<TShape> shapes;
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) ||
        FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face))
        return shapes;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
    // The two zeros are shift and delta, so the coordinates arrive unchanged in 64ths, as P
    // expects.
    FT_Outline_Funcs funcs{&TDecompose::Move, &TDecompose::Line, &TDecompose::Conic,
                           &TDecompose::Cubic, 0, 0};
    for (int32_t i = 0; int32_t(shapes.size()) < count && i < 100000; ++i) {
        // Runs through codes 33 to 126, then 193 to 286, and starts over after 188 steps, so a
        // list of 1,000 repeats characters. The limit on i ends the loop even if no glyph loads.
        const FT_ULong ch = 33 + FT_ULong(i % 94) + (i / 94 % 2 ? 0xA0 : 0);
        if (FT_Load_Char(face, ch, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING))
            continue;
        // Blank glyphs have nothing to fill and don't count towards the wanted number.
        if (face->glyph->outline.n_points == 0)
            continue;
        TShape s;
        // At 48 px the baseline lies at 38.4, which leaves 25.6 px for descenders on the 64 px
        // surface.
        TDecompose d{&s.Path, float(px) * 0.8f};
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &d);
        shapes.push_back(std::move(s));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return shapes;
}

void OursFill(benchmark::State& state, const std::vector<TShape>& shapes, int32_t size)
{
    auto bitmap = New<TDirectBitmap>(size, size, A8R8G8B8);
    auto h = New<TRasterHelper>();
    // Opaque grey 0x20, the same as cairo's 0.125 (0.125 x 255 rounds to 32).
    h->Color = 0xFF202020;
    for (auto _ : state) {
        for (const TShape& s : shapes) {
            // Cleared as cairo clears: a plain memory fill.
            for (int32_t y = 0; y < size; ++y)
                std::memset(bitmap->Row(y), 0, size_t(size) * 4);
            h->BeginPaint(bitmap.Get());
            h->DrawPath(s.Path, false);
            h->EndPaint();
        }
        // Reading a pixel back keeps the compiler from dropping the drawing as unused.
        benchmark::DoNotOptimize(bitmap->Row(size / 2)[size * 2]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(shapes.size()));
}

// Cairo's path is built anew for each shape inside the timed loop, so handing over the points is
// part of its time.
void CairoFill(benchmark::State& state, const std::vector<TShape>& shapes, int32_t size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    for (auto _ : state) {
        for (const TShape& s : shapes) {
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            // Left on CLEAR, the fill below would erase instead of paint.
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_set_source_rgba(cr, 0.125, 0.125, 0.125, 1);
            // The current point, needed because a quadratic's entries don't include its start.
            TPointF prev{0, 0};
            const auto& pts = s.Path.Points;
            for (int32_t i = 0; i < s.Path.Count; ++i) {
                const TPathPoint& p = pts[size_t(i)];
                switch (p.Kind) {
                case pkMoveTo:
                    cairo_move_to(cr, p.X, p.Y);
                    prev = {p.X, p.Y};
                    break;
                case pkLineTo:
                    cairo_line_to(cr, p.X, p.Y);
                    prev = {p.X, p.Y};
                    break;
                // On one axis, start 0, control 3 and end 6 give the cubic controls 2 and 4.
                case pkQuadratic: {
                    const TPathPoint& e = pts[size_t(i + 1)];
                    // The same quadratic as a cubic.
                    cairo_curve_to(cr, prev.X + 2.0 / 3 * (p.X - prev.X),
                                   prev.Y + 2.0 / 3 * (p.Y - prev.Y),
                                   e.X + 2.0 / 3 * (p.X - e.X), e.Y + 2.0 / 3 * (p.Y - e.Y), e.X,
                                   e.Y);
                    prev = {e.X, e.Y};
                    // Steps over the end point, which would otherwise be drawn again as a line.
                    ++i;
                    break;
                }
                case pkCubic: {
                    const TPathPoint& c2 = pts[size_t(i + 1)];
                    const TPathPoint& e = pts[size_t(i + 2)];
                    cairo_curve_to(cr, p.X, p.Y, c2.X, c2.Y, e.X, e.Y);
                    prev = {e.X, e.Y};
                    i += 2;
                    break;
                }
                default:
                    cairo_close_path(cr);
                    break;
                }
            }
            // Filling also empties the path, so the next shape starts afresh.
            cairo_fill(cr);
        }
        // Cairo requires a flush before its pixels are read directly.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[size * 2]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(shapes.size()));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_IconsOurs(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count; the shapes are parsed once, outside the timed loop.
    static const auto shapes = IconShapes(64);
    OursFill(state, shapes, 64);
}
void BM_IconsCairo(benchmark::State& state)
{
    static const auto shapes = IconShapes(64);
    CairoFill(state, shapes, 64);
}
void BM_GlyphsOurs(benchmark::State& state)
{
    static const auto shapes = GlyphShapes(1000, 48);
    OursFill(state, shapes, 64);
}
void BM_GlyphsCairo(benchmark::State& state)
{
    static const auto shapes = GlyphShapes(1000, 48);
    CairoFill(state, shapes, 64);
}

BENCHMARK(BM_IconsOurs);
BENCHMARK(BM_IconsCairo);
BENCHMARK(BM_GlyphsOurs);
BENCHMARK(BM_GlyphsCairo);

}  // namespace
