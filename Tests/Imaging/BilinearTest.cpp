/*
 * Tests the bilinear stretch and the alpha helpers UnpremultiplyBitmap32, AlphaFromBlackWhite and
 * BlendRows on in-memory bitmaps. BilinearBitmap makes a repeatable noise source, the stretch
 * fills a second bitmap, and BilinearReference recomputes each output byte in doubles for
 * comparison within a tolerance. Where the rounding itself matters, the expected bytes are written
 * out by hand and compared exactly. The tests share no state and can run in any order.
 */
#include "KovTest.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysBitmapAlphaUtils.h"
#include "SysPixelFormat.h"
#include <cmath>
#include <cstring>

namespace kov {
namespace {

// The unsigned arithmetic wraps by definition, so the same seed, size and format give the same
// pixels on every run. Bytes after the last pixel of a row are not written.
TRef<TSysBitmap> BilinearBitmap(int32_t w, int32_t h, TPixelFormat* f, uint32_t seed)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, f);
    uint32_t x = seed;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = b->ScanLine(y);
        for (int32_t i = 0; i < w * b->BytesPerPixel(); ++i) {
            x = x * 1103515245u + 12345u;
            // The low bits of such a generator repeat after very short cycles (bit 0 just
            // alternates), so bits 16 to 23 are used.
            row[i] = uint8_t(x >> 16);
        }
    }
    return b;
}

// The stretch by its definition, in doubles: corner to corner, then each byte the weighted
// mix of its two taps per direction (8-bit weights, so results may differ by one).
uint8_t BilinearReference(const TSysBitmap* s, int32_t dw, int32_t dh, int32_t x, int32_t y,
                          int32_t c)
{
    const int32_t bpp = s->BytesPerPixel();
    // From 13 to 40 wide the step is 12 / 39, so x = 39 lands on source pixel 12, the last. A
    // destination one pixel wide takes position 0, which also avoids dividing by zero.
    const double fx = dw < 2 ? 0 : double(s->Width() - 1) / (dw - 1) * x;
    const double fy = dh < 2 ? 0 : double(s->Height() - 1) / (dh - 1) * y;
    const int32_t x0 = std::min(int32_t(fx), s->Width() - 1), y0 = std::min(int32_t(fy), s->Height() - 1);
    // At the right or bottom edge both taps are the last pixel, so no read leaves the source.
    const int32_t x1 = std::min(x0 + 1, s->Width() - 1), y1 = std::min(y0 + 1, s->Height() - 1);
    const double wx = fx - x0, wy = fy - y0;
    auto at = [&](int32_t px, int32_t py) { return double(s->ScanLine(py)[px * bpp + c]); };
    const double top = at(x0, y0) + wx * (at(x1, y0) - at(x0, y0));
    const double bottom = at(x0, y1) + wx * (at(x1, y1) - at(x0, y1));
    return uint8_t(std::lround(top + wy * (bottom - top)));
}

