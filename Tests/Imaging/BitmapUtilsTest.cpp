// Bitmap utilities: halving against the filter's definition, rotations, alpha edits, blends,
// stretching and tiling.
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysPixelFormat.h"
#include "qyTypes.h"
#include <cstring>
#include <vector>

namespace kov {
namespace {

using TBytes = std::vector<uint8_t>;

// Fills every byte with a pseudo-random value (fixed seed: the same bytes every run).
void FillNoise(TSysBitmap& b, uint32_t seed)
{
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t i = 0; i < b.Width() * b.BytesPerPixel(); ++i) {
            // The low bits of a generator modulo 2^32 repeat after short periods, so each byte
            // comes from bits 16 to 23. The seed runs on from row to row. The bound counts pixel
            // bytes only, so padding behind a row is not filled.
            seed = seed * 1103515245u + 12345u;
            b.ScanLine(y)[i] = uint8_t(seed >> 16);
        }
}

// Copying four bytes needs no aligned address and breaks no aliasing rule. The format must have
// four bytes per pixel; on a little-endian machine the bytes B, G, R, A come back as 0xAARRGGBB.
uint32_t SysPixel32(const TSysBitmap& b, int32_t x, int32_t y)
{
    uint32_t v;
    std::memcpy(&v, b.ScanLine(y) + x * 4, 4);
    return v;
}

void SetPixel32(TSysBitmap& b, int32_t x, int32_t y, uint32_t v)
{
    std::memcpy(b.ScanLine(y) + x * 4, &v, 4);
}

// The tent filter as defined: 1 2 1 / 2 4 2 / 1 2 1 around (2x, 2y), edges clamped, div 16.
uint8_t TentByte(const TSysBitmap& s, int32_t x, int32_t y, int32_t k)
{
    // The nine products of these weights add up to 16, so the sum is at most 255 x 16 = 4080 and
    // the quotient fits a byte, rounded down.
    static const int32_t w[3] = {1, 2, 1};
    int32_t sum = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            // An outside tap folds onto the edge pixel. At x = 0 the taps -1, 0, 1 read columns 0,
            // 0, 1, so column 0 weighs 3 and column 1 weighs 1. In a 7-pixel row, x = 3 reads
            // columns 5, 6, 6.
            const int32_t sx = ClampInt32(2 * x + dx, 0, s.Width() - 1);
            const int32_t sy = ClampInt32(2 * y + dy, 0, s.Height() - 1);
            sum += w[dx + 1] * w[dy + 1] * s.ScanLine(sy)[sx * s.BytesPerPixel() + k];
        }
    return uint8_t(sum / 16);
}

// Checks both halving functions byte for byte against TentByte, which follows the definition
// directly. The comparison is exact, so a fast path that rounds to nearest instead of rounding
// down fails here.
TEST(BitmapUtilsTest, HalvingIsTheTentFilter)
{
    struct TCase {
        int32_t SW, SH, DW, DH;
        const char* Why;
    };
    const TCase cases[] = {
        {1, 1, 1, 1, "a single pixel: all nine taps clamp to it"},
        {2, 2, 1, 1, "the smallest real halving"},
        {7, 5, 4, 3, "odd sizes: the last column and row clamp"},
        {33, 18, 17, 9, "wide enough for the vector path and its tail"},
        {64, 4, 32, 2, "even sizes"},
        {9, 6, 9, 6, "a destination beyond half the source clamps too"},
        {40, 3, 3, 1, "a destination smaller than half"},
    };
    for (TPixelFormat* f : {A8R8G8B8, R8G8B8})
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Why << ", " << f->BytesPerPixel << " bytes");
            TRef<TSysBitmap> s = CreateSysBitmap(c.SW, c.SH, f);
            // The seed comes from the source size, so a failing case repeats with the same bytes:
            // 7 x 5 gives 7 x 131 + 5 = 922.
            FillNoise(*s, uint32_t(c.SW * 131 + c.SH));
            TRef<TSysBitmap> d = CreateSysBitmap(c.DW, c.DH, f);
            if (f->BytesPerPixel == 4)
                HalveBitmap32(s.Get(), d.Get());
            else
                HalveBitmap24(s.Get(), d.Get());
            for (int32_t y = 0; y < c.DH; ++y)
                for (int32_t x = 0; x < c.DW; ++x)
                    for (int32_t k = 0; k < f->BytesPerPixel; ++k)
                        ASSERT_EQ(d->ScanLine(y)[x * f->BytesPerPixel + k], TentByte(*s, x, y, k))
                            << x << "," << y << " byte " << k;
        }
}

