// Row-pointer bitmaps: rows over caller memory, crops, wrappers, copies with conversion and
// premultiplication, fills.
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelConvert.h"
#include "SysPixelFormat.h"
#include "BitmapTestUtil.h"
#include <cstring>
#include <vector>

namespace kov {
namespace {

using TBytes = std::vector<uint8_t>;

// A top-down (or bottom-up) block of w x h 4-byte pixels with value (y << 8 | x), opaque.
struct TBlock {
    TBytes Memory;
    // Rows is indexed from the top row down and points into Memory, so a block must outlive any
    // bitmap built over it.
    TScanLines Rows;
    int32_t Pitch;
    TBlock(int32_t w, int32_t h, bool bottomUp) : Memory(size_t(w * h * 4))
    {
        for (int32_t y = 0; y < h; ++y) {
            // A bottom-up block stores row 0 last: with w = 5 and h = 4, row 0 starts at byte 3 *
            // 20 = 60 and row 3 at byte 0.
            const int32_t at = bottomUp ? h - 1 - y : y;
            Rows.push_back(Memory.data() + size_t(at * w * 4));
            for (int32_t x = 0; x < w; ++x) {
                // Blue carries x and green carries y, so a pixel read back tells where it came
                // from: (4, 3) is 0xFF000304.
                const uint32_t v = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
                std::memcpy(Rows.back() + x * 4, &v, 4);
            }
        }
        // The step in bytes from a row to the next one down, hence negative when the rows are
        // stored bottom-up.
        Pitch = bottomUp ? -w * 4 : w * 4;
    }
};

using test::Pixel32;

TEST(SysBitmapTest, ReadsRowsWhereverTheyLie)
{
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        TBlock block(5, 4, bottomUp);
        TRef<TSysBitmap> b = New<TSysBitmap>(TSize{5, 4}, A8R8G8B8, block.Rows, block.Pitch);
        EXPECT_EQ(b->Pitch(), bottomUp ? -20 : 20);
        EXPECT_EQ(Pixel32(*b, 4, 3), 0xFF000304u);
        EXPECT_EQ(b->Row32(2)[1].g, 2);
        TBytes buf(10);
        // The arguments after the buffer are offset, X, Y and count. Offset 1 leaves 9 of the 10
        // bytes, which hold two whole 4-byte pixels, so 8 bytes are written: pixel 2 at buf[1] and
        // pixel 3 at buf[5].
        EXPECT_EQ(b->GetPixels(buf, 1, 2, 1, 9), 8) << "cut to the buffer's whole pixels";
        EXPECT_EQ(buf[1], 2);
        EXPECT_EQ(buf[5], 3);
        std::vector<TFColorA> px(3);
        // Here the offset counts pixels, not bytes: columns 3 and 4 of row 0 land in px[1] and
        // px[2].
        b->GetPixels32(px, 1, 3, 0, 5);  // cut to the row: two pixels
        EXPECT_EQ(px[2].b, 4);
        // X = 5 is one past the last column; a start outside the bitmap throws, while a count that
        // runs too far is cut.
        KOV_EXPECT_THROW_MSG(b->GetPixels(buf, 0, 5, 0, 1), EAssertionFailed,
                             "TSysBitmap.GetPixels (X,Y) out of Bitmap.Size");
        KOV_EXPECT_THROW_MSG(b->GetPixels(buf, 11, 0, 0, 1), EAssertionFailed,
                             "TSysBitmap.GetPixels - Offset out of Bounds");
        // Two pixels from offset 2 would need four entries and px has three. Unlike GetPixels,
        // GetPixels32 throws here instead of cutting to the buffer.
        KOV_EXPECT_THROW_MSG(b->GetPixels32(px, 2, 0, 0, 2), EAssertionFailed,
                             "TSysBitmap.GetPixels32 - Out of Pixel Buffer Bounds");
        KOV_EXPECT_THROW_MSG(b->GetPixels32(px, 0, 0, 4, 1), EAssertionFailed,
                             "TSysBitmap.GetPixels32 out of Bitmap.Size");
        EXPECT_THROW(b->GetPixels24({}, 0, 0, 0, 1), EAssertionFailed) << "wrong pixel size";
        EXPECT_THROW(b->Row24(0), EAssertionFailed);
    }
    TBlock block(2, 2, false);
    // The size asks for three rows and the block supplies two row pointers.
    EXPECT_THROW(New<TSysBitmap>(TSize{2, 3}, A8R8G8B8, block.Rows, 8), EAssertionFailed);
}

TEST(SysBitmapTest, CropsShareTheSourceRows)
{
    // Declared first, so it is destroyed after the references below have let go of their bitmaps.
    test::TLeakCheck leaks;
    TBlock block(6, 5, true);
    TRef<TSysBitmap> src = New<TSysBitmap>(TSize{6, 5}, A8R8G8B8, block.Rows, block.Pitch);
    // The rectangle is cut to {2, 3, 6, 5}, which leaves 4 x 2 pixels.
    TRef<TCropBitmap> crop = New<TCropBitmap>(TRect{2, 3, 20, 20}, src.Get(), false);
    EXPECT_EQ(crop->Width(), 4) << "cut to the source";
    EXPECT_EQ(crop->Height(), 2);
    EXPECT_EQ(crop->Pitch(), -24) << "the bottom-up source's pitch";
    EXPECT_EQ(Pixel32(*crop, 0, 0), 0xFF000302u);
    // Crop row 1 is source row 3 + 1 = 4, and the left edge of 2 pixels moves the pointer on by 2
    // * 4 = 8 bytes.
    EXPECT_EQ(crop->ScanLine(1), src->ScanLine(4) + 8);
    // Right and bottom edges are exclusive, so a crop starting at column 6 of a 6 pixel wide
    // source, or ending at column 0, has nothing left after the cut.
    KOV_EXPECT_THROW_MSG(New<TCropBitmap>(TRect{6, 0, 9, 2}, src.Get(), false), EAssertionFailed,
                         "TCropBitmap.Create - Bitmap is Empty");
    KOV_EXPECT_THROW_MSG(New<TCropBitmap>(TRect{-5, -5, 0, 3}, src.Get(), false),
                         EAssertionFailed, "TCropBitmap.Create - Bitmap is Empty");

    // An owning crop keeps its source alive.
    TRef<TSysBitmap> made = CreateSysBitmap(4, 4, A8R8G8B8);
    TRef<TCropBitmap> owner = New<TCropBitmap>(TRect{1, 1, 3, 3}, made.Get(), true);
    made.Reset();
    // With made reset, the one remaining reference is the crop's own.
    EXPECT_EQ(owner->Source()->RefCount(), 1);
    // The fill is given in crop coordinates: its (0, 0) is the source's (1, 1), and the source's
    // (0, 0) keeps the zero it was created with.
    EXPECT_TRUE(owner->FillRect({0, 0, 2, 2}, 0xFF0000FFu));
    EXPECT_EQ(Pixel32(*owner->Source(), 1, 1), 0xFF0000FFu);
    EXPECT_EQ(Pixel32(*owner->Source(), 0, 0), 0u);
}

TEST(SysBitmapTest, WrapperChecksItsBitmap)
{
    test::TLeakCheck leaks;
    KOV_EXPECT_THROW_MSG(New<TSysDirectWrapper>(nullptr, false), EAssertionFailed,
                         "TSysDirectWrapper.Create - Bitmap not Assigned");
    TRef<TDirectBitmap> d = New<TDirectBitmap>(2, 3, R8G8B8);
    // The wrapper takes no reference, so d must outlive w; declaring d first ensures that.
    TRef<TSysDirectWrapper> w = New<TSysDirectWrapper>(d.Get(), false);
    EXPECT_EQ(w->ScanLine(2), DirectPixelAddress(d.Get(), 0, 2));
    EXPECT_EQ(DirectPixelAddress(d.Get(), 1, 2), d->Row(2) + 3);
    EXPECT_EQ(w->Pitch(), 0) << "rows are separate allocations";
    EXPECT_EQ(d->RefCount(), 1) << "not owned: no reference of its own";
}

TEST(SysBitmapTest, CopyRectConvertsAndPremultiplies)
{
    TBlock block(4, 4, false);
    TRef<TSysBitmap> src = New<TSysBitmap>(TSize{4, 4}, A8R8G8B8, block.Rows, block.Pitch);
    const uint32_t half = 0x80FF8040u;
    // Replaces pixel (1, 1), 4 bytes into row 1, with alpha 128, red 255, green 128 and blue 64.
    std::memcpy(src->ScanLine(1) + 4, &half, 4);

    struct TCase {
        TPixelFormat* Format;
        // 0 copies without premultiplying; 255 and 256 choose the divisor. For red 255 at alpha
        // 128, 256 gives 255 * 128 / 256 = 127 (0x7F) and 255 gives 128 (0x80).
        int32_t Premultiply;
        uint32_t Want;  // of source pixel (1, 1), read back as A8R8G8B8
        const char* Why;
    };
    const TCase cases[] = {
        {A8R8G8B8, 0, 0x80FF8040u, "copied as it is"},
        {A8R8G8B8, 256, 0x807F4020u, "(c x 128) shr 8"},
        {A8R8G8B8, 255, 0x80804020u, "c x 128 div 255"},
        {A8B8G8R8, 256, 0x807F4020u, "converted, then premultiplied"},
        {R8G8B8, 256, 0xFFFF8040u, "a format without alpha is not premultiplied"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TSysBitmap> dst = CreateSysBitmap(3, 3, c.Format);
        dst->CopyRect({0, 0, 3, 3}, src.Get(), {0, 0}, c.Premultiply);
        // Converting back to one format lets a single kind of expected value serve every case;
        // R8G8B8 has lost the alpha and comes back as 0xFF.
        TRef<TBitmap> back = ConvertBitmap(dst.Get(), A8R8G8B8, nullptr, nullptr);
        EXPECT_EQ(Pixel32(*back, 1, 1), c.Want) << std::hex << Pixel32(*back, 1, 1);
        EXPECT_EQ(Pixel32(*back, 2, 2), 0xFF000202u) << "opaque pixels stay as they are";
    }
    TRef<TSysBitmap> dst = CreateSysBitmap(3, 3, A8R8G8B8);
    // The target rectangle is empty and lies outside the bitmap, yet the call throws: the
    // parameter is checked even when there is nothing to copy.
    KOV_EXPECT_THROW_MSG(dst->CopyRect({5, 5, 5, 5}, src.Get(), {0, 0}, 128), EAssertionFailed,
                         "Invalid APremultiply parameter Value");
}

TEST(SysBitmapTest, CopyRectFromOtherClassesAndStopsOnRequest)
{
    TRef<TDirectBitmap> d = New<TDirectBitmap>(4, 4, R8G8B8);
    d->FillRect({0, 0, 4, 4}, 0xFF112233u);
    std::vector<float> seen;
    TRef<TSysBitmap> dst = CreateSysBitmap(4, 4, A8R8G8B8);
    dst->OnProgress = [&seen](float p) {
        seen.push_back(p);
        // The third call makes the size 3 and returns false, so rows 0 and 1 are written and row 2
        // is not. The closing call with 1.0 still comes after a stop.
        return seen.size() < 3;  // stop before the third row
    };
    dst->CopyRect({0, 0, 4, 4}, d.Get(), {0, 0}, 0);
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(Pixel32(*dst, 3, 1), 0xFF112233u);
    EXPECT_EQ(Pixel32(*dst, 3, 2), 0u) << "rows after the stop are not written";
    // Same format from a bitmap of another class.
    TRef<TSysBitmap> same = CreateSysBitmap(4, 4, R8G8B8);
    same->CopyRect({1, 1, 3, 3}, d.Get(), {0, 0}, 0);
    TBytes px(3);
    same->GetPixels(px, 0, 2, 2, 1);
    // R8G8B8 lies in memory as blue, green, red. Pixel (2, 2) is inside the target rectangle, and
    // (3, 3) is outside because its right and bottom edges are exclusive.
    EXPECT_EQ(px, (TBytes{0x33, 0x22, 0x11}));
    same->GetPixels(px, 0, 3, 3, 1);
    EXPECT_EQ(px, (TBytes{0, 0, 0}));
}

TEST(SysBitmapTest, FillRectRepeatsOneConvertedPixel)
{
    struct TCase {
        TPixelFormat* Format;
        int32_t Width;
        const char* Why;
    };
    const TCase cases[] = {
        {A8R8G8B8, 2000, "wider than the pattern: several runs"},
        {R8G8B8, 1025, "3-byte pixels: the pattern ends on a whole pixel"},
        {B5G6R5, 7, "converted to bit fields"},
        {A16R16G16B16, 500, "8-byte pixels"},
        {Y8, 1, "a single pixel"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // One spare column on either side and a row above and below show whether the fill leaves
        // its rectangle.
        TRef<TSysBitmap> b = CreateSysBitmap(c.Width + 2, 3, c.Format);
        EXPECT_TRUE(b->FillRect({1, 1, c.Width + 1, 2}, 0xFF204080u));
        const int32_t n = b->BytesPerPixel();
        TBytes one(static_cast<size_t>(n));
        uint32_t argb = 0xFF204080u;
        // The expected bytes come from the converter itself, so the check works for any pixel
        // size.
        GetConverter(c.Format, A8R8G8B8)->Convert(one.data(), &argb, 1);
        for (int32_t x = 0; x < c.Width + 2; ++x) {
            const uint8_t* p = b->ScanLine(1) + x * n;
            const bool inside = x >= 1 && x <= c.Width;
            // ASSERT ends the test at the first wrong pixel instead of reporting up to 2002 of
            // them.
            ASSERT_EQ(TBytes(p, p + n), inside ? one : TBytes(size_t(n), 0)) << x;
        }
        EXPECT_EQ(TBytes(b->ScanLine(0), b->ScanLine(0) + n * (c.Width + 2)),
                  TBytes(size_t(n * (c.Width + 2)), 0));
    }
    TRef<TSysBitmap> b = CreateSysBitmap(2, 2, A8R8G8B8);
    // The rectangle starts at column 2 of a 2 pixel wide bitmap, so nothing is left to fill and
    // the answer is false.
    EXPECT_FALSE(b->FillRect({2, 0, 5, 5}, 0xFFFFFFFFu));
    b->OnProgress = [](float) { return false; };
    EXPECT_FALSE(b->FillRect({0, 0, 1, 1}, 0xFFFFFFFFu)) << "the handler's answer";
}

TEST(SysBitmapTest, PremultipliesRows)
{
    // The fields are in the order blue, green, red, alpha, so {10, 20, 30, 255} reads as
    // 0xFF1E140A.
    std::vector<TFColorA> row = {{10, 20, 30, 255}, {255, 128, 1, 0}, {255, 255, 255, 128}};
    std::vector<TFColorA> r256 = row;
    PremultiplyRow255(row.data(), 3);
    PremultiplyRow256(r256.data(), 3);
    EXPECT_EQ(ColorAToColor32(row[0]), 0xFF1E140Au) << "opaque unchanged";
    EXPECT_EQ(ColorAToColor32(row[1]), 0u) << "transparent becomes 0";
    EXPECT_EQ(ColorAToColor32(row[2]), 0x80808080u);
    // Dividing by 256 loses one step where 255 does not: 255 * 128 shr 8 = 127, against 255 * 128
    // div 255 = 128.
    EXPECT_EQ(ColorAToColor32(r256[2]), 0x807F7F7Fu);
    EXPECT_EQ(ColorAToColor32(r256[1]), 0u);
}

}  // namespace
}  // namespace kov
