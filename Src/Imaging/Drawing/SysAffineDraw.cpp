// SysAffineDraw - affine drawing onto premultiplied 32-bit bitmaps.
#include "SysAffineDraw.h"
#include "SysAffineDrawer.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxAffineUtils.h"
#include <immintrin.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace kov {

namespace {

constexpr int32_t kAffineDrawMaxSide = 32767;  // the largest side 16.16 samples reach

enum class TAffineSource {
    Premultiplied,  // 32-bit, colours premultiplied by alpha
    Straight,       // 32-bit, straight alpha
    Opaque,         // 24-bit, or 32-bit without alpha
};

struct TAffinePixel {
    uint32_t B, G, R, A;
};

// x / 255 rounded to nearest, exact for x up to 65535 + 255.
inline uint32_t AffineDiv255(uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline uint32_t AffineMin255(uint32_t v)
{
    return v > 255 ? 255 : v;
}

// Integer division rounding toward minus / plus infinity (d > 0).
inline int64_t AffineFloorDiv(int64_t n, int64_t d)
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}
inline int64_t AffineCeilDiv(int64_t n, int64_t d)
{
    return n >= 0 ? (n + d - 1) / d : -(-n / d);
}

// The steps k in [k0, k1) within [0, n) for which lo <= a + k x d < hi.
void AffineStepRange(int64_t a, int64_t d, int64_t lo, int64_t hi, int64_t n, int64_t& k0,
                     int64_t& k1)
{
    if (d == 0) {
        const bool in = a >= lo && a < hi;
        k0 = in ? 0 : n;
        k1 = in ? n : 0;
    } else if (d > 0) {
        k0 = AffineCeilDiv(lo - a, d);
        k1 = AffineCeilDiv(hi - a, d);
    } else {
        k0 = AffineFloorDiv(a - hi, -d) + 1;
        k1 = AffineFloorDiv(a - lo, -d) + 1;
    }
    k0 = std::clamp<int64_t>(k0, 0, n);
    k1 = std::clamp<int64_t>(k1, k0, n);
}

// The bilinear weights of fractions fx, fy (0 .. 65535); they add up to 65536.
struct TAffineWeights {
    uint32_t W00, W10, W01, W11;
    TAffineWeights(uint32_t fx, uint32_t fy)
    {
        W11 = (fx * fy) >> 16;
        W10 = fx - W11;
        W01 = fy - W11;
        W00 = 65536 - fx - fy + W11;
    }
    uint32_t Mix(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11) const
    {
        return (p00 * W00 + p10 * W10 + p01 * W01 + p11 * W11) >> 16;
    }
};

template <int kBytes>
inline TAffinePixel AffineMix(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01,
                              const uint8_t* p11, const TAffineWeights& w)
{
    return {w.Mix(p00[0], p10[0], p01[0], p11[0]), w.Mix(p00[1], p10[1], p01[1], p11[1]),
            w.Mix(p00[2], p10[2], p01[2], p11[2]),
            kBytes == 4 ? w.Mix(p00[3], p10[3], p01[3], p11[3]) : 255u};
}

// Scales a premultiplied pixel by the opacity (below 255 only).
inline TAffinePixel AffineFade(TAffinePixel p, uint32_t opacity)
{
    return {p.B * opacity / 255, p.G * opacity / 255, p.R * opacity / 255, p.A * opacity / 255};
}

// Puts the premultiplied pixel p "over" d: alpha 0 leaves d, 255 replaces it, others keep
// d x (255 - alpha) / 255 of each destination byte (rounded) and add the sample's, alpha alike,
// so an opaque destination stays opaque.
inline void AffineOver(uint8_t* d, const TAffinePixel& p)
{
    if (p.A == 0)
        return;
    if (p.A == 255) {
        d[0] = uint8_t(p.B);
        d[1] = uint8_t(p.G);
        d[2] = uint8_t(p.R);
        d[3] = 255;
        return;
    }
    const uint32_t keep = 255 - p.A;
    d[0] = uint8_t(AffineMin255(AffineDiv255(d[0] * keep) + p.B));
    d[1] = uint8_t(AffineMin255(AffineDiv255(d[1] * keep) + p.G));
    d[2] = uint8_t(AffineMin255(AffineDiv255(d[2] * keep) + p.R));
    d[3] = uint8_t(AffineMin255(AffineDiv255(d[3] * keep) + p.A));
}

// One sample of the inner run put onto d: the interpolated pixel p of a source of its kind.
template <TAffineSource kSource, bool kFade>
inline void AffinePutInner(uint8_t* d, TAffinePixel p, uint32_t opacity)
{
    if (kSource == TAffineSource::Opaque)
        p.A = 255;
    const uint32_t m = p.A;
    if (kSource == TAffineSource::Straight && m != 255)
        p = {AffineDiv255(m * p.B), AffineDiv255(m * p.G), AffineDiv255(m * p.R), m};
    if (kFade)
        p = AffineFade(p, opacity);
    AffineOver(d, p);
}

// count pixels from d on, samples from (u, v) stepping (du, dv); every sample has its four
// neighbours inside the source (the caller's arithmetic).
template <TAffineSource kSource, bool kFade>
void AffineInnerRun(uint8_t* d, int32_t count, int32_t u, int32_t v, int32_t du, int32_t dv,
                    uint8_t* const* rows, uint32_t opacity)
{
    constexpr int kBytes = kSource == TAffineSource::Opaque ? 0 : 4;
    static_assert(kBytes == 0 || kBytes == 4);
    for (int32_t i = 0; i < count; ++i, u += du, v += dv, d += 4) {
        const int32_t x0 = u >> 16, y0 = v >> 16;
        const TAffineWeights w(uint32_t(u) & 0xFFFF, uint32_t(v) & 0xFFFF);
        const uint8_t* r0 = rows[y0] + x0 * 4;
        const uint8_t* r1 = rows[y0 + 1] + x0 * 4;
        AffinePutInner<kSource, kFade>(d, AffineMix<4>(r0, r0 + 4, r1, r1 + 4, w), opacity);
    }
}

using TAffineRunFunc = void (*)(uint8_t* d, int32_t count, int32_t u, int32_t v, int32_t du,
                                int32_t dv, uint8_t* const* rows, uint32_t opacity);

#define KOV_AFFINE_AVX2 __attribute__((target("avx2")))

// Pixel j's neighbours (x0, y0) and (x0 + 1, y0) in one 64-bit load (row y0 + below).
KOV_AFFINE_AVX2 inline long long AffinePairAvx2(uint8_t* const* rows, const int32_t* xs,
                                                const int32_t* ys, int32_t j, int32_t below)
{
    long long q;
    std::memcpy(&q, rows[ys[j] + below] + size_t(xs[j]) * 4, 8);
    return q;
}

// The left and right neighbours of pixels 0 .. 7 in a row: pairs of pixels 0, 1, 4, 5 and
// 2, 3, 6, 7, then one shuffle within 128-bit halves puts them in order.
KOV_AFFINE_AVX2 inline void AffineSplitAvx2(uint8_t* const* rows, const int32_t* xs,
                                            const int32_t* ys, int32_t below, __m256i& left,
                                            __m256i& right)
{
    auto pair = [&](int32_t j) { return AffinePairAvx2(rows, xs, ys, j, below); };
    const __m256 a = _mm256_castsi256_ps(_mm256_setr_epi64x(pair(0), pair(1), pair(4), pair(5)));
    const __m256 b = _mm256_castsi256_ps(_mm256_setr_epi64x(pair(2), pair(3), pair(6), pair(7)));
    left = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    right = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// One byte of each of eight pixels, as 32-bit lanes.
KOV_AFFINE_AVX2 inline __m256i AffineByteAvx2(__m256i p, int shift)
{
    return _mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(0xFF));
}

struct TAffineQuadAvx2 {
    __m256i P00, P10, P01, P11, W00, W10, W01, W11;
};

// The bilinear mix of one channel of eight pixels.
KOV_AFFINE_AVX2 inline __m256i AffineChannelAvx2(const TAffineQuadAvx2& q, int shift)
{
    __m256i sum = _mm256_mullo_epi32(AffineByteAvx2(q.P00, shift), q.W00);
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(AffineByteAvx2(q.P10, shift), q.W10));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(AffineByteAvx2(q.P01, shift), q.W01));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(AffineByteAvx2(q.P11, shift), q.W11));
    return _mm256_srli_epi32(sum, 16);
}

