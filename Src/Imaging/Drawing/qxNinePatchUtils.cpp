// qxNinePatchUtils - nine-patch pictures.
#include "qxNinePatchUtils.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

namespace {

// The four grid lines of one axis over lo..hi with margins m1 (start) and m2 (end); when the
// margins overlap both inner lines meet in the middle.
void NinePatchLines(int32_t lo, int32_t hi, int32_t m1, int32_t m2, int32_t lines[4])
{
    // A negative margin is none.
    m1 = std::max(m1, 0);
    m2 = std::max(m2, 0);
    const int64_t mid = std::clamp<int64_t>((int64_t(lo) + m1 + hi - m2) / 2, lo, hi);
    lines[0] = lo;
    lines[1] = int32_t(std::min<int64_t>(int64_t(lo) + m1, mid));
    lines[2] = int32_t(std::max<int64_t>(int64_t(hi) - m2, mid));
    lines[3] = hi;
}

// One destination coordinate's two source positions and the share of the second, 16.16.
struct TNineTap {
    int32_t A = 0, B = 0, Weight = 0;
};

// Position i of a destination cell of dstSize mapped onto a source cell.
TNineTap NinePatchTap(int32_t i, int32_t dstSize, int32_t srcFirst, int32_t srcSize)
{
    // Maps the first and last destination pixels exactly onto the first and last source pixels.
    // With dstSize 5 and srcSize 3, i = 1 gives s = 0.5, so A is 0, B is 1 and Weight 32768. A
    // one-pixel cell takes the first source pixel, which also avoids dividing by zero.
    const double s = dstSize > 1 ? double(i) * (srcSize - 1) / (dstSize - 1) : 0.0;
    const int32_t a = std::min(int32_t(s), srcSize - 1);
    // B stops at the cell's last pixel, so a stretched cell never mixes in its neighbour. A whole
    // position yields Weight -1, since lround(-0.5) rounds away from zero; the rounding in Bilerp
    // absorbs it.
    return {srcFirst + a, srcFirst + std::min(a + 1, srcSize - 1),
            int32_t(std::lround((s - std::trunc(s)) * 65536 - 0.5))};
}

// Bilinear mix of four pixels with 16.16 weights. The rows are mixed at full precision and the
// result rounded once: truncating after each pass would lose up to two levels per channel.
TFColorA Bilerp(TFColorA a, TFColorA b, TFColorA c, TFColorA d, int32_t wx, int32_t wy)
{
    auto ch = [wx, wy](int64_t p, int64_t q, int64_t r, int64_t s) {
        // Each pass adds 16 fraction bits, so 64-bit arithmetic is required. Mixing 0 and 255 at
        // wx 32768 in both rows gives 127.5, which the added half turns into 128.
        const int64_t top = (p << 16) + (q - p) * wx;
        const int64_t bottom = (r << 16) + (s - r) * wx;
        const int64_t v = (top << 16) + (bottom - top) * wy;  // 32 fraction bits
        return uint8_t(std::clamp<int64_t>((v + (int64_t(1) << 31)) >> 32, 0, 255));
    };
    return {ch(a.b, b.b, c.b, d.b), ch(a.g, b.g, c.g, d.g), ch(a.r, b.r, c.r, d.r),
            ch(a.a, b.a, c.a, d.a)};
}

// Goes through BlendRow32Over so that stretched and filled cells composite by the same formula as
// unscaled ones.
void BlendPixel(TFColorA& d, TFColorA s)
{
    BlendRow32Over(&d, &s, 1);
}

}  // namespace

