// The text animation dialog's preview with about 1,000 glyphs: drawn at a new phase on the GL
// drawer against Dear ImGui drawing the same number of textured quads with the same affine
// placements (AddImageQuad) on its SDL2 + OpenGL 3 back ends; and built (glyph pictures and
// controls) against HarfBuzz shaping and FreeType rasterising the same lines at the same pixel
// size. Run on an X server (RunOnXvfb.sh "-screen 0 1024x768x24", SDL_VIDEODRIVER=x11).
#include "GlFormBench.h"
#include "ImGuiPeer.h"
#include "qxFrameEdit.h"
#include <cstring>
#include "qxTextProducer2.h"
#include "qxTextTransformOptionsFrame.h"
#include "qxTextTransformOptionsUtils.h"
#include "qxTextTransformer.h"
#include "qxVectorText.h"
#include "qxJSON.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <imgui.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kov;
namespace tf = qxTextTransformOptionsFrame;

// Two comparisons on one text, set by the shared constants below: moving the preview to a new
// phase, and building it from nothing. MakeDialog prepares the dialog for both preview rows. For
// the ImGui row the same text and rules go through a producer and a transformer beforehand, giving
// ready quad corners, so its timed frames only submit and draw them. The last row shapes and
// rasterises the lines directly, without controls or animation. A change to the text, zoom or
// rules therefore reaches both sides, except for the zoom text typed into the dialog.
constexpr int32_t kW = 960, kH = 640;
constexpr int32_t kLines = 28;
constexpr const char* kLine = "The quick brown fox jumps over the lazy dog";
constexpr double kZoom = 0.25;  // 72 pt x 2 x 0.25 x 5/9: 20 pixels
constexpr const char16_t* kRules =
    u"{mod:3,in:{ord:1,dur:60,glstl:\"ZoomRotate\",gl:{g1:{dir:0,time:100}}},"
    u"out:{effstl:\".eq\",dur:30}}";

TRef<tf::TTextBlock> ThousandGlyphBlock()
{
    auto b = New<tf::TTextBlock>();
    b->Font.FontName = u"DejaVu Sans";
    // The line is widened character by character, which holds only while it is plain ASCII. It has
    // 35 letters, so 28 lines give 980 letters besides the blanks.
    b->Lines.assign(kLines, UnicodeString(kLine, kLine + std::char_traits<char>::length(kLine)));
    b->Scale = float(kZoom);
    b->Duration = 10000;
    return b;
}

TTextTransformOptionsFrame* MakeDialog(TFrameControl* root)
{
    auto* d = new TTextTransformOptionsFrame(root);
    d->Start(true, true);
    Free(d);
    // Has to agree with kZoom, which sets the block's scale and the glyph sizes of both peers.
    d->ZoomEdit->SetText(u"25%");
    d->InsertTextBlock(0, ThousandGlyphBlock(), true);
    d->LoadAnimation(kRules, 0);
    return d;
}

// Phases inside the in effect, where every glyph moves.
double PhaseOf(int32_t i)
{
    // Runs from 0.05 up to 0.05 + 0.5 * 96 / 97 = 0.545, then starts over at i = 97. Successive
    // frames thus get different phases, and the quads computed for 97 phases cover all that the
    // preview shows.
    return 0.05 + 0.5 * double(i % 97) / 97.0;
}

void BM_TextAnimPreviewPhaseOnGlDrawer(benchmark::State& state)
{
    bench::TGlFormBench b(kW, kH, true);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TTextTransformOptionsFrame* d = MakeDialog(b.Root.Get());
    d->SetBoundsRect({0, 0, kW, kH});
    if (!b.Show()) {
        state.SkipWithError("the form did not show");
        return;
    }
    // Drawn once before timing, so that the first build of the preview, which has its own row,
    // stays out of the phase times.
    d->DrawPreview(PhaseOf(0));
    b.PageThrough(state, 1, 1 << 30, [&](int32_t at) { d->DrawPreview(PhaseOf(at)); },
                  "KOV_BENCH_SHOT");
    state.counters["glyphs"] = double(d->Glyphs.size());
    Free(d);
}

// The quads of the same text and rules: glyph sizes and placements at 97 phases.
struct TQuadSet {
    std::vector<std::vector<ImVec2>> Corners;  // per phase, 4 per glyph
    size_t Glyphs = 0;
};