// One channel of eight destination pixels after "over": d x keep / 255 (rounded) + sample, at
// most 255, back in its byte.
KOV_AFFINE_AVX2 inline __m256i AffineOverAvx2(__m256i dest, __m256i keep, __m256i sample,
                                              int shift)
{
    __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(AffineByteAvx2(dest, shift), keep),
                                 _mm256_set1_epi32(128));
    x = _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(x, 8)), 8);
    const __m256i r = _mm256_add_epi32(x, sample);
    return _mm256_slli_epi32(_mm256_min_epu32(r, _mm256_set1_epi32(0xFF)), shift);
}

// The premultiplied run eight pixels at a time, with the same integer arithmetic as the
// portable loop (the pixels are bit for bit the same): one 32-bit lane a pixel.
KOV_AFFINE_AVX2 void AffineInnerRunPremulAvx2(uint8_t* d, int32_t count, int32_t u, int32_t v,
                                              int32_t du, int32_t dv, uint8_t* const* rows,
                                              uint32_t opacity)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i vu = _mm256_add_epi32(_mm256_set1_epi32(u),
                                  _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du)));
    __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v),
                                  _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dv)));
    // Eight steps at once; the lanes wrap as the scalar sums would, and only lanes of pixels
    // inside the run are used.
    const __m256i stepU = _mm256_set1_epi32(int32_t(uint32_t(du) * 8u));
    const __m256i stepV = _mm256_set1_epi32(int32_t(uint32_t(dv) * 8u));
    const __m256i low16 = _mm256_set1_epi32(0xFFFF), one = _mm256_set1_epi32(65536);
    const __m256i full = _mm256_set1_epi32(0xFF);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8, d += 32) {
        alignas(32) int32_t xs[8], ys[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(xs), _mm256_srai_epi32(vu, 16));
        _mm256_store_si256(reinterpret_cast<__m256i*>(ys), _mm256_srai_epi32(vv, 16));
        TAffineQuadAvx2 q;
        const __m256i fx = _mm256_and_si256(vu, low16), fy = _mm256_and_si256(vv, low16);
        q.W11 = _mm256_srli_epi32(_mm256_mullo_epi32(fx, fy), 16);
        q.W10 = _mm256_sub_epi32(fx, q.W11);
        q.W01 = _mm256_sub_epi32(fy, q.W11);
        q.W00 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(one, fx), fy), q.W11);
        AffineSplitAvx2(rows, xs, ys, 0, q.P00, q.P10);
        AffineSplitAvx2(rows, xs, ys, 1, q.P01, q.P11);
        const __m256i m = AffineChannelAvx2(q, 24);
        const __m256i keep = _mm256_sub_epi32(full, m);
        const __m256i dest = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
        __m256i out = _mm256_or_si256(AffineOverAvx2(dest, keep, AffineChannelAvx2(q, 0), 0),
                                      AffineOverAvx2(dest, keep, AffineChannelAvx2(q, 8), 8));
        out = _mm256_or_si256(out, AffineOverAvx2(dest, keep, AffineChannelAvx2(q, 16), 16));
        out = _mm256_or_si256(out, AffineOverAvx2(dest, keep, m, 24));
        // Alpha 0 leaves the destination as it was.
        out = _mm256_blendv_epi8(out, dest, _mm256_cmpeq_epi32(m, _mm256_setzero_si256()));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
        vu = _mm256_add_epi32(vu, stepU);
        vv = _mm256_add_epi32(vv, stepV);
    }
    if (i < count) {
        AffineInnerRun<TAffineSource::Premultiplied, false>(
            d, count - i, int32_t(uint32_t(u) + uint32_t(du) * uint32_t(i)),
            int32_t(uint32_t(v) + uint32_t(dv) * uint32_t(i)), du, dv, rows, opacity);
    }
}

