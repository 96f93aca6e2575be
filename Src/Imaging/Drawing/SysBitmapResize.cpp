// SysBitmapResize - a bilinear resize blending a straight-alpha picture onto a 24-bit one.
#include "SysBitmapResize.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

namespace {

// The tap of rectangle position i of n mapped onto a source span of srcLen pixels starting at
// srcFirst, the source columns clamped to 0 .. last.
TResizeTap ResizeTapOf(int32_t i, int32_t n, int32_t srcFirst, int32_t srcLen, int32_t last)
{
    // A single destination pixel has no far corner to map to; the step of 0 makes it take the
    // first source pixel.
    const double k = n - 1 < 1 ? 0.0 : 1.0 / (n - 1);
    // Position n - 1 lands on srcLen - 1. With n = 5 and srcLen = 3, position 1 gives x = 0.5: the
    // first two pixels, Fraction 32768.
    const double x = i * k * (srcLen - 1);
    const double whole = std::trunc(x);
    TResizeTap t;
    t.First = std::clamp(int32_t(whole) + srcFirst, 0, last);
    // At the last source pixel both taps are the same one, so nothing past it is read.
    t.Second = std::min(t.First + 1, last);
    t.Fraction = int32_t(std::nearbyint((x - whole) * 65536.0 - 0.5));
    t.Fraction = std::clamp(t.Fraction, 0, 65535);
    return t;
}

// For bytes and f in 0 .. 65535 the product fits 32 bits and the result stays between a and b;
// equal inputs come back exactly.
inline int32_t ResizeMix(int32_t a, int32_t b, int32_t f)
{
    return a + f * (b - a) / 65536;  // truncating toward zero
}

}  // namespace

void BlendResizedOnto24(TSysBitmap* dst, const TSysBitmap* src, const TRect& dstRect,
                        const TRect& srcRect)
{
    KOV_ASSERT_MSG(dst && dst->PixelFormat() == R8G8B8, "BlendResizedOnto24 - destination");
    KOV_ASSERT_MSG(src && src->PixelFormat() == A8R8G8B8, "BlendResizedOnto24 - source");
    const int32_t gx = std::min(src->Width(), srcRect.Right) - 1;
    const int32_t gy = std::min(src->Height(), srcRect.Bottom) - 1;
    // The clamp in ResizeTapOf needs a last index of at least 0.
    if (gx < 0 || gy < 0)
        return;
    const int32_t w = dstRect.Width(), h = dstRect.Height();
    // u0 .. u1 and i0 .. i1 are the visible positions counted inside dstRect, so clipping does not
    // change the scale. Left = -3, width 10 and a destination 5 wide give u = 3 .. 7, columns 0 ..
    // 4.
    const int32_t u0 = std::max(0, -dstRect.Left);
    const int32_t u1 = std::min(w - 1, dst->Width() - 1 - dstRect.Left);
    const int32_t i0 = std::max(0, -dstRect.Top);
    const int32_t i1 = std::min(h - 1, dst->Height() - 1 - dstRect.Top);
    if (u1 < u0 || i1 < i0)
        return;
    // The column taps are the same for every row, so they are worked out once.
    std::vector<TResizeTap> columns(size_t(u1 - u0 + 1));
    for (int32_t u = u0; u <= u1; ++u)
        columns[size_t(u - u0)] = ResizeTapOf(u, w, srcRect.Left, srcRect.Width(), gx);
    for (int32_t i = i0; i <= i1; ++i) {
        const TResizeTap row = ResizeTapOf(i, h, srcRect.Top, srcRect.Height(), gy);
        const TFColorA* upper = src->Row32(row.First);
        const TFColorA* lower = src->Row32(row.Second);
        TFColor* out = dst->Row24(dstRect.Top + i) + dstRect.Left;
        for (int32_t u = u0; u <= u1; ++u) {
            const TResizeTap& c = columns[size_t(u - u0)];
            const TFColorA &p00 = upper[c.First], &p10 = upper[c.Second];
            const TFColorA &p01 = lower[c.First], &p11 = lower[c.Second];
            // Mixes along the upper and lower rows first, then between the two results.
            auto mix = [&](uint8_t TFColorA::*ch) {
                const int32_t top = ResizeMix(p00.*ch, p10.*ch, c.Fraction);
                const int32_t bottom = ResizeMix(p01.*ch, p11.*ch, c.Fraction);
                return ResizeMix(top, bottom, row.Fraction);
            };
            const int32_t a = mix(&TFColorA::a);
            if (a == 0)
                continue;
            TFColor& d = out[u];
            const int32_t b = mix(&TFColorA::b), g = mix(&TFColorA::g), r = mix(&TFColorA::r);
            // Needs its own case because the division by 256 below would fall short: 255 over 0
            // would give 254.
            if (a == 255) {
                d = {uint8_t(b), uint8_t(g), uint8_t(r)};
                continue;
            }
            d.b = uint8_t(d.b + a * (b - d.b) / 256);
            d.g = uint8_t(d.g + a * (g - d.g) / 256);
            d.r = uint8_t(d.r + a * (r - d.r) / 256);
        }
    }
}

}  // namespace kov
