// Text layout and glyph outlines against their peers on the same fonts (the fixture fonts of
// Tests/Data/Fonts/fonts.conf, which the main pins): Pango's layout extents, and a plain
// FreeType load-and-decompose loop.
#include "FTVectorizer.h"
#include "HBTextElement.h"
#include "qxTextVectorizer.h"
#include "OsText.h"
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <pango/pangoft2.h>
#include <string>
#include <vector>

namespace kov {
namespace {

constexpr int kLines = 10000;
// Has to be the same font as the "DejaVu Sans:" key below, because the glyph count read from this
// file bounds the ids asked of the vectorizer.
constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Mixed Latin, Arabic and CJK lines, each a little different.
const std::vector<std::u16string>& MixedLines()
{
    // Built on the first call and shared. Both text benchmarks fetch the lines before their timed
    // loop, so making them is not measured.
    static const std::vector<std::u16string> lines = [] {
        const char16_t* latin[] = {u"The quick brown fox", u"jumps over", u"the lazy dog",
                                   u"Slide show"};
        const char16_t* arabic[] = {u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645",
                                    u"\u0645\u0631\u062D\u0628\u0627", u"\u0643\u062A\u0627\u0628"};
        const char16_t* cjk[] = {u"\u4E2D\u6587\u5B57\u4F53", u"\u6F14\u793A",
                                 u"\u5E7B\u706F\u7247\u64AD\u653E"};
        std::vector<std::u16string> out;
        for (int i = 0; i < kLines; ++i) {
            std::u16string s = u"Line ";
            for (char c : std::to_string(i))
                s += char16_t(c);
            s += u": ";
            s += latin[i % 4];
            s += u' ';
            s += arabic[i % 3];
            s += u' ';
            s += cjk[(i / 3) % 3];
            s += u" end.";
            out.push_back(s);
        }
        return out;
    }();
    return lines;
}


void BM_TextElementsMixedLines(benchmark::State& state)
{
    const auto& lines = MixedLines();
    const TFontParams font = MakeFontParams(u"DejaVu Sans", 12.0f, 0, MakeColor3(0, 0, 0),
                                            MakeColor3(255, 255, 255), 1);
    int64_t sum = 0;
    for (auto _ : state) {
        for (const std::u16string& line : lines) {
            // A new element for each line, so its creation and release are timed along with the
            // shaping.
            auto e = New<THBTextElement>(font, 0);
            e->InsertText(1, line, 1, int32_t(line.size()));
            const TTextExtent x = e->GetExtent();
            sum += x.Advance + x.InkWidth + e->GetMetrics().Height;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_TextElementsMixedLines)->Unit(benchmark::kMillisecond);

void BM_PangoLayoutExtentsMixedLines(benchmark::State& state)
{
    // Converted ahead of the loop because Pango takes UTF-8, with its length in bytes; the
    // conversion stays out of the timing.
    std::vector<std::string> lines;
    for (const std::u16string& l : MixedLines())
        lines.push_back(ToOsText(l));
    PangoFontMap* map = pango_ft2_font_map_new();
    // At 96 pixels per inch the 12 point font is 12 * 96 / 72 = 16 pixels high.
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 96, 96);
    PangoContext* ctx = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans 12");
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, desc);
    int64_t sum = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            // The one layout is reused; setting the text discards the previous line's result, so
            // the extents call has to lay out afresh.
            pango_layout_set_text(layout, line.c_str(), int(line.size()));
            PangoRectangle ink, logical;
            pango_layout_get_pixel_extents(layout, &ink, &logical);
            sum += logical.width + ink.width + logical.height;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLines);
    g_object_unref(layout);
    pango_font_description_free(desc);
    g_object_unref(ctx);
    g_object_unref(map);
}
BENCHMARK(BM_PangoLayoutExtentsMixedLines)->Unit(benchmark::kMillisecond);

// FreeType is opened here only to learn how many glyphs the font has; the outlines come from the
// vectorizer, one id after another from 0. The point sum keeps the work from being optimized away.
void BM_OutlinesEveryDejaVuGlyph(benchmark::State& state)
{
    TRef<TVectorizer> v = CreateVectorizer();
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, kDejaVuSansFile, 0, &face);
    const int32_t glyphs = int32_t(face->num_glyphs);
    TGlyphInfo info;
    info.FontKey = u"DejaVu Sans:";
    info.Size = 12;
    TPath path;
    int64_t points = 0;
    for (auto _ : state) {
        for (int32_t g = 0; g < glyphs; ++g) {
            info.GlyphId = TGlyphID(g);
            v->GetGlyphOutline(info, path);
            points += path.Count;
        }
    }
    benchmark::DoNotOptimize(points);
    state.SetItemsProcessed(state.iterations() * glyphs);
    // The face goes first: closing the library also destroys the faces still open in it, and the
    // face must not be freed twice.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_OutlinesEveryDejaVuGlyph)->Unit(benchmark::kMillisecond);

// Flat x, y pairs in the order the callbacks deliver them, with nothing to mark where a contour or
// curve begins.
struct TRawPoints {
    std::vector<float> Xy;
};
// FreeType passes 26.6 fixed point with y upwards, so 96 becomes 1.5 in x and -1.5 in y. Returning
// 0 lets the decomposition go on; another value would stop it.
int RawMove(const FT_Vector* to, void* u)
{
    auto* p = static_cast<TRawPoints*>(u);
    p->Xy.push_back(float(to->x / 64.0));
    p->Xy.push_back(float(-to->y / 64.0));
    return 0;
}
// Stores the control point and then the end, four floats in all; the start is already there as the
// end of the previous segment.
int RawConic(const FT_Vector* c, const FT_Vector* to, void* u)
{
    RawMove(c, u);
    return RawMove(to, u);
}
int RawCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u)
{
    RawMove(c1, u);
    RawMove(c2, u);
    return RawMove(to, u);
}

void BM_RawFreeTypeEveryDejaVuGlyph(benchmark::State& state)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, kDejaVuSansFile, 0, &face);
    // A width of 0 means the same as the height; 16 pixels is 12 points at 96 pixels per inch.
    FT_Set_Pixel_Sizes(face, 0, 16);
    const int32_t glyphs = int32_t(face->num_glyphs);
    // Zeroed so that shift and delta are 0 and the callbacks get the coordinates unscaled.
    FT_Outline_Funcs funcs{};
    funcs.move_to = &RawMove;
    funcs.line_to = &RawMove;
    funcs.conic_to = &RawConic;
    funcs.cubic_to = &RawCubic;
    TRawPoints pts;
    int64_t points = 0;
    for (auto _ : state) {
        for (int32_t g = 0; g < glyphs; ++g) {
            // Clearing keeps the capacity, so the buffer stops allocating once it has held the
            // largest glyph.
            pts.Xy.clear();
            // Without NO_BITMAP an embedded bitmap could be loaded in place of the outline that
            // the decomposition needs. A glyph that fails to load adds no points but still counts
            // as an item.
            if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
                FT_Outline_Decompose(&face->glyph->outline, &funcs, &pts);
            // Counts floats, two for each point, so this sum is not comparable with the path
            // counts above.
            points += int64_t(pts.Xy.size());
        }
    }
    benchmark::DoNotOptimize(points);
    state.SetItemsProcessed(state.iterations() * glyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_RawFreeTypeEveryDejaVuGlyph)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
