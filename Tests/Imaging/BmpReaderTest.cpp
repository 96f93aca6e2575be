// The BMP reader: every bit count and compression, row orders, palettes, masks, and refusals
// of broken or hostile files.
#include "ImageTestUtil.h"
#include "KovTest.h"
#include "SysBitmapLoader.h"
#include "qxBitmapLoader.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

namespace kov {
namespace {

using test::PixelArgb;
using test::StreamOf;
using test::TBmpBuilder;

// The 3 x 2 picture most cases encode, top row first, as A8R8G8B8.
constexpr uint32_t kPic[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                                 {0xFFFFFFFF, 0xFF000000, 0xFF808080}};

// Gives the colour in the byte order of a 24-bit BMP pixel, blue first, and drops alpha:
// 0xFFFF0000 becomes 0, 0, 255.
std::vector<uint8_t> Bgr(uint32_t argb)
{
    return {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16)};
}

std::vector<uint8_t> Row24(int y)
{
    // The result is the 9 pixel bytes alone, without the padding that brings a BMP row to a
    // multiple of four bytes.
    std::vector<uint8_t> r;
    for (int x = 0; x < 3; ++x) {
        auto p = Bgr(kPic[y][x]);
        r.insert(r.end(), p.begin(), p.end());
    }
    return r;
}

// A failed ASSERT returns from this helper only, not from the test that called it. Callers that go
// on to use the bitmap must therefore test the pointer themselves.
void ExpectPicture(const TBitmap* bmp, const char* why)
{
    SCOPED_TRACE(why);
    ASSERT_TRUE(bmp);
    ASSERT_EQ(bmp->Width(), 3);
    ASSERT_EQ(bmp->Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelArgb(bmp, x, y), kPic[y][x]) << "pixel " << x << "," << y;
}

TBmpBuilder Picture24(bool topDown)
{
    TBmpBuilder b;
    b.Width = 3;
    // A negative height marks a top-down file. The rows are listed in file order, so they swap
    // together with the sign and both variants describe the same picture.
    b.Height = topDown ? -2 : 2;
    b.BitCount = 24;
    b.Rows = topDown ? std::vector{Row24(0), Row24(1)} : std::vector{Row24(1), Row24(0)};
    return b;
}

// Palette indices of the picture: entry i holds colour kPic[i / 3][i % 3].
TBmpBuilder PicturePalette(uint16_t bits)
{
    TBmpBuilder b;
    b.Width = 3;
    b.Height = 2;
    b.BitCount = bits;
    // The table has the full 2^bits entries; those the picture does not use stay black.
    b.Palette.assign(size_t(1) << bits, 0);
    // Six colours do not fit two entries, so the 1-bit variant is a picture of its own and cannot
    // be checked with ExpectPicture. Only the top three bits of each row byte are pixels.
    if (bits == 1) {
        // Two colours only: red and white, a checker.
        b.Palette[0] = 0xFF0000;
        b.Palette[1] = 0xFFFFFF;
        b.Rows = {{0b10100000}, {0b01000000}};  // bottom row: 1 0 1, top row: 0 1 0
        return b;
    }
    for (int i = 0; i < 6; ++i)
        b.Palette[size_t(i)] = kPic[i / 3][i % 3] & 0xFFFFFF;
    // Rows run bottom-up, so indices 3, 4, 5 come first. At 4 bits they pack into 0x34 0x50, where
    // the last low nibble only fills up the byte.
    if (bits == 4)
        b.Rows = {{0x34, 0x50}, {0x01, 0x20}};
    else
        b.Rows = {{3, 4, 5}, {0, 1, 2}};
    return b;
}

TEST(BmpReader, DecodesEveryLayoutOfThePicture)
{
    // Declared first, so it is destroyed last, after the streams and bitmaps of the test have
    // gone. Keep it at the top.
    test::TLeakCheck leaks;
    struct TCase {
        const char* Why;
        TBmpBuilder Bmp;
        const char* Format;  // of the bitmap read
    };
    TBmpBuilder v5 = Picture24(false);
    v5.HeaderSize = 124;  // a larger header is skipped
    TBmpBuilder pal8 = PicturePalette(8);
    TBmpBuilder pal4 = PicturePalette(4);
    TBmpBuilder bits24As3 = Picture24(false);
    bits24As3.Compression = 3;  // bit fields mean nothing to 24-bit rows: read as stored
    const TCase cases[] = {
        {"24 bits bottom-up", Picture24(false), "R8G8B8"},
        {"24 bits top-down reads the same picture", Picture24(true), "R8G8B8"},
        {"version 5 header", v5, "R8G8B8"},
        {"8-bit palette", pal8, "R8G8B8"},
        {"4-bit palette, high nibble first", pal4, "R8G8B8"},
        {"24 bits with compression 3", bits24As3, "R8G8B8"},
    };
    // The palette files are expected as R8G8B8, so the reader expands indices into colours and no
    // palette is needed to look at the result.
    for (const TCase& c : cases) {
        auto s = StreamOf(c.Bmp.Build());
        TRef<TDirectBitmap> bmp = ReadBmp(*s, true);
        ExpectPicture(bmp.Get(), c.Why);
        // ExpectPicture may have failed on a null bitmap and merely returned, so the pointer is
        // tested before the format is read.
        if (bmp) {
            EXPECT_EQ(bmp->PixelFormat(), GetPixelFormatByText(UTF8ToUnicode(c.Format)))
                << c.Why;
        }
        // The data ends with the last row, so standing at the end of the stream shows that all of
        // it was consumed, and nothing more.
        EXPECT_EQ(s->GetPosition(), s->GetSize())
            << c.Why << ": the stream stands after the rows";
    }
}

// The top row is stored last as 0 1 0, which reads red, white, red, since entry 0 is red. Taking
// the low bits first would give three red pixels in both rows.
TEST(BmpReader, OneBitRowsUnpackMostSignificantBitFirst)
{
    auto s = StreamOf(PicturePalette(1).Build());
    TRef<TDirectBitmap> bmp = ReadBmp(*s, true);
    ASSERT_TRUE(bmp);
    const uint32_t red = 0xFFFF0000, white = 0xFFFFFFFF;
    const uint32_t want[2][3] = {{red, white, red}, {white, red, white}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelArgb(bmp.Get(), x, y), want[y][x]) << x << "," << y;
}

TEST(BmpReader, ColoursUsedCutsThePaletteAndTheRestIsBlack)
{
    TBmpBuilder b = PicturePalette(8);
    // The field and the stored entries shrink together, so the file stays consistent, while its
    // rows still use indices 0 to 5. Index 3 at (0, 1) would be white with the full palette; an
    // index without an entry must give opaque black and not read past the table.
    b.ColorsUsed = 2;  // only entries 0 and 1 are read
    b.Palette.resize(2);
    auto s = StreamOf(b.Build());
    TRef<TDirectBitmap> bmp = ReadBmp(*s, true);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(PixelArgb(bmp.Get(), 0, 0), kPic[0][0]);
    EXPECT_EQ(PixelArgb(bmp.Get(), 1, 0), kPic[0][1]);
    EXPECT_EQ(PixelArgb(bmp.Get(), 2, 0), 0xFF000000u) << "index 2 is past the colours used";
    EXPECT_EQ(PixelArgb(bmp.Get(), 0, 1), 0xFF000000u);
}

// The same stored value means different colours in the two layouts: 0x03E0 is full green in 5-5-5
// but only 31 of 63 in 5-6-5. A reader that picks the wrong layout, or looks for the masks in the
// wrong place, fails on the pixels as well as on the format.
TEST(BmpReader, SixteenBitLayoutsKeepTheirColours)
{
    struct TCase {
        const char* Why;
        uint32_t Compression;
        uint32_t HeaderSize;
        std::vector<uint32_t> Masks;
        uint16_t Red, Green, Blue, White;  // the stored values of four pixels
        const char* Format;
    };
    const TCase cases[] = {
        {"5-5-5 without masks", 0, 40, {}, 0x7C00, 0x03E0, 0x001F, 0x7FFF, "X1R5G5B5"},
        {"5-5-5 bit fields", 3, 40, {0x7C00, 0x3E0, 0x1F}, 0x7C00, 0x03E0, 0x001F, 0x7FFF,
         "X1R5G5B5"},
        {"5-6-5 bit fields after the header", 3, 40, {0xF800, 0x7E0, 0x1F}, 0xF800, 0x07E0,
         0x001F, 0xFFFF, "R5G6B5"},
        {"5-6-5 masks inside a version 5 header", 3, 124, {0xF800, 0x7E0, 0x1F}, 0xF800, 0x07E0,
         0x001F, 0xFFFF, "R5G6B5"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TBmpBuilder b;
        b.Width = 4;
        b.Height = 1;
        b.BitCount = 16;
        b.Compression = c.Compression;
        b.HeaderSize = c.HeaderSize;
        b.Masks = c.Masks;
        std::vector<uint8_t> row;
        for (uint16_t v : {c.Red, c.Green, c.Blue, c.White})
            test::AppendLE16(row, v);
        b.Rows = {row};
        auto s = StreamOf(b.Build());
        TRef<TDirectBitmap> bmp = ReadBmp(*s, true);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->PixelFormat(), GetPixelFormatByText(UTF8ToUnicode(c.Format)));
        // The mask drops the low three bits of each colour, which depend on how 5 or 6 bits are
        // widened to 8: a full 31 gives at least 31 x 8 = 0xF8. Alpha is compared whole and must
        // be 0xFF, since neither layout stores one.
        EXPECT_EQ(PixelArgb(bmp.Get(), 0, 0) & 0xFFF8F8F8, 0xFFF80000u);
        EXPECT_EQ(PixelArgb(bmp.Get(), 1, 0) & 0xFFF8F8F8, 0xFF00F800u);
        EXPECT_EQ(PixelArgb(bmp.Get(), 2, 0) & 0xFFF8F8F8, 0xFF0000F8u);
        EXPECT_EQ(PixelArgb(bmp.Get(), 3, 0) & 0xFFF8F8F8, 0xFFF8F8F8u);
    }
}

// Many 32-bit files leave the fourth byte at 0 without meaning transparency. With the second
// argument true, a picture whose alpha bytes are all 0 becomes opaque; with false it is kept as
// stored. The bytes 1, 2, 3, 0 are blue, green, red, alpha and give 0x030201 below the alpha.
TEST(BmpReader, ThirtyTwoBitAlpha)
{
    TBmpBuilder b;
    b.Width = 2;
    b.Height = 1;
    b.BitCount = 32;
    b.Rows = {{1, 2, 3, 0, 4, 5, 6, 0}};
    {
        auto s = StreamOf(b.Build());
        TRef<TDirectBitmap> bmp = ReadBmp(*s, true);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->PixelFormat(), A8R8G8B8);
        EXPECT_EQ(PixelArgb(bmp.Get(), 0, 0), 0xFF030201u) << "all alpha 0: made opaque";
    }
    {
        auto s = StreamOf(b.Build());
        TRef<TDirectBitmap> bmp = ReadBmp(*s, false);
        EXPECT_EQ(PixelArgb(bmp.Get(), 1, 0), 0x00060504u) << "kept transparent when asked";
    }
    // One alpha byte other than 0 makes the alpha of the whole picture real. The decision is made
    // per picture, not per pixel, so the first pixel stays fully transparent although the argument
    // is true.
    b.Rows = {{1, 2, 3, 0, 4, 5, 6, 128}};
    b.Compression = 3;
    auto s = StreamOf(b.Build());
    TRef<TDirectBitmap> bmp = ReadBmp(*s, true);
    EXPECT_EQ(PixelArgb(bmp.Get(), 0, 0), 0x00030201u) << "real alpha is kept";
    EXPECT_EQ(PixelArgb(bmp.Get(), 1, 0), 0x80060504u);
}

