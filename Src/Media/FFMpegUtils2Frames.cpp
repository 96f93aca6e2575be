// FFMpegUtils2 - copies of decoded frames into texture planes and bitmaps.
#include "FFMpegUtils2.h"
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "qxVideoSource.h"
#include "SysBitmap.h"
#include "SysFloatConvert.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qyExceptions.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>
#include <immintrin.h>

namespace kov {

namespace {

constexpr std::array<uint16_t, 256> MakeFrameLumaTable()
{
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        // 16 + i x 219 / 255 truncated: the video-range level of a full-range byte, in whole
        // numbers so that 255 lands on 235 exactly.
        const uint32_t a = 16 + i * 219 / 255;
        t[i] = uint16_t(((a >> 3) << 11) + ((a >> 2) << 5) + (a >> 3));
    }
    return t;
}

// Every conversion in the system uses bicubic filtering.
constexpr int32_t kFrameSwsFlags = SWS_BICUBIC;

// The planes of a frame or of a convertor's destination.
struct TFrameSrcView {
    const uint8_t* Data[4] = {};
    int32_t Linesize[4] = {};
};

TFrameSrcView FrameViewOf(const AVFrame* frame)
{
    TFrameSrcView v;
    for (int i = 0; i < 4; ++i) {
        v.Data[i] = frame->data[i];
        v.Linesize[i] = frame->linesize[i];
    }
    return v;
}

TFrameSrcView FrameViewOf(const TFFVideoFormatConvertor& c)
{
    TFrameSrcView v;
    for (int i = 0; i < 4; ++i) {
        v.Data[i] = c.DstData()[i];
        v.Linesize[i] = c.DstLinesize()[i];
    }
    return v;
}

const uint8_t* FrameSrcRow(const TFrameSrcView& v, int plane, int32_t y)
{
    return v.Data[plane] + ptrdiff_t(y) * v.Linesize[plane];
}

uint16_t FrameLoad16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);  // little-endian samples on a little-endian machine
    return v;
}

void FrameStore16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Row y of a bitmap the copies can write into (row-pointer and direct bitmaps), else null.
uint8_t* FrameBitmapRow(TBitmap* b, int32_t y)
{
    if (InheritsFrom(b->BitmapClass(), BitmapClassOf<TSysBitmap>()))
        return static_cast<TSysBitmap*>(b)->ScanLine(y);
    if (InheritsFrom(b->BitmapClass(), BitmapClassOf<TDirectBitmap>()))
        return static_cast<TDirectBitmap*>(b)->Row(y);
    return nullptr;
}

// A plane that holds w x h pixels of bytesPerPixel and can be written row by row.
bool FramePlaneFits(TBitmap* b, int32_t w, int32_t h, int32_t bytesPerPixel)
{
    return b && b->Width() >= w && b->Height() >= h && b->BytesPerPixel() == bytesPerPixel &&
           FrameBitmapRow(b, 0) != nullptr;
}

int32_t FrameHalf(int32_t n)
{
    return (n + 1) / 2;
}

// The frame covers the target, and the planes the target's picture.
bool FramePlanesReady(const TYUVPlaneSet& p, const AVFrame* frame, int32_t depth)
{
    if (p.Width <= 0 || p.Height <= 0 || frame->width < p.Width || frame->height < p.Height)
        return false;
    if (p.GreyLuma)
        return p.PlaneCount == 1 && FramePlaneFits(p.Planes[0], p.Width, p.Height, 2);
    if (p.PlaneCount != 3)
        return false;
    const int32_t bpp = depth / 8;
    return FramePlaneFits(p.Planes[0], p.Width, p.Height, bpp) &&
           FramePlaneFits(p.Planes[1], FrameHalf(p.Width), FrameHalf(p.Height), bpp) &&
           FramePlaneFits(p.Planes[2], FrameHalf(p.Width), FrameHalf(p.Height), bpp);
}

// How a layout stores its samples: bytes; 16-bit little-endian words with the 10 bits low
// (YUV420P10LE) or high (P010).
enum class TFrameSamples { Byte, Low10, High10 };

template <TFrameSamples K>
uint32_t FrameSample(const uint8_t* row, int32_t i)
{
    if constexpr (K == TFrameSamples::Byte)
        return row[i];
    else
        return FrameLoad16(row + 2 * i);
}

