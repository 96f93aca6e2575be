// Tiled views with border pixels.
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "SysTileBitmap.h"
#include <cstring>
#include <vector>

namespace kov {
namespace {

// A w x h source of 4-byte pixels with value (y << 8 | x), alpha 0xAA.
TRef<TSysBitmap> Source32(int32_t w, int32_t h)
{
    // The view tests recognise a source pixel by its value alone: column 3 of row 1 is 0xAA000103.
    // Both sides must stay at 256 or less, or x would run into the bits of y. The nonzero alpha
    // lets a border pixel, whose alpha reads 0, be told from an interior one.
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, A8R8G8B8);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = 0xAA000000u | uint32_t(y) << 8 | uint32_t(x);
            std::memcpy(b->ScanLine(y) + x * 4, &v, 4);
        }
    return b;
}

std::vector<uint32_t> ReadRow(const TTileBitmap& t, int32_t x, int32_t y, int32_t n)
{
    // One slot more than asked for, with the read starting at index 1, so each call also exercises
    // a nonzero buffer offset. Slot 0 is dropped from the result.
    std::vector<TFColorA> px(size_t(n) + 1);
    t.GetPixels32(px, 1, x, y, n);
    std::vector<uint32_t> out;
    for (int32_t i = 1; i <= n; ++i)
        out.push_back(ColorAToColor32(px[size_t(i)]));
    return out;
}

TEST(TileBitmapTest, FramesEachTileWithItsOwnEdges)
{
    // Declared first, so it is destroyed last, after the references below have let go of their
    // bitmaps.
    test::TLeakCheck leaks;
    TRef<TSysBitmap> s = Source32(4, 4);
    TRef<TTileBitmap> t = New<TTileBitmap>(s.Get(), 1, 1, false);
    // One tile of 4 x 4 with one border pixel on each side: 4 + 2 = 6.
    EXPECT_EQ(t->Width(), 6);
    EXPECT_EQ(t->Height(), 6);
    EXPECT_EQ(t->PixelFormat(), A8R8G8B8);
    // The first row repeats source row 0, its first and last pixels doubled, all of it border.
    EXPECT_EQ(ReadRow(*t, 0, 0, 6),
              (std::vector<uint32_t>{0x000, 0x000, 0x001, 0x002, 0x003, 0x003}));
    // View row 2 shows source row 1, because the top border takes one row. The outer two pixels
    // repeat columns 0 and 3 with alpha 0.
    EXPECT_EQ(ReadRow(*t, 0, 2, 6), (std::vector<uint32_t>{0x00000100u, 0xAA000100u,
                                                           0xAA000101u, 0xAA000102u,
                                                           0xAA000103u, 0x00000103u}))
        << "interior pixels keep their alpha";
    // A bottom border row read from its middle: view columns 2 and 3 are source columns 1 and 2 of
    // row 3.
    EXPECT_EQ(ReadRow(*t, 2, 5, 2), (std::vector<uint32_t>{0x301, 0x302}));
}

TEST(TileBitmapTest, SeveralTilesRepeatTheirOwnColumns)
{
    TRef<TSysBitmap> s = Source32(8, 3);
    TRef<TTileBitmap> t = New<TTileBitmap>(s.Get(), 2, 1, false);
    // Two tiles of four columns, each framed by two border columns: 2 * (4 + 2) = 12.
    EXPECT_EQ(t->Width(), 12);
    std::vector<int32_t> borders;
    for (int32_t x = 0; x < 12; ++x)
        if (t->BorderColumns()[size_t(x)])
            borders.push_back(x);
    EXPECT_EQ(borders, (std::vector<int32_t>{0, 5, 6, 11}));
    // Column 5 repeats source column 3, column 6 source column 4; a read that starts inside a
    // border column starts at the repeated pixel.
    EXPECT_EQ(ReadRow(*t, 5, 2, 4),
              (std::vector<uint32_t>{0x103, 0x104, 0xAA000104u, 0xAA000105u}));
}

