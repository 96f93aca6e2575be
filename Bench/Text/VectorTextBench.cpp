// Vector text against FreeType on the same outlines: a 20-line, 800-glyph image at about 48
// pixels to the em from a warm glyph cache against FreeType's smooth rasterizer filling the
// same outlines (FT_Outline_Render) into a bitmap of the same size; and 5,000 glyphs loaded
// from a glyph cache stream against FreeType loading and decomposing them from the font file.
#include "qxGlyphCache.h"
#include "qxImage.h"
#include "qxStream.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <cstring>
#include <string>
#include <vector>

namespace kov {
namespace {

// Two comparisons on DejaVu Sans: filling a text image, and getting glyph outlines into memory. In
// the first, both rows start from the same cached text at the same scale; the producer draws it,
// while the peer has its glyph paths converted once to FreeType outlines and times only their
// filling. In the second, a stream written before timing is read into a new cache in each
// iteration, against FreeType loading the same glyph ids and passing their outlines to callbacks
// that fill plain arrays. Vectorizing and path conversion happen before the timed loops and are
// not measured.
constexpr const char* kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kGlyphsToLoad = 5000;

// 20 lines of 40 letters (no blanks: 800 inked glyphs).
std::vector<UnicodeString> BenchLines()
{
    std::vector<UnicodeString> lines;
    const char16_t* words = u"SlideShowTextRendersGlyphOutlinesQuickly";
    for (int i = 0; i < 20; ++i) {
        UnicodeString s;
        for (int k = 0; k < 40; ++k)
            s += words[(i * 7 + k) % 40];
        lines.push_back(s);
    }
    return lines;
}

struct TBenchText {
    TRef<TCachedVectorText> Text;
    double Scale = 1;
};

TBenchText WarmText()
{
    TFontParams font = DefaultFontParams;
    font.FontName = u"DejaVu Sans";
    TBenchText t;
    t.Text = GetCachedVectorText(font, BenchLines());
    // DejaVu Sans: ascent + descent is 1.164 em.
    t.Scale = 48.0 * 1.164 / (t.Text->Metrics.Ascent + t.Text->Metrics.Descent);
    return t;
}

void BM_VectorTextImage800Glyphs(benchmark::State& state)
{
    TBenchText t = WarmText();
    auto producer = New<TTextProducer>();
    producer->SetVectorText(t.Text.Get(), false);
    int64_t pixels = 0;
    for (auto _ : state) {
        // The call and the release of the image both fall inside the iteration; the FreeType row
        // reuses one pixel buffer and clears it instead.
        TRef<TImage> image = producer->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, t.Scale);
        pixels = int64_t(image->Params.Width) * image->Params.Height;
        benchmark::DoNotOptimize(image.Get());
    }
    state.counters["pixels"] = double(pixels);
}
BENCHMARK(BM_VectorTextImage800Glyphs)->Unit(benchmark::kMillisecond);

// The glyph outlines of the text, placed as the producer places them, as FreeType outlines in
// 26.6 with y up.
struct TFTOutlines {
    // The three vectors run in parallel, one entry per glyph with ink, because FT_Outline takes
    // separate arrays of points, tags and contour ends.
    std::vector<std::vector<FT_Vector>> Points;
    std::vector<std::vector<char>> Tags;
    std::vector<std::vector<short>> Contours;
    int32_t Width = 0, Height = 0;
};

TFTOutlines PlacedOutlines(const TBenchText& t)
{
    TFTOutlines out;
    TTextExtentInfo e;
    t.Text->GetTextExtent(t.Scale, 0, e);
    const TSizeF size = t.Text->GetBitmapSize(t.Scale, 0);
    out.Width = int32_t(size.Width);
    out.Height = int32_t(size.Height);
    for (int32_t line = 0; line < t.Text->LineCount; ++line) {
        // The 1 added here and in ox moves the text one pixel in from the top and left edges.
        const float top = t.Text->GetLineTop(line, t.Scale, 0) + 1;
        for (int32_t i = 0; i < t.Text->GetGlyphCount(line); ++i) {
            const TGlyphInfoEx* g = t.Text->GetGlyphInfo(line, i);
            const float ox = 1 + e.LeftOverhang + float(g->PenX * t.Scale);
            const float oy = top + e.MaxAscent;
            std::vector<FT_Vector> pts;
            std::vector<char> tags;
            std::vector<short> contours;
            // Scales and places a point, turns y over against the image height and converts to
            // 64ths of a pixel. In an image 100 high, a point at x 10.25 and 30.5 below the top
            // becomes 656 and (100 - 30.5) * 64 = 4448.
            auto add = [&](const TPathPoint& p, char tag) {
                const float x = p.X * float(t.Scale) + ox;
                const float y = float(out.Height) - (p.Y * float(t.Scale) + oy);
                pts.push_back({FT_Pos(x * 64), FT_Pos(y * 64)});
                tags.push_back(tag);
            };
            const TPath& path = g->Path;
            for (int32_t k = 0; k < path.Count; ++k) {
                const TPathPoint& p = path.Points[size_t(k)];
                switch (p.Kind) {
                case pkMoveTo:
                    // FreeType describes a contour by the index of its last point, known only when
                    // the next one begins. If the first contour has four points, the second move
                    // records 3; the last contour is recorded after the loop.
                    if (!pts.empty() && (contours.empty() || contours.back() != short(pts.size() - 1)))
                        contours.push_back(short(pts.size() - 1));
                    add(p, FT_CURVE_TAG_ON);
                    break;
                case pkLineTo:
                    add(p, FT_CURVE_TAG_ON);
                    break;
                // The kind is read from a curve's first control point only; ++k takes its
                // remaining points without looking at their kinds, so a curve's points must be
                // complete and adjacent in the path.
                case pkQuadratic:
                    add(p, FT_CURVE_TAG_CONIC);
                    add(path.Points[size_t(++k)], FT_CURVE_TAG_ON);
                    break;
                case pkCubic:
                    add(p, FT_CURVE_TAG_CUBIC);
                    add(path.Points[size_t(++k)], FT_CURVE_TAG_CUBIC);
                    add(path.Points[size_t(++k)], FT_CURVE_TAG_ON);
                    break;
                default:
                    break;
                }
            }
            // Glyphs without an outline add no entry, so the size of Points is the number of
            // glyphs filled.
            if (pts.empty())
                continue;
            if (contours.empty() || contours.back() != short(pts.size() - 1))
                contours.push_back(short(pts.size() - 1));
            out.Points.push_back(std::move(pts));
            out.Tags.push_back(std::move(tags));
            out.Contours.push_back(std::move(contours));
        }
    }
    return out;
}

void BM_FreeTypeRenderSameOutlines(benchmark::State& state)
{
    TBenchText t = WarmText();
    TFTOutlines o = PlacedOutlines(t);
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    std::vector<unsigned char> pixels(size_t(o.Width) * size_t(o.Height));
    for (auto _ : state) {
        // Cleared within the timing, so that each iteration fills an empty image instead of one
        // still holding the previous result.
        std::memset(pixels.data(), 0, pixels.size());
        FT_Bitmap target{};
        target.rows = unsigned(o.Height);
        target.width = unsigned(o.Width);
        // A positive pitch puts the top row first in the buffer, which is why PlacedOutlines gives
        // y upwards from the bottom edge.
        target.pitch = o.Width;
        target.buffer = pixels.data();
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        for (size_t g = 0; g < o.Points.size(); ++g) {
            // The outline only points into the arrays of o, so they must stay unchanged while the
            // loop runs.
            FT_Outline outline{};
            outline.n_points = short(o.Points[g].size());
            outline.n_contours = short(o.Contours[g].size());
            outline.points = o.Points[g].data();
            outline.tags = o.Tags[g].data();
            outline.contours = o.Contours[g].data();
            outline.flags = FT_OUTLINE_NONE;
            FT_Raster_Params params{};
            params.target = &target;
            params.source = &outline;
            params.flags = FT_RASTER_FLAG_AA;
            FT_Outline_Render(lib, &outline, &params);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["glyphs"] = double(o.Points.size());
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRenderSameOutlines)->Unit(benchmark::kMillisecond);

// A format A stream of the first 5,000 glyphs of DejaVu Sans at 72 points.
TRef<TMemoryStream> GlyphStream()
{
    TRef<TVectorizer> v = CreateVectorizer();
    auto cache = New<TGlyphCache>(u"DejaVu Sans:");
    TPath path;
    // Ids start at 1 and cover the same range as the FreeType loading row, so both rows handle the
    // same glyphs.
    for (int32_t id = 1; id <= kGlyphsToLoad; ++id) {
        TGlyphInfo info;
        info.FontKey = u"DejaVu Sans:";
        info.GlyphId = TGlyphID(id);
        info.Size = 72;
        // The path object is reused; emptying it keeps the previous glyph's points out of this
        // one.
        path.Count = 0;
        v->GetGlyphOutline(info, path);
        int32_t index;
        cache->AddGlyph(info, path, index);
    }
    auto s = New<TMemoryStream>();
    cache->SaveToStream(*s);
    return s;
}

void BM_GlyphCacheLoad5000(benchmark::State& state)
{
    TRef<TMemoryStream> s = GlyphStream();
    state.counters["bytes"] = double(s->GetSize());
    for (auto _ : state) {
        // Saving and each load leave the position behind the data they handled, so it goes back to
        // the start. The new cache below keeps glyphs of an earlier iteration from being found
        // again.
        s->SetPosition(0);
        auto cache = New<TGlyphCache>(UnicodeString());
        cache->LoadFromStream(*s);
        benchmark::DoNotOptimize(cache.Get());
    }
}
BENCHMARK(BM_GlyphCacheLoad5000)->Unit(benchmark::kMillisecond);

struct TRawPath {
    // Two floats, x then y, for each entry in Kinds.
    std::vector<float> Xy;
    std::vector<int32_t> Kinds;
};

// FreeType passes the path given to FT_Outline_Decompose as u. Coordinates come in 64ths with y up
// and are stored in whole units with y down, so a y of 640 becomes -10. Returning 0 lets the
// decomposition go on; another value would stop it.
int PeerMove(const FT_Vector* to, void* u)
{
    auto* p = static_cast<TRawPath*>(u);
    p->Xy.push_back(float(to->x) / 64);
    p->Xy.push_back(float(-to->y) / 64);
    p->Kinds.push_back(pkMoveTo);
    return 0;
}
int PeerLine(const FT_Vector* to, void* u)
{
    auto* p = static_cast<TRawPath*>(u);
    p->Xy.push_back(float(to->x) / 64);
    p->Xy.push_back(float(-to->y) / 64);
    p->Kinds.push_back(pkLineTo);
    return 0;
}
// Appends both points as lines, then changes the kind of the first: the control point carries
// pkQuadratic and the end point keeps pkLineTo. The kind must be changed before the second append,
// while back() is still the control point.
int PeerConic(const FT_Vector* c, const FT_Vector* to, void* u)
{
    PeerLine(c, u);
    static_cast<TRawPath*>(u)->Kinds.back() = pkQuadratic;
    return PeerLine(to, u);
}
int PeerCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u)
{
    PeerLine(c1, u);
    static_cast<TRawPath*>(u)->Kinds.back() = pkCubic;
    PeerLine(c2, u);
    return PeerLine(to, u);
}

void BM_FreeTypeLoadDecompose5000(benchmark::State& state)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, kDejaVuFile, 0, &face);
    // 72 points at 96 dots per inch make 96 pixels to the em; the width of 0 means the same as the
    // height.
    FT_Set_Char_Size(face, 0, 72 * 64, 96, 96);
    FT_Outline_Funcs funcs{};
    funcs.move_to = &PeerMove;
    funcs.line_to = &PeerLine;
    funcs.conic_to = &PeerConic;
    funcs.cubic_to = &PeerCubic;
    for (auto _ : state) {
        std::vector<TRawPath> paths(kGlyphsToLoad);
        // Hinting is off so that outlines keep their scaled shape, and embedded bitmaps are
        // refused because they have no outline to decompose. A glyph that fails to load leaves its
        // path empty; id g goes to slot g - 1.
        for (int g = 1; g <= kGlyphsToLoad; ++g)
            if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
                FT_Outline_Decompose(&face->glyph->outline, &funcs, &paths[size_t(g - 1)]);
        benchmark::DoNotOptimize(paths.data());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeLoadDecompose5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