// A sample's 8-bit and 16-bit forms. Damaged data may set the six unused bits of a low 10-bit
// word: such samples are clamped to 10 bits.
template <TFrameSamples K>
uint8_t FrameTo8(uint32_t v)
{
    if constexpr (K == TFrameSamples::Byte)
        return uint8_t(v);
    else if constexpr (K == TFrameSamples::Low10)
        return uint8_t(std::min<uint32_t>(v, 1023) >> 2);
    else
        return uint8_t(v >> 8);
}

template <TFrameSamples K>
uint16_t FrameTo16(uint32_t v)
{
    if constexpr (K == TFrameSamples::Byte)
        return uint16_t(v * 257);
    else if constexpr (K == TFrameSamples::Low10)
        return uint16_t(std::min<uint32_t>(v, 1023) * 64);
    else
        return uint16_t(v);
}

// count samples first, first + step, ... of a source row into an 8- or 16-bit plane row.
template <TFrameSamples K>
void FrameStoreRow(uint8_t* d, const uint8_t* s, int32_t count, int32_t step, int32_t first,
                   int32_t depth)
{
    if (K == TFrameSamples::Byte && depth == 8 && step == 1) {
        std::memcpy(d, s + first, size_t(count));
        return;
    }
    for (int32_t x = 0; x < count; ++x) {
        const uint32_t v = FrameSample<K>(s, first + step * x);
        if (depth == 16)
            FrameStore16(d + 2 * x, FrameTo16<K>(v));
        else
            d[x] = FrameTo8<K>(v);
    }
}

// count (U, V) byte pairs into two rows: sixteen pairs a step in SSE2 (part of every x86-64
// processor), the rest one by one.
void FrameSplitPairs8(uint8_t* du, uint8_t* dv, const uint8_t* s, int32_t count)
{
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; x + 16 <= count; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(du + x),
                         _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dv + x),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
#endif
    for (; x < count; ++x) {
        du[x] = s[2 * x];
        dv[x] = s[2 * x + 1];
    }
}

// A 4:2:0 frame into the planes: Y, then U and V from two planes or from the (U, V) pairs of
// plane 1 (interleaved). A grey plane takes only the luma, by its 8-bit form, as RGB565 grey.
template <TFrameSamples K>
bool FrameCopyPlanes(const TYUVPlaneSet& p, const TFrameSrcView& v, bool interleaved,
                     int32_t depth)
{
    KOV_ASSERT_MSG(depth == 8 || depth == 16, "not supported bpp for ffmpeg conversion");
    if (!v.Data[0])
        return false;
    if (p.GreyLuma) {
        for (int32_t y = 0; y < p.Height; ++y) {
            const uint8_t* s = FrameSrcRow(v, 0, y);
            uint8_t* d = FrameBitmapRow(p.Planes[0], y);
            for (int32_t x = 0; x < p.Width; ++x)
                FrameStore16(d + 2 * x, LumaTable[FrameTo8<K>(FrameSample<K>(s, x))]);
        }
        return true;
    }
    if (!v.Data[1] || (!interleaved && !v.Data[2]))
        return false;
    for (int32_t y = 0; y < p.Height; ++y)
        FrameStoreRow<K>(FrameBitmapRow(p.Planes[0], y), FrameSrcRow(v, 0, y), p.Width, 1, 0,
                         depth);
    // Chroma of an odd size has its last column and row too (rounded up, as FFmpeg's).
    const int32_t cw = FrameHalf(p.Width), ch = FrameHalf(p.Height);
    for (int32_t y = 0; y < ch; ++y) {
        uint8_t* du = FrameBitmapRow(p.Planes[1], y);
        uint8_t* dv = FrameBitmapRow(p.Planes[2], y);
        if (interleaved && K == TFrameSamples::Byte && depth == 8) {
            FrameSplitPairs8(du, dv, FrameSrcRow(v, 1, y), cw);
        } else if (interleaved) {
            FrameStoreRow<K>(du, FrameSrcRow(v, 1, y), cw, 2, 0, depth);
            FrameStoreRow<K>(dv, FrameSrcRow(v, 1, y), cw, 2, 1, depth);
        } else {
            FrameStoreRow<K>(du, FrameSrcRow(v, 1, y), cw, 1, 0, depth);
            FrameStoreRow<K>(dv, FrameSrcRow(v, 2, y), cw, 1, 0, depth);
        }
    }
    return true;
}

