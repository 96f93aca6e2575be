// SysBitmapUtils - whole-bitmap operations: halving, rotation, alpha edits, grey, blending,
// nearest-neighbour stretching and tiling.
#include "SysBitmapUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qyExceptions.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kov {

namespace {

// Vector types: GCC and Clang lower their operators to the host's vector unit (SSE2 here),
// splitting the 32-byte ones in two.
typedef uint8_t TUtilsU8x8 __attribute__((vector_size(8)));
typedef uint8_t TUtilsU8x16 __attribute__((vector_size(16)));
typedef uint16_t TUtilsU16x8 __attribute__((vector_size(16)));
typedef uint16_t TUtilsU16x16 __attribute__((vector_size(32)));

inline int32_t UtilsClamp(int32_t v, int32_t hi)
{
    return v < 0 ? 0 : (v > hi ? hi : v);
}

// v[i] := a[i] + 2 b[i] + c[i] for n bytes: the vertical taps of the tent filter, per byte.
void HalveVerticalSums(uint16_t* v, const uint8_t* a, const uint8_t* b, const uint8_t* c,
                       size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        TUtilsU8x16 va, vb, vc;
        std::memcpy(&va, a + i, 16);
        std::memcpy(&vb, b + i, 16);
        std::memcpy(&vc, c + i, 16);
        const TUtilsU16x16 wb = __builtin_convertvector(vb, TUtilsU16x16);
        const TUtilsU16x16 s =
            __builtin_convertvector(va, TUtilsU16x16) + wb + wb + __builtin_convertvector(vc, TUtilsU16x16);
        std::memcpy(v + i, &s, 32);
    }
    for (; i < n; ++i)
        v[i] = uint16_t(a[i] + 2 * b[i] + c[i]);
}

// One output pixel of 4 bytes with every tap clamped to the source row.
inline void HalvePixel32Clamped(uint8_t* out, const uint8_t* r0, const uint8_t* r1,
                                const uint8_t* r2, int32_t x, int32_t sw)
{
    const int32_t c[3] = {UtilsClamp(2 * x - 1, sw - 1), UtilsClamp(2 * x, sw - 1),
                          UtilsClamp(2 * x + 1, sw - 1)};
    for (int32_t k = 0; k < 4; ++k) {
        int32_t sum = 0;
        for (int32_t i = 0; i < 3; ++i) {
            const size_t at = size_t(c[i]) * 4 + size_t(k);
            sum += (i == 1 ? 2 : 1) * (r0[at] + 2 * r1[at] + r2[at]);
        }
        out[size_t(x) * 4 + size_t(k)] = uint8_t(sum >> 4);
    }
}

#if defined(__SSE2__)
// The taps of one output row of 4-byte pixels, four output pixels a step, in SSE2 (part of
// every x86-64 processor). Each 16-bit lane holds one channel's sum: the "even" vectors carry
// blue and red (bytes 0 and 2 of a pixel), the "odd" ones green and alpha, so a pixel's two
// channels share one 32-bit lane and no byte needs unpacking. With V(p) := r0[p] + 2 r1[p] +
// r2[p], a step reads source pixels 2x .. 2x + 7 and takes V(2x), V(2x + 2), ... (the centre
// taps) and V(2x + 1), V(2x + 3), ... (the right taps); the left taps are the right ones moved
// up a lane, V(2x - 1) carried over from the step before.

// One channel pair: a and b hold the sums of pixels 2x .. 2x + 3 and 2x + 4 .. 2x + 7; lane 3
// of carry holds V(2x - 1) and receives V(2x + 7).
inline __m128i HalveTaps(__m128i a, __m128i b, __m128i& carry)
{
    const __m128 af = _mm_castsi128_ps(a), bf = _mm_castsi128_ps(b);
    const __m128i centre = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i right = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i left = _mm_or_si128(_mm_slli_si128(right, 4), _mm_srli_si128(carry, 12));
    carry = right;
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(left, right), _mm_add_epi16(centre, centre)), 4);
}

// The vertical sums of 16 bytes of the three rows, split into the even and odd bytes.
inline void HalveSums(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, size_t at,
                      __m128i& even, __m128i& odd)
{
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + at));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + at));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + at));
    const __m128i e1 = _mm_and_si128(p1, low), o1 = _mm_srli_epi16(p1, 8);
    even = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(p0, low), _mm_and_si128(p2, low)),
                         _mm_add_epi16(e1, e1));
    odd = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(p0, 8), _mm_srli_epi16(p2, 8)),
                        _mm_add_epi16(o1, o1));
}