// With equal pixels each byte c becomes 16 x c / 16 = c, at the edges too. The bytes 0xFF and 0x01
// lie near the limits, where an overflow or a rounding slip would show.
TEST(BitmapUtilsTest, HalvingKeepsAUniformColourAndStopsOnRequest)
{
    TRef<TSysBitmap> s = CreateSysBitmap(10, 10, A8R8G8B8);
    s->FillRect({0, 0, 10, 10}, 0x80FF4001u);
    TRef<TSysBitmap> d = CreateSysBitmap(5, 5, A8R8G8B8);
    HalveBitmap32(s.Get(), d.Get());
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            ASSERT_EQ(SysPixel32(*d, x, y), 0x80FF4001u);

    TRef<TSysBitmap> d2 = CreateSysBitmap(5, 5, A8R8G8B8);
    std::vector<float> seen;
    // The callback belongs to the source and hears the finished share before a row, y / 5.
    // Returning false ends the work: the third call finds three entries, so rows 0 and 1 are
    // written and row 2 is not begun.
    s->OnProgress = [&seen](float p) {
        seen.push_back(p);
        return seen.size() < 3;
    };
    HalveBitmap32(s.Get(), d2.Get());
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.2f, 0.4f})) << "no final call after a stop";
    EXPECT_EQ(SysPixel32(*d2, 4, 1), 0x80FF4001u);
    // The first pixel of the first row not reached. The 0 relies on a new bitmap starting out
    // zeroed, as do the later checks for untouched pixels.
    EXPECT_EQ(SysPixel32(*d2, 0, 2), 0u);
    TRef<TSysBitmap> rgb = CreateSysBitmap(5, 5, R8G8B8);
    EXPECT_THROW(HalveBitmap32(s.Get(), rgb.Get()), EAssertionFailed);
}