// The convertor, made when missing, aimed at format and sized w x h with its own buffer.
bool FrameConvertorReady(TRef<TFFVideoFormatConvertor>& c, int32_t format, int32_t w, int32_t h)
{
    if (!c)
        c = New<TFFVideoFormatConvertor>(-1, kFrameSwsFlags);
    c->SetTarget(format, kFrameSwsFlags);
    return c->SetSize(w, h);
}

// The bitmap of the bitmap copies: bitsPerPixel bits, writable rows, not larger than the frame.
bool FrameBitmapReady(TBitmap* bitmap, const AVFrame* frame, int32_t format,
                      int32_t bitsPerPixel)
{
    return bitmap && frame && format >= 0 &&
           bitmap->PixelFormat()->BitsPerPixel == bitsPerPixel &&
           FrameBitmapRow(bitmap, 0) != nullptr && frame->width >= bitmap->Width() &&
           frame->height >= bitmap->Height();
}

// The decoder formats whose bitmaps go through the video-range BT.601 converter. Full-range
// YUVJ420P is not among them: read as video range its blacks and whites would be clipped, so
// swscale, which knows its range, converts it.
bool IsFramePlanarFormat(int32_t format)
{
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_NV12 ||
           format == AV_PIX_FMT_YUV420P10LE || format == AV_PIX_FMT_P010LE;
}

// The shared BT.601 converter's arithmetic laid out in tables: the same float operations on
// the same values, in the same order, so every byte is the converter's own, without its
// per-pixel calls and divisions (a 12-megapixel frame took a third of a second through them).
struct TFrameBT601Tables {
    float Y[256], B[256], R[256], GCr[256], GCb[256];
    float CbScale, CrScale, GFromCr, GFromCb;  // the converter's, for the vector loop
};

const TFrameBT601Tables& FrameBT601()
{
    static const TFrameBT601Tables tables = [] {
        const SysFloatConvert::TYUVPixelConverter* c = SysFloatConvert::GetYUVConverter(0);
        TFrameBT601Tables t;
        for (int i = 0; i < 256; ++i) {
            const float y = (i - 16) / 219.0f, chroma = (i - 128) / 224.0f;  // video range
            t.Y[i] = y;
            t.B[i] = c->CbScale * chroma;
            t.R[i] = c->CrScale * chroma;
            t.GCr[i] = c->GFromCr * chroma;
            t.GCb[i] = c->GFromCb * chroma;
        }
        t.CbScale = c->CbScale;
        t.CrScale = c->CrScale;
        t.GFromCr = c->GFromCr;
        t.GFromCb = c->GFromCb;
        return t;
    }();
    return tables;
}

// x times 255, rounded to the nearest (halves to even) and clamped to a byte, as the
// converter writes it.
inline uint8_t FrameColorByte(float x)
{
#if defined(__SSE2__)
    const int32_t r = _mm_cvtss_si32(_mm_set_ss(x * 255.0f));  // rounds like nearbyint
#else
    const int32_t r = int32_t(std::nearbyint(x * 255.0f));
#endif
    return r <= 0 ? 0 : r >= 255 ? 255 : uint8_t(r);
}

// Pixels from .. to - 1 of a row from its 8-bit Y row and its chroma row's U and V (one sample
// for two pixels), each from (Y, U, V) to B, G, R (, 255) by the BT.601 video-range
// converter's arithmetic. The portable loop: the vector loop gives its bytes exactly.
void FrameYuvRowPortable(const uint8_t* py, const uint8_t* pu, const uint8_t* pv, uint8_t* row,
                         int32_t from, int32_t to, int32_t bytesPerPixel)
{
    const TFrameBT601Tables& t = FrameBT601();
    uint8_t* px = row + ptrdiff_t(from) * bytesPerPixel;
    for (int32_t x = from; x < to; ++x, px += bytesPerPixel) {
        const float luma = t.Y[py[x]];
        const uint8_t u = pu[x / 2], v = pv[x / 2];
        px[0] = FrameColorByte(luma + t.B[u]);
        px[1] = FrameColorByte(luma - t.GCr[v] - t.GCb[u]);
        px[2] = FrameColorByte(luma + t.R[v]);
        if (bytesPerPixel == 4)
            px[3] = 255;
    }
}

#define KOV_FRAME_AVX2 __attribute__((target("avx2")))