// The steps from output 0 while the source reaches; returns where they stopped. Rows are
// separate allocations, which the processor's prefetcher meets cold at every row: the steps
// fetch the next output row's two new source rows (next1, next2) themselves, which makes
// halving as fast as copying the image.
int32_t HalveRow32Vector(uint8_t* out, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                         const uint8_t* next1, const uint8_t* next2, int32_t sw, int32_t dw)
{
    // V(-1): the pixel left of the first is the first itself.
    uint32_t v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = uint32_t(r0[k] + 2 * r1[k] + r2[k]);
    __m128i eCarry = _mm_set_epi32(int32_t(v[0] | v[2] << 16), 0, 0, 0);
    __m128i oCarry = _mm_set_epi32(int32_t(v[1] | v[3] << 16), 0, 0, 0);
    int32_t x = 0;
    for (; x + 4 <= dw && 2 * x + 7 <= sw - 1; x += 4) {
        const size_t at = size_t(2 * x) * 4;
        if ((at & 63) == 0) {
            _mm_prefetch(reinterpret_cast<const char*>(next1 + at), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(next2 + at), _MM_HINT_T0);
        }
        __m128i ea, oa, eb, ob;
        HalveSums(r0, r1, r2, at, ea, oa);
        HalveSums(r0, r1, r2, at + 16, eb, ob);
        const __m128i br = HalveTaps(ea, eb, eCarry);
        const __m128i ga = HalveTaps(oa, ob, oCarry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4),
                         _mm_or_si128(br, _mm_slli_epi16(ga, 8)));
    }
    return x;
}
#else
int32_t HalveRow32Vector(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                         const uint8_t*, const uint8_t*, int32_t, int32_t)
{
    return 0;
}
#endif

// One output row of 4-byte pixels from source rows r0, r1, r2 (the taps above, at and below);
// what the vector steps leave, one clamped pixel at a time. next1 and next2 are the rows the
// next output row adds.
void HalveRow32(uint8_t* out, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                const uint8_t* next1, const uint8_t* next2, int32_t sw, int32_t dw)
{
    for (int32_t x = HalveRow32Vector(out, r0, r1, r2, next1, next2, sw, dw); x < dw; ++x)
        HalvePixel32Clamped(out, r0, r1, r2, x, sw);
}

// The horizontal taps for 3-byte pixels: out[x] := (V(2x - 1) + 2 V(2x) + V(2x + 1)) shr 4,
// with V(p) the three vertical sums of pixel p at v + 3 (p + 1) (one pad pixel in front).
void HalveHorizontal24(uint8_t* out, const uint16_t* v, int32_t dw)
{
    for (int32_t x = 0; x < dw; ++x) {
        const uint16_t* p = v + size_t(x) * 6;
        uint8_t* o = out + size_t(x) * 3;
        o[0] = uint8_t((p[0] + 2 * p[3] + p[6]) >> 4);
        o[1] = uint8_t((p[1] + 2 * p[4] + p[7]) >> 4);
        o[2] = uint8_t((p[2] + 2 * p[5] + p[8]) >> 4);
    }
}