// For a source of W x H, the clockwise turn fills target (x, y) from source (y, H - 1 - x) and the
// counter-clockwise turn from (W - 1 - y, x). With H = 2, clockwise target (0, 2) reads source (2,
// 1), which holds 12.
TEST(BitmapUtilsTest, RotatesByQuarterAndHalfTurns)
{
    // 3 x 2, pixel value 10 y + x.
    TRef<TSysBitmap> s = CreateSysBitmap(3, 2, A8R8G8B8);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            SetPixel32(*s, x, y, uint32_t(10 * y + x));
    TRef<TSysBitmap> cw = CreateSysBitmap(2, 3, A8R8G8B8);
    Rotate90CW32(s.Get(), cw.Get());
    EXPECT_EQ(SysPixel32(*cw, 0, 0), 10u) << "the source's bottom-left comes to the top-left";
    EXPECT_EQ(SysPixel32(*cw, 1, 0), 0u);
    EXPECT_EQ(SysPixel32(*cw, 0, 2), 12u);
    TRef<TSysBitmap> ccw = CreateSysBitmap(2, 3, A8R8G8B8);
    Rotate90CCW32(s.Get(), ccw.Get());
    EXPECT_EQ(SysPixel32(*ccw, 0, 0), 2u) << "the source's top-right comes to the top-left";
    EXPECT_EQ(SysPixel32(*ccw, 1, 2), 10u);
    TRef<TSysBitmap> back = CreateSysBitmap(3, 2, A8R8G8B8);
    Rotate90CCW32(cw.Get(), back.Get());
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(SysPixel32(*back, x, y), SysPixel32(*s, x, y));
    EXPECT_THROW(Rotate90CW32(s.Get(), back.Get()), EAssertionFailed) << "sizes not swapped";

    // Three rows, 24 bits: the middle row reverses in place.
    TRef<TSysBitmap> t = CreateSysBitmap(3, 3, R8G8B8);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            t->ScanLine(y)[x * 3] = uint8_t(10 * y + x);
    // The half turn swaps (x, y) with (2 - x, 2 - y) inside one buffer. With an odd height the
    // middle row is its own partner: swapping along its full length would undo itself, so the
    // swaps must stop at its centre, where 11 stays.
    Rotate180In24(t.Get());
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(t->ScanLine(y)[x * 3], 10 * (2 - y) + (2 - x));
    TRef<TSysBitmap> r24 = CreateSysBitmap(3, 3, R8G8B8);
    Rotate90CW24(t.Get(), r24.Get());
    // Here t is already half turned and serves as the source as it stands. Row 2 - x, column y is
    // the clockwise rule with H = 3.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(r24->ScanLine(y)[x * 3], t->ScanLine(2 - x)[y * 3]);
    Rotate90CCW24(r24.Get(), t.Get());
    // 22 is 10 x 2 + 2, the last pixel before the half turn, which that turn had moved to the
    // first place.
    EXPECT_EQ(t->ScanLine(0)[0], 22) << "a quarter turn back";
}

TEST(BitmapUtilsTest, EditsAlphaAndGrey)
{
    TRef<TSysBitmap> b = CreateSysBitmap(3, 2, A8R8G8B8);
    b->FillRect({0, 0, 3, 2}, 0xFF306090u);
    // The rectangle is clipped to the bitmap, which leaves columns 1 and 2 of row 0. Only the
    // alpha byte changes there.
    SetAlphaRect(b.Get(), {1, -5, 10, 1}, 7);
    EXPECT_EQ(SysPixel32(*b, 0, 0), 0xFF306090u);
    EXPECT_EQ(SysPixel32(*b, 2, 0), 0x07306090u);
    EXPECT_EQ(SysPixel32(*b, 2, 1), 0xFF306090u);
    // This covers the whole bitmap, so the alpha 7 set above becomes 7 shr 2 = 1. The plain
    // greyscale that follows keeps alpha, which is why (2, 0) ends with 1 and the same grey 0x60.
    GreyscaleDimmed32(b.Get());
    EXPECT_EQ(SysPixel32(*b, 0, 0), 0x3F606060u) << "(0x30 + 0x60 + 0x90) div 3, alpha shr 2";
    Greyscale32(b.Get());
    EXPECT_EQ(SysPixel32(*b, 2, 0), 0x01606060u);
    Greyscale32(nullptr);
    TRef<TSysBitmap> rgb = CreateSysBitmap(1, 1, R8G8B8);
    Greyscale32(rgb.Get());  // not 4 bytes: left alone
    EXPECT_THROW(SetAlphaRect(rgb.Get(), {0, 0, 1, 1}, 0), EAssertionFailed);
}

