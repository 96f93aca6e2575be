/*
 * Checks the writer of packed graphics from two sides: ParseGfx takes the written bytes apart with
 * zlib alone, and the system's own image loader then reads the same stream back. Bitmaps are built
 * in memory with computed pixel values, written, and compared down to single bytes of the BMP
 * inside. Other tests cover the bit depths the BMP writer accepts and the rule that decides which
 * source paths can be converted. The tests share no state, so they can run in any order.
 */
#include "CachesTestUtil.h"
#include "CacheConvertor.h"
#include "SysPixelFormat.h"
#include "StreamTestUtil.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxStream.h"
#include <zlib.h>
#include <map>
#include <string>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;

struct TParsedGfx {
    // Text fields from the head of the file; the tests look up File, Width, Height and
    // OriginalSize.
    std::map<std::string, std::string> Pairs;
    Bytes Bmp;  // inflated
};

// Reads a packed-graphics file independently of the system's reader.
TParsedGfx ParseGfx(const Bytes& b)
{
    TParsedGfx g;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "QXGF");
    // The pairs start behind the 4 signature bytes and the 16-bit pair count, which is read from
    // offset 4 below.
    size_t at = 6;
    // A string is a 16-bit length, low byte first, and then that many bytes. Each call moves the
    // shared offset on, so calls must follow the order of the file.
    auto str = [&] {
        const size_t n = b[at] | b[at + 1] << 8;
        std::string s(b.begin() + long(at) + 2, b.begin() + long(at + 2 + n));
        at += 2 + n;
        return s;
    };
    const int count = b[4] | b[5] << 8;
    EXPECT_EQ(count, 4);
    for (int i = 0; i < count; ++i) {
        // The key is taken in a statement of its own because the value lies behind it and both
        // reads move the same offset.
        std::string k = str();
        g.Pairs[k] = str();
    }
    // Negative window bits select raw deflate: the data has no zlib header or checksum, and a
    // plain inflateInit would reject it.
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    // One MiB is the ceiling for a test picture. Z_FINISH reports Z_STREAM_END only if the whole
    // output fits, so a larger picture fails here instead of being cut; total_out then trims the
    // buffer.
    g.Bmp.resize(1 << 20);
    z.next_in = const_cast<Bytef*>(b.data() + at);
    z.avail_in = uInt(b.size() - at);
    z.next_out = g.Bmp.data();
    z.avail_out = uInt(g.Bmp.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    g.Bmp.resize(z.total_out);
    inflateEnd(&z);
    return g;
}

uint32_t U32(const Bytes& b, size_t at)
{
    // The top byte is widened to unsigned first, since a byte of 128 or more shifted by 24 would
    // not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(PackedGraphics, AThreeByTwoPictureIsThe78ByteBmpTheReaderDecodes)
{
    test::TLeakCheck leaks;
    auto bmp = New<TDirectBitmap>(3, 2, R8G8B8);
    // Row 0 holds 1 to 9 and row 1 holds 11 to 19. No two bytes are equal, so swapped rows, pixels
    // or channels show up.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
            bmp->Row(y)[x] = uint8_t(10 * y + x + 1);
    auto gfx = WritePackedGraphics(bmp.Get(), u"/pics/a.png");
    EXPECT_EQ(gfx->GetPosition(), gfx->GetSize()) << "positioned at its end";
    const TParsedGfx g = ParseGfx(test::ContentOf(*gfx));
    EXPECT_EQ(g.Pairs.at("File"), "/pics/a.png");
    EXPECT_EQ(g.Pairs.at("Width"), "3");
    EXPECT_EQ(g.Pairs.at("Height"), "2");
    EXPECT_EQ(g.Pairs.at("OriginalSize"), "78");
    // A row is 3 * 3 = 9 bytes, padded to 12 because BMP rows end on a multiple of 4. Two rows
    // make the 24 at offset 34, and with 54 header bytes the file size is 78.
    Bytes want = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0,
                  2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0};
    want.resize(54, 0);
    for (int y : {1, 0}) {  // bottom-up
        for (int x = 0; x < 9; ++x)
            want.push_back(uint8_t(10 * y + x + 1));
        // Fills the 9 bytes up to 12.
        want.insert(want.end(), 3, 0);
    }
    EXPECT_EQ(g.Bmp, want);

    // The writer leaves the stream at its end, so it must be rewound before the loader can read
    // it.
    gfx->SetPosition(0);
    TRef<TImage> image = LoadImageFromStreamNoOwn(gfx.Get(), u"a.qxgfx");
    ASSERT_TRUE(image);
    TDirectBitmap* back = image->GetDirectBitmap();
    ASSERT_EQ(back->Width(), 3);
    ASSERT_EQ(back->Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t px[4] = {};
            back->GetPixels(px, 0, x, y, 1);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(px[c], bmp->Row(y)[x * 3 + c]) << x << "," << y;
        }
}

