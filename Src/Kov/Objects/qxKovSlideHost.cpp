// qxKovSlideHost - pictures made by name, the owner's callbacks, shared frame extractors.
#include "qxKovSlideHost.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysPixelFormat.h"
#include "qxColors.h"
#include "qxGlyphCache.h"
#include "qxImage.h"
#include "qxParamText.h"
#include "qxStream.h"
#include "qxTextImage.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <mutex>

namespace kov {

namespace {

// One row of the table that maps a name prefix to the function making pictures for such names.
struct TGeneratorEntry {
    UnicodeString Prefix;
    TImageGeneratorFunc Generator;
};

std::vector<TGeneratorEntry>& Generators()
{
    // Built on first use, so registering from another file's static initialiser does not depend on
    // initialisation order.
    static std::vector<TGeneratorEntry> table;
    return table;
}

bool StartsWith(const UnicodeString& s, const UnicodeString& prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Takes 64-bit values so the product of two int32_t sides cannot overflow before it is compared.
bool SizeAllowed(int64_t w, int64_t h)
{
    return w >= 1 && h >= 1 && w <= kMaxGeneratedSide && h <= kMaxGeneratedSide &&
           w * h <= kMaxGeneratedPixels;
}

// The output size the owner answers, or nothing when it is no picture size we make.
bool OutputSize(TKovSlideHost& host, TSize& size)
{
    // Without a callback the size is empty and is refused like any other size out of range.
    size = host.GetOutputSize ? host.GetOutputSize() : TSize{};
    return SizeAllowed(size.Width, size.Height);
}

// Level 0 of an image as a new A8R8G8B8 bitmap of the caller's.
TRef<TSysBitmap> CopyAs32(const TImage* image)
{
    TSysBitmap* src = GetImageSysBitmap(image, true, false, false);
    if (!src || !SizeAllowed(src->Width(), src->Height()))
        return nullptr;
    // Callers alter the result, so they get a copy of their own and the source image, which others
    // may share, keeps its pixels.
    TRef<TSysBitmap> copy = CreateSysBitmap(src->Width(), src->Height(), A8R8G8B8);
    copy->CopyFrom(src);
    return copy;
}

TRef<TImage> MaskImage(TKovSlideHost& host, const UnicodeString& name)
{
    // Drops the six characters of the prefix and loads the rest through the host, so the source
    // may itself be a generated picture, another mask included.
    TRef<TImage> source = host.LoadImage(name.substr(6));
    if (!source)
        return nullptr;
    TRef<TSysBitmap> copy = CopyAs32(source.Get());
    if (!copy)
        return nullptr;
    TPixelFormat* format = source->Params.PixelFormat;
    // A picture without real alpha gives its alpha from its brightness.
    if (!format || !format->HasAlpha || IsOpaque(copy.Get()))
        BrightnessToAlpha(copy.Get());
    return CreateImageFromBitmap(copy.Get(), true, name);
}

TRef<TImage> TextImage(TKovSlideHost& host, const UnicodeString& name)
{
    TRef<TCachedVectorText> text;
    TTextParams params = DefaultTextParams;
    bool perGlyph = false;
    // The name carries the whole description of the text; a name that yields no text or an empty
    // size gives no picture.
    const TSize size = RenderTextImage(name, host.Accessor.Get(), text, params, perGlyph);
    if (!text || size.Width < 1 || size.Height < 1)
        return nullptr;
    auto store = New<TTextBitmapStore>(name, size, A8R8G8B8, nullptr, text, params, perGlyph);
    return New<TImage>(store.Get());
}

TRef<TImage> EffectBufferImage(TKovSlideHost& host, const UnicodeString& name)
{
    TSize size;
    if (!OutputSize(host, size))
        return nullptr;
    TRef<TSysBitmap> bmp = CreateSysBitmap(size.Width, size.Height, A8R8G8B8);
    // Only the size matters here: the bitmap matches the output and nothing is drawn into it. The
    // image carries a fixed name, not the one asked for.
    return CreateImageFromBitmap(bmp.Get(), true, u"zaglushka for slide-effect buffer");
}

TRef<TImage> EffectResourceImage(TKovSlideHost& host, const UnicodeString& name)
{
    // The sixteenth character names the resource.
    if (name.size() < 16 || name[15] < u'0' || name[15] > u'9' || !host.GetEffectResource)
        return nullptr;
    TSize size;
    if (!OutputSize(host, size))
        return nullptr;
    TRef<TImage> res = host.GetEffectResource(int32_t(name[15] - u'0'));
    if (!res)
        return nullptr;
    TRef<TSysBitmap> src = CopyAs32(res.Get());
    if (!src)
        return nullptr;
    TRef<TSysBitmap> bmp = CreateSysBitmap(size.Width, size.Height, A8R8G8B8);
    // Stretches the resource to the full output size without keeping its proportions.
    StretchNearest32(src.Get(), bmp.Get());
    return CreateImageFromBitmap(bmp.Get(), true, u"effect resource");
}

TColor32 Grey(uint8_t v) { return RGBAToColor32(v, v, v, 255); }

TRef<TImage> TextWithSizeImage(TKovSlideHost& host, const UnicodeString& name)
{
    UnicodeString text;
    int32_t width = 0, height = 0;
    ParseTextWithSizeName(text, name, width, height);
    // A project may store any size here: one that makes no picture gives none.
    if (!SizeAllowed(width, height))
        return nullptr;
    TRef<TSysBitmap> bmp = CreateSysBitmap(width, height, A8R8G8B8);
    bmp->FillRect({0, 0, width, height}, Grey(170));
    // The border is 2 percent of the height: 10 pixels at 500. At a height of 20 it rounds to 0
    // and the inner fill covers the whole frame.
    const int32_t inset = int32_t(std::lround(height * 0.02));
    bmp->FillRect({inset, inset, width - inset, height - inset}, Grey(100));
    TTextLines lines;
    // The parser expects quoted text, so the quotes are put back around it; an empty result still
    // gets one blank line to build from.
    QuotedTextToStrings(u"\"" + text + u"\"", lines);
    if (lines.empty())
        lines.push_back(u" ");
    TFontParams font = DefaultFontParams;
    TRef<TVectorText> vt = CreateVectorText(font, lines);
    if (vt) {
        auto producer = New<TTextProducer>();
        producer->SetVectorText(vt.Get(), false);
        const TSizeF ts = vt->GetBitmapSize(1, 0);
        if (ts.Width > 0 && ts.Height > 0) {
            // The label must fit a box of 90 percent of the width and 20 percent of the height. In
            // a 1000 by 500 frame that is 900 by 100, ratio 9: text of 300 by 50 is limited by
            // height and scales by 2, text of 600 by 50 is limited by width and scales by 1.5.
            const double ratio = (width * 0.9) / (height * 0.2);
            const double scale = ratio > ts.Width / ts.Height ? height * 0.2 / ts.Height
                                                               : width * 0.9 / ts.Width;
            try {
                // The background is the text's own grey with zero alpha, so soft glyph edges blend
                // without a fringe of another colour.
                TRef<TImage> img = producer->RenderBitmap(Grey(170), SetColor32Alpha(Grey(170), 0),
                                                          scale, false, false, {0, 0},
                                                          u"Text Zaglushka");
                TRef<TSysBitmap> t = img ? CopyAs32(img.Get()) : nullptr;
                if (t)
                    BlendBitmap32Over(bmp.Get(), (width - t->Width()) / 2,
                                      (height - t->Height()) / 2, t->Width(), t->Height(),
                                      t.Get(), 0, 0);
            } catch (const EImageError&) {
                // Too large a text: the labelled frame stays without its label.
            }
        }
        // Undoes the SetVectorText above, so the producer does not hold on to the text once this
        // block is done.
        producer->SetVectorText(nullptr, false);
    }
    return CreateImageFromBitmap(bmp.Get(), true, u"Sized Text Zaglushka");
}

}  // namespace

void RegisterImageGenerator(const UnicodeString& prefix, TImageGeneratorFunc generator)
{
    // A prefix already known gets the new function in its old place. Order matters, because
    // FindImageGenerator takes the first match.
    for (TGeneratorEntry& e : Generators())
        if (e.Prefix == prefix) {
            e.Generator = generator;
            return;
        }
    Generators().push_back({prefix, generator});
}

bool UnregisterImageGenerator(const UnicodeString& prefix)
{
    auto& t = Generators();
    auto it = std::find_if(t.begin(), t.end(), [&](const TGeneratorEntry& e) {
        return e.Prefix == prefix;
    });
    if (it == t.end())
        return false;
    t.erase(it);
    return true;
}

TImageGeneratorFunc FindImageGenerator(const UnicodeString& name)
{
    // The first registered prefix that fits wins, so of two overlapping prefixes the longer one
    // has to be registered first. Entries without a function are passed over.
    for (const TGeneratorEntry& e : Generators())
        if (e.Generator && StartsWith(name, e.Prefix))
            return e.Generator;
    return nullptr;
}

// Can be called again without harm to the table, since registering a known prefix replaces its
// entry.
void InitSlideHostModule()
{
    RegisterImageGenerator(TextImagePrefix, &TextImage);
    RegisterImageGenerator(u"Mask: ", &MaskImage);
    RegisterImageGenerator(u"SlideEffectBuffer:", &EffectBufferImage);
    RegisterImageGenerator(u"EffectResource:", &EffectResourceImage);
    RegisterImageGenerator(u"TextWithSize:", &TextWithSizeImage);
}

void FinishSlideHostModule()
{
    // After this no name matches a generator, and LoadImage hands them all to the accessor.
    Generators().clear();
}

// ---- TKovSlideHost ----

TKovSlideHost::TKovSlideHost(TFileAccessorIntf* accessor, const UnicodeString& basePath,
                             TOutputSizeFunc getOutputSize, TSectionFunc getSection,
                             TEffectResourceFunc getEffectResource)
{
    // The effect resource callback may be missing, as its generator checks for it; the other two
    // are required.
    KOV_ASSERT_MSG(getOutputSize && getSection, "slide host without its owner's callbacks");
    Accessor = TRef<TFileAccessorIntf>::Share(accessor);
    BasePath = basePath;
    GetOutputSize = std::move(getOutputSize);
    GetSection = std::move(getSection);
    GetEffectResource = std::move(getEffectResource);
    // The executable identity keys the font cache: a count and that many UTF-16 units.
    UnicodeString key;
    // Goes through Accessor, which therefore has to be set above. A missing stream, a short read
    // or an oversized count leaves the key empty.
    if (TRef<TStream> s = OpenStream(u"ExeGUID")) {
        uint8_t head[4] = {};
        if (s->Read(head, 0, 4) == 4) {
            const uint32_t n = uint32_t(head[0]) | uint32_t(head[1]) << 8 |
                               uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
            constexpr uint32_t kMaxIdentity = 4096;
            // The count comes from the stream, so it is checked against a limit and against the
            // bytes left before any memory is taken. The product is made in 64 bits and cannot
            // wrap.
            if (n <= kMaxIdentity && int64_t(n) * 2 <= s->GetRemaining()) {
                std::vector<uint8_t> bytes(size_t(n) * 2);
                if (n == 0 || s->Read(bytes, 0, int32_t(bytes.size())) == int32_t(bytes.size()))
                    for (uint32_t i = 0; i < n; ++i)
                        key.push_back(char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
            }
        }
    }
    if (FontCache)
        FontCache->SetKey(key);
}

void TKovSlideHost::Dispose()
{
    // The extractors are released first, while the accessor is still held.
    FExtractors.clear();
    GetFrameFactory = nullptr;
    ButtonProducers.Reset();
    Accessor.Reset();
    DisplayProfile.Reset();
    TRefObject::Dispose();
}

TRef<TImage> TKovSlideHost::GetImage(const UnicodeString& name)
{
    TImageGeneratorFunc gen = FindImageGenerator(name);
    if (!gen)
        return nullptr;
    try {
        // The generator gets the full name, prefix included, and takes it apart itself.
        return gen(*this, name);
    } catch (const TCommonException&) {
        // A picture the generator cannot make is no picture; the asking object draws nothing.
        return nullptr;
    }
}

TRef<TImage> TKovSlideHost::LoadImage(const UnicodeString& name)
{
    if (name.empty())
        return nullptr;
    // Generated names are tried before files. If the generator fails the answer is null; the
    // accessor is not asked for a file of that name.
    if (FindImageGenerator(name))
        return GetImage(name);
    if (!Accessor)
        return nullptr;
    try {
        return Accessor->GetImage(name);
    } catch (const TCommonException&) {
        return nullptr;
    }
}

TRef<TStream> TKovSlideHost::OpenStream(const UnicodeString& name)
{
    if (!Accessor || name.empty())
        return nullptr;
    // Failure is reported as null, as in LoadImage; the constructor relies on this when it looks
    // for its key.
    try {
        return Accessor->OpenStream(name);
    } catch (const TCommonException&) {
        return nullptr;
    }
}

TRef<TAbstractExtractorWrapper> TKovSlideHost::FindExtractor(const UnicodeString& name)
{
    // Entries can be used without a null check because AddExtractor does not store null ones.
    for (auto& e : FExtractors)
        if (e->Name == name)
            return e;
    return nullptr;
}

void TKovSlideHost::AddExtractor(TAbstractExtractorWrapper* extractor)
{
    // The host takes a reference of its own. Adding the same extractor twice makes two entries,
    // and RemoveExtractor takes out one per call.
    if (extractor)
        FExtractors.push_back(TRef<TAbstractExtractorWrapper>::Share(extractor));
}

void TKovSlideHost::RemoveExtractor(TAbstractExtractorWrapper* extractor)
{
    // Compares by identity, not by name, so another extractor with the same name stays.
    auto it = std::find_if(FExtractors.begin(), FExtractors.end(),
                           [&](const auto& e) { return e.Get() == extractor; });
    if (it != FExtractors.end())
        FExtractors.erase(it);
}

uint32_t TKovSlideHost::DisplayColor(uint32_t rgb) const
{
    // Without management or a profile the colour passes unchanged except for its top byte, so both
    // paths return plain RGB.
    if (ColorManagementOff || !DisplayProfile)
        return rgb & 0x00FFFFFF;
    const TFColor c = TColorProfile::ConvertColor(DisplayProfile.Get(),
                                                  Color32ToColor3(TColor32(rgb)));
    return Color32ToRGB(Color3ToColor32(c, 0));
}

}  // namespace kov