// The result does not report failure: false means the picture was loaded but its centre cell holds
// more than one colour. True covers a uniform centre, an empty centre and an empty record (null
// bitmap, or a rect that misses it). The margins count from the edges of rect after it is clipped
// to the bitmap.
bool NinePatchLoadRect(TNinePatch& record, const TBitmap* bitmap, const TRect& rect,
                       int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    record = TNinePatch();
    if (!bitmap)
        return true;
    const TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0),
                  std::min(rect.Right, bitmap->Width()), std::min(rect.Bottom, bitmap->Height())};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return true;
    // The record keeps its own A8R8G8B8 copy, the format NinePatchDrawRect asserts, so Bounds
    // starts at 0, 0 wherever rect lay in the bitmap.
    TRef<TSysBitmap> copy = CreateSysBitmap(r.Width(), r.Height(), A8R8G8B8);
    copy->CopyRect({0, 0, r.Width(), r.Height()}, bitmap, {r.Left, r.Top}, 0);
    record.Bitmap = copy;
    record.Bounds = {0, 0, r.Width(), r.Height()};
    record.Margins = {left, top, right, bottom};
    int32_t xs[4], ys[4];
    NinePatchLines(0, r.Width(), left, right, xs);
    NinePatchLines(0, r.Height(), top, bottom, ys);
    // Without a centre cell there is no pixel to compare, and the flag stays clear.
    if (xs[2] <= xs[1] || ys[2] <= ys[1])
        return true;
    const TFColorA first = copy->Row32(ys[1])[xs[1]];
    for (int32_t y = ys[1]; y < ys[2]; ++y) {
        const TFColorA* row = copy->Row32(y);
        for (int32_t x = xs[1]; x < xs[2]; ++x)
            if (row[x].b != first.b || row[x].g != first.g || row[x].r != first.r ||
                row[x].a != first.a)
                return false;
    }
    // Bit 0 lets NinePatchDrawRect fill the centre with one colour. It holds only for these Bounds
    // and Margins, so changing either calls for loading again.
    record.Flags |= 1;
    return true;
}

bool NinePatchLoad(TNinePatch& record, const TBitmap* bitmap, int32_t left, int32_t top,
                   int32_t right, int32_t bottom)
{
    // Tested here as well because the size is read from bitmap before NinePatchLoadRect could test
    // it.
    if (!bitmap) {
        record = TNinePatch();
        return true;
    }
    return NinePatchLoadRect(record, bitmap, {0, 0, bitmap->Width(), bitmap->Height()}, left, top,
                             right, bottom);
}

// Loading null resets the whole record, which drops its reference to the picture; drawing it
// afterwards does nothing.
void NinePatchFree(TNinePatch& record)
{
    NinePatchLoad(record, nullptr, 0, 0, 0, 0);
}

void NinePatchDraw(TSysBitmap* dest, const TRect& destRect, const TNinePatch& record)
{
    NinePatchDrawRect(dest, destRect, destRect, record);
}

// The grid is laid over the whole destRect and clipRect only limits which pixels are written, so
// redrawing a part samples the picture just as a full draw does.
void NinePatchDrawRect(TSysBitmap* dest, const TRect& destRect, const TRect& clipRect,
                       const TNinePatch& record)
{
    KOV_ASSERT_MSG(dest && dest->PixelFormat() == A8R8G8B8,
                   "qxNinePatchUtils: destination is not A8R8G8B8");
    if (!record.Bitmap)
        return;
    const TSysBitmap* src = record.Bitmap.Get();
    KOV_ASSERT_MSG(src->PixelFormat() == A8R8G8B8, "qxNinePatchUtils: picture is not A8R8G8B8");
    const TRect clip{std::max({destRect.Left, clipRect.Left, 0}),
                     std::max({destRect.Top, clipRect.Top, 0}),
                     std::min({destRect.Right, clipRect.Right, dest->Width()}),
                     std::min({destRect.Bottom, clipRect.Bottom, dest->Height()})};
    // Also guarantees a non-empty destRect, which NinePatchLines relies on below.
    if (clip.Right <= clip.Left || clip.Bottom <= clip.Top)
        return;
    const TRect& m = record.Margins;
    int32_t dx[4], dy[4], sx[4], sy[4];
    // Source and destination use the same margins, so corners normally keep their size and the
    // other cells stretch. Where destRect is too small for both margins the lines meet, and the
    // corners are shrunk as well.
    NinePatchLines(destRect.Left, destRect.Right, m.Left, m.Right, dx);
    NinePatchLines(destRect.Top, destRect.Bottom, m.Top, m.Bottom, dy);
    NinePatchLines(record.Bounds.Left, record.Bounds.Right, m.Left, m.Right, sx);
    NinePatchLines(record.Bounds.Top, record.Bounds.Bottom, m.Top, m.Bottom, sy);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const int32_t dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
            const int32_t sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            // Zero margins and overlapping ones leave cells without pixels on either side; these
            // draw nothing.
            if (dw < 1 || dh < 1 || sw < 1 || sh < 1)
                continue;
            const int32_t x0 = std::max(dx[col], clip.Left), x1 = std::min(dx[col + 1], clip.Right);
            const int32_t y0 = std::max(dy[row], clip.Top), y1 = std::min(dy[row + 1], clip.Bottom);
            if (x1 <= x0 || y1 <= y0)
                continue;
            // A uniform centre needs no sampling: transparent is skipped, opaque is stored
            // directly and anything between is blended.
            if (row == 1 && col == 1 && (record.Flags & 1)) {
                const TFColorA c = src->Row32(sy[1])[sx[1]];
                if (c.a == 0)
                    continue;
                for (int32_t y = y0; y < y1; ++y) {
                    TFColorA* d = dest->Row32(y);
                    for (int32_t x = x0; x < x1; ++x) {
                        if (c.a == 255)
                            d[x] = c;
                        else
                            BlendPixel(d[x], c);
                    }
                }
                continue;
            }
            // Unscaled cells blend whole row runs; adding x0 - dx and y - dy skips the source
            // pixels that clipping cut off.
            if (dw == sw && dh == sh) {
                for (int32_t y = y0; y < y1; ++y)
                    BlendRow32Over(dest->Row32(y) + x0,
                                   src->Row32(sy[row] + y - dy[row]) + sx[col] + x0 - dx[col],
                                   x1 - x0);
                continue;
            }
            // Columns of the clipped part only: a cell may be far larger than the bitmap.
            std::vector<TNineTap> cols(size_t(x1 - x0));
            // Column taps are the same for every row, so they are worked out once per cell.
            // Positions count from the cell's own edge, not the clipped one, to keep the scaling
            // independent of the clip.
            for (int32_t x = x0; x < x1; ++x)
                cols[size_t(x - x0)] = NinePatchTap(x - dx[col], dw, sx[col], sw);
            for (int32_t y = y0; y < y1; ++y) {
                const TNineTap ty = NinePatchTap(y - dy[row], dh, sy[row], sh);
                const TFColorA* ra = src->Row32(ty.A);
                const TFColorA* rb = src->Row32(ty.B);
                TFColorA* d = dest->Row32(y);
                for (int32_t x = x0; x < x1; ++x) {
                    const TNineTap& tx = cols[size_t(x - x0)];
                    BlendPixel(d[x], Bilerp(ra[tx.A], ra[tx.B], rb[tx.A], rb[tx.B], tx.Weight,
                                            ty.Weight));
                }
            }
        }
}