TEST(PackedGraphics, AlphaPicturesKeep32BitRowsAndFillTransparentColours)
{
    auto bmp = New<TDirectBitmap>(5, 5, A8R8G8B8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = bmp->Row(y) + x * 4;
            // Columns 0 and 1 are opaque and the other three are zero in all four channels, so a
            // colour found there later can only come from the writer.
            const bool opaque = x < 2;
            p[0] = opaque ? 50 : 0;
            p[1] = opaque ? 100 : 0;
            p[2] = opaque ? 150 : 0;
            p[3] = opaque ? 255 : 0;
        }
    auto gfx = WritePackedGraphics(bmp.Get(), u"C:\\a.gif|framesatlas");
    const TParsedGfx g = ParseGfx(test::ContentOf(*gfx));
    EXPECT_EQ(g.Pairs.at("File"), "C:\\a.gif|framesatlas");
    ASSERT_EQ(g.Bmp.size(), 54u + 20 * 5) << "rows of 20 bytes, nothing added";
    // Offset 34 holds the byte count of the pixels, 5 rows of 20, and offset 28 the bits per
    // pixel.
    EXPECT_EQ(U32(g.Bmp, 34), 100u);
    EXPECT_EQ(g.Bmp[28], 32);
    bool filled = false;
    for (int row = 0; row < 5; ++row)
        for (int x = 0; x < 5; ++x) {
            // The file's rows run bottom-up, which needs no correction here because the five
            // source rows are alike.
            const uint8_t* p = g.Bmp.data() + 54 + row * 20 + x * 4;
            if (x < 2) {
                EXPECT_EQ(Bytes(p, p + 4), (Bytes{50, 100, 150, 255})) << "opaque unchanged";
            } else {
                EXPECT_EQ(p[3], 0) << "still transparent";
                // One coloured pixel is enough; how far the fill reaches is left open.
                filled = filled || p[0] || p[1] || p[2];
            }
        }
    EXPECT_TRUE(filled) << "transparent pixels took colours from their surroundings";
}

TEST(PackedGraphics, OnlyDepthsOf16To64BitsAreWritten)
{
    auto out = New<TMemoryStream>();
    auto grey = New<TDirectBitmap>(2, 2, Y8);
    EXPECT_FALSE(WriteBitmapAsBmp(grey.Get(), out.Get()));
    EXPECT_EQ(out->GetSize(), 0);
    auto gfx = WritePackedGraphics(grey.Get(), u"g");
    // An 8-bit picture still gives a well-formed file: ParseGfx expects all four pairs and a
    // deflate stream that ends properly, even with no BMP in it.
    EXPECT_EQ(ParseGfx(test::ContentOf(*gfx)).Pairs.at("OriginalSize"), "0");
    auto deep = New<TDirectBitmap>(1, 1, A16R16G16B16);
    EXPECT_TRUE(WriteBitmapAsBmp(deep.Get(), out.Get()));
    // One pixel of four 16-bit channels takes 8 bytes, already a multiple of 4. The refused grey
    // bitmap left nothing in this stream, so the size is that of one BMP.
    EXPECT_EQ(out->GetSize(), 54 + 8);
    EXPECT_NO_THROW(WritePackedGraphics(deep.Get(), u"d")) << "alpha in a format the colour "
                                                              "fill does not take: left as is";
    EXPECT_FALSE(WriteBitmapAsBmp(nullptr, out.Get()));
}

TEST(PackedGraphics, ConvertibleSourcesGoByTheirLowerCaseExtension)
{
    test::TTempFolder dir;
    for (const char* f : {"a.PNG", "b.bmp", "c.jpg", "d.gif"})
        std::ofstream(dir.Path() / f) << "x";
    struct Case {
        UnicodeString Source;
        bool WithBmp, Want;
    };
    // The flag admits .bmp and nothing else: .jpg stays refused with it. A .gif passes only with
    // the framesatlas suffix, in any case, and the file before the bar must exist.
    const Case cases[] = {
        {dir / "a.PNG", false, true},          {dir / "b.bmp", false, false},
        {dir / "b.bmp", true, true},           {dir / "c.jpg", true, false},
        {dir / "none.png", true, false},       {dir / "d.gif", true, false},
        {dir / "d.gif|framesatlas", false, true}, {dir / "d.gif|FramesAtlas", false, true},
        {dir / "d.gif|other", false, false},   {dir / "x.gif|framesatlas", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsConvertibleImage(c.Source, c.WithBmp), c.Want)
            << std::string(c.Source.begin(), c.Source.end()) << " " << c.WithBmp;
}

}  // namespace
}  // namespace kov
