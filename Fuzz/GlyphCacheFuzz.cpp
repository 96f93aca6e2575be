// Fuzz target: the glyph cache stream readers. The first byte picks format A (one font's glyph
// cache) or format B (a cached text); the rest is the stream. A damaged stream must fail with
// the cache's error and change nothing; a sound one must write back byte-exactly, and a loaded
// text must lay out and render without faults.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "TextStartup.h"
#include "qxGlyphCache.h"
#include "qxImage.h"
#include "qxTextProducer2.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::TextModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 1)
        return 0;
    TRef<TMemoryStream> in = fuzz::FuzzStream(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        auto cache = New<TGlyphCache>(u"kept");
        try {
            cache->LoadFromStream(*in);
        } catch (const EGlyphCacheError&) {
            if (cache->FontKey != u"kept" || cache->Count() != 0)
                fuzz::FuzzFail("format A: a refused stream changed the cache");
            return 0;
        }
        auto out = New<TMemoryStream>();
        cache->SaveToStream(*out);
        if (out->GetSize() > in->GetSize() ||
            std::memcmp(out->Data(), data + 1, size_t(out->GetSize())) != 0)
            fuzz::FuzzFail("format A: the loaded cache does not write back its stream");
        return 0;
    }
    TRef<TCachedVectorText> text;
    int32_t keys = 0;
    try {
        text = TCachedVectorText::LoadFromStream(*in, [&](const UnicodeString&) { ++keys; });
    } catch (const EGlyphCacheError&) {
        return 0;
    }
    auto out = New<TMemoryStream>();
    text->SaveToStream(*out);
    if (out->GetSize() > in->GetSize() ||
        std::memcmp(out->Data(), data + 1, size_t(out->GetSize())) != 0)
        fuzz::FuzzFail("format B: the loaded text does not write back its stream");
    int32_t pointers = 0;
    for (int32_t i = 0; i < text->LineCount; ++i)
        pointers += text->GetGlyphCount(i);
    if (pointers != keys)
        fuzz::FuzzFail("format B: the font-key event did not run once per glyph");
    auto producer = New<TTextProducer>();
    producer->SetVectorText(text.Get(), false);
    try {
        producer->GetBitmap(0xFFFFFFFF, 0x00FFFFFF, 0.05 + (data[0] >> 1) / 64.0);
    } catch (const EImageError&) {
        // beyond the bitmap limits: refused before allocating
    }
    return 0;
}
