// Fuzz target: text animation settings from project files through the text transformer. With
// any settings, glyphs and times nothing crashes, every record stays finite with its opacity
// in 0 .. 1, and a phase written out reads as JSON again.
//
// Bytes: the settings text (one character a byte) up to the first zero byte; after it, groups of six bytes per glyph
// (width, height, x, y, line, word) and the bytes left over as times.
#include "FuzzCommon.h"
#include "qxJSON.h"
#include "qxTextTransformer.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = zero ? size_t(zero - data) : size;
    UnicodeString settings;
    for (size_t i = 0; i < textSize; ++i)
        settings += char16_t(data[i]);
    const double factor = textSize > 0 ? data[0] / 64.0 : 1.0;
    TRef<TTextTransformer> t = CreateTextTransformer(settings, factor);
    size_t at = zero ? textSize + 1 : size;
    for (int n = 0; at + 6 <= size && n < 200; at += 6, ++n) {
        const uint8_t* g = data + at;
        t->AddGlyph(float(g[0]), float(g[1]), int32_t(g[2]) * 4, int32_t(g[3]) * 4, g[4] % 8,
                    g[5] % 32);
    }
    t->SetTimeRange(0, 1);
    for (; at < size; ++at) {
        t->SetTime(float(data[at]) / 200.0f - 0.1f);
        for (const TGlyphDrawParams& p : t->GlyphParams) {
            const float v[] = {p.Opacity, p.X, p.Y, p.Z, p.PivotX, p.PivotY, p.AxisX.X,
                               p.AxisX.Y, p.AxisX.Z, p.AxisY.X, p.AxisY.Y, p.AxisY.Z, p.Blur};
            for (float f : v)
                if (!std::isfinite(f))
                    fuzz::FuzzFail("SetTime: a record value that is not finite");
            if (!(p.Opacity >= 0 && p.Opacity <= 1))
                fuzz::FuzzFail("SetTime: opacity outside 0 .. 1");
        }
    }
    for (const TAnimatePhase& phase : t->Phases) {
        TRef<TJSONItem> json = PhaseToJSON(phase);
        std::string text;
        JSONToString(text, json.Get());
        if (!json || !ParseJSONString(text))
            fuzz::FuzzFail("PhaseToJSON: no JSON");
    }
    return 0;
}