void HalveBitmapRows(const TSysBitmap* source, TSysBitmap* dest, int32_t bpp)
{
    KOV_ASSERT_MSG(source && dest, "HalveBitmap - Bitmap not Assigned");
    KOV_ASSERT_MSG(source->BytesPerPixel() == bpp && dest->BytesPerPixel() == bpp,
                   "HalveBitmap - Pixel Formats Not Compatible");
    const int32_t sw = source->Width(), sh = source->Height();
    const int32_t dw = dest->Width(), dh = dest->Height();
    if (sw < 1 || sh < 1 || dw < 1) {
        source->DoProgress(1.0f);
        return;
    }
    // 3-byte pixels: the sums of one filtered source row, with a pad pixel in front (a copy of
    // pixel 0) and copies of the last pixel after it, as far as the widest destination reaches.
    const size_t pixels =
        bpp == 4 ? 0 : size_t(std::max<int64_t>(sw, 2 * int64_t(dw) + 3)) + 1;
    std::vector<uint16_t> sums(pixels * size_t(bpp));
    // 4-byte pixels use no sums: the vector is empty and its data() may be null, which no
    // offset may be added to.
    uint16_t* first = sums.empty() ? nullptr : sums.data() + bpp;
    for (int32_t y = 0; y < dh; ++y) {
        if (!source->DoProgress(float(y) / float(dh)))
            return;
        if (bpp == 4) {
            HalveRow32(dest->ScanLine(y), source->ScanLine(UtilsClamp(2 * y - 1, sh - 1)),
                       source->ScanLine(UtilsClamp(2 * y, sh - 1)),
                       source->ScanLine(UtilsClamp(2 * y + 1, sh - 1)),
                       source->ScanLine(UtilsClamp(2 * y + 2, sh - 1)),
                       source->ScanLine(UtilsClamp(2 * y + 3, sh - 1)), sw, dw);
            continue;
        }
        HalveVerticalSums(first, source->ScanLine(UtilsClamp(2 * y - 1, sh - 1)),
                          source->ScanLine(UtilsClamp(2 * y, sh - 1)),
                          source->ScanLine(UtilsClamp(2 * y + 1, sh - 1)),
                          size_t(sw) * size_t(bpp));
        std::memcpy(sums.data(), first, size_t(bpp) * 2);
        const uint16_t* last = first + size_t(sw - 1) * size_t(bpp);
        for (size_t p = size_t(sw) + 1; p < pixels; ++p)
            std::memcpy(sums.data() + p * size_t(bpp), last, size_t(bpp) * 2);
        HalveHorizontal24(dest->ScanLine(y), sums.data(), dw);
    }
    source->DoProgress(1.0f);
}

// Rotations: dest(x, y) := source(map(x, y)), one destination row per progress call.
template <int32_t N, bool Clockwise>
void RotateQuarter(const TSysBitmap* source, TSysBitmap* dest)
{
    KOV_ASSERT_MSG(source && dest, "Rotate90 - Bitmap not Assigned");
    KOV_ASSERT_MSG(source->PixelFormat()->BitsPerPixel == N * 8 &&
                       dest->PixelFormat()->BitsPerPixel == N * 8,
                   "Rotate90 - Pixel Formats Not Compatible");
    KOV_ASSERT_MSG(source->Width() == dest->Height() && source->Height() == dest->Width(),
                   "Rotate90 - Bitmap Sizes Not Compatible");
    const int32_t sw = source->Width(), sh = source->Height();
    const int32_t dw = dest->Width(), dh = dest->Height();
    for (int32_t y = 0; y < dh; ++y) {
        if (!source->DoProgress(float(y) / float(dh)))
            break;
        uint8_t* d = dest->ScanLine(y);
        for (int32_t x = 0; x < dw; ++x) {
            // Clockwise: source(y, sh - 1 - x); counter-clockwise: source(sw - 1 - y, x).
            const uint8_t* s = Clockwise ? source->ScanLine(sh - 1 - x) + size_t(y) * N
                                         : source->ScanLine(x) + size_t(sw - 1 - y) * N;
            std::memcpy(d + size_t(x) * N, s, N);
        }
    }
    source->DoProgress(1.0f);
}

template <int32_t N>
void RotateHalf(TSysBitmap* bitmap)
{
    KOV_ASSERT_MSG(bitmap, "Rotate180 - Bitmap not Assigned");
    KOV_ASSERT_MSG(bitmap->PixelFormat()->BitsPerPixel == N * 8,
                   "Rotate180 - Pixel Format Not Compatible");
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    uint8_t t[N];
    for (int32_t i = 0; i < (h + 1) / 2; ++i) {
        if (!bitmap->DoProgress(float(i) / float((h + 1) / 2)))
            break;
        uint8_t* a = bitmap->ScanLine(i);
        uint8_t* b = bitmap->ScanLine(h - 1 - i);
        // The middle row of an odd height is reversed in itself: its pairs meet halfway.
        const int32_t n = a == b ? w / 2 : w;
        for (int32_t x = 0; x < n; ++x) {
            uint8_t* p = a + size_t(x) * N;
            uint8_t* q = b + size_t(w - 1 - x) * N;
            std::memcpy(t, p, N);
            std::memcpy(p, q, N);
            std::memcpy(q, t, N);
        }
    }
    bitmap->DoProgress(1.0f);
}