TQuadSet PlacementsOfTheSameText()
{
    TQuadSet set;
    auto producer = New<TTextProducer>();
    TRef<tf::TTextBlock> block = ThousandGlyphBlock();
    TFontParams font = block->Font;
    // A size of 72 becomes 36 here, and the 5 / 9 passed to RenderItems brings it to 20 pixels.
    font.Size = float(font.Size * 2 * kZoom);
    producer->SetVectorText(CreateVectorText(font, block->Lines).Detach(), true);
    producer->Alignment = 1;
    TTxtBmpList items;
    producer->RenderItems(0xFFFFFFFFu, 0x00FFFFFFu, 5.0 / 9.0, false, false, {0, 0}, items);
    TByteString bytes;
    bytes.SetUnicode(kRules);
    auto t = New<TTextTransformer>(ParseJSON(bytes));
    std::vector<TPointF> sizes;
    for (int32_t i = 0; i < items.Count(); ++i) {
        TTxtBmpItem* it = items.Items(i);
        if (!it || !it->Image)
            continue;
        const float w = float(it->Image->Params.Width), h = float(it->Image->Params.Height);
        // The size is stored in the same step as the glyph is added, and items without a picture
        // skip both, so sizes[i] and GlyphParams[i] mean the same glyph below.
        t->AddGlyph(w, h, it->Pos.X, it->Pos.Y, it->Line, it->Word);
        sizes.push_back({w, h});
    }
    // The order matters: all glyphs and the time range must be in place before Distribute gives
    // the glyphs their times, and SetTime then works from those.
    t->SetTimeRange(0, 1);
    t->Distribute();
    set.Glyphs = sizes.size();
    for (int32_t k = 0; k < 97; ++k) {
        t->SetTime(float(PhaseOf(k)));
        std::vector<ImVec2> c;
        c.reserve(sizes.size() * 4);
        for (size_t i = 0; i < sizes.size(); ++i) {
            const TGlyphDrawParams& p = t->GlyphParams[i];
            // Maps a point of the glyph picture to the window: its offset from the pivot is laid
            // along the two axes and added to the position. With pivot (10, 15), position (100,
            // 50) and unit axes, the corner (0, 0) lands on (90, 35); turned a quarter, with axes
            // (0, 1) and (-1, 0), it lands on (115, 40).
            auto at = [&](float u, float v) {
                const float dx = u - p.PivotX, dy = v - p.PivotY;
                return ImVec2(p.X + dx * p.AxisX.X + dy * p.AxisY.X,
                              p.Y + dx * p.AxisX.Y + dy * p.AxisY.Y);
            };
            // The corners go around the picture from the top left, the order AddImageQuad takes
            // them in; another order would cross the quad's edges.
            c.push_back(at(0, 0));
            c.push_back(at(sizes[i].X, 0));
            c.push_back(at(sizes[i].X, sizes[i].Y));
            c.push_back(at(0, sizes[i].Y));
        }
        set.Corners.push_back(std::move(c));
    }
    return set;
}

void BM_TextAnimQuadsImGuiOpenGL3(benchmark::State& state)
{
    bench::TPeerGlWindow w("imgui", kW, kH, 0);
    if (w.Error()) {
        state.SkipWithError(w.Error());
        return;
    }
    bench::TImGuiPeer imgui(w);
    const TQuadSet quads = PlacementsOfTheSameText();
    // One white texture for every quad (our glyphs each have their own; the peer gets the
    // cheaper case).
    using TGenTextures = void (*)(int, unsigned*);
    using TBindTexture = void (*)(unsigned, unsigned);
    using TTexImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned,
                                 const void*);
    using TTexParameteri = void (*)(unsigned, unsigned, int);
    // SDL looks these functions up for the current GL context, so the window must have been made
    // first.
    auto gen = reinterpret_cast<TGenTextures>(SDL_GL_GetProcAddress("glGenTextures"));
    auto bind = reinterpret_cast<TBindTexture>(SDL_GL_GetProcAddress("glBindTexture"));
    auto image = reinterpret_cast<TTexImage2D>(SDL_GL_GetProcAddress("glTexImage2D"));
    auto param = reinterpret_cast<TTexParameteri>(SDL_GL_GetProcAddress("glTexParameteri"));
    unsigned tex = 0;
    std::vector<uint32_t> white(32 * 32, 0xFFFFFFFFu);
    gen(1, &tex);
    bind(0x0DE1, tex);
    param(0x0DE1, 0x2801, 0x2601);
    param(0x0DE1, 0x2800, 0x2601);
    image(0x0DE1, 0, 0x8058, 32, 32, 0, 0x1908, 0x1401, white.data());
    int32_t k = 0;
    auto frame = [&] {
        imgui.Frame("quads", [&] {
            ImDrawList* list = ImGui::GetWindowDrawList();
            const std::vector<ImVec2>& c = quads.Corners[size_t(k % 97)];
            // Each step takes one glyph's four corners; the bound keeps c[i + 3] inside the vector
            // and also covers an empty set.
            for (size_t i = 0; i + 3 < c.size(); i += 4)
                list->AddImageQuad(ImTextureID(intptr_t(tex)), c[i], c[i + 1], c[i + 2],
                                   c[i + 3]);
        });
        ++k;
    };
    // Three untimed frames take the first-use costs out of the measurement. The counter runs on,
    // so timing begins at phase 3.
    for (int i = 0; i < 3; ++i)
        frame();
    for (auto _ : state)
        frame();
    bench::TGlFormBench::Shot("KOV_BENCH_SHOT_IMGUI");
    state.counters["glyphs"] = double(quads.Glyphs);
}

