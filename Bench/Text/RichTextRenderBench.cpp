// The rich-text object's render against its peer: the built-in sample rendered at a new width
// each time (200 widths up to 1920 pixels), every run into its own image through the glyph
// cache, against Pango and cairo drawing the same two paragraphs (the same fonts, sizes and
// colour) into one surface of the same size. Both build from the stored text each time, as a
// render of the object does; both use the fixture fonts that the main pins.
#include "qxImage.h"
#include "qxJSON.h"
#include "qxKovRichTextStore.h"
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>
#include <cmath>
#include <string>

namespace kov::RichTextStore {
namespace {

constexpr const char* kSample =
    "{size:[1024,185],storesize:1,styles:[[36,29,\"Arial\",24,0,16777215],[103,77,\"Courier "
    "New\",72,0,16777215]],blocks:[{runs:[[54,\"The\",1],[9],[74,\"quick\"],[9],[86,\"brown\"],"
    "[9],[41,\"fox\"],[9],[87,\"jumps\"],[9],[61,\"over\"],[9],[44,\"the\"],[9],[54,\"lazy\"],"
    "[9],[60,\"dog.\"]]},{runs:[[232,\"Text\",2],[58],[406,\"sample.\"]]}]}";
constexpr int kWidths = 200;
constexpr double kNativeWidth = 1024, kNativeHeight = 185;

double WidthAt(int64_t i) { return 1920.0 * double(i % kWidths + 1) / kWidths; }

void BM_RichTextRenderSampleAtNewWidth(benchmark::State& state)
{
    int64_t i = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        const double w = WidthAt(i++);
        auto store = New<TKovTextStore>();
        store->SetScale(w / kNativeWidth);
        TRef<TJSONItem> tree = ParseJSONString(kSample);
        store->LoadFromJSON(tree.Get(), false);
        store->Layout(int32_t(kNativeWidth));
        store->RenderAllRuns();
        store->ForEachRun([&](TKovTextRun* run, const TRunContext&, bool&) {
            if (run->Image)
                pixels += int64_t(run->Image->Params.Width) * run->Image->Params.Height;
        });
    }
    state.counters["pixels/render"] = double(pixels) / double(std::max<int64_t>(i, 1));
}
BENCHMARK(BM_RichTextRenderSampleAtNewWidth)->Unit(benchmark::kMicrosecond);

void DrawParagraph(cairo_t* cr, const char* family, double points, double scale, double top,
                   const char* text, int width)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family);
    // Points at 96 pixels per inch, scaled like the runs.
    pango_font_description_set_absolute_size(desc, points * 96.0 / 72.0 * scale * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_text(layout, text, -1);
    cairo_move_to(cr, 0, top * scale);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
}

void BM_PangoCairoDrawSampleAtNewWidth(benchmark::State& state)
{
    int64_t i = 0;
    for (auto _ : state) {
        const double w = WidthAt(i++);
        const double scale = w / kNativeWidth;
        const int width = std::max(1, int(std::ceil(w)));
        const int height = std::max(1, int(std::ceil(kNativeHeight * scale)));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        DrawParagraph(cr, "Arial", 24, scale, 0, "The quick brown fox jumps over the lazy dog.",
                      width);
        DrawParagraph(cr, "Courier New", 72, scale, 54, "Text sample.", width);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_PangoCairoDrawSampleAtNewWidth)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kov::RichTextStore