TEST(Bilinear, StretchesEveryPixelSizeCloseToItsDefinition)
{
    struct Case {
        TPixelFormat* const* Format;
        int32_t SW, SH, DW, DH;
        const char* Why;
    };
    const Case cases[] = {
        {&Y8, 13, 7, 40, 23, "8 bits, enlarging"},
        {&R8G8B8, 40, 23, 13, 7, "24 bits, reducing"},
        {&A8R8G8B8, 17, 9, 17, 30, "32 bits, same width: rows copied"},
        {&A8R8G8B8, 1, 9, 5, 4, "one pixel wide: filled"},
        {&R8G8B8, 9, 1, 20, 5, "one row high: resampled once"},
        {&A8R8G8B8, 1, 1, 6, 3, "one pixel fills everything"},
        {&Y8, 5, 5, 1, 1, "down to one pixel: the first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = BilinearBitmap(c.SW, c.SH, *c.Format, uint32_t(c.SW * 31 + c.DW));
        auto d = CreateSysBitmap(c.DW, c.DH, *c.Format);
        ASSERT_TRUE(StretchBitmapBilinear(d.Get(), s.Get()));
        int bad = 0;
        for (int32_t y = 0; y < c.DH; ++y)
            for (int32_t x = 0; x < c.DW; ++x)
                for (int32_t k = 0; k < d->BytesPerPixel(); ++k) {
                    const int want = BilinearReference(s.Get(), c.DW, c.DH, x, y, k);
                    const int got = d->ScanLine(y)[x * d->BytesPerPixel() + k];
                    // bad++ runs only for a byte that is off by more than 2, so a broken stretch
                    // reports five bytes and not thousands.
                    if (std::abs(want - got) > 2 && bad++ < 5)
                        ADD_FAILURE() << x << "," << y << "." << k << ": " << got << " vs " << want;
                }
    }
}

TEST(Bilinear, ExactCasesOfTheFixedPointRules)
{
    // Two pixels a, b to three: a, a + floor((b - a) / 2), b.
    auto s = CreateSysBitmap(2, 1, R8G8B8);
    const uint8_t src[6] = {10, 200, 7, 250, 3, 7};
    std::memcpy(s->ScanLine(0), src, 6);
    auto d = CreateSysBitmap(3, 2, R8G8B8);
    ASSERT_TRUE(StretchBitmapBilinear(d.Get(), s.Get()));
    // The middle pixel tells floor from truncation: 10 + 240 / 2 = 130, but 200 + floor(-197 / 2)
    // = 200 - 99 = 101, where truncation would give 102.
    const uint8_t want[9] = {10, 200, 7, 130, 101, 7, 250, 3, 7};
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(d->ScanLine(y), want, 9), 0) << y;
    // Equal sizes copy exactly.
    auto same = BilinearBitmap(11, 5, A8R8G8B8, 9);
    auto copy = CreateSysBitmap(11, 5, A8R8G8B8);
    ASSERT_TRUE(StretchBitmapBilinear(copy.Get(), same.Get()));
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::memcmp(copy->ScanLine(y), same->ScanLine(y), 44), 0);
}

