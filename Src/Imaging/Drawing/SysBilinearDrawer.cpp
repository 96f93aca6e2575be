// SysBilinearDrawer - the bilinear sampling loops of the affine image drawer.
#include "SysBilinearDrawer.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace kov {

namespace {

// The largest source side whose sample coordinates fit 16.16.
constexpr int32_t kBilinearMaxSide = 32767;

// How a sample meets the target.
enum class TBilinearMode {
    Write,      // opaque source, full opacity
    Blend,      // opaque source, opacity 1 .. 254
    Alpha,      // straight alpha, full opacity
    AlphaFade,  // straight alpha, opacity 1 .. 254
};

// Channels are kept as signed integers because the blend needs differences that may be negative.
struct TBilinearSample {
    int32_t B, G, R, A;
};

// The bilinear mix of pixels x0, x1 of rows r0, r1 at fractions fx, fy (0 .. 65535).
template <int kBytes>
inline TBilinearSample BilinearMix(const uint8_t* r0, const uint8_t* r1, int32_t x0, int32_t x1,
                                   uint32_t fx, uint32_t fy)
{
    // The four weights add up to exactly 65536, since whatever w11 loses in rounding down is made
    // up in the others. With fx and fy both 32768 each weight is 16384. The largest product, 65535
    // x 65535, still fits 32 unsigned bits.
    const uint32_t w11 = (fx * fy) >> 16;
    const uint32_t w10 = fx - w11, w01 = fy - w11, w00 = 65536 - fx - fy + w11;
    const uint8_t *p00 = r0 + x0 * kBytes, *p10 = r0 + x1 * kBytes;
    const uint8_t *p01 = r1 + x0 * kBytes, *p11 = r1 + x1 * kBytes;
    auto ch = [&](int i) {
        return int32_t((p00[i] * w00 + p10[i] * w10 + p01[i] * w01 + p11[i] * w11) >> 16);
    };
    // A source without alpha reports 255.
    return {ch(0), ch(1), ch(2), kBytes == 4 ? ch(3) : 255};
}

// Weight runs from 0 to 256. With d 100, s 50 and weight 128 the change is -25 and the result 75;
// a difference of -1 at the same weight truncates to 0 and leaves the target as it was.
inline uint8_t BilinearBlendByte(int32_t d, int32_t s, int32_t weight)
{
    return uint8_t(d + weight * (s - d) / 256);  // truncating toward zero
}

template <TBilinearMode kMode>
inline void BilinearPut(uint8_t* d, const TBilinearSample& s, int32_t opacity)
{
    // 256 stands for full replacement and takes the plain copy below instead of the blend.
    int32_t weight = 256;
    switch (kMode) {
    case TBilinearMode::Write: break;
    case TBilinearMode::Blend: weight = opacity; break;
    case TBilinearMode::Alpha:
        if (s.A == 0)
            return;
        // Alpha 255 is raised to 256, otherwise a fully opaque pixel would still keep a trace of
        // the target.
        weight = s.A == 255 ? 256 : s.A;
        break;
    case TBilinearMode::AlphaFade:
        if (s.A == 0)
            return;
        // Opacity and alpha multiply: 128 and 128 give 64. Full alpha uses the opacity alone,
        // because 200 x 255 / 256 would drop to 199.
        weight = s.A == 255 ? opacity : opacity * s.A / 256;
        break;
    }
    if (weight == 256) {
        d[0] = uint8_t(s.B);
        d[1] = uint8_t(s.G);
        d[2] = uint8_t(s.R);
        return;
    }
    d[0] = BilinearBlendByte(d[0], s.B, weight);
    d[1] = BilinearBlendByte(d[1], s.G, weight);
    d[2] = BilinearBlendByte(d[2], s.R, weight);
}

// One block. With kTested (blocks touching the picture's border) samples outside
// [-0.5, size - 0.5) are skipped and neighbours beyond the edge clamped to it, in 64-bit sums;
// without, every sample has its four neighbours (the block's classification) and nothing is
// tested.
template <int kBytes, TBilinearMode kMode, bool kTested>
void BilinearSpan(const TAffineDrawer& drawer, const TBlockSpan& s, TSysBitmap* target)
{
    using TCoord = std::conditional_t<kTested, int64_t, int32_t>;
    // The cast holds because these loops are installed only by TBilinearDrawer::Prepare, whose
    // class derives from TImageDrawer.
    const auto& drawerImage = static_cast<const TImageDrawer&>(drawer);
    uint8_t* const* rows = drawerImage.Image()->GetScanLines().data();
    const int64_t w = drawer.SourceWidth(), h = drawer.SourceHeight();
    const TFixedPoint step = drawer.PixelStep(), rowStep = drawer.RowStep();
    const int32_t opacity = drawer.Opacity;
    // The walk starts at FixedSample and adds the same integer steps that MarkInnerBlocks used for
    // the corners; that is what lets the untested loop rely on the block's kind.
    TCoord rowU = s.FixedSample.X, rowV = s.FixedSample.Y;
    for (int32_t y = s.Y0; y < s.Y1; ++y, rowU += rowStep.X, rowV += rowStep.Y) {
        uint8_t* d = target->ScanLine(y) + s.X0 * 3;
        TCoord u = rowU, v = rowV;
        for (int32_t x = s.X0; x < s.X1; ++x, u += step.X, v += step.Y, d += 3) {
            // The shift rounds down for negative samples too, so -0.25 gives x0 = -1 and x1 = 0.
            int64_t x0 = u >> 16, y0 = v >> 16, x1 = x0 + 1, y1 = y0 + 1;
            if (kTested) {
                // Adding a half finds the nearest source pixel. With width 4 a sample at 3.4 gives
                // 3 and is drawn, 3.5 gives 4 and is skipped, and -0.5 gives 0 and is drawn.
                const int64_t cu = (int64_t(u) + 0x8000) >> 16, cv = (int64_t(v) + 0x8000) >> 16;
                if (cu < 0 || cu >= w || cv < 0 || cv >= h)
                    continue;
                // At the edge both neighbours fall on the same pixel: for a sample at -0.25, x0
                // and x1 both become 0, so the edge colour is used unmixed.
                x0 = std::clamp<int64_t>(x0, 0, w - 1);
                y0 = std::clamp<int64_t>(y0, 0, h - 1);
                x1 = std::clamp<int64_t>(x1, 0, w - 1);
                y1 = std::clamp<int64_t>(y1, 0, h - 1);
            }
            const TBilinearSample p =
                BilinearMix<kBytes>(rows[y0], rows[y1], int32_t(x0), int32_t(x1),
                                    uint32_t(u) & 0xFFFF, uint32_t(v) & 0xFFFF);
            BilinearPut<kMode>(d, p, opacity);
        }
    }
}

// Stands in at opacity 0 or below, so the placement can still be Ready while its blocks draw
// nothing.
void BilinearNoSpan(const TAffineDrawer&, const TBlockSpan&, TSysBitmap*) {}

}  // namespace