TEST(BitmapUtilsTest, TellsOpaqueBitmaps)
{
    EXPECT_FALSE(IsOpaque(nullptr));
    TRef<TSysBitmap> rgb = CreateSysBitmap(2, 2, R8G8B8);
    EXPECT_TRUE(IsOpaque(rgb.Get())) << "no alpha channel";
    TRef<TSysBitmap> argb = CreateSysBitmap(2, 2, A8R8G8B8);
    argb->FillRect({0, 0, 2, 2}, 0xFF000000u);
    EXPECT_TRUE(IsOpaque(argb.Get()));
    // One pixel just below full alpha, the last in row order, must be enough. Its colour bytes are
    // all 0xFF, so a test that looked at the wrong byte would still say opaque.
    SetPixel32(*argb, 1, 1, 0xFEFFFFFFu);
    EXPECT_FALSE(IsOpaque(argb.Get()));
    TRef<TSysBitmap> wide = CreateSysBitmap(1, 1, A16R16G16B16);
    std::memset(wide->ScanLine(0), 0, 8);
    wide->ScanLine(0)[6] = wide->ScanLine(0)[7] = 0xFF;
    EXPECT_TRUE(IsOpaque(wide.Get())) << "16-bit alpha in bytes 6 and 7";
    // Byte 6 is the low half of the little-endian alpha, now 0xFFFE. Comparing only the high byte
    // would miss it.
    wide->ScanLine(0)[6] = 0xFE;
    EXPECT_FALSE(IsOpaque(wide.Get()));
    TRef<TSysBitmap> bits = CreateSysBitmap(1, 1, GetPixelFormatByText(u"A1R5G5B5"));
    bits->ScanLine(0)[1] = 0x80;
    EXPECT_TRUE(IsOpaque(bits.Get())) << "a one-bit alpha at bit 15";
    // The pixel becomes 0x7FFF: all colour bits set and the alpha bit clear.
    bits->ScanLine(0)[1] = 0x7F;
    bits->ScanLine(0)[0] = 0xFF;
    EXPECT_FALSE(IsOpaque(bits.Get()));
}

