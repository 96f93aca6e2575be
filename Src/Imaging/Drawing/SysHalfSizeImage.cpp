// SysHalfSizeImage - an alpha-aware halving of 32-bit pictures and the colour bleeding.
#include "SysHalfSizeImage.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

namespace kov {

namespace {

// Alternates between 0 and 1 on every halving; concurrent calls may flip it in between, and
// either phase gives a valid picture.
std::atomic<int32_t> HalfSizePhase{0};

// The weighted sums of the pixels that take part (alpha above 0).
struct THalfSizeSum {
    uint32_t B = 0, G = 0, R = 0, A = 0, K = 0;

    void Add(const TFColorA& p, uint32_t weight)
    {
        if (p.a == 0)
            return;
        B += p.b * weight;
        G += p.g * weight;
        R += p.r * weight;
        A += p.a * weight;
        K += weight;
    }

    // Divides by the weight with fixed reciprocals (truncating), as the filter always has.
    static uint32_t Divide(uint32_t sum, uint32_t k)
    {
        switch (k) {
        case 1: return sum;
        case 2: return sum >> 1;
        case 3: return (sum * 21845) >> 16;
        case 4: return sum >> 2;
        case 5: return (sum * 13107) >> 16;
        case 6: return (sum * 10923) >> 16;
        case 7: return (sum * 149797) >> 20;
        case 8: return sum >> 3;
        case 9: return (sum * 116508) >> 20;
        case 10: return (sum * 104858) >> 20;
        }
        KOV_ASSERT_MSG(false, "HalfSizeImage32 - weight");
        return 0;
    }