TEST(Bilinear, RefusesMismatchedOrUnsupportedFormats)
{
    struct Case {
        TPixelFormat* const* Dest;
        TPixelFormat* const* Source;
        const char* Why;
    };
    const Case cases[] = {
        {&R8G8B8, &A8R8G8B8, "different formats"},
        {&B5G6R5, &B5G6R5, "16 bits"},
        {&A16R16G16B16, &A16R16G16B16, "64 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = BilinearBitmap(4, 4, *c.Source, 3);
        auto d = CreateSysBitmap(8, 8, *c.Dest);
        EXPECT_FALSE(StretchBitmapBilinear(d.Get(), s.Get()));
        // A refusal must come before any write; the check counts on a new bitmap starting zeroed.
        for (int y = 0; y < 8; ++y)
            for (int i = 0; i < 8 * d->BytesPerPixel(); ++i)
                ASSERT_EQ(d->ScanLine(y)[i], 0);
    }
}

TEST(Bilinear, WideRowsAndRectanglesAndEmptyDestinations)
{
    // Rows wider than 65536 pixels keep their last pixel.
    auto wide = BilinearBitmap(70000, 2, Y8, 5);
    auto narrow = CreateSysBitmap(3, 2, Y8);
    ASSERT_TRUE(StretchBitmapBilinear(narrow.Get(), wide.Get()));
    // The step is 69999 / 2 = 34999.5, so x = 2 lands on pixel 69999, an index that does not fit
    // in 16 bits.
    EXPECT_EQ(narrow->ScanLine(1)[2], wide->ScanLine(1)[69999]);
    EXPECT_EQ(narrow->ScanLine(0)[0], wide->ScanLine(0)[0]);
    // A rectangle: only its pixels take part.
    auto s = BilinearBitmap(10, 10, Y8, 8);
    TBitmapParams p;
    // The rectangle is cut to the 10 x 10 bitmap, leaving columns and rows 8 and 9. Rows points
    // into the bitmap's own memory, so p is usable only while s lives.
    GetBitmapParamsRect(p, s.Get(), {8, 8, 20, 20});
    EXPECT_EQ(p.Width, 2);
    EXPECT_EQ(p.Height, 2);
    EXPECT_EQ(p.Rows[1], s->ScanLine(9) + 8);
    // Column 10 is the first past the edge, so p is left as an empty source for the stretch below.
    GetBitmapParamsRect(p, s.Get(), {10, 0, 12, 5});
    EXPECT_EQ(p.Width, 0);
    std::vector<uint8_t> buf;
    TBitmapParams d;
    AllocBitmapParams(d, 0, 5, 8, buf);
    StretchBilinear8(d, p);  // empty: nothing happens
    AllocBitmapParams(d, -3, 2, 0, buf);
    EXPECT_EQ(d.Width, 0);
    EXPECT_EQ(d.BitsPerPixel, 1);
    TBitmapParams bad;
    AllocBitmapParams(bad, 2, 2, 24, buf);
    EXPECT_THROW(StretchBilinear8(bad, bad), EAssertionFailed);
}

TEST(AlphaUtils, UnpremultiplyAndAlphaFromTwoRenderings)
{
    auto b = CreateSysBitmap(4, 1, A8R8G8B8);
    const uint8_t px[16] = {64, 64, 64, 128, 9, 9, 9, 0, 1, 2, 3, 255, 200, 10, 10, 100};
    std::memcpy(b->ScanLine(0), px, 16);
    UnpremultiplyBitmap32(b.Get(), 0x00123456);
    const uint8_t* r = b->ScanLine(0);
    // 64 * 255 / 128 = 127.5, cut down to 127.
    EXPECT_EQ(r[0], 127);  // 64 at alpha 128
    EXPECT_EQ(r[3], 128);
    TColor32 t;
    std::memcpy(&t, r + 4, 4);
    EXPECT_EQ(t, 0x00123456u);  // alpha 0: the transparent colour
    EXPECT_EQ(r[8], 1);         // opaque: kept
    EXPECT_EQ(r[12], 255);      // a colour above its alpha saturates
    EXPECT_THROW(UnpremultiplyBitmap32(CreateSysBitmap(1, 1, R8G8B8).Get(), 0), EAssertionFailed);

    auto black = CreateSysBitmap(3, 1, A8R8G8B8);
    auto white = CreateSysBitmap(3, 1, R8G8B8);
    // Opaque red (same in both), a half-transparent grey 100 (50 over black, 177 over white),
    // and nothing (black over black, white over white).
    const uint8_t bk[12] = {0, 0, 200, 0, 50, 50, 50, 0, 0, 0, 0, 0};
    const uint8_t wh[9] = {0, 0, 200, 177, 177, 177, 255, 255, 255};
    std::memcpy(black->ScanLine(0), bk, 12);
    std::memcpy(white->ScanLine(0), wh, 9);
    // The result replaces the black rendering. Alpha is 255 less the difference of the two: 255 -
    // (177 - 50) = 128. The colour is then 50 * 255 / 128 = 99.6, hence the tolerance of 1 below.
    AlphaFromBlackWhite(black.Get(), white.Get(), 0x00ABCDEF);
    const uint8_t* o = black->ScanLine(0);
    EXPECT_EQ(o[2], 200);
    EXPECT_EQ(o[3], 255);
    EXPECT_EQ(o[7], 128);
    EXPECT_NEAR(o[4], 100, 1);
    std::memcpy(&t, o + 8, 4);
    EXPECT_EQ(t, 0x00ABCDEFu);
}

TEST(AlphaUtils, RowBlendWorksInTwoByteLanes)
{
    const uint8_t lower[6] = {200, 0, 10, 255, 50, 60};
    const uint8_t upper[6] = {100, 100, 10, 0, 150, 60};
    uint8_t out[6];
    // The weight belongs to the lower row, out of 256: (200 * 128 + 100 * 128) / 256 = 150, and
    // 255 against 0 gives 127.5, cut to 127.
    BlendRows(out, lower, upper, 6, 128);
    EXPECT_EQ(out[0], 150);
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 127);
    EXPECT_EQ(out[4], 100);  // the last two one at a time
    EXPECT_EQ(out[5], 60);
    BlendRows(out, lower, upper, 6, 0);
    EXPECT_EQ(std::memcmp(out, upper, 6), 0);
    // Full weight is 256, not 255, so both ends of the range return one row unchanged.
    BlendRows(out, lower, upper, 6, 256);
    EXPECT_EQ(std::memcmp(out, lower, 6), 0);
}

}  // namespace
}  // namespace kov
