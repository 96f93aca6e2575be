// The bitmap model: direct bitmaps, their reads, copies and fills, clipping and the factory.
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "BitmapTestUtil.h"
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace kov {
namespace {

using TBytes = std::vector<uint8_t>;

// Every pixel of a 4-byte bitmap gets a value made from its position.
void FillPattern32(TDirectBitmap& b)
{
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            // In memory the bytes are blue = x, green = y, red = 0, alpha = 0xFF. That holds for
            // coordinates up to 255; beyond it the bits run into the next byte, so (1023, 1023)
            // gives 0xFF03FFFF.
            const uint32_t v = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
            std::memcpy(b.Row(y) + x * 4, &v, 4);
        }
}

using test::Pixel32;

TEST(BitmapTest, DirectBitmapsStartZeroedAndRefuseImpossibleSizes)
{
    // Declared before the references, so it is destroyed after they have let their bitmaps go.
    test::TLeakCheck leaks;
    TRef<TDirectBitmap> b = New<TDirectBitmap>(1, 1, A8R8G8B8);
    EXPECT_EQ(Pixel32(*b, 0, 0), 0u);
    EXPECT_EQ(b->RowBytes(), 4);
    // 5 + 6 + 4 = 15 bits take two bytes a pixel, and the row of 6 bytes is not padded to a
    // multiple of four.
    TRef<TDirectBitmap> odd = New<TDirectBitmap>(3, 2, GetPixelFormatByText(u"R5G6B4"));
    EXPECT_EQ(odd->RowBytes(), 6);

    KOV_EXPECT_THROW_MSG(New<TDirectBitmap>(0, 5, A8R8G8B8), EBitmapError,
                         "Bitmap size 0 x 5 is empty");
    KOV_EXPECT_THROW_MSG(New<TDirectBitmap>(5, -1, A8R8G8B8), EBitmapError, "Bitmap size");
    // Refused before any memory is taken: neither of these could be allocated here.
    KOV_EXPECT_THROW_MSG(New<TDirectBitmap>(100000, 100000, A8R8G8B8), EBitmapTooLarge,
                         "Bitmap of 100000 x 100000 pixels is too large");
    // This is only 2.4 MB, yet it is refused while the 512 MiB of 8192 x 16384 x 4 bytes below
    // pass, so the total size is not the only limit.
    KOV_EXPECT_THROW_MSG(New<TDirectBitmap>(300000, 1, A16R16G16B16), EBitmapTooLarge,
                         "Bitmap of 300000 x 1");
    EXPECT_NO_THROW(CheckBitmapSize(8192, 16384, 32));
    EXPECT_THROW(CheckBitmapSize(8192, 16385, 32), EBitmapTooLarge);
    EXPECT_THROW(New<TDirectBitmap>(1, 1, nullptr), EAssertionFailed);
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer the test does not expect a freed block to come back at the same
// address. GCC announces the sanitizer with this macro.
constexpr bool kBlocksPassOn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces it through __has_feature. The nested #if is needed because a compiler without
// __has_feature could not parse the call on the #elif line.
constexpr bool kBlocksPassOn = false;
#else
constexpr bool kBlocksPassOn = true;
#endif
#else
constexpr bool kBlocksPassOn = true;
#endif

// A large block let go on one thread serves the next uncleared picture of its size on another;
// a cleared picture still starts zeroed, and a picture of another size never gets the block.
TEST(BitmapTest, LargePixelBlocksPassOnOnlyToUnclearedPicturesOfTheirSize)
{
    constexpr int32_t kSide = 1024;  // 4 MiB at four bytes a pixel
    // Made on one thread, let go on another, asked for on this one: three heaps of the C
    // library.
    TRef<TDirectBitmap> used;
    // The join makes the write to used visible on this thread before it is read.
    std::thread([&] {
        used = New<TDirectBitmap>(kSide, kSide, A8R8G8B8, false);
        // The whole block is made nonzero, so a cleared picture that took it over without zeroing
        // would show it.
        std::memset(used->Row(0), 0xAB, size_t(kSide) * size_t(used->RowBytes()));
    }).join();
    // Kept for comparing addresses only; after the Reset below it must not be read through.
    const uint8_t* block = used->Row(0);
    std::thread([&] { used.Reset(); }).join();

    // The order matters: cleared and other are asked for first and stay alive, so same can get the
    // block only if neither of them took it.
    TRef<TDirectBitmap> cleared = New<TDirectBitmap>(kSide, kSide, A8R8G8B8);
    const size_t bytes = size_t(kSide) * size_t(cleared->RowBytes());
    EXPECT_EQ(std::count(cleared->Row(0), cleared->Row(0) + bytes, uint8_t(0)),
              std::ptrdiff_t(bytes));
    TRef<TDirectBitmap> other = New<TDirectBitmap>(kSide, kSide - 1, A8R8G8B8, false);
    EXPECT_NE(other->Row(0), block);
    TRef<TDirectBitmap> same = New<TDirectBitmap>(kSide, kSide, A8R8G8B8, false);
    if (kBlocksPassOn) {
        EXPECT_EQ(same->Row(0), block);
    }
    // Rows keep their layout whichever block they lie in.
    FillPattern32(*same);
    EXPECT_EQ(Pixel32(*same, kSide - 1, kSide - 1), 0xFF000000u | uint32_t(kSide - 1) << 8 |
                                                         uint32_t(kSide - 1));
}

TEST(BitmapTest, ByteReadsStopAtTheRowAndCheckTheirArguments)
{
    TRef<TDirectBitmap> b = New<TDirectBitmap>(4, 3, A8R8G8B8);
    FillPattern32(*b);
    TBytes buf(16, 0xEE);
    // After the buffer come offset, x, y and a count in pixels. Ten are asked for from x = 3 in a
    // row of four, so one is copied and the result is its 4 bytes; buf[4] keeps its 0xEE.
    EXPECT_EQ(b->GetPixels(buf, 0, 3, 1, 10), 4) << "one pixel left in the row";
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[1], 1);
    EXPECT_EQ(buf[4], 0xEE);
    TBytes none;
    EXPECT_EQ(b->GetPixels(none, 0, 0, 0, 0), 0) << "nothing read, the buffer not checked";
    KOV_EXPECT_THROW_MSG(b->GetPixels(buf, 0, 4, 0, 1), EAssertionFailed,
                         "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size");
    KOV_EXPECT_THROW_MSG(b->GetPixels(buf, 0, 0, -1, 1), EAssertionFailed,
                         "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size");
    KOV_EXPECT_THROW_MSG(b->GetPixels(buf, -1, 0, 0, 1), EAssertionFailed,
                         "TDirectBitmap.GetPixels - Offset out of Bounds");
    // Four pixels need 16 bytes, which from offset 4 would end at 20 in a buffer of 16.
    KOV_EXPECT_THROW_MSG(b->GetPixels(buf, 4, 0, 0, 4), EAssertionFailed,
                         "TDirectBitmap.GetPixels - Not Enought Pixel Buffer Space");
}

TEST(BitmapTest, TypedReadsCheckSizeRowAndBuffer)
{
    TRef<TDirectBitmap> b = New<TDirectBitmap>(4, 3, A8R8G8B8);
    FillPattern32(*b);
    std::vector<TFColorA> px(4);
    // Pixels (1, 2) to (3, 2) go to px[1] to px[3]; here the offset counts elements, not bytes.
    b->GetPixels32(px, 1, 1, 2, 3);
    EXPECT_EQ(px[1].b, 1);
    EXPECT_EQ(px[3].b, 3);
    EXPECT_EQ(px[3].g, 2);
    TBytes bytes(16);
    // The pixel size is checked first, before any bounds.
    EXPECT_THROW(b->GetPixels8(bytes, -5, -5, -5, 1), EAssertionFailed);
    // x = 2 plus 3 pixels passes the width of 4. GetPixels would shorten such a read; the typed
    // read refuses it.
    KOV_EXPECT_THROW_MSG(b->GetPixels32(px, 0, 2, 0, 3), EAssertionFailed,
                         "TDirectBitmap.GetPixels32 out of Bitmap.Size");
    KOV_EXPECT_THROW_MSG(b->GetPixels32(px, 0, 0, 3, 1), EAssertionFailed,
                         "TDirectBitmap.GetPixels32 out of Bitmap.Size");
    KOV_EXPECT_THROW_MSG(b->GetPixels32(px, 2, 0, 0, 3), EAssertionFailed,
                         "TDirectBitmap.GetPixels32 - Out of Pixel Buffer Bounds");

    TRef<TDirectBitmap> w = New<TDirectBitmap>(2, 1, A16R16G16B16);
    std::memcpy(w->Row(0), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16);
    std::vector<uint64_t> q(2);
    w->GetPixels64(q, 0, 0, 0, 2);
    // The second pixel is bytes 09 to 10, with the first of them lowest on a little-endian
    // machine.
    EXPECT_EQ(q[1], 0x100F0E0D0C0B0A09u);
}

TEST(BitmapTest, ClipsCopyRectangles)
{
    struct TCase {
        // A rectangle in A and the point in B that goes with its corner. The Want values are
        // compared only when Ok is true.
        int32_t X, Y, W, H, X2, Y2;
        bool Ok;
        int32_t WantX, WantY, WantW, WantH, WantX2, WantY2;
        const char* Why;
    };
    // A is 10 x 8, B is 6 x 5.
    const TCase cases[] = {
        {1, 1, 3, 2, 2, 2, true, 1, 1, 3, 2, 2, 2, "inside both"},
        {-2, 0, 5, 2, 0, 0, true, 0, 0, 3, 2, 2, 0, "left of A: the source moves along"},
        {0, -3, 2, 5, 0, 0, true, 0, 0, 2, 2, 0, 3, "above A"},
        {2, 2, 10, 10, 0, 0, true, 2, 2, 6, 5, 0, 0, "cut to A, then to B"},
        {3, 3, 4, 4, -2, -1, true, 5, 4, 2, 3, 0, 0, "left of and above B: A moves along"},
        {10, 0, 2, 2, 0, 0, false, 0, 0, 0, 0, 0, 0, "right of A"},
        {-5, 0, 5, 2, 0, 0, false, 0, 0, 0, 0, 0, 0, "ends where A starts"},
        {0, 0, 2, 2, 6, 0, false, 0, 0, 0, 0, 0, 0, "right of B"},
        {0, 0, 2, 2, -2, 0, false, 0, 0, 0, 0, 0, 0, "ends where B starts"},
        {0, 0, 0, 3, 0, 0, false, 0, 0, 0, 0, 0, 0, "no width"},
        {2147483600, 0, 100, 1, 0, 0, false, 0, 0, 0, 0, 0, 0, "far out: no overflow"},
        {-2147483600, 0, 2147483647, 1, 0, 0, false, 0, 0, 0, 0, 0, 0,
         "huge width from far left: the source moves out of B"},
        {-2000000000, 0, 2000000002, 1, 2000000000, 0, false, 0, 0, 0, 0, 0, 0,
         "the source position would pass the largest integer"},
        {0, 0, 3, 2, -2147483600, 0, false, 0, 0, 0, 0, 0, 0, "far left of B"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        int32_t x = c.X, y = c.Y, w = c.W, h = c.H, x2 = c.X2, y2 = c.Y2;
        // The first six arguments are changed in place, hence the fresh copies for each case.
        // Clipping one side moves the other: x = -2, w = 5, x2 = 0 becomes 0, 3, 2, and x = 3, w =
        // 4, x2 = -2 becomes 5, 2, 0. The far-out cases contain sums such as 2147483600 + 100 that
        // do not fit in 32 bits.
        const bool ok = ClipCopyRect(x, y, w, h, x2, y2, {10, 8}, {6, 5});
        EXPECT_EQ(ok, c.Ok);
        if (!ok || !c.Ok)
            continue;
        EXPECT_EQ(x, c.WantX);
        EXPECT_EQ(y, c.WantY);
        EXPECT_EQ(w, c.WantW);
        EXPECT_EQ(h, c.WantH);
        EXPECT_EQ(x2, c.WantX2);
        EXPECT_EQ(y2, c.WantY2);
    }
}

TEST(BitmapTest, CopyRectKeepsVisiblePixelsAligned)
{
    TRef<TDirectBitmap> src = New<TDirectBitmap>(6, 5, A8R8G8B8);
    FillPattern32(*src);
    TRef<TDirectBitmap> dst = New<TDirectBitmap>(4, 4, A8R8G8B8);
    // Destination (-1, -2) .. (3, 2) from source (1, 1): the visible part (0, 0) .. (3, 2)
    // shows source (2, 3) onward, and nothing outside the rectangle is written.
    dst->CopyRect({-1, -2, 3, 2}, src.Get(), {1, 1}, 0);
    // Pixel (0, 0) lies 1 right of and 2 below the rectangle's corner, so it shows source (1 + 1,
    // 1 + 2) = (2, 3), stored as 0x0302 with y above x.
    EXPECT_EQ(Pixel32(*dst, 0, 0), 0xFF000302u);
    EXPECT_EQ(Pixel32(*dst, 1, 1), 0xFF000403u);
    EXPECT_EQ(Pixel32(*dst, 2, 0), 0xFF000304u);
    EXPECT_EQ(Pixel32(*dst, 3, 0), 0u) << "right of the rectangle";
    EXPECT_EQ(Pixel32(*dst, 0, 2), 0u) << "below the rectangle";

    // Another format converts on the way.
    TRef<TDirectBitmap> rgb = New<TDirectBitmap>(4, 4, B8G8R8);
    rgb->CopyRect({0, 0, 4, 4}, src.Get(), {2, 1}, 0);
    TBytes px(3);
    rgb->GetPixels(px, 0, 1, 2, 1);
    EXPECT_EQ(px, (TBytes{0, 3, 3})) << "source (3, 3): blue 3, green 3, red 0, reversed";
    // A source of another class and of 8-byte pixels.
    TRef<TSysBitmap> wide = CreateSysBitmap(2, 2, A16R16G16B16);
    // Marks the second pixel of row 1 with nonzero bytes; wcopy starts zeroed, so a copy that did
    // nothing would otherwise compare equal.
    std::memset(wide->ScanLine(1) + 8, 0x7F, 8);
    TRef<TDirectBitmap> wcopy = New<TDirectBitmap>(2, 2, A16R16G16B16);
    wcopy->CopyFrom(wide.Get());
    EXPECT_EQ(std::memcmp(wcopy->Row(1) + 8, wide->ScanLine(1) + 8, 8), 0);
}

TEST(BitmapTest, FillRectWritesThePixelSizesLayout)
{
    struct TCase {
        TPixelFormat* Format;
        TBytes Want;
        const char* Why;
    };
    // Narrow formats keep the top bits of each channel: 0xF0 >> 3 = 30 and 0x30 >> 3 = 6, while
    // 0xA0 gives 40 in six bits and 20 in five.
    const TColor32 color = 0x80F0A030u;  // red F0, green A0, blue 30
    const TCase cases[] = {
        {Y8, {0x95}, "grey: (0x30 + 0xA0 + 0xF0) div 3"},
        // red 30 at 11-15, green 40 at 5-10, blue 6 at 0-4: 0xF506.
        {B5G6R5, {0x06, 0xF5}, "5-6-5 with red highest"},
        // red 30 at 10-14, green 20 at 5-9, blue 6: 0x7A86.
        {B5G5R5X1, {0x86, 0x7A}, "5-5-5 with red highest, bit 15 clear"},
        {R8G8B8, {0x30, 0xA0, 0xF0}, "the low three bytes"},
        {A8B8G8R8, {0x30, 0xA0, 0xF0, 0x80}, "the colour as it is, whatever the order"},
        {A16R16G16B16, TBytes(8, 0), "8-byte pixels are not filled"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TDirectBitmap> b = New<TDirectBitmap>(3, 3, c.Format);
        // The rectangle reaches past the 3 x 3 bitmap and is cut to pixels 1 and 2 in each
        // direction, so (2, 2) is filled and column 0 stays zero.
        b->FillRect({1, 1, 9, 9}, color);
        const int32_t n = b->BytesPerPixel();
        EXPECT_EQ(TBytes(b->Row(2) + 2 * n, b->Row(2) + 3 * n), c.Want);
        EXPECT_EQ(TBytes(b->Row(0), b->Row(0) + n), TBytes(size_t(n), 0)) << "outside";
        EXPECT_EQ(TBytes(b->Row(1), b->Row(1) + n), TBytes(size_t(n), 0)) << "outside";
    }
}

TEST(BitmapTest, FactoryMakesTheAskedClass)
{
    test::TLeakCheck leaks;
    TRef<TSysBitmap> sys = CreateSysBitmap(3, 2, R8G8B8);
    auto* wrapper = dynamic_cast<TSysDirectWrapper*>(sys.Get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->Bitmap()->Width(), 3);
    EXPECT_EQ(wrapper->Bitmap()->PixelFormat(), R8G8B8);
    EXPECT_TRUE(wrapper->OwnsBitmap());
    EXPECT_EQ(wrapper->Bitmap()->RefCount(), 1) << "the wrapper holds the only reference";

    TRef<TDirectBitmap> d = New<TDirectBitmap>(3, 2, A8R8G8B8);
    FillPattern32(*d);
    int calls = 0;
    TBitmapProgress progress = [&calls](float) {
        ++calls;
        return true;
    };
    // A null format keeps that of the source. The callback stays on the result as OnProgress and
    // refers to calls, so calls must outlive the bitmap.
    TRef<TBitmap> bare = ConvertBitmap(d.Get(), nullptr, BitmapClassOf<TDirectBitmap>(), progress);
    EXPECT_EQ(bare->BitmapClass(), BitmapClassOf<TDirectBitmap>());
    EXPECT_EQ(Pixel32(*bare, 2, 1), 0xFF000102u);
    EXPECT_TRUE(bool(bare->OnProgress));
    TRef<TBitmap> any = ConvertBitmap(d.Get(), B8G8R8, nullptr, nullptr);
    EXPECT_EQ(any->BitmapClass(), BitmapClassOf<TSysDirectWrapper>());
    EXPECT_EQ(any->PixelFormat(), B8G8R8);
    // Asking for the base class accepts a descendant, so the wrapper comes back, as it does when
    // no class is given.
    TRef<TBitmap> base = ConvertBitmap(d.Get(), nullptr, BitmapClassOf<TBitmap>(), nullptr);
    EXPECT_EQ(base->BitmapClass(), BitmapClassOf<TSysDirectWrapper>());
    // A class that cannot be made yields null, while a null source throws, so callers have to
    // check the result.
    EXPECT_EQ(ConvertBitmap(d.Get(), nullptr, BitmapClassOf<TCropBitmap>(), nullptr), nullptr)
        << "no module makes crops";

    TRef<TBitmap> clone = d->Clone();
    EXPECT_EQ(clone->BitmapClass(), BitmapClassOf<TDirectBitmap>());
    EXPECT_EQ(Pixel32(*clone, 1, 1), Pixel32(*d, 1, 1));
    TRef<TCropBitmap> crop = New<TCropBitmap>(TRect{0, 0, 2, 2}, sys.Get(), false);
    EXPECT_EQ(crop->Clone(), nullptr);

    // A null format or class matches anything. A class also matches its descendants: sys is a
    // TSysDirectWrapper and passes as a TSysBitmap, but not as the TDirectBitmap it wraps.
    EXPECT_TRUE(MatchesBitmap(sys.Get(), nullptr, nullptr));
    EXPECT_TRUE(MatchesBitmap(sys.Get(), R8G8B8, BitmapClassOf<TSysBitmap>()));
    EXPECT_FALSE(MatchesBitmap(sys.Get(), A8R8G8B8, nullptr));
    EXPECT_FALSE(MatchesBitmap(sys.Get(), nullptr, BitmapClassOf<TDirectBitmap>()));
    EXPECT_THROW(ConvertBitmap(nullptr, nullptr, nullptr, nullptr), EAssertionFailed);
}

}  // namespace
}  // namespace kov
