// Text animation: SetTime of a 10,000-glyph text over 600 successive times (the frames of a
// ten-second show at 60 per second), against the floor: a bare loop computing the same
// records from the same glyph time ranges, every record every time.
#include "qxTextTransformer.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kov {
namespace {

constexpr int32_t kGlyphs = 10000;
constexpr int32_t kTimes = 600;

// 100 lines of 100 glyphs in words of five, each glyph 20 x 30 pixels; the default settings
// (glyphs fade in one after the other over the first 30 %, and out again over the last 30 %).
TRef<TTextTransformer> MakeText()
{
    TRef<TTextTransformer> t = CreateTextTransformer(u"", 1);
    for (int32_t i = 0; i < kGlyphs; ++i)
        t->AddGlyph(20, 30, (i % 100) * 22, (i / 100) * 34, i / 100, i / 5);
    t->Distribute();
    return t;
}

float TimeAt(int32_t i) { return float(i) / float(kTimes - 1); }

// The floor: the record of every glyph from its two time ranges, as the fade computes it.
struct TBareText {
    std::vector<TGlyphTransform> Glyphs;
    std::vector<TGlyphDrawParams> Params;

    explicit TBareText(const TTextTransformer& t) : Glyphs(t.Glyphs), Params(t.GlyphParams) {}

    void SetTime(float time)
    {
        const double t = time;
        for (size_t i = 0; i < Glyphs.size(); ++i) {
            const TGlyphTransform& g = Glyphs[i];
            double p[2] = {1.0, 0.0};
            for (int32_t k = 0; k < 2; ++k) {
                const TGlyphTimeRange& r = g.TimeRanges[k];
                if (r.Inverse > 0)
                    p[k] = t <= r.Start ? 0.0 : t >= r.End ? 1.0 : (t - r.Start) * r.Inverse;
            }
            TGlyphDrawParams& out = Params[i];
            const bool outPhase = 1 - p[1] < p[0];
            const double v = p[0] <= 0 || p[1] >= 1 ? 0.0 : outPhase ? 1 - p[1] : p[0];
            if (v <= 0 || v >= 1) {
                ResetGlyphDrawParams(out, float(v), float(g.PosX), float(g.PosY));
                continue;
            }
            out.Opacity = float(v * 100 * 0.01);
            out.X = float(g.PosX + g.Width / 2);
            out.Y = float(g.PosY + g.Height / 2);
            out.Z = 0;
            out.PivotX = g.Width / 2;
            out.PivotY = g.Height / 2;
            out.AxisX = {1, 0, 0};
            out.AxisY = {0, 1, 0};
            out.Blur = 0;
        }
    }
};

// Both ways give the same records (checked once, untimed).
void CheckSameRecords()
{
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    TRef<TTextTransformer> t = MakeText();
    TBareText bare(*t);
    for (int32_t i = 0; i < kTimes; i += 7) {
        t->SetTime(TimeAt(i));
        bare.SetTime(TimeAt(i));
        for (size_t g = 0; g < bare.Params.size(); ++g) {
            const TGlyphDrawParams &a = t->GlyphParams[g], &b = bare.Params[g];
            if (std::fabs(a.Opacity - b.Opacity) > 1e-6f || a.X != b.X || a.Y != b.Y ||
                a.PivotX != b.PivotX || a.PivotY != b.PivotY) {
                std::fprintf(stderr, "records differ at time %d, glyph %zu\n", i, g);
                std::abort();
            }
        }
    }
}

void BM_TextTransformerSetTime(benchmark::State& state)
{
    CheckSameRecords();
    TRef<TTextTransformer> t = MakeText();
    for (auto _ : state)
        for (int32_t i = 0; i < kTimes; ++i) {
            t->SetTime(TimeAt(i));
            benchmark::DoNotOptimize(t->GlyphParams.data());
        }
    state.counters["glyph_times"] =
        benchmark::Counter(double(kGlyphs) * kTimes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TextTransformerSetTime)->Unit(benchmark::kMillisecond);

void BM_TextTransformerBareLoop(benchmark::State& state)
{
    CheckSameRecords();
    TRef<TTextTransformer> t = MakeText();
    TBareText bare(*t);
    for (auto _ : state)
        for (int32_t i = 0; i < kTimes; ++i) {
            bare.SetTime(TimeAt(i));
            benchmark::DoNotOptimize(bare.Params.data());
        }
    state.counters["glyph_times"] =
        benchmark::Counter(double(kGlyphs) * kTimes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TextTransformerBareLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kov