TEST(BmpReader, RunLengthEncodings)
{
    // A 6 x 3 image of palette indices; colour of index i is 0x00i0i0i0 (blue/green/red = i*16).
    TBmpBuilder b;
    b.Width = 6;
    b.Height = 3;
    // Entry i has i x 16 in each channel, so entry 15 is 0xF0F0F0 and a wrong index shows up as a
    // wrong shade. colourOf repeats the formula with full alpha.
    for (uint32_t i = 0; i < 16; ++i)
        b.Palette.push_back(i * 0x101010);
    auto colourOf = [](int index) { return 0xFF000000u | uint32_t(index) * 0x101010u; };
    struct TCase {
        const char* Why;
        uint16_t Bits;
        uint32_t Compression;
        std::vector<uint8_t> Data;
        int Want[3][6];  // indices, top row first
    };
    // A pair with a count above 0 repeats its value; a leading 0 starts a command. In the first
    // case 0, 3 copies three indices and one pad byte keeps the data at an even length. The delta
    // 0, 2, 2, 1 moves two right and one up from the start of the middle row, so 2, 5 draws
    // columns 2 and 3 of the top row. Pixels that no command touches keep index 0. In RLE4 the
    // pair 5, 0x12 alternates its nibbles: 1 2 1 2 1.
    const TCase cases[] = {
        {"RLE8: run, literal with pad byte, end of line, delta, end of bitmap", 8, 1,
         {3, 7,  0, 3, 1, 2, 9, 0,  0, 0,   // bottom row: 7 7 7 1 2 9
          0, 2, 2, 1,                        // delta: skip the middle row, column 2 of the top
          2, 5,  0, 1},                      // top row: 0 0 5 5 0 0
         {{0, 0, 5, 5, 0, 0}, {0, 0, 0, 0, 0, 0}, {7, 7, 7, 1, 2, 9}}},
        {"RLE4: alternating nibbles, literal of odd length", 4, 2,
         {5, 0x12,  0, 0,                      // bottom row: 1 2 1 2 1
          0, 3, 0x34, 0x50,  0, 0,             // middle row: 3 4 5
          6, 0xF0,  0, 1},                     // top row: 15 0 15 0 15 0
         {{15, 0, 15, 0, 15, 0}, {3, 4, 5, 0, 0, 0}, {1, 2, 1, 2, 1, 0}}},
        {"RLE8 ending on the last row without an end marker", 8, 1,
         {6, 1, 0, 0,  6, 2, 0, 0,  6, 3, 0, 0},
         {{3, 3, 3, 3, 3, 3}, {2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TBmpBuilder rle = b;
        rle.BitCount = c.Bits;
        rle.Compression = c.Compression;
        // The shared palette has 16 entries. The 8-bit cases fill it up to 256 with black, the
        // 4-bit case keeps it unchanged.
        rle.Palette.resize(size_t(1) << c.Bits, 0);
        rle.RawPixels = c.Data;
        auto s = StreamOf(rle.Build());
        TRef<TDirectBitmap> bmp = ReadBmp(*s, true);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->PixelFormat(), R8G8B8);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(PixelArgb(bmp.Get(), x, y), colourOf(c.Want[y][x])) << x << "," << y;
    }
}

// A refusal gives a null bitmap, not an exception, and puts the stream back where the reader found
// it, so a caller can offer the same data to another reader.
TEST(BmpReader, RefusesBrokenFilesAndLeavesTheStreamWhereItWas)
{
    test::TLeakCheck leaks;
    struct TCase {
        const char* Why;
        std::vector<uint8_t> Bytes;
    };
    // Each case starts from a file that is known to load and changes one aspect of it, so that a
    // refusal can be put down to that change.
    auto with = [](auto change) {
        TBmpBuilder b = Picture24(false);
        change(b);
        return b.Build();
    };
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    std::vector<uint8_t> coreHeader = Picture24(false).Build();
    // Offset 14 is the size field of the info header, right behind the 14-byte file header. Only
    // this number changes; the bytes after it stay those of the longer header.
    test::PutLE32(coreHeader, 14, 12);
    std::vector<uint8_t> noSignature = Picture24(false).Build();
    noSignature[0] = 'P';
    // A sound 4 x 1 RLE8 header shared by the three broken data streams below. Its single row is
    // also the last one, so writing past it would leave the pixel buffer.
    TBmpBuilder rle;
    rle.Width = 4;
    rle.Height = 1;
    rle.BitCount = 8;
    rle.Compression = 1;
    rle.Palette.assign(256, 0);
    TBmpBuilder overrun = rle;
    overrun.RawPixels = {5, 1, 0, 1};  // a run of 5 in a 4-pixel image
    TBmpBuilder literalOverrun = rle;
    // Six literal indices for four pixels. The data itself is complete, so the picture's width
    // must be what stops the copy.
    literalOverrun.RawPixels = {0, 6, 1, 2, 3, 4, 5, 6, 0, 1};
    TBmpBuilder endless = rle;
    // Two of four pixels are drawn and then the bytes run out. The accepted RLE8 file without an
    // end marker differs in that its rows are all finished.
    endless.RawPixels = {2, 1};  // the data ends before the image does
    const TCase cases[] = {
        {"empty", {}},
        {"shorter than the file header", cut(Picture24(false).Build(), 10)},
        {"no BM signature", noSignature},
        {"file-size field beyond the data", with([](TBmpBuilder& b) { b.FileSizeField = 500; })},
        {"info header cut", cut(Picture24(false).Build(), 30)},
        {"rows cut short", cut(Picture24(false).Build(), 60)},
        {"width 0", with([](TBmpBuilder& b) { b.Width = 0; })},
        {"height 0", with([](TBmpBuilder& b) { b.Height = 0; })},
        {"two planes", with([](TBmpBuilder& b) { b.Planes = 2; })},
        {"compression 6", with([](TBmpBuilder& b) { b.Compression = 6; })},
        {"embedded JPEG (compression 4)", with([](TBmpBuilder& b) { b.Compression = 4; })},
        {"24 bits run-length encoded", with([](TBmpBuilder& b) { b.Compression = 1; })},
        {"bit count 0", with([](TBmpBuilder& b) { b.BitCount = 0; })},
        {"bit count 2", with([](TBmpBuilder& b) { b.BitCount = 2; })},
        {"64 bits outside packed graphics", with([](TBmpBuilder& b) { b.BitCount = 64; })},
        {"the old 12-byte core header", coreHeader},
        {"16-bit masks 4-4-4", with([](TBmpBuilder& b) {
             // A valid description of 4-4-4 pixels, but the reader takes only the 5-5-5 and 5-6-5
             // mask sets.
             b.BitCount = 16;
             b.Compression = 3;
             b.Masks = {0xF00, 0xF0, 0xF};
         })},
        {"RLE8 with a 4-bit count", with([](TBmpBuilder& b) {
             // Compression 1 belongs to 8-bit pixels and 4-bit pixels use 2. The palette has the
             // right size, so the pairing is the only thing wrong.
             b.BitCount = 4;
             b.Compression = 1;
             b.Palette.assign(16, 0);
         })},
        {"RLE8 run past the buffer's end", overrun.Build()},
        {"RLE8 literal past the buffer's end", literalOverrun.Build()},
        {"RLE8 data ending early", endless.Build()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Start inside a larger stream: the reader works from the position it is given.
        std::vector<uint8_t> bytes = {9, 9, 9};
        // Three foreign bytes stand in front, so the start is 3. A reader that went back to 0
        // after a refusal would pass with a bare file but fails here.
        bytes.insert(bytes.end(), c.Bytes.begin(), c.Bytes.end());
        auto s = StreamOf(bytes);
        s->SetPosition(3);
        EXPECT_FALSE(ReadBmp(*s, true));
        EXPECT_EQ(s->GetPosition(), 3);
    }
}

// A size field of 0 counts as not stated and is accepted, whereas the refusal test sets it to 500,
// more than the data holds, and gets nothing.
TEST(BmpReader, FileSizeZeroIsRead)
{
    TBmpBuilder b = Picture24(false);
    b.FileSizeField = 0;
    auto s = StreamOf(b.Build());
    // The temporary reference lives until the end of the full statement, so the raw pointer stays
    // valid while ExpectPicture runs.
    ExpectPicture(ReadBmp(*s, true).Get(), "file size 0");
}

TEST(BmpReader, RefusesHugeImagesBeforeAllocating)
{
    // Headers of a few bytes that announce pictures no bitmap may hold: the answer comes at
    // once, before any memory is taken for them.
    const std::tuple<int32_t, int32_t, int> sizes[] = {
        {100000, 100000, 24}, {1 << 22, 1, 32}, {20000, -20000, 8}};
    for (auto [w, h, bits] : sizes) {
        TBmpBuilder b;
        b.Width = w;
        b.Height = h;
        b.BitCount = uint16_t(bits);
        // Only the 8-bit case needs a palette. With it in place the refusal comes from the
        // picture's size and not from a missing table.
        b.Palette.assign(bits == 8 ? 256 : 0, 0);
        auto s = StreamOf(b.Build());
        // Too large a picture is reported by an exception, unlike a broken file, which gives null.
        // The stream must be back at its start in this case too.
        EXPECT_THROW(ReadBmp(*s, true), EBitmapTooLarge) << w << " x " << h;
        EXPECT_EQ(s->GetPosition(), 0);
    }
}

TEST(BmpReader, RunLengthDataMustBeAbleToDrawAShareOfThePicture)
{
    // A run draws at most 255 pixels per 2 bytes; data that could not draw 1/64 of the picture
    // at that rate is refused before the picture is allocated. Real files draw far more.
    auto rle = [](uint16_t bits, int32_t w, int32_t h, std::vector<uint8_t> data) {
        TBmpBuilder b;
        b.Width = w;
        b.Height = h;
        b.BitCount = bits;
        b.Compression = bits == 8 ? 1 : 2;
        // One palette entry when nothing is drawn (the smallest file), two when runs are.
        b.Palette = {0x000000, 0x102030};
        // Two bytes of data are the lone end marker, which draws nothing and needs only entry 0.
        // The data is measured here, before it is moved into the builder.
        if (data.size() == 2)
            b.Palette.resize(1);
        b.ColorsUsed = uint32_t(b.Palette.size());
        b.RawPixels = std::move(data);
        return b.Build();
    };
    // Every row drawn in runs of 255 pixels of index 1, then an end of line.
    auto fullRuns = [](uint8_t value, int32_t w, int32_t h) {
        // For 2040 x 64 a row is 2040 / 255 = 8 runs plus the line end, 18 bytes, so the data has
        // 64 x 18 + 2 = 1154 bytes. That could draw 577 x 255 = 147135 pixels, more than the
        // 130560 of the picture.
        std::vector<uint8_t> d;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; x += 255)
                d.insert(d.end(), {uint8_t(std::min(255, w - x)), value});
            d.insert(d.end(), {0, 0});
        }
        d.insert(d.end(), {0, 1});
        return d;
    };
    const std::vector<uint8_t> endOnly = {0, 1};
    struct TCase {
        const char* Why;
        std::vector<uint8_t> File;
        bool Loads;
    };
    // Two bytes can draw 255 pixels, and 255 x 64 = 16320 is the largest picture they may
    // announce. One pixel more is refused, so the limit itself is still allowed. The last case
    // uses 0x11 because an RLE4 value holds two indices, here both 1.
    const TCase cases[] = {
        {"60 bytes announcing 2^27 pixels", rle(8, 1 << 14, 1 << 13, endOnly), false},
        {"2 bytes: at most 255 x 64 pixels, exactly", rle(8, 255 * 64, 1, endOnly), true},
        {"2 bytes: one pixel more", rle(8, 255 * 64 + 1, 1, endOnly), false},
        {"RLE4 the same", rle(4, 255 * 64 + 1, 1, endOnly), false},
        {"RLE8 of long runs and line ends", rle(8, 2040, 64, fullRuns(1, 2040, 64)), true},
        {"RLE4 of long runs and line ends", rle(4, 2040, 64, fullRuns(0x11, 2040, 64)), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = StreamOf(c.File);
        TRef<TDirectBitmap> bmp = ReadBmp(*s, true);
        ASSERT_EQ(bool(bmp), c.Loads);
        if (!bmp) {
            EXPECT_EQ(s->GetPosition(), 0);
            continue;
        }
        // The end-only files stay near 60 bytes and the full ones exceed 1154, so the length tells
        // them apart. Undrawn pixels take entry 0, black; drawn ones take entry 1. The first and
        // last pixel show that the runs reach both ends.
        const bool drawn = c.File.size() > 100;
        const uint32_t want = drawn ? 0xFF102030u : 0xFF000000u;
        for (auto [x, y] : {std::pair{0, 0}, {bmp->Width() - 1, bmp->Height() - 1}})
            EXPECT_EQ(PixelArgb(bmp.Get(), x, y), want) << x << "," << y;
    }
    // Guards the wording of the first case: 14 + 40 bytes of headers, one palette entry of 4 and 2
    // bytes of data.
    EXPECT_EQ(cases[0].File.size(), 60u);
}

TEST(BmpReader, SixtyFourBitsOnlyWhenAsked)
{
    TBmpBuilder b;
    b.Width = 1;
    b.Height = 1;
    b.BitCount = 64;
    b.Rows = {{0, 0x10, 0, 0x20, 0, 0x30, 0, 0x40}};  // blue, green, red, alpha as 16 bits
    auto s = StreamOf(b.Build());
    // The third argument decides whether 64-bit pixels are accepted. The refused call leaves the
    // stream at its start, and that is what lets the next call read the same stream.
    EXPECT_FALSE(ReadBmp(*s, true, false));
    TRef<TDirectBitmap> bmp = ReadBmp(*s, true, true);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->PixelFormat(), A16R16G16B16);
    // Each channel is a little-endian 16-bit number, so 0, 0x10 is 0x1000, and its high byte is
    // what remains at 8 bits.
    EXPECT_EQ(PixelArgb(bmp.Get(), 0, 0), 0x40302010u);
}

// Files written by ImageMagick (tools/gen-bmp-fixtures.sh), compared with ImageMagick's own
// reading of them (the ".pam" beside each).
struct TPam {
    // Depth is the number of samples per pixel, 3 for RGB and 4 with alpha. Pixels holds the rows
    // top first without padding.
    int32_t Width = 0, Height = 0, Depth = 0;
    std::vector<uint8_t> Pixels;
};

TPam ReadPam(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    TPam p;
    std::string line;
    // The header is text up to ENDHDR and the samples follow at once as raw bytes. Other keys are
    // passed over, so the file must have one byte per sample. A file that cannot be opened leaves
    // Width at 0, which the caller checks.
    while (std::getline(f, line) && line != "ENDHDR") {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "WIDTH")
            in >> p.Width;
        else if (key == "HEIGHT")
            in >> p.Height;
        else if (key == "DEPTH")
            in >> p.Depth;
    }
    // Stream buffer iterators take the remaining bytes as they are; formatted reading would skip
    // those that look like white space.
    p.Pixels.assign(std::istreambuf_iterator<char>(f), {});
    return p;
}

