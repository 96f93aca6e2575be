// Fuzz target: "Text: ", "VectTxt2: " and "TextWithSize:" names through the text bitmap store
// with a stand-in file accessor whose project entries are more fuzzer bytes. The first byte
// picks the prefix and which entries the accessor holds; the rest is the name (UTF-16 units),
// up to a 0xFFFF unit, then the entry bytes. Any name must render or be refused with the
// system's errors; sizes never pass the bitmap limits.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "TextStartup.h"
#include "SysPixelFormat.h"
#include "qxFileAccessorIntf.h"
#include "qxGlyphCache.h"
#include "qxImage.h"
#include "qxParamText.h"
#include "qxTextImage.h"
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace kov;

// Every stream it opens is the same fuzzer bytes (or none).
class TFuzzAccessor : public TFileAccessorIntf {
public:
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        const bool cache = name.rfind(GlyphCacheEntryPrefix, 0) == 0;
        if ((cache && !WithCaches) || (!cache && !WithTexts))
            return nullptr;
        return fuzz::FuzzStream(Bytes.data(), Bytes.size());
    }
    std::vector<uint8_t> Bytes;
    bool WithTexts = false, WithCaches = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::TextModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    static const char16_t* const kPrefixes[] = {u"Text: ", u"VectTxt2: ", u"TextWithSize:",
                                                u""};
    const uint8_t pick = data[0];
    UnicodeString name = kPrefixes[pick & 3];
    size_t at = 1;
    for (; at + 1 < size; at += 2) {
        const char16_t c = char16_t(data[at] | data[at + 1] << 8);
        if (c == 0xFFFF) {
            at += 2;
            break;
        }
        name += c;
    }
    auto accessor = New<TFuzzAccessor>();
    if (at < size)
        accessor->Bytes.assign(data + at, data + size);
    accessor->WithTexts = pick & 4;
    accessor->WithCaches = pick & 8;
    if ((pick & 16) == 0)
        FontCache->Clear();  // so glyph caches are asked for

    switch (pick & 3) {
    case 2: {
        UnicodeString text;
        int32_t w = 0, h = 0;
        ParseTextWithSizeName(text, name, w, h);
        return 0;
    }
    case 1: {
        TTextLines lines;
        TFontParams font = DefaultFontParams;
        NameToVectorTextParams(UnescapeText(name), lines, font);
        if (lines.size() <= 64)
            BuildVectorTextStream(UnescapeText(name));
        return 0;
    }
    default:
        break;
    }
    TRef<TCachedVectorText> text;
    TTextParams params = DefaultTextParams;
    bool perGlyph = false;
    TSize sizePx{};
    try {
        sizePx = RenderTextImage(name, accessor.Get(), text, params, perGlyph);
    } catch (const EImageError&) {
        return 0;
    } catch (const EGlyphCacheError&) {
        return 0;
    }
    if (!text)
        return 0;
    if (int64_t(sizePx.Width) * sizePx.Height > kMaxBitmapPixels)
        fuzz::FuzzFail("a text image passed the bitmap limits");
    // Rendering the pixels costs their count: leave the very large ones to the size check.
    if (int64_t(sizePx.Width) * sizePx.Height > (1 << 22))
        return 0;
    auto store =
        New<TTextBitmapStore>(name, sizePx, A8R8G8B8, nullptr, text, params, perGlyph);
    auto image = New<TImage>(store.Get());
    try {
        const TBitmap* b = image->GetBitmap();
        if (!perGlyph && (b->Width() != sizePx.Width || b->Height() != sizePx.Height))
            fuzz::FuzzFail("a text image does not have its announced size");
    } catch (const EImageError&) {
    }
    return 0;
}