// In these cases the new alpha equals the largest colour byte. P multiplies 255 minus each
// difference between two channels: grey has no differences and goes all the way to white, while
// red has a difference of 255, so P is 0 and nothing moves. For near grey, 130 moves by 125 x P
// div 16581375 = 123 and reaches 253.
TEST(BitmapUtilsTest, TurnsBrightnessIntoAlpha)
{
    struct TCase {
        uint32_t In, Want;
        const char* Why;
    };
    const TCase cases[] = {
        {0x00404040u, 0x40FFFFFFu, "grey: white with the grey as alpha"},
        {0x00FF0000u, 0xFFFF0000u, "saturated red keeps its colour"},
        // P = (255 - 0) x (255 - 2) x (255 - 2) = 16322295: every byte c moves by
        // P x (255 - c) div 16581375 toward white.
        {0x00828080u, 0x82FDFDFDu, "near grey moves close to white"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TSysBitmap> b = CreateSysBitmap(1, 1, A8R8G8B8);
        SetPixel32(*b, 0, 0, c.In);
        BrightnessToAlpha(b.Get());
        EXPECT_EQ(SysPixel32(*b, 0, 0), c.Want) << std::hex << SysPixel32(*b, 0, 0);
    }
    // This format also has four bytes per pixel, but red and blue change places, so the pixel size
    // alone does not satisfy the function.
    TRef<TSysBitmap> other = CreateSysBitmap(1, 1, A8B8G8R8);
    EXPECT_THROW(BrightnessToAlpha(other.Get()), EAssertionFailed);
}

TEST(BitmapUtilsTest, BlendsStraightAlphaOver)
{
    struct TCase {
        uint32_t Dst, Src, Want;
        const char* Why;
    };
    const TCase cases[] = {
        {0x00123456u, 0x00FFFFFFu, 0x00123456u, "a transparent source leaves even a "
                                                "transparent destination alone"},
        {0x80123456u, 0xFF654321u, 0xFF654321u, "an opaque source replaces"},
        {0x00123456u, 0x40654321u, 0x40654321u, "a transparent destination takes the source"},
        // OutAlpha 255, DestWeight 127, Scale 4113 (4112 would give 254).
        {0xFFFFFFFFu, 0x80FFFFFFu, 0xFFFFFFFFu, "white at half over white stays white"},
        // OutAlpha 255 - 127 x 127 div 255 = 192, DestWeight 127 x 128 div 255 = 63,
        // Scale round(2^20 / 192) = 5461: red (0 + 255 x 128) x 5461 shr 20 = 169, blue
        // (255 x 63 + 0) x 5461 shr 20 = 83.
        {0x800000FFu, 0x80FF0000u, 0xC0A90053u, "two half-transparent colours"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TFColorA d = Color32ToColorA(c.Dst);
        const TFColorA s = Color32ToColorA(c.Src);
        // The blend writes its result over the first argument, so d is both the destination pixel
        // and the answer.
        BlendRow32Over(&d, &s, 1);
        EXPECT_EQ(ColorAToColor32(d), c.Want) << std::hex << ColorAToColor32(d);
    }
    TRef<TSysBitmap> dst = CreateSysBitmap(3, 3, A8R8G8B8);
    TRef<TSysBitmap> src = CreateSysBitmap(2, 2, A8R8G8B8);
    src->FillRect({0, 0, 2, 2}, 0xFF00FF00u);
    // The target covers columns 2 and 3 and rows -1 and 0, of which only (2, 0) lies in the 3 x 3
    // bitmap. The result is true because something was left after clipping; starting at column 3
    // leaves nothing and gives false.
    EXPECT_TRUE(BlendBitmap32Over(dst.Get(), 2, -1, 2, 2, src.Get(), 0, 0));
    EXPECT_EQ(SysPixel32(*dst, 2, 0), 0xFF00FF00u);
    EXPECT_EQ(SysPixel32(*dst, 2, 1), 0u);
    EXPECT_FALSE(BlendBitmap32Over(dst.Get(), 3, 0, 2, 2, src.Get(), 0, 0));

    TRef<TSysBitmap> rgb = CreateSysBitmap(2, 1, R8G8B8);
    rgb->FillRect({0, 0, 2, 1}, 0xFFFFFFFFu);
    // Row 0 of the source is now opaque green followed by black at alpha 128, one pixel of each
    // kind over the white target.
    SetPixel32(*src, 1, 0, 0x80000000u);
    EXPECT_TRUE(BlendBitmap32Onto24(rgb.Get(), src.Get(), {0, 0, 2, 1}, {0, 0}));
    // 255 + 255 x (0 - 255) div 256 = 1 for green's opaque 255 -> 255; half black: 255 - 127.
    EXPECT_EQ(TBytes(rgb->ScanLine(0), rgb->ScanLine(0) + 6), (TBytes{1, 255, 1, 128, 128, 128}));
    // Source column 2 is past the two-pixel width, so nothing remains to blend.
    EXPECT_FALSE(BlendBitmap32Onto24(rgb.Get(), src.Get(), {0, 0, 2, 1}, {2, 0}));
}

TEST(BitmapUtilsTest, StretchesToTheNearestPixel)
{
    TRef<TSysBitmap> s = CreateSysBitmap(2, 2, A8R8G8B8);
    for (int32_t i = 0; i < 4; ++i)
        SetPixel32(*s, i % 2, i / 2, uint32_t(i + 1));
    TRef<TSysBitmap> d = CreateSysBitmap(4, 3, A8R8G8B8);
    StretchNearest32(s.Get(), d.Get());
    // Target (x, y) reads column x x 2 div 4 and row y x 2 div 3, so the rows are 0, 0, 1.
    // Sampling at pixel centres would take row 1 for y = 1, since 1.5 x 2 / 3 = 1; this table
    // rules that out.
    const uint32_t want[3][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(SysPixel32(*d, x, y), want[y][x]) << x << "," << y;
    // A source wider than 16 bits of fixed point can hold.
    TRef<TSysBitmap> wide = CreateSysBitmap(70000, 1, A8R8G8B8);
    // Each pixel stores its own column, so the result shows which one was sampled: x x 70000 div
    // 7, up to 60000 for x = 6.
    for (int32_t x = 0; x < 70000; ++x)
        SetPixel32(*wide, x, 0, uint32_t(x));
    TRef<TSysBitmap> seven = CreateSysBitmap(7, 1, A8R8G8B8);
    StretchNearest32(wide.Get(), seven.Get());
    for (int32_t x = 0; x < 7; ++x)
        EXPECT_EQ(SysPixel32(*seven, x, 0), uint32_t(x * 10000));
}

TEST(BitmapUtilsTest, TilesWithAShiftedGrid)
{
    // A 2 x 3 tile taken from (1, 1) of a 4 x 4 source with pixel value 10 y + x + 1.
    TRef<TSysBitmap> s = CreateSysBitmap(4, 4, A8R8G8B8);
    // The + 1 keeps the source pixels away from 0, so a 0 in the target means that nothing was
    // drawn there.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            SetPixel32(*s, x, y, uint32_t(10 * y + x + 1));
    const TRect tile{1, 1, 3, 4};
    struct TCase {
        TRect Dest;
        TPoint Offset;
        const char* Why;
    };
    const TCase cases[] = {
        {{0, 0, 7, 8}, {0, 0}, "the grid at the rectangle's corner"},
        {{1, 2, 6, 7}, {1, -1}, "shifted, negative offsets fold upward"},
        {{-5, -4, 20, 30}, {3, 5}, "a rectangle larger than the bitmap"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TSysBitmap> d = CreateSysBitmap(7, 8, A8R8G8B8);
        DrawTiled(d.Get(), s.Get(), c.Dest, tile, c.Offset);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                const bool inside =
                    x >= c.Dest.Left && x < c.Dest.Right && y >= c.Dest.Top && y < c.Dest.Bottom;
                // The remainder of a negative number is negative in C++, so the size is added and
                // the remainder taken again. In the shifted case x = 1 gives (1 - 1 - 1) % 2 = -1,
                // which becomes tile column 1.
                const int32_t tx = ((x - c.Dest.Left - c.Offset.X) % 2 + 2) % 2;
                const int32_t ty = ((y - c.Dest.Top - c.Offset.Y) % 3 + 3) % 3;
                const uint32_t want = inside ? uint32_t(10 * (1 + ty) + (1 + tx) + 1) : 0u;
                ASSERT_EQ(SysPixel32(*d, x, y), want) << x << "," << y;
            }
    }
    // Clipped: the grid stays anchored at the rectangle.
    TRef<TSysBitmap> d = CreateSysBitmap(7, 8, A8R8G8B8);
    // The clip's bottom, 9, lies below the 8 rows of the bitmap and must be cut as well. A grid
    // that started at the clip's corner would put the tile's first pixel, 12, at (3, 2) instead of
    // 33.
    DrawTiledClipped(d.Get(), s.Get(), {0, 0, 7, 8}, tile, {3, 2, 5, 9});
    EXPECT_EQ(SysPixel32(*d, 2, 2), 0u);
    EXPECT_EQ(SysPixel32(*d, 3, 2), uint32_t(10 * 3 + 2 + 1)) << "tile column 1, row 2";
    EXPECT_EQ(SysPixel32(*d, 4, 7), uint32_t(10 * 2 + 1 + 1));
    DrawTiled(d.Get(), s.Get(), {0, 0, 7, 8}, {1, 1, 1, 4}, {0, 0});  // an empty tile: nothing
    // One-pixel tiles over a huge rectangle only draw what is visible.
    DrawTiled(d.Get(), s.Get(), {-1000000000, -1000000000, 1000000000, 1000000000},
              {0, 0, 1, 1}, {0, 0});
    // The last visible pixel shows source pixel (0, 0), whose value is 1. The rectangle's sides of
    // 2 x 10^9 still fit 32 signed bits, but walking over each of its tiles would never finish in
    // practice.
    EXPECT_EQ(SysPixel32(*d, 6, 7), 1u);
}

}  // namespace
}  // namespace kov