// The table entries of eight bytes, computed as the tables were (an int made float, less the
// offset, divided; a division is exact to the last bit, so lane and table agree).
KOV_FRAME_AVX2 inline __m256 FrameLevelsAvx2(__m128i bytes, int32_t offset, float range)
{
    const __m256i i = _mm256_sub_epi32(_mm256_cvtepu8_epi32(bytes), _mm256_set1_epi32(offset));
    return _mm256_div_ps(_mm256_cvtepi32_ps(i), _mm256_set1_ps(range));
}

// One channel of eight pixels: x times 255, rounded as the scalar conversion rounds (the same
// rounding mode), clamped to a byte and moved to its place in the pixel.
KOV_FRAME_AVX2 inline __m256i FrameChannelAvx2(__m256 x, int shift)
{
    const __m256i r = _mm256_cvtps_epi32(_mm256_mul_ps(x, _mm256_set1_ps(255.0f)));
    const __m256i c = _mm256_min_epi32(_mm256_max_epi32(r, _mm256_setzero_si256()),
                                       _mm256_set1_epi32(255));
    return _mm256_slli_epi32(c, shift);
}

// Eight 32-bit pixels from their lumas and the chroma terms of each pixel.
KOV_FRAME_AVX2 inline void FramePixelsAvx2(uint8_t* d, __m256 luma, __m256 b, __m256 gcr,
                                           __m256 gcb, __m256 r)
{
    __m256i out = _mm256_or_si256(FrameChannelAvx2(_mm256_add_ps(luma, b), 0),
                                  FrameChannelAvx2(_mm256_sub_ps(_mm256_sub_ps(luma, gcr), gcb),
                                                   8));
    out = _mm256_or_si256(out, FrameChannelAvx2(_mm256_add_ps(luma, r), 16));
    out = _mm256_or_si256(out, _mm256_set1_epi32(int32_t(0xFF000000u)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
}

// A row into 32-bit pixels sixteen at a time (eight chroma samples), with the portable loop's
// float operations in its order; the rest of the row by the portable loop.
KOV_FRAME_AVX2 void FrameYuvRow32Avx2(const uint8_t* py, const uint8_t* pu, const uint8_t* pv,
                                      uint8_t* row, int32_t w)
{
    const TFrameBT601Tables& t = FrameBT601();
    const __m256 cbScale = _mm256_set1_ps(t.CbScale), crScale = _mm256_set1_ps(t.CrScale);
    const __m256 gFromCr = _mm256_set1_ps(t.GFromCr), gFromCb = _mm256_set1_ps(t.GFromCb);
    const __m256i firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m256 cu = FrameLevelsAvx2(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pu + x / 2)), 128, 224.0f);
        const __m256 cv = FrameLevelsAvx2(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pv + x / 2)), 128, 224.0f);
        const __m256 b = _mm256_mul_ps(cbScale, cu), gcb = _mm256_mul_ps(gFromCb, cu);
        const __m256 r = _mm256_mul_ps(crScale, cv), gcr = _mm256_mul_ps(gFromCr, cv);
        const __m128i y16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(py + x));
        const __m256 y0 = FrameLevelsAvx2(y16, 16, 219.0f);
        const __m256 y1 = FrameLevelsAvx2(_mm_srli_si128(y16, 8), 16, 219.0f);
        FramePixelsAvx2(row + ptrdiff_t(x) * 4, y0, _mm256_permutevar8x32_ps(b, firstHalf),
                        _mm256_permutevar8x32_ps(gcr, firstHalf),
                        _mm256_permutevar8x32_ps(gcb, firstHalf),
                        _mm256_permutevar8x32_ps(r, firstHalf));
        FramePixelsAvx2(row + ptrdiff_t(x) * 4 + 32, y1, _mm256_permutevar8x32_ps(b, secondHalf),
                        _mm256_permutevar8x32_ps(gcr, secondHalf),
                        _mm256_permutevar8x32_ps(gcb, secondHalf),
                        _mm256_permutevar8x32_ps(r, secondHalf));
    }
    FrameYuvRowPortable(py, pu, pv, row, x, w, 4);
}

std::atomic<bool> FrameSimdAllowed{true};

bool FrameUseAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && FrameSimdAllowed.load(std::memory_order_relaxed);
}

