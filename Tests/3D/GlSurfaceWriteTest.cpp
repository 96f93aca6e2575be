// Uploads straight from a bitmap's rows (T3DSurface::WriteRects) on EGL/llvmpipe.
#include "GlTestUtil.h"
#include <cstring>
#include <vector>

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::TOffscreen;
using test::TPix;

// Writes parts of a bitmap into a texture with WriteRects and compares every texel with values
// worked out on the CPU. TRowsBitmap builds the source with a chosen format and pitch, and
// SourcePixel supplies both its bytes and the expected values. SampleTexture draws the texture
// into a render target of the same size and reads that back. A second test gives WriteRects
// bitmaps and a texture that it must refuse, then one call that it must accept.
constexpr int kTexW = 8, kTexH = 6;      // the texture
constexpr int kSrcW = 10, kSrcH = 7;     // the bitmap
constexpr TPix kBackground{1, 2, 3, 255};  // what the texture holds before the writes

TPix SourcePixel(int x, int y)
{
    // The first value tells the column and the second the row, so a shifted texel shows up. All
    // values fit a byte: pixel (9, 6) gives 190, 195 and 378 % 256 = 122. The first is at least
    // 10, so no source pixel equals kBackground.
    return {10 + 20 * x, 15 + 30 * y, (x * y * 7) % 256, 255};
}

// A bitmap of kSrcW x kSrcH over one block whose rows lie pitch bytes apart.
struct TRowsBitmap {
    std::vector<uint8_t> Block;
    TRef<TSysBitmap> Bitmap;
    TRowsBitmap(TPixelFormat* format, int pitch)
    {
        const int bpp = format->BytesPerPixel;
        // Bytes that no pixel covers keep 0xEE, so reading with a wrong pitch brings in wrong
        // colours. A pitch of 52 leaves 12 such bytes after each 40-byte row.
        Block.assign(size_t(pitch) * kSrcH, 0xEE);
        TScanLines rows;
        for (int y = 0; y < kSrcH; ++y) {
            uint8_t* row = &Block[size_t(y) * size_t(pitch)];
            // The pointers lead into Block, so it must keep its size and outlive their use.
            rows.push_back(row);
            for (int x = 0; x < kSrcW && bpp >= 3; ++x) {
                const TPix c = SourcePixel(x, y);
                uint8_t* p = row + x * bpp;
                const bool rgb = format == A8B8G8R8 || format == B8G8R8;  // red first in memory
                p[0] = uint8_t(rgb ? c.R : c.B);
                p[1] = uint8_t(c.G);
                p[2] = uint8_t(rgb ? c.B : c.R);
                if (bpp == 4)
                    p[3] = uint8_t(c.A);
            }
        }
        Bitmap = TRef<TSysBitmap>::Adopt(
            new TSysBitmap({kSrcW, kSrcH}, format, std::move(rows), pitch));
    }
};

// The image texture's texels as the copy shader draws them into a render target.
TRef<TSysBitmap> SampleTexture(TOffscreen& s, T3DTexture* texture)
{
    // Probe and texture have equal sizes, so one texel lands on one pixel and the comparison can
    // be exact.
    TRef<T3DTexture> probe =
        s.Renderer->CreateTexture(tkRenderTargetP, {kTexW, kTexH}, {kTexW, kTexH}, false);
    TRef<TDrawOperator> copy = s.Operator(bsCopyPS, bmReplace);
    EXPECT_TRUE(s.Renderer->SetRenderTarget(probe->GetSurface(0), 0));
    s.PixelView();
    EXPECT_TRUE(s.Quad({0, 0, kTexW, kTexH}, copy.Get(), {texture}));
    TRef<TSysBitmap> read = s.Read(probe->GetSurface(0));
    // The probe's reference ends with this function, so it is taken off as target first, after the
    // read.
    s.Renderer->SetRenderTarget(nullptr, 0);
    return read;
}

struct FormatCase {
    // The address of the format variable; its value is read only when a case runs.
    TPixelFormat** Format;
    int Pitch;
    const char* Why;
};