TEST(TileBitmapTest, EveryReadMatchesTheMapping)
{
    struct TCase {
        int32_t W, H, TilesX, TilesY;
        const char* Why;
    };
    const TCase cases[] = {
        {8, 6, 2, 3, "even tiles"},
        {9, 7, 2, 2, "sizes that do not divide: the last column and row border alone"},
        {5, 5, 5, 5, "one-pixel tiles"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TSysBitmap> s = Source32(c.W, c.H);
        TRef<TTileBitmap> t = New<TTileBitmap>(s.Get(), c.TilesX, c.TilesY, false);
        for (int32_t y = 0; y < t->Height(); ++y)
            for (int32_t x0 = 0; x0 < t->Width(); ++x0) {
                // Each row is read from every possible start to its right end, so starts on a
                // border, inside a tile and on the last column are all tried.
                const std::vector<uint32_t> got = ReadRow(*t, x0, y, t->Width() - x0);
                for (int32_t x = x0; x < t->Width(); ++x) {
                    int32_t dx, dy;
                    bool borderRow;
                    // MapTilePoint gives the distances to subtract from a view point to reach its
                    // source pixel. With 8 columns in two tiles, view column 6 repeats source
                    // column 4, so dx is 2. Border rows come back as a flag, while border columns
                    // are looked up in BorderColumns.
                    t->MapTilePoint(x, y, dx, dy, borderRow);
                    const bool border = borderRow || t->BorderColumns()[size_t(x)];
                    const uint32_t want =
                        (border ? 0u : 0xAA000000u) | uint32_t(y - dy) << 8 | uint32_t(x - dx);
                    ASSERT_EQ(got[size_t(x - x0)], want) << x << "," << y << " from " << x0;
                }
            }
    }
}

TEST(TileBitmapTest, ReadsOtherPixelSizes)
{
    TRef<TSysBitmap> rgb = CreateSysBitmap(2, 2, R8G8B8);
    // Six bytes per row: row 0 holds 1 to 6 and row 1 holds 7 to 12.
    for (int32_t i = 0; i < 12; ++i)
        rgb->ScanLine(i / 6)[i % 6] = uint8_t(i + 1);
    TRef<TTileBitmap> t = New<TTileBitmap>(rgb.Get(), 1, 1, false);
    std::vector<uint8_t> bytes(12);
    // View row 1 is source row 0 with both of its pixels doubled by the borders. The result is in
    // bytes, 4 pixels of 3 bytes.
    EXPECT_EQ(t->GetPixels(bytes, 0, 0, 1, 4), 12);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}))
        << "3-byte borders keep their colour";

    TRef<TSysBitmap> wide = CreateSysBitmap(1, 1, A16R16G16B16);
    const uint64_t v = 0xFFFF123456789ABCu;
    std::memcpy(wide->ScanLine(0), &v, 8);
    TRef<TTileBitmap> w = New<TTileBitmap>(wide.Get(), 1, 1, false);
    // A 1 x 1 source becomes a 3 x 3 view, whose middle row is border, pixel, border.
    std::vector<uint64_t> q(3);
    w->GetPixels64(q, 0, 0, 1, 3);
    EXPECT_EQ(q[0], 0x0000123456789ABCu) << "64-bit border: the fourth word 0";
    EXPECT_EQ(q[1], v);
    // The byte buffer has room for one 8-byte pixel, so it is the pixel size that is refused here.
    KOV_EXPECT_THROW_MSG(w->GetPixels(bytes, 0, 0, 0, 1), EAssertionFailed,
                         "TTileBitmap.GetPixels - unsupported pixel size");
    // Three values from index 1 would need four slots, and the buffer has three.
    KOV_EXPECT_THROW_MSG(w->GetPixels64(q, 1, 0, 0, 3), EAssertionFailed,
                         "TTileBitmap.GetPixels64 - Out of Pixel Buffer Bounds");
    // Here the buffer suffices, but columns 1 to 3 pass the right side of a view three pixels
    // wide.
    KOV_EXPECT_THROW_MSG(w->GetPixels64(q, 0, 1, 0, 3), EAssertionFailed,
                         "TTileBitmap.GetPixels64 out of Bitmap.Size");
    KOV_EXPECT_THROW_MSG(t->GetPixels(bytes, 0, 4, 0, 1), EAssertionFailed,
                         "TTileBitmap.GetPixels (X,Y) out of Bitmap.Size");
    // Four 3-byte pixels fill the 12-byte buffer completely, so a start above 0 has no room.
    KOV_EXPECT_THROW_MSG(t->GetPixels(bytes, 4, 0, 0, 4), EAssertionFailed,
                         "TTileBitmap.GetPixels - Not Enought Pixel Buffer Space");
}

TEST(TileBitmapTest, KeepsAnOwnedSourceAndRefusesEmptyTiles)
{
    test::TLeakCheck leaks;
    TRef<TSysBitmap> s = Source32(4, 2);
    TRef<TTileBitmap> t = New<TTileBitmap>(s.Get(), 2, 1, true);
    // After the test gives up its own reference, a count of 1 shows that the view alone keeps the
    // source alive.
    s.Reset();
    EXPECT_EQ(t->Source()->RefCount(), 1);
    EXPECT_EQ(ReadRow(*t, 1, 1, 1), (std::vector<uint32_t>{0xAA000000u}));
    TRef<TSysBitmap> small = Source32(3, 3);
    // Three columns shared among four tiles leave tiles of width 3 / 4 = 0.
    KOV_EXPECT_THROW_MSG(New<TTileBitmap>(small.Get(), 4, 1, false), EAssertionFailed,
                         "TTileBitmap.Create - Tiles smaller than a pixel");
    KOV_EXPECT_THROW_MSG(New<TTileBitmap>(small.Get(), 1, 0, false), EAssertionFailed,
                         "TTileBitmap.Create - Tiles smaller than a pixel");
    KOV_EXPECT_THROW_MSG(New<TTileBitmap>(nullptr, 1, 1, false), EAssertionFailed,
                         "TTileBitmap.Create - Source not Assigned");
}

}  // namespace
}  // namespace kov