std::atomic<bool> AffineSimdAllowed{true};

TAffineRunFunc AffinePremulRun()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && AffineSimdAllowed.load(std::memory_order_relaxed))
        return &AffineInnerRunPremulAvx2;
    return &AffineInnerRun<TAffineSource::Premultiplied, false>;
}

template <bool kFade>
void AffineInnerRun24(uint8_t* d, int32_t count, int32_t u, int32_t v, int32_t du, int32_t dv,
                      uint8_t* const* rows, uint32_t opacity)
{
    for (int32_t i = 0; i < count; ++i, u += du, v += dv, d += 4) {
        const int32_t x0 = u >> 16, y0 = v >> 16;
        const TAffineWeights w(uint32_t(u) & 0xFFFF, uint32_t(v) & 0xFFFF);
        const uint8_t* r0 = rows[y0] + x0 * 3;
        const uint8_t* r1 = rows[y0 + 1] + x0 * 3;
        AffinePutInner<TAffineSource::Opaque, kFade>(d, AffineMix<3>(r0, r0 + 3, r1, r1 + 3, w),
                                                     opacity);
    }
}

// A sample at the picture's edge: neighbours beyond it are clamped to it.
void AffineBorderSample(uint8_t* d, int64_t u, int64_t v, const TSysBitmap* source,
                        TAffineSource kind, uint32_t opacity)
{
    const int64_t w = source->Width(), h = source->Height();
    int64_t x0 = u >> 16, y0 = v >> 16;
    int64_t x1 = std::clamp<int64_t>(x0 + 1, 0, w - 1), y1 = std::clamp<int64_t>(y0 + 1, 0, h - 1);
    x0 = std::clamp<int64_t>(x0, 0, w - 1);
    y0 = std::clamp<int64_t>(y0, 0, h - 1);
    const TAffineWeights wt(uint32_t(u) & 0xFFFF, uint32_t(v) & 0xFFFF);
    const int32_t bytes = source->BytesPerPixel();
    const uint8_t* r0 = source->ScanLine(int32_t(y0));
    const uint8_t* r1 = source->ScanLine(int32_t(y1));
    const uint8_t *p00 = r0 + x0 * bytes, *p10 = r0 + x1 * bytes;
    const uint8_t *p01 = r1 + x0 * bytes, *p11 = r1 + x1 * bytes;
    TAffinePixel p;
    if (kind == TAffineSource::Opaque) {
        p = bytes == 3 ? AffineMix<3>(p00, p10, p01, p11, wt) : AffineMix<4>(p00, p10, p01, p11, wt);
        p.A = 255;
    } else {
        p = AffineMix<4>(p00, p10, p01, p11, wt);
        if (kind == TAffineSource::Straight && p.A != 255) {
            // Each neighbour premultiplied by its own alpha: sum of weight x colour x alpha.
            auto pm = [&](int i) {
                return uint32_t((uint64_t(p00[i]) * p00[3] * wt.W00 +
                                 uint64_t(p10[i]) * p10[3] * wt.W10 +
                                 uint64_t(p01[i]) * p01[3] * wt.W01 +
                                 uint64_t(p11[i]) * p11[3] * wt.W11) >> 16);
            };
            p = {AffineDiv255(pm(0)), AffineDiv255(pm(1)), AffineDiv255(pm(2)), p.A};
        }
    }
    if (opacity < 255)
        p = AffineFade(p, opacity);
    AffineOver(d, p);
}

}  // namespace