bool TBilinearDrawer::Prepare()
{
    const int32_t w = FSourceWidth, h = FSourceHeight;
    FSourceRect = {0, 0, w, h};
    if (w <= 0 || h <= 0 || w > kBilinearMaxSide || h > kBilinearMaxSide || !Image())
        return false;
    // The last column and row are left out because their samples would need a neighbour beyond the
    // edge.
    FInnerRect = {0, 0, w - 1, h - 1};
    // Cleared each time, so an opaque rectangle from an earlier image or opacity does not carry
    // over.
    FInnerOpaqueRect = {};
    const int32_t opacity = Opacity;
    if (opacity <= 0) {
        FSpanProcs[0] = FSpanProcs[1] = FSpanProcs[2] = &BilinearNoSpan;
        return true;
    }
    // 255 and above count as full; 254 still goes through the blending loops.
    const bool full = opacity > 254;
    TPixelFormat* format = Image()->PixelFormat();
    if (format == R8G8B8) {
        if (full) {
            // Turns all inner blocks into abkInnerOpaque. Both inner kinds run the same loop here,
            // so the pixels do not depend on which of the two a block gets.
            FInnerOpaqueRect = FInnerRect;
            FSpanProcs[0] = &BilinearSpan<3, TBilinearMode::Write, true>;
            FSpanProcs[1] = FSpanProcs[2] = &BilinearSpan<3, TBilinearMode::Write, false>;
        } else {
            FSpanProcs[0] = &BilinearSpan<3, TBilinearMode::Blend, true>;
            FSpanProcs[1] = FSpanProcs[2] = &BilinearSpan<3, TBilinearMode::Blend, false>;
        }
        return true;
    }
    if (format == A8R8G8B8) {
        if (full) {
            FSpanProcs[0] = &BilinearSpan<4, TBilinearMode::Alpha, true>;
            FSpanProcs[1] = FSpanProcs[2] = &BilinearSpan<4, TBilinearMode::Alpha, false>;
        } else {
            FSpanProcs[0] = &BilinearSpan<4, TBilinearMode::AlphaFade, true>;
            FSpanProcs[1] = FSpanProcs[2] = &BilinearSpan<4, TBilinearMode::AlphaFade, false>;
        }
        return true;
    }
    KOV_ASSERT_MSG(false, "Unsupported PixelFormat");
    return false;
}

}  // namespace kov