TRef<TImage> ImageFromBitmap(TBitmap* bitmap, bool ownsBitmap, const UnicodeString& name)
{
    return CreateImageFromBitmap(bitmap, ownsBitmap, name);
}

// Items holds spare slots beyond Count and grows 4, 8, 16 and so on. Growing may move the records,
// so keep the returned index rather than a reference.
int32_t NinePatchListAppend(TNinePatchList& list)
{
    if (list.Count >= list.Capacity())
        list.Items.resize(list.Items.empty() ? 4 : list.Items.size() * 2);
    KOV_ASSERT_MSG(list.Count < list.Capacity(), "qxNinePatchUtils: the list cannot grow");
    // A reused slot must start empty, whatever it held before.
    list.Items[size_t(list.Count)] = TNinePatch();
    return list.Count++;
}

// Releases the pictures but leaves Items at its size, so later appends reuse the slots.
void NinePatchListClear(TNinePatchList& list)
{
    for (int32_t i = list.Count - 1; i >= 0; --i)
        NinePatchFree(list.Items[size_t(i)]);
    list.Count = 0;
}

TRef<TImage> CreateNinePatchBitmap(int32_t width, int32_t height,
                                   std::span<const TNinePatch> records, int32_t count,
                                   const UnicodeString& name)
{
    if (width < 1 || height < 1)
        return {};
    TRef<TSysBitmap> bitmap = CreateSysBitmap(width, height, A8R8G8B8);
    // A count of 0 or less means all records, and a larger one is cut to the span. Records are
    // drawn in order, later ones over earlier ones.
    const size_t n = count <= 0 ? records.size() : std::min(records.size(), size_t(count));
    for (size_t i = 0; i < n; ++i)
        NinePatchDraw(bitmap.Get(), {0, 0, width, height}, records[i]);
    return ImageFromBitmap(bitmap.Get(), true, name);
}

TRef<TImage> CreateNinePatchListBitmap(int32_t width, int32_t height, const TNinePatchList& list,
                                       const UnicodeString& name)
{
    // An empty list still yields an image of the requested size, with no patch drawn on it.
    if (list.Count <= 0)
        return CreateNinePatchBitmap(width, height, {}, 0, name);
    // The span ends at Count because the slots after it are only spare capacity.
    return CreateNinePatchBitmap(width, height,
                                 std::span<const TNinePatch>(list.Items.data(), size_t(list.Count)),
                                 list.Count, name);
}

}  // namespace kov