void Check32(const TBitmap* b, const char* what)
{
    KOV_ASSERT_MSG(b, std::string(what) + " - Bitmap not Assigned");
    KOV_ASSERT_MSG(b->BytesPerPixel() == 4, std::string(what) + " - 32-bit Bitmap expected");
}

// The alpha-over table: for destination alpha D and source alpha S at D x 256 + S.
struct TAlphaOverEntry {
    int32_t OutAlpha;
    int32_t DestWeight;
    float Reciprocal;
    int32_t Scale;  // 2^20 / OutAlpha, rounded
};
static_assert(sizeof(TAlphaOverEntry) == 16);

std::atomic<TAlphaOverEntry*> UtilsAlphaOver{nullptr};
std::mutex UtilsAlphaOverLock;

const TAlphaOverEntry* AlphaOverTable()
{
    if (TAlphaOverEntry* t = UtilsAlphaOver.load(std::memory_order_acquire))
        return t;
    // Built once, under a lock: the first blends may come from several threads.
    std::lock_guard lock(UtilsAlphaOverLock);
    if (TAlphaOverEntry* t = UtilsAlphaOver.load(std::memory_order_acquire))
        return t;
    auto* t = new TAlphaOverEntry[65536];
    for (int32_t d = 0; d < 256; ++d)
        for (int32_t s = 0; s < 256; ++s) {
            TAlphaOverEntry& e = t[d * 256 + s];
            e.OutAlpha = 255 - (255 - d) * (255 - s) / 255;
            e.DestWeight = (255 - s) * d / 255;
            e.Reciprocal = 0;
            e.Scale = 0;
            if (e.OutAlpha > 0) {
                e.Reciprocal = 1.0f / float(e.OutAlpha);
                e.Scale = int32_t(std::lround(1048576.0 / e.OutAlpha));
                // 4112 (alpha 255) would turn white over white into 254.
                if (e.Scale == 4112)
                    e.Scale = 4113;
            }
        }
    UtilsAlphaOver.store(t, std::memory_order_release);
    return t;
}

}  // namespace

void HalveBitmap24(const TSysBitmap* source, TSysBitmap* dest)
{
    HalveBitmapRows(source, dest, 3);
}

void HalveBitmap32(const TSysBitmap* source, TSysBitmap* dest)
{
    HalveBitmapRows(source, dest, 4);
}

void Rotate90CW24(const TSysBitmap* source, TSysBitmap* dest)
{
    RotateQuarter<3, true>(source, dest);
}

void Rotate90CW32(const TSysBitmap* source, TSysBitmap* dest)
{
    RotateQuarter<4, true>(source, dest);
}

void Rotate90CCW24(const TSysBitmap* source, TSysBitmap* dest)
{
    RotateQuarter<3, false>(source, dest);
}

void Rotate90CCW32(const TSysBitmap* source, TSysBitmap* dest)
{
    RotateQuarter<4, false>(source, dest);
}

void Rotate180In24(TSysBitmap* bitmap)
{
    RotateHalf<3>(bitmap);
}

void Rotate180In32(TSysBitmap* bitmap)
{
    RotateHalf<4>(bitmap);
}

void SetAlphaRect(TSysBitmap* bitmap, const TRect& r, uint8_t alpha)
{
    Check32(bitmap, "SetAlphaRect");
    const TRect c = IntersectRect(r, {0, 0, bitmap->Width(), bitmap->Height()});
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        if (!bitmap->DoProgress(float(y - c.Top) / float(c.Height())))
            return;
        uint8_t* p = bitmap->ScanLine(y) + size_t(c.Left) * 4 + 3;
        for (int32_t x = c.Left; x < c.Right; ++x, p += 4)
            *p = alpha;
    }
}