TEST(BmpReader, ReadsFilesOfAnotherWriter)
{
    for (const char* name : {"rgb24", "pal4", "bw1", "rle8", "rgb565", "argb32"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string(KOV_TEST_DATA) + "/Bmp/" + name;
        std::ifstream f(base + ".bmp", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
        const TPam want = ReadPam(base + ".pam");
        ASSERT_FALSE(bytes.empty());
        ASSERT_GT(want.Width, 0);
        auto s = StreamOf(bytes);
        TRef<TDirectBitmap> bmp = ReadBmp(*s, true);
        ASSERT_TRUE(bmp);
        ASSERT_EQ(bmp->Width(), want.Width);
        ASSERT_EQ(bmp->Height(), want.Height);
        // 5-6-5 pixels lose the low bits of each channel; everything else is exact.
        const uint32_t keep = std::string(name) == "rgb565" ? 0xF8F8F8u : 0xFFFFFFu;
        for (int32_t y = 0; y < want.Height; ++y) {
            for (int32_t x = 0; x < want.Width; ++x) {
                // Widening y first keeps the product out of 32-bit arithmetic. With a width of 10
                // and a depth of 3, pixel (2, 1) starts at byte (10 + 2) x 3 = 36.
                const uint8_t* p = want.Pixels.data() + (size_t(y) * want.Width + x) * want.Depth;
                const uint32_t a = want.Depth == 4 ? p[3] : 255;
                const uint32_t argb = a << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                EXPECT_EQ(PixelArgb(bmp.Get(), x, y) & (0xFF000000u | keep),
                          argb & (0xFF000000u | keep))
                    << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(IconDib, MaskGivesAlphaBelow32BitsAndRealAlphaStays)
{
    // An icon image: info header with twice the height, colour rows, then the AND mask.
    auto icon = [](uint16_t bits, std::vector<uint8_t> colourRow, uint8_t maskByte) {
        // An icon image has no file header, so the info header starts at offset 0: size, width at
        // 4, height at 8, planes at 12 and bit count at 14.
        std::vector<uint8_t> b(40, 0);
        test::PutLE32(b, 0, 40);
        test::PutLE32(b, 4, 2);
        test::PutLE32(b, 8, 2);  // one colour row and one mask row
        test::PutLE16(b, 12, 1);
        test::PutLE16(b, 14, bits);
        if (bits == 8) {
            // Entry 1 carries 0x80 in its unused high byte. The expected alphas are 0x00 and 0xFF,
            // so that byte must not reach the pixels.
            for (uint32_t i = 0; i < 256; ++i)
                test::AppendLE32(b, i == 1 ? 0x80123456u : 0u);
        }
        // Pads the two pixels to a multiple of four bytes: at 24 bits (48 + 31) / 32 x 4 = 8, at 8
        // bits (16 + 31) / 32 x 4 = 4.
        colourRow.resize((size_t(bits) * 2 + 31) / 32 * 4, 0);
        b.insert(b.end(), colourRow.begin(), colourRow.end());
        b.insert(b.end(), {maskByte, 0, 0, 0});
        return b;
    };
    struct TCase {
        const char* Why;
        std::vector<uint8_t> Bytes;
        uint32_t Want0, Want1;
    };
    // A set mask bit means transparent, and the top bit is the left pixel: 0b01000000 keeps the
    // first and clears the second. In the third case the mask 0xFF would hide both pixels, so the
    // result shows that the stored alpha won. In the fourth all stored alphas are 0, so the mask 0
    // makes both opaque.
    const TCase cases[] = {
        {"24 bits: alpha from the mask", icon(24, {1, 2, 3, 4, 5, 6}, 0b01000000), 0xFF030201,
         0x00060504},
        {"8 bits: the palette entry, then the mask", icon(8, {1, 1}, 0b10000000), 0x00123456,
         0xFF123456},
        {"32 bits with alpha: the mask is not used", icon(32, {1, 2, 3, 0x40, 4, 5, 6, 0}, 0xFF),
         0x40030201, 0x00060504},
        {"32 bits without alpha: the mask decides", icon(32, {1, 2, 3, 0, 4, 5, 6, 0}, 0),
         0xFF030201, 0xFF060504},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = StreamOf(c.Bytes);
        TRef<TDirectBitmap> bmp = ReadIconDib(*s);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->PixelFormat(), A8R8G8B8);
        EXPECT_EQ(PixelArgb(bmp.Get(), 0, 0), c.Want0);
        EXPECT_EQ(PixelArgb(bmp.Get(), 1, 0), c.Want1);
    }
    std::vector<uint8_t> cutMask = icon(24, {1, 2, 3, 4, 5, 6}, 0);
    // Removes exactly the mask row. The colour rows are complete, yet the image is refused and the
    // stream returns to its start.
    cutMask.resize(cutMask.size() - 4);
    auto s = StreamOf(cutMask);
    EXPECT_FALSE(ReadIconDib(*s));
    EXPECT_EQ(s->GetPosition(), 0);
}

TEST(BmpStore, LoaderWrapsTheBitmapAndReleasesAnOwnedStream)
{
    test::TLeakCheck leaks;
    auto s = StreamOf(Picture24(false).Build());
    TRef<TBitmapStore> store = LoadBmpStore(s.Get(), u"pic.bmp", false, {});
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Params.Width, 3);
    EXPECT_EQ(store->Params.Height, 2);
    EXPECT_EQ(store->Params.PixelFormat, R8G8B8);
    ExpectPicture(store->GetMipBitmap(0, nullptr, nullptr), "level 0");
    // The direct bitmap inside the wrapper answers a direct request without a copy.
    auto* wrapper = dynamic_cast<TSysDirectWrapper*>(store->GetMipBitmap(0, nullptr, nullptr));
    ASSERT_TRUE(wrapper);
    // The same pointer comes back, so a caller shares the wrapper's bitmap and sees any change
    // made to it.
    EXPECT_EQ(store->GetMipBitmap(0, R8G8B8, BitmapClassOf<TDirectBitmap>()), wrapper->Bitmap());

    auto bad = StreamOf({1, 2, 3, 4, 5});
    bad->SetPosition(2);
    EXPECT_FALSE(LoadBmpStore(bad.Get(), u"x.bmp", false, {}));
    EXPECT_EQ(bad->GetPosition(), 2);
    // The loader was told that it does not own the stream, so after a failure only the test's own
    // reference may remain.
    EXPECT_EQ(bad->RefCount(), 1);

    auto owned = StreamOf(Picture24(false).Build());
    // Raises the count to 2, one for the local variable and one for the loader to give up. The
    // store is a temporary that dies with the next statement, so the final count of 1 holds once
    // both the loader and the store are done.
    TRefObject::AddRef(owned.Get());  // the reference handed over
    EXPECT_TRUE(LoadBmpStore(owned.Get(), u"pic.bmp", true, {}));
    EXPECT_EQ(owned->RefCount(), 1) << "the handed-over reference was released";
}

}  // namespace
}  // namespace kov