void SetAffineDrawSimd(bool on)
{
    AffineSimdAllowed.store(on, std::memory_order_relaxed);
}

void DrawAffine32(const TAffineQuad& quad, TSysBitmap* dest, const TSysBitmap* source,
                  const TRect& clip, int32_t opacity)
{
    KOV_ASSERT_MSG(dest && dest->BytesPerPixel() == 4, "DrawAffine32 - destination");
    KOV_ASSERT_MSG(source && (source->BytesPerPixel() == 3 || source->BytesPerPixel() == 4),
                   "DrawAffine32 - source");
    KOV_ASSERT_MSG(source->Width() >= quad.SourceWidth && source->Height() >= quad.SourceHeight,
                   "DrawAffine32 - source smaller than the quad");
    if (opacity < 1)
        return;
    const uint32_t op = uint32_t(std::min(opacity, 255));
    const int64_t w = quad.SourceWidth, h = quad.SourceHeight;
    if (w < 1 || h < 1 || w > kAffineDrawMaxSide || h > kAffineDrawMaxSide)
        return;
    const TRect box = IntersectRect(IntersectRect(clip, {0, 0, dest->Width(), dest->Height()}),
                                    quad.BoundingBox);
    if (box.IsEmpty())
        return;

    const TPixelFormat* format = source->PixelFormat();
    const TAffineSource kind = source->BytesPerPixel() == 3 || !format->HasAlpha
                                   ? TAffineSource::Opaque
                                   : (format->Premultiplied ? TAffineSource::Premultiplied
                                                            : TAffineSource::Straight);
    TAffineRunFunc run = nullptr;
    const bool fade = op < 255;
    switch (kind) {
    case TAffineSource::Premultiplied:
        run = fade ? &AffineInnerRun<TAffineSource::Premultiplied, true> : AffinePremulRun();
        break;
    case TAffineSource::Straight:
        run = fade ? &AffineInnerRun<TAffineSource::Straight, true>
                   : &AffineInnerRun<TAffineSource::Straight, false>;
        break;
    case TAffineSource::Opaque:
        if (source->BytesPerPixel() == 3)
            run = fade ? &AffineInnerRun24<true> : &AffineInnerRun24<false>;
        else
            run = fade ? &AffineInnerRun<TAffineSource::Opaque, true>
                       : &AffineInnerRun<TAffineSource::Opaque, false>;
        break;
    }

    const TFixedPoint step = PointToFixed(VectorToPlaneBasis(quad.Frame, {1, 0}));
    const int64_t du = step.X, dv = step.Y;
    uint8_t* const* rows = source->GetScanLines().data();
    for (int32_t y = box.Top; y < box.Bottom; ++y) {
        int32_t first, last;
        if (!QuadRowRange(quad, y, y + 1, first, last))
            continue;
        first = std::max(first, box.Left);
        last = std::min(last, box.Right - 1);
        if (first > last)
            continue;
        const int64_t n = int64_t(last) - first + 1;
        // The source point of the first pixel's centre; the others follow in steps.
        const TFixedPoint c = PointToFixed(
            PointToPlaneBasis(quad.Frame, {float(first + 0.5), float(y + 0.5)}));
        const int64_t u = c.X, v = c.Y;
        // Pixels whose centre maps into the picture, and among them those whose sample point
        // (half a pixel back) has all four neighbours.
        int64_t p0, p1, q0, q1, i0, i1, j0, j1;
        AffineStepRange(u, du, 0, w << 16, n, p0, p1);
        AffineStepRange(v, dv, 0, h << 16, n, q0, q1);
        p0 = std::max(p0, q0);
        p1 = std::max(p0, std::min(p1, q1));
        AffineStepRange(u - 0x8000, du, 0, (w - 1) << 16, n, i0, i1);
        AffineStepRange(v - 0x8000, dv, 0, (h - 1) << 16, n, j0, j1);
        i0 = std::clamp(std::max(i0, j0), p0, p1);
        i1 = std::clamp(std::min(i1, j1), i0, p1);
        uint8_t* d = dest->ScanLine(y) + int64_t(first) * 4;
        for (int64_t k = p0; k < i0; ++k)
            AffineBorderSample(d + k * 4, u - 0x8000 + k * du, v - 0x8000 + k * dv, source, kind, op);
        if (i1 > i0)
            run(d + i0 * 4, int32_t(i1 - i0), int32_t(u - 0x8000 + i0 * du),
                int32_t(v - 0x8000 + i0 * dv), int32_t(du), int32_t(dv), rows, op);
        for (int64_t k = i1; k < p1; ++k)
            AffineBorderSample(d + k * 4, u - 0x8000 + k * du, v - 0x8000 + k * dv, source, kind, op);
    }
}

}  // namespace kov