bool IsOpaque(const TSysBitmap* bitmap)
{
    if (!bitmap)
        return false;
    if (!bitmap->PixelFormat()->HasAlpha)
        return true;
    // Where the alpha channel lies in the pixel: the fourth byte of the common formats.
    const TCommonPixelFormat* f = AsCommonPixelFormat(bitmap->PixelFormat());
    int32_t shift = 0, bits = 0, off = 0;
    for (const TPixValue& ch : f->Channels.Items) {
        if (ch.Kind == pkAY && ch.Letter == 'A') {
            shift = off;
            bits = ch.Bits;
        }
        off += ch.Bits;
    }
    const int32_t bpp = bitmap->BytesPerPixel();
    const int32_t w = bitmap->Width();
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
        const uint8_t* row = bitmap->ScanLine(y);
        if (shift % 8 == 0 && bits % 8 == 0) {
            for (int32_t x = 0; x < w; ++x)
                for (int32_t k = 0; k < bits / 8; ++k)
                    if (row[size_t(x) * size_t(bpp) + size_t(shift / 8 + k)] != 0xFF)
                        return false;
            continue;
        }
        KOV_ASSERT_MSG(bpp <= 8, "IsOpaque - alpha bit field in a pixel wider than 64 bits");
        const uint64_t mask = ((uint64_t(1) << bits) - 1) << shift;
        for (int32_t x = 0; x < w; ++x) {
            uint64_t v = 0;
            std::memcpy(&v, row + size_t(x) * size_t(bpp), size_t(bpp));
            if ((v & mask) != mask)
                return false;
        }
    }
    return true;
}

void BrightnessToAlpha(TSysBitmap* bitmap)
{
    KOV_ASSERT_MSG(bitmap && bitmap->PixelFormat() == A8R8G8B8,
                   "BrightnessToAlpha - A8R8G8B8 Bitmap expected");
    const int32_t h = bitmap->Height();
    for (int32_t y = 0; y < h; ++y) {
        if (!bitmap->DoProgress(float(y) / float(h)))
            return;
        TFColorA* p = bitmap->Row32(y);
        for (int32_t x = 0; x < bitmap->Width(); ++x, ++p) {
            const int32_t b = p->b, g = p->g, r = p->r;
            p->a = uint8_t(std::max({b, g, r}));
            if (b == g && g == r) {
                p->b = p->g = p->r = 255;
                continue;
            }
            const uint64_t k = uint64_t(255 - std::abs(g - b)) * uint64_t(255 - std::abs(r - g)) *
                               uint64_t(255 - std::abs(b - r));
            p->b = uint8_t(b + k * uint64_t(255 - b) / 16581375);
            p->g = uint8_t(g + k * uint64_t(255 - g) / 16581375);
            p->r = uint8_t(r + k * uint64_t(255 - r) / 16581375);
        }
    }
    bitmap->DoProgress(1.0f);
}

namespace {

void GreyscaleRows(TSysBitmap* bitmap, bool dimmed)
{
    if (!bitmap || bitmap->BytesPerPixel() != 4)
        return;
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
        TFColorA* p = bitmap->Row32(y);
        for (int32_t x = 0; x < bitmap->Width(); ++x, ++p) {
            const uint8_t v = uint8_t((p->r + p->g + p->b) / 3);
            p->b = p->g = p->r = v;
            if (dimmed)
                p->a = uint8_t(p->a >> 2);
        }
    }
}

}  // namespace

void Greyscale32(TSysBitmap* bitmap)
{
    GreyscaleRows(bitmap, false);
}

void GreyscaleDimmed32(TSysBitmap* bitmap)
{
    GreyscaleRows(bitmap, true);
}

bool BlendBitmap32Onto24(TSysBitmap* dest, const TSysBitmap* source, const TRect& destRect,
                         TPoint sourcePos)
{
    KOV_ASSERT_MSG(dest && dest->PixelFormat()->BitsPerPixel == 24,
                   "BlendBitmap32Onto24 - 24-bit Destination expected");
    KOV_ASSERT_MSG(source && source->PixelFormat()->BitsPerPixel == 32,
                   "BlendBitmap32Onto24 - 32-bit Source expected");
    int32_t x = destRect.Left, y = destRect.Top, w = destRect.Width(), h = destRect.Height();
    int32_t sx = sourcePos.X, sy = sourcePos.Y;
    if (!ClipCopyRect(x, y, w, h, sx, sy, dest->Size(), source->Size()))
        return false;
    for (int32_t i = 0; i < h; ++i) {
        uint8_t* d = dest->ScanLine(y + i) + size_t(x) * 3;
        const uint8_t* s = source->ScanLine(sy + i) + size_t(sx) * 4;
        for (int32_t k = 0; k < w; ++k, d += 3, s += 4) {
            const int32_t a = s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t(d[c] + a * (s[c] - d[c]) / 256);
        }
    }
    return true;
}