// The 8-bit Y, U and V rows of a video-range decoder frame, row by row: the planar 8-bit
// layout is read where it lies, the others are brought to 8 bits (and split) into rows of
// its own, the bytes the plane copies would have made.
class TFrameYuvRows {
public:
    TFrameYuvRows(const TFrameSrcView& v, int32_t format, int32_t w)
        : FView(v), FFormat(format), FWidth(w), FChromaWidth(FrameHalf(w))
    {
        if (format != AV_PIX_FMT_YUV420P)
            FOwn.resize(size_t(w) + 2 * size_t(FChromaWidth));
    }
    // The frame holds the planes its format needs.
    bool Ready() const
    {
        return FView.Data[0] && FView.Data[1] &&
               (FFormat == AV_PIX_FMT_NV12 || FFormat == AV_PIX_FMT_P010LE || FView.Data[2]);
    }
    const uint8_t* Luma(int32_t y)
    {
        const uint8_t* s = FrameSrcRow(FView, 0, y);
        switch (FFormat) {
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_NV12: return s;
        case AV_PIX_FMT_YUV420P10LE:
            FrameStoreRow<TFrameSamples::Low10>(FOwn.data(), s, FWidth, 1, 0, 8);
            return FOwn.data();
        default:
            FrameStoreRow<TFrameSamples::High10>(FOwn.data(), s, FWidth, 1, 0, 8);
            return FOwn.data();
        }
    }
    // The U and V rows of chroma row cy.
    void Chroma(int32_t cy, const uint8_t*& u, const uint8_t*& v)
    {
        const uint8_t* s = FrameSrcRow(FView, 1, cy);
        if (FFormat == AV_PIX_FMT_YUV420P) {
            u = s;
            v = FrameSrcRow(FView, 2, cy);
            return;
        }
        // Rows of their own only for the layouts that have them (the planar 8-bit one has none).
        uint8_t* du = FOwn.data() + FWidth;
        uint8_t* dv = du + FChromaWidth;
        switch (FFormat) {
        case AV_PIX_FMT_NV12: FrameSplitPairs8(du, dv, s, FChromaWidth); break;
        case AV_PIX_FMT_YUV420P10LE:
            FrameStoreRow<TFrameSamples::Low10>(du, s, FChromaWidth, 1, 0, 8);
            FrameStoreRow<TFrameSamples::Low10>(dv, FrameSrcRow(FView, 2, cy), FChromaWidth, 1,
                                                0, 8);
            break;
        default:
            FrameStoreRow<TFrameSamples::High10>(du, s, FChromaWidth, 2, 0, 8);
            FrameStoreRow<TFrameSamples::High10>(dv, s, FChromaWidth, 2, 1, 8);
            break;
        }
        u = du;
        v = dv;
    }

private:
    TFrameSrcView FView;
    int32_t FFormat, FWidth, FChromaWidth;
    std::vector<uint8_t> FOwn;  // a luma row, then a U and a V row
};

// The common decoder formats into a 24- or 32-bit bitmap: 8-bit rows, then each pixel from
// (Y, U, V) to B, G, R by the BT.601 video-range converter's arithmetic.
bool FramePlanesToBitmap(TBitmap* bitmap, const AVFrame* frame, int32_t format,
                         int32_t bytesPerPixel)
{
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    if (w <= 0 || h <= 0)
        return false;
    TFrameYuvRows rows(FrameViewOf(frame), format, w);
    if (!rows.Ready())
        return false;
    const bool avx2 = bytesPerPixel == 4 && FrameUseAvx2();
    const uint8_t *pu = nullptr, *pv = nullptr;
    for (int32_t y = 0; y < h; ++y) {
        if (y % 2 == 0)
            rows.Chroma(y / 2, pu, pv);
        const uint8_t* py = rows.Luma(y);
        uint8_t* px = FrameBitmapRow(bitmap, y);
        if (avx2)
            FrameYuvRow32Avx2(py, pu, pv, px, w);
        else
            FrameYuvRowPortable(py, pu, pv, px, 0, w, bytesPerPixel);
    }
    return true;
}

