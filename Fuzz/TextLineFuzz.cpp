// Fuzz target: text and font parameters from any bytes through the shaping element, the
// vectorizer's lines, glyph records and outlines, measuring and rendering. Nothing may crash,
// read out of bounds or answer inconsistently: every glyph record of a line is readable and
// every outline answer is true.
//
// Bytes: a family pick, a size byte, style bits, a direction code, a name-length byte and that
// many bytes of font name (UTF-16 units when the pick says so), then the text as UTF-16 units.
#include "FuzzCommon.h"
#include "FTVectorizer.h"
#include "HBTextElement.h"
#include "ImagingStartup.h"
#include "TextStartup.h"
#include "qxImage.h"
#include "qxTextServices.h"
#include "qxTextVectorizer.h"
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Only the fixture fonts: runs are repeatable wherever the fuzzer runs.
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::TextModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 5)
        return 0;
    static const char16_t* const kFamilies[] = {u"DejaVu Sans", u"Arial", u"Noto Color Emoji",
                                                u"WenQuanYi Micro Hei", u"DejaVu Sans Mono",
                                                u"Noto Sans Arabic", u""};
    const uint8_t pick = data[0];
    const float sizes[] = {9, 0, -4, 1e9f, 0.3f, 72, __builtin_nanf("")};
    const float fontSize = (data[1] & 0x80) ? sizes[data[1] % 7] : float(data[1] & 0x7F) / 2;
    const uint8_t style = data[2] & 15;
    const int32_t direction = data[3] % 6;  // 5 is no code at all
    size_t at = 4;
    UnicodeString name;
    if (pick & 0x80) {
        const size_t wanted = data[at++ % size];
        const size_t n = std::min<size_t>(wanted, (size - at) / 2);
        for (size_t i = 0; i < n && at + 1 < size; ++i, at += 2)
            name += char16_t(data[at] | data[at + 1] << 8);
    } else {
        name = kFamilies[pick % 7];
    }
    UnicodeString text;
    for (; at + 1 < size; at += 2)
        text += char16_t(data[at] | data[at + 1] << 8);
    const TFontParams font = MakeFontParams(name, fontSize, style, MakeColor3(1, 2, 3),
                                            MakeColor3(250, 251, 252), pick & 1);

    auto e = New<THBTextElement>(font, direction);
    e->InsertText(1, text, 1, int32_t(text.size()));
    if (e->Length() != int32_t(text.size()))
        fuzz::FuzzFail("THBTextElement: length differs from the text");
    for (int32_t i = -1; i <= e->Length() + 1; ++i) {
        e->GetCharEdges(i);
        e->IsInsideCluster(i);
    }
    e->RangeWidth(2, e->Length() / 2);
    int32_t index = 0;
    e->FindNearestCaret(e->GetWidth() / 2, index);

    TRef<TVectorizer> v = CreateVectorizer();
    TRef<TTextElementEx> line = v->CreateLine(font, text);
    for (int32_t i = -1; i <= line->GetGlyphCount(); ++i) {
        const TGlyphInfo info = line->GetGlyphInfo(i);
        TPath path;
        if (!v->GetGlyphOutline(info, path))
            fuzz::FuzzFail("GetGlyphOutline answered false");
        if (path.Count < 0 || size_t(path.Count) > path.Points.size())
            fuzz::FuzzFail("GetGlyphOutline: count beyond the points");
    }
    v->GetOutlineMetrics(font);
    if (text.size() < 512) {
        TPoint origin;
        TRef<TImage> img = FontUtils->RenderText(font, text, 1, int32_t(text.size()), origin);
        int32_t l = 0, r = 0;
        FontUtils->MeasureText(font, text, 1, int32_t(text.size()), l, r);
        if (l > 0 || r > 0)
            fuzz::FuzzFail("MeasureText: a positive overhang");
    }
    return 0;
}