TEST(GlSurfaceWrites, PartsGoUpStraightFromRowsOfAnyPitch)
{
    TOffscreen s(kTexW, kTexH);
    ASSERT_TRUE(s.Ready());
    // A GL row length counts whole pixels. The 32-byte pitch is no multiple of three; it comes
    // from 30 bytes aligned to four. The 33-byte pitch is 11 pixels, but an alignment of four
    // would stretch it to 36.
    const FormatCase cases[] = {
        {&A8R8G8B8, kSrcW * 4, "BGRA bytes, rows back to back"},
        {&A8r8g8b8, 13 * 4, "premultiplied BGRA, rows wider than the bitmap"},
        {&A8B8G8R8, 12 * 4, "RGBA bytes are reordered by the GL"},
        {&R8G8B8, 32, "three bytes a pixel, rows padded to four bytes"},
        {&B8G8R8, 11 * 3, "RGB bytes, an odd row length"},
    };
    // Parts: a block, a one-pixel column and row beside it (border-like), and one that runs
    // past the level's corner and is cut there.
    const TSurfaceWrite parts[] = {
        {{2, 1, 6, 4}, {1, 1}},
        {{2, 1, 3, 4}, {0, 1}},
        {{2, 1, 6, 2}, {1, 0}},
        {{0, 4, 4, 7}, {6, 4}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<T3DTexture> t = s.Texture(tkImage, kTexW, kTexH, [](int, int, uint8_t* p) {
            test::Put32(p, kBackground);
        });
        ASSERT_TRUE(t);
        TRowsBitmap source(*c.Format, c.Pitch);
        ASSERT_TRUE(t->GetSurface(0)->WriteRects(source.Bitmap.Get(), parts));

        TPix want[kTexH][kTexW];
        for (auto& row : want)
            for (TPix& p : row)
                p = kBackground;
        // The parts do not overlap in the texture, so their order does not affect the result. The
        // second repeats source column 2 at texel column 0, beside the block that starts with the
        // same column.
        for (const TSurfaceWrite& part : parts)
            for (int y = part.Source.Top; y < part.Source.Bottom; ++y)
                for (int x = part.Source.Left; x < part.Source.Right; ++x) {
                    const int dx = part.Dest.X + x - part.Source.Left;
                    const int dy = part.Dest.Y + y - part.Source.Top;
                    // The last part would cover columns 6 to 9 and rows 4 to 6; only columns 6 and
                    // 7 of rows 4 and 5 remain.
                    if (dx < kTexW && dy < kTexH)
                        want[dy][dx] = SourcePixel(x, y);
                }
        TRef<TSysBitmap> read = SampleTexture(s, t.Get());
        ASSERT_TRUE(read);
        for (int y = 0; y < kTexH; ++y)
            for (int x = 0; x < kTexW; ++x) {
                SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
                // Source alpha is 255 throughout, so premultiplied and straight colours agree and
                // one table serves all formats.
                EXPECT_TRUE(NearPix(PixelAt(read.Get(), x, y), want[y][x], 0));
            }
    }
}

TEST(GlSurfaceWrites, RowsTheGLCannotReadInPlaceAreRefused)
{
    TOffscreen s(kTexW, kTexH);
    ASSERT_TRUE(s.Ready());
    TRef<T3DTexture> image = s.Renderer->CreateTexture(tkImage, {kTexW, kTexH},
                                                        {kTexW, kTexH}, false);
    TRef<T3DTexture> alpha = s.Renderer->CreateTexture(tkAlpha8, {kTexW, kTexH},
                                                        {kTexW, kTexH}, false);
    TRowsBitmap good(A8R8G8B8, kSrcW * 4);
    const TSurfaceWrite part[] = {{{0, 0, 2, 2}, {0, 0}}};

    // Without a stated pitch the row pointers must show one step: here the last two rows
    // change places.
    TRowsBitmap apart(A8R8G8B8, kSrcW * 4);
    TScanLines swapped = apart.Bitmap->GetScanLines();
    // The steps are 40 bytes up to row 4, then 80, then -40, so comparing only the first rows
    // would not reveal the swap.
    std::swap(swapped[kSrcH - 2], swapped[kSrcH - 1]);
    TRef<TSysBitmap> noPitch = TRef<TSysBitmap>::Adopt(
        new TSysBitmap({kSrcW, kSrcH}, A8R8G8B8, std::move(swapped), 0));
    TScanLines upward(apart.Bitmap->GetScanLines().rbegin(), apart.Bitmap->GetScanLines().rend());
    // The pitch of -40 matches the reversed pointers exactly, which leaves the direction as the
    // only reason to refuse.
    TRef<TSysBitmap> bottomUp = TRef<TSysBitmap>::Adopt(
        new TSysBitmap({kSrcW, kSrcH}, A8R8G8B8, std::move(upward), -kSrcW * 4));
    TRowsBitmap grey(Y8, kSrcW);
    TRowsBitmap narrow(A8R8G8B8, kSrcW * 4);
    // States 36 bytes where a row needs 40. The rows still belong to narrow, which therefore has
    // to live until the loop is done.
    TRef<TSysBitmap> shortPitch = TRef<TSysBitmap>::Adopt(new TSysBitmap(
        {kSrcW, kSrcH}, A8R8G8B8, narrow.Bitmap->GetScanLines(), kSrcW * 4 - 4));

    // Holds plain pointers; the references declared above keep the objects alive.
    struct RefusedCase {
        T3DTexture* Texture;
        const TSysBitmap* Bitmap;
        const char* Why;
    } refused[] = {
        {image.Get(), nullptr, "no bitmap"},
        {image.Get(), noPitch.Get(), "rows without a pitch that do not lie evenly"},
        {image.Get(), bottomUp.Get(), "rows bottom-up"},
        {image.Get(), shortPitch.Get(), "pitch shorter than a row"},
        {image.Get(), grey.Bitmap.Get(), "a format the GL does not take as it is"},
        {alpha.Get(), good.Bitmap.Get(), "a texture kind of another store"},
    };
    for (const RefusedCase& c : refused) {
        SCOPED_TRACE(c.Why);
        EXPECT_FALSE(c.Texture->GetSurface(0)->WriteRects(c.Bitmap, part));
    }
    // Same texture and part as in the refused calls, so those failed because of their bitmaps, and
    // they left the surface writable.
    EXPECT_TRUE(image->GetSurface(0)->WriteRects(good.Bitmap.Get(), part)) << "control";
}

}  // namespace
}  // namespace kov