// Any other format through the convertor into BGR24 or BGRA: straight into rows that lie
// top-down in one block with room to spare, else through its buffer row by row.
bool FrameConvertToBitmap(TBitmap* bitmap, const AVFrame* frame, int32_t format,
                          TRef<TFFVideoFormatConvertor>& convertor, int32_t bytesPerPixel)
{
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    const int32_t target = bytesPerPixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    if (!convertor)
        convertor = New<TFFVideoFormatConvertor>(-1, kFrameSwsFlags);
    convertor->SetTarget(target, kFrameSwsFlags);
    const bool sys = InheritsFrom(bitmap->BitmapClass(), BitmapClassOf<TSysBitmap>());
    const int32_t pitch = sys ? static_cast<TSysBitmap*>(bitmap)->Pitch() : 0;
    // swscale writes whole vectors past a row's last pixel: only rows padded to 64 bytes (each
    // row of the block owning its pitch) take its output straight.
    const int32_t paddedRow = (w * bytesPerPixel + 63) / 64 * 64;
    if (pitch >= paddedRow) {
        convertor->UseExternalBuffer(w, h);
        convertor->SetPlane(0, static_cast<TSysBitmap*>(bitmap)->ScanLine(0), pitch);
        return convertor->Convert(frame, format);
    }
    if (!convertor->SetSize(w, h) || !convertor->Convert(frame, format))
        return false;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(FrameBitmapRow(bitmap, y),
                    convertor->DstData()[0] + ptrdiff_t(y) * convertor->DstLinesize()[0],
                    size_t(w) * size_t(bytesPerPixel));
    return true;
}

bool FrameToBitmapOf(TBitmap* bitmap, const AVFrame* frame, int32_t format,
                     TRef<TFFVideoFormatConvertor>& convertor, int32_t bytesPerPixel)
{
    if (!FrameBitmapReady(bitmap, frame, format, bytesPerPixel * 8) || !LoadFFMpeg(0))
        return false;
    if (IsFramePlanarFormat(format))
        return FramePlanesToBitmap(bitmap, frame, format, bytesPerPixel);
    return FrameConvertToBitmap(bitmap, frame, format, convertor, bytesPerPixel);
}

}  // namespace

extern const std::array<uint16_t, 256> LumaTable = MakeFrameLumaTable();

void TYUVPlaneSet::Init(int32_t width, int32_t height)
{
    Own[0] = CreateSysBitmap(width, height, Y8);
    Own[1] = CreateSysBitmap(FrameHalf(width), FrameHalf(height), Y8);
    Own[2] = CreateSysBitmap(FrameHalf(width), FrameHalf(height), Y8);
    for (int i = 0; i < 3; ++i)
        Planes[i] = Own[i].Get();
    PlaneCount = 3;
    Width = width;
    Height = height;
    GreyLuma = false;
}

bool AVFrame2Tex(TYUVPlaneSet& planes, const AVFrame* frame, int32_t format,
                 TRef<TFFVideoFormatConvertor>& convertor)
{
    if (!frame || format < 0 || !planes.Planes[0])
        return false;
    // The grey plane takes 8-bit luma whatever its own 16 bits.
    const int32_t depth = planes.GreyLuma ? 8 : planes.Planes[0]->PixelFormat()->BitsPerPixel;
    KOV_ASSERT_MSG(depth == 8 || depth == 16, "not supported bpp for ffmpeg conversion");
    if (!FramePlanesReady(planes, frame, depth))
        return false;
    const TFrameSrcView src = FrameViewOf(frame);
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        if (depth == 8)
            return FrameCopyPlanes<TFrameSamples::Byte>(planes, src, false, depth);
        break;
    case AV_PIX_FMT_NV12:
        if (depth == 8)
            return FrameCopyPlanes<TFrameSamples::Byte>(planes, src, true, depth);
        break;
    case AV_PIX_FMT_YUV420P10LE:
        return FrameCopyPlanes<TFrameSamples::Low10>(planes, src, false, depth);
    case AV_PIX_FMT_P010LE:
        return FrameCopyPlanes<TFrameSamples::High10>(planes, src, true, depth);
    default:
        break;
    }
    const int32_t target = depth == 8 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV420P10LE;
    if (!LoadFFMpeg(0) || !FrameConvertorReady(convertor, target, planes.Width, planes.Height) ||
        !convertor->Convert(frame, format))
        return false;
    const TFrameSrcView converted = FrameViewOf(*convertor);
    return depth == 8 ? FrameCopyPlanes<TFrameSamples::Byte>(planes, converted, false, depth)
                      : FrameCopyPlanes<TFrameSamples::Low10>(planes, converted, false, depth);
}