    TFColorA Average() const
    {
        if (K == 0)
            return {};
        return {uint8_t(Divide(B, K)), uint8_t(Divide(G, K)), uint8_t(Divide(R, K)),
                uint8_t(Divide(A, K))};
    }
};

// Source pixel (x, y), the caller keeping both inside the picture.
inline const TFColorA& HalfSizePixel(const TSysBitmap* s, int32_t x, int32_t y)
{
    return s->Row32(y)[x];
}

// The 2 x 2 corner block of columns x0, x1 and rows y0, y1 (a one-pixel side repeats itself).
TFColorA HalfSizeCorner(const TSysBitmap* s, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    const int32_t w = s->Width(), h = s->Height();
    x1 = x1 < 0 ? x0 : (x1 >= w ? x0 : x1);
    y1 = y1 < 0 ? y0 : (y1 >= h ? y0 : y1);
    THalfSizeSum sum;
    sum.Add(HalfSizePixel(s, x0, y0), 1);
    sum.Add(HalfSizePixel(s, x1, y0), 1);
    sum.Add(HalfSizePixel(s, x0, y1), 1);
    sum.Add(HalfSizePixel(s, x1, y1), 1);
    return sum.Average();
}

}  // namespace

TRef<TSysBitmap> HalfSizeImage32(const TSysBitmap* source)
{
    KOV_ASSERT_MSG(source && source->PixelFormat() == A8R8G8B8, "HalfSizeImage32 - format");
    const int32_t n = HalfSizePhase.fetch_xor(1, std::memory_order_relaxed) ^ 1;
    const int32_t w = source->Width(), h = source->Height();
    const int32_t hw = w / 2, hh = h / 2;  // the computed part: hw x hh pixels
    TRef<TSysBitmap> result =
        CreateSysBitmap(std::max((w + 1) / 2, 4), std::max((h + 1) / 2, 4), A8R8G8B8);
    TSysBitmap* d = result.Get();

    // Interior: a 3 x 3 window around (2x + n, 2y + n), its centre counted twice.
    for (int32_t y = 1; y <= hh - 2; ++y) {
        const int32_t cy = 2 * y + n;
        const TFColorA* r0 = source->Row32(cy - 1);
        const TFColorA* r1 = source->Row32(cy);
        const TFColorA* r2 = source->Row32(cy + 1);
        TFColorA* out = d->Row32(y);
        for (int32_t x = 1; x <= hw - 2; ++x) {
            const int32_t cx = 2 * x + n;
            THalfSizeSum sum;
            for (int32_t i = -1; i <= 1; ++i) {
                sum.Add(r0[cx + i], 1);
                sum.Add(r1[cx + i], i == 0 ? 2 : 1);
                sum.Add(r2[cx + i], 1);
            }
            out[x] = sum.Average();
        }
    }
    // Left and right columns: the outermost source column over three rows, 1 2 1.
    for (int32_t y = 1; y <= hh - 2; ++y) {
        const int32_t cy = 2 * y + n;
        for (const auto& [ox, sx] : {std::pair{0, 0}, std::pair{hw - 1, w - 1}}) {
            if (ox < 0)
                continue;  // a source one pixel wide has no computed right column
            THalfSizeSum sum;
            sum.Add(HalfSizePixel(source, sx, cy - 1), 1);
            sum.Add(HalfSizePixel(source, sx, cy), 2);
            sum.Add(HalfSizePixel(source, sx, cy + 1), 1);
            d->Row32(y)[ox] = sum.Average();
        }
    }
    // Top and bottom rows: the outermost source row over columns 2x - 2 .. 2x, 1 2 1.
    for (int32_t x = 1; x <= hw - 2; ++x) {
        for (const auto& [oy, sy] : {std::pair{0, 0}, std::pair{hh - 1, h - 1}}) {
            if (oy < 0)
                continue;
            THalfSizeSum sum;
            sum.Add(HalfSizePixel(source, 2 * x - 2, sy), 1);
            sum.Add(HalfSizePixel(source, 2 * x - 1, sy), 2);
            sum.Add(HalfSizePixel(source, 2 * x, sy), 1);
            d->Row32(oy)[x] = sum.Average();
        }
    }
    // Corners (a source of one column or row has no computed part on the far side).
    d->Row32(0)[0] = HalfSizeCorner(source, 0, 1, 0, 1);
    if (hw >= 1)
        d->Row32(0)[hw - 1] = HalfSizeCorner(source, w - 1, w - 2, 0, 1);
    if (hw >= 1 && hh >= 1)
        d->Row32(hh - 1)[hw - 1] = HalfSizeCorner(source, w - 1, w - 2, h - 1, h - 2);
    if (hh >= 1)
        d->Row32(hh - 1)[0] = HalfSizeCorner(source, 0, 1, h - 1, h - 2);
    // An odd side repeats its last computed pixel once more.
    if (w % 2 == 1 && hw >= 1) {
        for (int32_t y = 0; y < (h + 1) / 2; ++y)
            d->Row32(y)[hw] = d->Row32(y)[hw - 1];
    }
    if (h % 2 == 1 && hh >= 1) {
        const int32_t rowPixels = d->Width();
        std::copy_n(d->Row32(hh - 1), rowPixels, d->Row32(hh));
    }
    return result;
}

void BleedTransparentColours(TSysBitmap* bitmap)
{
    KOV_ASSERT_MSG(bitmap && bitmap->PixelFormat() == A8R8G8B8, "BleedTransparentColours");
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    if (w < 2 || h < 2)
        return;
    TRef<TSysBitmap> levels[3];  // the half-, quarter- and eighth-size pictures, made on demand
    for (int32_t y = 0; y < h; ++y) {
        TFColorA* row = bitmap->Row32(y);
        for (int32_t x = 0; x < w; ++x) {
            if (row[x].a != 0)
                continue;
            for (int32_t i = 0; i < 3; ++i) {
                if (!levels[i])
                    levels[i] = HalfSizeImage32(i == 0 ? bitmap : levels[i - 1].Get());
                const TFColorA& p = levels[i]->Row32(y >> (i + 1))[x >> (i + 1)];
                if (p.a != 0) {
                    row[x] = {p.b, p.g, p.r, 0};
                    break;
                }
            }
        }
    }
}

void BleedTransparentColoursOf(TBitmap* bitmap)
{
    if (auto* sys = dynamic_cast<TSysBitmap*>(bitmap)) {
        BleedTransparentColours(sys);
        return;
    }
    auto* direct = dynamic_cast<TDirectBitmap*>(bitmap);
    KOV_ASSERT_MSG(direct, "BleedTransparentColoursOf - bitmap class");
    auto view = New<TSysDirectWrapper>(direct, false);
    BleedTransparentColours(view.Get());
}

}  // namespace kov
