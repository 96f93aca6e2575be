// Fuzz target: soft drop shadows of a small picture from the input at a shadow size from the
// input (any double, NaN and infinities included) with any contour preset. Nothing may crash,
// trip an assertion or be undefined; a size that is not finite gives no shadow, a size with a
// margin gives one, and a shadow made is the source's size plus the margin on every side.
//
// Input: byte 0 picks the format (bit 0: A8 or A8R8G8B8) and the contour (the rest); bytes 1
// and 2 the width and height (1 .. 24); then the size, a mode byte and either a raw 64-bit
// double or a 16-bit integer in eighths; then the colour's alpha; then the pixels (missing
// bytes read as 0).
#include "DropShadow.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "SysObj.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using namespace kov;

// Larger canvases are legal but cost seconds an input; the size checks still run on them.
constexpr double kFuzzMaxPixels = 5e5;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    auto byte = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    const uint8_t mode = byte();
    const int32_t w = 1 + byte() % 24, h = 1 + byte() % 24;
    double shadowSize;
    if (byte() & 1) {
        uint8_t b[8];
        for (uint8_t& v : b)
            v = byte();
        std::memcpy(&shadowSize, b, 8);
    } else {
        const uint8_t lo = byte(), hi = byte();
        shadowSize = double(int16_t(uint16_t(lo) | uint16_t(hi) << 8)) / 8;
    }
    const uint32_t alpha = byte();

    TPixelFormat* format = (mode & 1) ? A8 : A8R8G8B8;
    auto bitmap = New<TDirectBitmap>(w, h, format);
    const int32_t bpp = bitmap->BytesPerPixel();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w * bpp; ++x)
            bitmap->Row(y)[x] = byte();

    auto producer = New<TShadowProducer>(TShadowProgress{});
    producer->Size = shadowSize;
    producer->Colour = alpha << 24 | 0x204080;
    producer->GetCurve().SetPresetIndex((mode >> 1) % 12);
    TDropShadow& ds = producer->DropShadow();
    ds.SetSize(shadowSize);
    const int32_t margin = ds.Margin();
    if (!std::isfinite(shadowSize)) {
        if (margin != -1)
            fuzz::FuzzFail("a margin for a size that is not finite");
    }
    if (margin >= 0) {
        const double r = ds.Radius() > 0 ? ds.Radius() : 1;
        const double cw = double(w) + 2.0 * margin, ch = double(h) + 2.0 * margin;
        if (cw * ch > kFuzzMaxPixels || (cw / r + 1) * (ch / r + 1) > kFuzzMaxPixels)
            return 0;
    }
    TRef<TImage> source = CreateImageFromBitmap(bitmap.Get(), true, u"fuzz");
    TRef<TImage> shadow = producer->Produce(*source);
    if (!shadow) {
        if (margin >= 0)
            fuzz::FuzzFail("no shadow for a size with a margin");
        return 0;
    }
    if (margin < 0)
        fuzz::FuzzFail("a shadow for a size without a margin");
    TBitmap* out = shadow->GetBitmap();
    if (out->Width() != w + 2 * margin || out->Height() != h + 2 * margin)
        fuzz::FuzzFail("a shadow of the wrong size");
    return 0;
}
