// Rich-text editing against its peer: one character typed into a 500-paragraph, 10,000-word
// document and the document laid out again, against Pango laying the same document out after
// the same change. Both measure with DejaVu Sans 16 at 96 pixels per inch from the fixture
// fonts that the main pins.
#include "RichTextStore.h"
#include "qxTextServices.h"
#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>
#include <string>
#include <vector>

namespace kov::RichTextStore {
namespace {

constexpr int kParagraphs = 500;
constexpr int kWordsPerParagraph = 20;
constexpr int kLayoutWidth = 800;

// Runs measured through the font services, keeping layout's placements as a drawing store
// does.
class TBenchRun : public TTextRun {
public:
    using TTextRun::TTextRun;
    TRunPlacement Placement;
    void SetPlacement(int32_t x, int32_t line) override { Placement = {x, line}; }
    TRunPlacement GetPlacement() const override { return Placement; }
    int32_t Measure(int32_t start, int32_t count) override
    {
        const TFontParams font = FontToFontParams(*Style->Font, {}, {});
        return FontUtils->GetTextWidth(font, Text, start, count);
    }
};

class TBenchStore : public TTextStore {
public:
    TTextFontMetrics GetFontMetrics(TTextFont* font) override
    {
        TTextFontMetrics m;
        if (font->GetMetrics(m))
            return m;
        const TFontMetrics fm = FontUtils->GetFontMetrics(FontToFontParams(*font, {}, {}));
        font->SetMetrics({fm.Height, fm.Ascent});
        font->GetMetrics(m);
        return m;
    }
    TTextRun* CreateRun(TTextStyle* style) override { return New<TBenchRun>(style).Detach(); }
};

const std::u16string& DocumentText()
{
    static const std::u16string text = [] {
        const char16_t* words[] = {u"slide", u"show", u"quick",  u"brown", u"fox",
                                   u"jumps", u"over", u"lazy",   u"dog",   u"picture",
                                   u"music", u"fade", u"zoom,",  u"text.", u"album"};
        std::u16string s;
        for (int p = 0; p < kParagraphs; ++p) {
            if (p > 0)
                s += u'\r';
            for (int w = 0; w < kWordsPerParagraph; ++w) {
                if (w > 0)
                    s += u' ';
                s += words[(p * 7 + w * 3) % 15];
            }
        }
        return s;
    }();
    return text;
}

std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c == u'\r' ? '\n' : char(c);  // the document is ASCII
    return out;
}

void BM_RichTextTypeOneCharAndLayout(benchmark::State& state)
{
    auto store = New<TBenchStore>();
    store->StyleFactory->SetFont("DejaVu Sans", 16, 0);
    store->InsertText(DocumentText());
    store->Layout(kLayoutWidth);
    int64_t typed = 0;
    for (auto _ : state) {
        // Into the middle of a word, a different paragraph each time.
        const int32_t p = int32_t(typed % kParagraphs);
        store->MoveCaret({7, p}, false);
        store->InsertText(u"x");
        benchmark::DoNotOptimize(store->Layout(kLayoutWidth));
        ++typed;
        // Taken out again untimed, so every round sees the same document.
        state.PauseTiming();
        store->SetSelection({7, p}, {8, p});
        store->InsertText(u"");
        store->Layout(kLayoutWidth);
        state.ResumeTiming();
    }
    state.counters["height"] = store->LayoutHeight;
    state.counters["typed"] = double(typed);
}
BENCHMARK(BM_RichTextTypeOneCharAndLayout)->Unit(benchmark::kMicrosecond);

void BM_PangoLayoutDocumentAgain(benchmark::State& state)
{
    PangoFontMap* map = pango_ft2_font_map_new();
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 96, 96);
    PangoContext* ctx = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans 16");
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_width(layout, kLayoutWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    std::string text = Utf8(DocumentText());
    // The same change: offset 7 of a different paragraph each time.
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    int height = 0;
    int64_t typed = 0;
    for (auto _ : state) {
        const size_t p = size_t(typed % kParagraphs);
        text.insert(starts[p] + 7, 1, 'x');
        ++typed;
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        height = logical.height;
        benchmark::DoNotOptimize(height);
        state.PauseTiming();
        text.erase(starts[p] + 7, 1);
        state.ResumeTiming();
    }
    state.counters["height"] = height;
    g_object_unref(layout);
    pango_font_description_free(desc);
    g_object_unref(ctx);
    g_object_unref(map);
}
BENCHMARK(BM_PangoLayoutDocumentAgain)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kov::RichTextStore
