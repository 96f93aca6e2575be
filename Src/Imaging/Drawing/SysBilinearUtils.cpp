// SysBilinearUtils - bilinear stretching of 8-, 24- and 32-bit bitmaps in 8-bit fixed point.
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysBitmapAlphaUtils.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kov {

namespace {

// A horizontal map entry: the first source pixel of the pair and the share (0..256) of the
// second. The index is 32 bits wide: rows may be wider than 65536 pixels.
struct TBilinearTap {
    uint32_t Index;
    int32_t Weight;
};

using TBilinearRowFunc = void (*)(uint8_t* dest, const uint8_t* source, const TBilinearTap* map,
                                  int32_t count);

// Working memory of one stretch: the row mixed from two source rows, and the horizontal map with
// the widths it was built for. The widths start at -1, which matches no real bitmap.
struct TBilinearRowContext {
    TBilinearRowFunc Row = nullptr;
    std::vector<uint8_t> Buffer;
    std::vector<TBilinearTap> Map;
    int32_t MapSourceWidth = -1;
    int32_t MapDestWidth = -1;
};

// Rounds bits up to whole bytes: 8 gives 1, 17 and 24 give 3, 25 gives 4.
inline int32_t BilinearBytesPerPixel(int32_t bits) { return (std::max(bits, 1) - 1) / 8 + 1; }

// Reads the pixel after Index even when the weight is 0, so each map entry must leave room for a
// second pixel. With 200 and 100 at weight 64 the change is -6400 >> 8 = -25 and the result 175;
// weight 256 gives the second pixel exactly.
template <int B>
void BilinearResampleRow(uint8_t* d, const uint8_t* s, const TBilinearTap* map, int32_t n)
{
    for (int32_t i = 0; i < n; ++i, d += B) {
        const uint8_t* a = s + size_t(map[i].Index) * B;
        const int32_t w = map[i].Weight;
        for (int c = 0; c < B; ++c)
            d[c] = uint8_t(a[c] + ((w * (a[c + B] - a[c])) >> 8));  // floor, also below 0
    }
}

// Ignores the map and is right only when source and destination have the same width.
template <int B>
void BilinearCopyRow(uint8_t* d, const uint8_t* s, const TBilinearTap*, int32_t n)
{
    std::memcpy(d, s, size_t(n) * B);
}

// For a source one pixel wide: that pixel is repeated across the row and no second pixel is read.
template <int B>
void BilinearFillRow(uint8_t* d, const uint8_t* s, const TBilinearTap*, int32_t n)
{
    for (int32_t i = 0; i < n; ++i, d += B)
        std::memcpy(d, s, B);
}

// Corner to corner: destination pixel 0 is source pixel 0, pixel n - 1 is source pixel m - 1.
void BuildBilinearMap(std::vector<TBilinearTap>& map, int32_t n, int32_t m)
{
    map.resize(size_t(n));
    // A single destination pixel has no distance to divide by, so its step is 0. Stretching 3
    // pixels to 5 gives step 0.5 and the entries (0, 0), (0, 128), (1, 0), (1, 128) and (1, 256).
    const double step = n < 2 ? 0.0 : double(m - 1) / double(n - 1);
    for (int32_t i = 0; i < n; ++i) {
        const double x = i * step;
        uint32_t index = uint32_t(x);
        int32_t weight = int32_t(std::nearbyint((x - std::floor(x)) * 256.0));
        // Rounding must never make a pair start at the last pixel: its second tap would read
        // past the row.
        if (m > 1 && index > uint32_t(m - 2)) {
            // The last pixel is expressed as the second of the final pair at full weight, which
            // gives the same value without reading past the row.
            index = uint32_t(m - 2);
            weight = 256;
        }
        map[size_t(i)] = {index, weight};
    }
    // The last destination pixel is exactly the last source pixel. A one-pixel destination
    // takes the first, as the vertical pass does.
    if (m > 1 && n > 1)
        map[size_t(n) - 1] = {uint32_t(m - 2), 256};
}

// Mixes two source rows into the buffer first, then resamples that row horizontally through
// ctx.Row, which the caller must have set.
void BilinearResampleRows(TBilinearRowContext& ctx, const TBitmapParams& d, const TBitmapParams& s)
{
    if (d.Width < 1 || d.Height < 1 || s.Width < 1 || s.Height < 1)
        return;
    const int32_t bpp = BilinearBytesPerPixel(s.BitsPerPixel);
    // For a one-pixel row the second half of the buffer stays zero; its map weight is 0, so it
    // does not affect the result.
    const size_t rowBytes = size_t(s.Width) * size_t(bpp);
    // A two-tap read of a one-pixel row stays inside the buffer.
    const size_t need = s.Width == 1 ? 2 * rowBytes : rowBytes;
    if (ctx.Buffer.size() < need)
        ctx.Buffer.resize(need, 0);
    // The map depends only on the two widths, so it is built once and serves all rows.
    if (ctx.Map.empty() || ctx.MapSourceWidth != s.Width || ctx.MapDestWidth != d.Width) {
        BuildBilinearMap(ctx.Map, d.Width, s.Width);
        ctx.MapSourceWidth = s.Width;
        ctx.MapDestWidth = d.Width;
    }
    const double f = d.Height < 2 ? 0.0 : double(s.Height - 1) / double(d.Height - 1);
    for (int32_t r = 0; r < d.Height; ++r) {
        // With a single source row all destination rows are alike: row 0 fills the buffer and the
        // later ones reuse it in the else branch.
        if (r == 0 || s.Height > 1) {
            const double y = r * f;
            // The distance from row k towards row k2 in 256ths. Stretching 3 rows to 5,
            // destination row 1 lies at y 0.5 and mixes rows 0 and 1 with w 128.
            const int32_t w = int32_t(std::nearbyint((y - std::floor(y)) * 256.0));
            const int32_t k = std::min(int32_t(y), s.Height - 1);
            // The last row has no successor and is paired with itself.
            const int32_t k2 = k < s.Height - 1 ? k + 1 : k;
            // A row that falls exactly on a source row is read directly. The buffer is still
            // filled for a one-row source, because later rows reuse it, and for a one-pixel width,
            // because a two-tap read needs the spare pixel.
            if (w > 0 || s.Height == 1 || s.Width == 1) {
                BlendRows(ctx.Buffer.data(), s.Rows[size_t(k2)], s.Rows[size_t(k)],
                          int32_t(rowBytes), w);
                ctx.Row(d.Rows[size_t(r)], ctx.Buffer.data(), ctx.Map.data(), d.Width);
            } else {
                ctx.Row(d.Rows[size_t(r)], s.Rows[size_t(k)], ctx.Map.data(), d.Width);
            }
        } else {
            ctx.Row(d.Rows[size_t(r)], ctx.Buffer.data(), ctx.Map.data(), d.Width);
        }
    }
}

template <int B>
void StretchBilinearOf(const TBitmapParams& d, const TBitmapParams& s)
{
    if (d.Width < 1 || d.Height < 1 || s.Width < 1 || s.Height < 1)
        return;
    TBilinearRowContext ctx;
    if (s.Height == 1) {
        // One source row: resampled once, then copied into every destination row.
        std::vector<uint8_t> buffer;
        // The rows of line point into buffer, which therefore has to live until the second pass
        // has copied them.
        TBitmapParams line;
        AllocBitmapParams(line, d.Width, 1, s.BitsPerPixel, buffer);
        ctx.Row = &BilinearResampleRow<B>;
        BilinearResampleRows(ctx, line, s);
        TBilinearRowContext copy;
        copy.Row = &BilinearCopyRow<B>;
        BilinearResampleRows(copy, d, line);
        return;
    }
    // Equal widths are tested first, so one pixel to one pixel is a copy. The general loop is left
    // for sources at least two pixels wide, which its two-tap reads from source rows require.
    ctx.Row = d.Width == s.Width ? &BilinearCopyRow<B>
              : s.Width == 1     ? &BilinearFillRow<B>
                                 : &BilinearResampleRow<B>;
    BilinearResampleRows(ctx, d, s);
}

// The bit range has to match the byte count of the template that follows, or rows would be stepped
// with the wrong pixel size.
void BilinearCheckBits(const TBitmapParams& d, const TBitmapParams& s, int32_t lo, int32_t hi)
{
    KOV_ASSERT(d.BitsPerPixel >= lo && d.BitsPerPixel <= hi && s.BitsPerPixel >= lo &&
               s.BitsPerPixel <= hi);
}

// The part of rect inside the bitmap, as rows starting at its left edge; rowOf(y) gives the
// bitmap's row y (the two bitmap kinds keep their rows differently).
template <class TRowOf>
void BilinearParamsOfRect(TBitmapParams& params, const TBitmap* bitmap, const TRect& rect,
                          TRowOf rowOf)
{
    // Only the source rectangle is cut. The caller sees the reduced size in params, and a
    // rectangle wholly outside gives size 0, which the stretch functions treat as nothing to do.
    const TRect r = IntersectRect(rect, {0, 0, bitmap->Width(), bitmap->Height()});
    params.BitsPerPixel = bitmap->PixelFormat()->BitsPerPixel;
    params.Rows.clear();
    if (r.IsEmpty()) {
        params.Width = params.Height = 0;
        return;
    }
    params.Width = r.Width();
    params.Height = r.Height();
    // The rows start at the rectangle's left edge, so later code can count pixels from 0.
    const size_t offset = size_t(r.Left) * size_t(bitmap->BytesPerPixel());
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        params.Rows.push_back(rowOf(y) + offset);
}

}  // namespace

// Only row pointers are taken, not pixels, so params may be used only while the bitmap keeps its
// memory. Writing through the rows changes the bitmap.
void GetBitmapParams(TBitmapParams& params, const TSysBitmap* bitmap)
{
    params.Width = bitmap->Width();
    params.Height = bitmap->Height();
    params.BitsPerPixel = bitmap->PixelFormat()->BitsPerPixel;
    params.Rows = bitmap->GetScanLines();
}

void GetBitmapParamsRect(TBitmapParams& params, const TSysBitmap* bitmap, const TRect& rect)
{
    BilinearParamsOfRect(params, bitmap, rect,
                         [bitmap](int32_t y) { return bitmap->ScanLine(y); });
}

void GetDirectBitmapParams(TBitmapParams& params, const TDirectBitmap* bitmap)
{
    GetDirectBitmapParamsRect(params, bitmap, {0, 0, bitmap->Width(), bitmap->Height()});
}

void GetDirectBitmapParamsRect(TBitmapParams& params, const TDirectBitmap* bitmap,
                               const TRect& rect)
{
    BilinearParamsOfRect(params, bitmap, rect, [bitmap](int32_t y) { return bitmap->Row(y); });
}

// Tries the two known bitmap kinds in turn. Another kind or a null pointer answers false and
// leaves params unchanged.
bool GetBitmapParamsOf(TBitmapParams& params, const TBitmap* bitmap)
{
    if (auto* sys = dynamic_cast<const TSysBitmap*>(bitmap)) {
        GetBitmapParams(params, sys);
        return true;
    }
    if (auto* direct = dynamic_cast<const TDirectBitmap*>(bitmap)) {
        GetDirectBitmapParams(params, direct);
        return true;
    }
    return false;
}

// Rows are packed without padding: 5 pixels of 24 bits take 15 bytes, so row 2 starts at byte 30.
// The pointers refer to the caller's buffer and become invalid when it is resized or destroyed.
// Negative sizes count as 0.
void AllocBitmapParams(TBitmapParams& params, int32_t width, int32_t height,
                       int32_t bitsPerPixel, std::vector<uint8_t>& buffer)
{
    params.Width = std::max(width, 0);
    params.Height = std::max(height, 0);
    params.BitsPerPixel = std::max(bitsPerPixel, 1);
    const size_t rowBytes = size_t(params.Width) * size_t(BilinearBytesPerPixel(params.BitsPerPixel));
    buffer.assign(rowBytes * size_t(params.Height), 0);
    params.Rows.resize(size_t(params.Height));
    for (int32_t y = 0; y < params.Height; ++y)
        params.Rows[size_t(y)] = buffer.data() + rowBytes * size_t(y);
}

void StretchBilinear8(const TBitmapParams& dest, const TBitmapParams& source)
{
    BilinearCheckBits(dest, source, 1, 8);
    StretchBilinearOf<1>(dest, source);
}

void StretchBilinear24(const TBitmapParams& dest, const TBitmapParams& source)
{
    BilinearCheckBits(dest, source, 17, 24);
    StretchBilinearOf<3>(dest, source);
}

// All four bytes are interpolated alike, alpha included; colours are not weighted by alpha.
void StretchBilinear32(const TBitmapParams& dest, const TBitmapParams& source)
{
    BilinearCheckBits(dest, source, 25, 32);
    StretchBilinearOf<4>(dest, source);
}

// Formats are compared by pointer, so both bitmaps must share the same format object and the
// source's bit depth then holds for both. True means the format was handled; a bitmap with an
// empty side also gives true although nothing is written.
bool StretchBitmapBilinear(TBitmap* dest, const TBitmap* source)
{
    if (!dest || !source || dest->PixelFormat() != source->PixelFormat())
        return false;
    TBitmapParams d, s;
    if (!GetBitmapParamsOf(d, dest) || !GetBitmapParamsOf(s, source))
        return false;
    switch (source->PixelFormat()->BitsPerPixel) {
    case 8: StretchBilinear8(d, s); return true;
    case 24: StretchBilinear24(d, s); return true;
    case 32: StretchBilinear32(d, s); return true;
    default: return false;
    }
}

}  // namespace kov