void BM_TextAnimPreviewBuild(benchmark::State& state)
{
    bench::TGlFormBench b(kW, kH, true);
    if (b.Error()) {
        state.SkipWithError(b.Error());
        return;
    }
    TTextTransformOptionsFrame* d = MakeDialog(b.Root.Get());
    d->SetBoundsRect({0, 0, kW, kH});
    for (auto _ : state) {
        // Dropping the preview makes the next draw build it again; without this, iterations after
        // the first would only redraw it at an unchanged phase.
        d->FreePreview();
        d->DrawPreview(0.5);
    }
    state.counters["glyphs"] = double(d->Glyphs.size());
    Free(d);
}

void BM_HarfBuzzFreeTypeShapeAndRaster(benchmark::State& state)
{
    FT_Library ft = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&ft) ||
        FT_New_Face(ft, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    // Multiplying from the left brings in the double kZoom before the division, so 5 / 9 is not
    // cut to 0: 144 * 0.25 = 36, times 5 is 180, divided by 9 is exactly 20.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(72 * 2 * kZoom * 5 / 9));
    // HarfBuzz takes its scale from the face when the font is made, so the pixel size must be set
    // before this. The font holds its own reference to the face.
    hb_font_t* font = hb_ft_font_create_referenced(face);
    size_t glyphs = 0;
    for (auto _ : state) {
        std::vector<std::vector<uint8_t>> bitmaps;
        for (int32_t l = 0; l < kLines; ++l) {
            hb_buffer_t* buf = hb_buffer_create();
            hb_buffer_add_utf8(buf, kLine, -1, 0, -1);
            // Sets script, direction and language from the text itself; shaping needs a direction.
            hb_buffer_guess_segment_properties(buf);
            hb_shape(font, buf, nullptr, 0);
            unsigned n = 0;
            hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            for (unsigned i = 0; i < n; ++i) {
                // After shaping, codepoint holds the glyph index in the font and no longer the
                // character, so it can be loaded directly.
                if (FT_Load_Glyph(face, info[i].codepoint, FT_LOAD_NO_HINTING) ||
                    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
                    continue;
                const FT_Bitmap& bm = face->glyph->bitmap;
                // Blanks render to an empty bitmap and are left out of the count.
                if (bm.width == 0 || bm.rows == 0)
                    continue;
                // The face has a single glyph slot that the next load overwrites, so the pixels
                // must be copied out. Rows are copied one by one because the pitch can be larger
                // than the width; the copy is packed.
                std::vector<uint8_t> copy(size_t(bm.width) * bm.rows);
                for (unsigned r = 0; r < bm.rows; ++r)
                    std::memcpy(copy.data() + r * bm.width, bm.buffer + r * bm.pitch, bm.width);
                bitmaps.push_back(std::move(copy));
            }
            hb_buffer_destroy(buf);
        }
        glyphs = bitmaps.size();
        benchmark::DoNotOptimize(bitmaps.data());
    }
    state.counters["glyphs"] = double(glyphs);
    // The font goes first, giving back its face reference while the library still exists; closing
    // the library then frees the face.
    hb_font_destroy(font);
    FT_Done_FreeType(ft);
}

// Measured in wall time, since work done by the X server or waiting for a frame does not show in
// this thread's processor time.
BENCHMARK(BM_TextAnimPreviewPhaseOnGlDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextAnimQuadsImGuiOpenGL3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextAnimPreviewBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HarfBuzzFreeTypeShapeAndRaster)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