void BlendRow32Over(TFColorA* dest, const TFColorA* source, int32_t count)
{
    const TAlphaOverEntry* table = AlphaOverTable();
    for (int32_t i = 0; i < count; ++i) {
        const TFColorA s = source[i];
        TFColorA& d = dest[i];
        if (s.a == 0)
            continue;
        if (s.a == 255 || d.a == 0) {
            d = s;
            continue;
        }
        const TAlphaOverEntry& e = table[d.a * 256 + s.a];
        const uint64_t dw = uint64_t(e.DestWeight), sa = s.a, scale = uint64_t(e.Scale);
        d.b = uint8_t(((d.b * dw + s.b * sa) * scale) >> 20);
        d.g = uint8_t(((d.g * dw + s.g * sa) * scale) >> 20);
        d.r = uint8_t(((d.r * dw + s.r * sa) * scale) >> 20);
        d.a = uint8_t(e.OutAlpha);
    }
}

bool BlendBitmap32Over(TSysBitmap* dest, int32_t x, int32_t y, int32_t w, int32_t h,
                       const TSysBitmap* source, int32_t sx, int32_t sy)
{
    Check32(dest, "BlendBitmap32Over");
    Check32(source, "BlendBitmap32Over");
    if (!ClipCopyRect(x, y, w, h, sx, sy, dest->Size(), source->Size()))
        return false;
    for (int32_t i = 0; i < h; ++i)
        BlendRow32Over(dest->Row32(y + i) + x, source->Row32(sy + i) + sx, w);
    return true;
}

void StretchNearest32(const TSysBitmap* source, TSysBitmap* dest)
{
    KOV_ASSERT_MSG(source && dest, "StretchNearest32 - Bitmap not Assigned");
    const int32_t sw = source->Width(), sh = source->Height();
    const int32_t dw = dest->Width(), dh = dest->Height();
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1)
        return;
    // 16.16 fixed point in 64 bits: sources of any width step right.
    const int64_t stepX = (int64_t(sw) << 16) / dw;
    const int64_t stepY = (int64_t(sh) << 16) / dh;
    for (int32_t y = 0; y < dh; ++y) {
        if (!source->DoProgress(float(y) / float(dh)))
            return;
        const TFColorA* s = source->Row32(int32_t((y * stepY) >> 16));
        TFColorA* d = dest->Row32(y);
        for (int32_t x = 0; x < dw; ++x)
            d[x] = s[(x * stepX) >> 16];
    }
}

void DrawTiled(TSysBitmap* dest, const TBitmap* source, const TRect& destRect,
               const TRect& sourceRect, TPoint offset)
{
    Check32(dest, "DrawTiled");
    Check32(source, "DrawTiled");
    const int64_t tw = sourceRect.Width(), th = sourceRect.Height();
    if (tw <= 0 || th <= 0)
        return;
    // Only the part inside the bitmap is drawn, so tiny tiles on a huge rectangle stay cheap;
    // the grid keeps its place.
    const TRect r = IntersectRect(destRect, {0, 0, dest->Width(), dest->Height()});
    if (r.IsEmpty())
        return;
    const int64_t ox = ((int64_t(offset.X) + destRect.Left - r.Left) % tw + tw) % tw;
    const int64_t oy = ((int64_t(offset.Y) + destRect.Top - r.Top) % th + th) % th;
    for (int64_t y = r.Top + oy - th; y < r.Bottom; y += th)
        for (int64_t x = r.Left + ox - tw; x < r.Right; x += tw) {
            const TRect tile = IntersectRect(
                {int32_t(std::max<int64_t>(x, r.Left)), int32_t(std::max<int64_t>(y, r.Top)),
                 int32_t(std::min<int64_t>(x + tw, r.Right)),
                 int32_t(std::min<int64_t>(y + th, r.Bottom))},
                r);
            if (tile.IsEmpty())
                continue;
            dest->CopyRect(tile, source,
                           {int32_t(sourceRect.Left + tile.Left - x),
                            int32_t(sourceRect.Top + tile.Top - y)},
                           0);
        }
}

void DrawTiledClipped(TSysBitmap* dest, const TBitmap* source, const TRect& destRect,
                      const TRect& sourceRect, const TRect& clipRect)
{
    const TRect r = IntersectRect(destRect, clipRect);
    if (r.IsEmpty())
        return;
    DrawTiled(dest, source, r, sourceRect, {destRect.Left - r.Left, destRect.Top - r.Top});
}

void FinishBitmapUtilsModule()
{
    delete[] UtilsAlphaOver.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace kov