bool LockYUVImage(TYUVImage* image, TYUVPlaneSet& planes)
{
    planes = TYUVPlaneSet();
    if (!image)
        return false;
    bool ok;
    if (image->PackedPlane || image->DirectPlane) {
        planes.PlaneCount = 1;
        planes.GreyLuma = !image->DirectPlane;
        planes.Planes[0] = image->LockPlane(image->DirectPlane ? 4 : 3);
        ok = planes.Planes[0] != nullptr;
    } else {
        planes.PlaneCount = 3;
        for (int i = 0; i < 3; ++i)
            planes.Planes[i] = image->LockPlane(i);
        ok = planes.Planes[0] && planes.Planes[1] && planes.Planes[2];
    }
    if (!ok) {
        UnlockYUVImage(image, planes);
        return false;
    }
    planes.Width = image->Width;
    planes.Height = image->Height;
    return true;
}

bool UnlockYUVImage(TYUVImage* image, TYUVPlaneSet& planes)
{
    bool ok = true;
    if (planes.PlaneCount == 1) {
        if (planes.Planes[0])
            ok = image->UnlockPlane(planes.GreyLuma ? 3 : 4, planes.Planes[0]);
    } else {
        for (int i = 0; i < 3; ++i)
            if (planes.Planes[i] && !image->UnlockPlane(i, planes.Planes[i]))
                ok = false;
    }
    for (TBitmap*& plane : planes.Planes)
        plane = nullptr;
    return ok;
}

bool FrameToYUVImage(TYUVImage* image, const AVFrame* frame, int32_t format,
                     TRef<TFFVideoFormatConvertor>& convertor)
{
    TYUVPlaneSet planes;
    if (!frame || format < 0 || !LockYUVImage(image, planes))
        return false;
    const bool ok = AVFrame2Tex(planes, frame, format, convertor);
    return UnlockYUVImage(image, planes) && ok;
}

bool FrameToBGRAImage(TYUVImage* image, const AVFrame* frame, int32_t format,
                      TRef<TFFVideoFormatConvertor>& convertor)
{
    TYUVPlaneSet planes;
    if (!frame || format < 0 || !LockYUVImage(image, planes))
        return false;
    bool ok = planes.PlaneCount == 1 && !planes.GreyLuma && planes.Width > 0 &&
              planes.Height > 0 && frame->width >= planes.Width &&
              frame->height >= planes.Height &&
              FramePlaneFits(planes.Planes[0], planes.Width, planes.Height, 4);
    const int32_t w = planes.Width, h = planes.Height;
    if (ok && (format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGBA ||
               format == AV_PIX_FMT_ARGB)) {
        ok = frame->data[0] != nullptr;
        for (int32_t y = 0; ok && y < h; ++y) {
            const uint8_t* s = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            uint8_t* d = FrameBitmapRow(planes.Planes[0], y);
            if (format == AV_PIX_FMT_BGRA) {
                std::memcpy(d, s, size_t(w) * 4);
                continue;
            }
            for (int32_t x = 0; x < w; ++x, s += 4, d += 4) {
                const uint8_t p0 = s[0], p1 = s[1], p2 = s[2], p3 = s[3];
                if (format == AV_PIX_FMT_RGBA) {  // R G B A -> B G R A
                    d[0] = p2, d[1] = p1, d[2] = p0, d[3] = p3;
                } else {  // A R G B -> B G R A
                    d[0] = p3, d[1] = p2, d[2] = p1, d[3] = p0;
                }
            }
        }
    } else if (ok) {
        ok = LoadFFMpeg(0) && FrameConvertorReady(convertor, AV_PIX_FMT_BGRA, w, h) &&
             convertor->Convert(frame, format);
        for (int32_t y = 0; ok && y < h; ++y)
            std::memcpy(FrameBitmapRow(planes.Planes[0], y),
                        convertor->DstData()[0] + ptrdiff_t(y) * convertor->DstLinesize()[0],
                        size_t(w) * 4);
    }
    return UnlockYUVImage(image, planes) && ok;
}

void SetFrameBitmapSimd(bool on)
{
    FrameSimdAllowed.store(on, std::memory_order_relaxed);
}

bool FrameToBitmap24(TBitmap* bitmap, const AVFrame* frame, int32_t format,
                     TRef<TFFVideoFormatConvertor>& convertor)
{
    return FrameToBitmapOf(bitmap, frame, format, convertor, 3);
}

bool FrameToBitmap32(TBitmap* bitmap, const AVFrame* frame, int32_t format,
                     TRef<TFFVideoFormatConvertor>& convertor)
{
    return FrameToBitmapOf(bitmap, frame, format, convertor, 4);
}

}  // namespace kov
