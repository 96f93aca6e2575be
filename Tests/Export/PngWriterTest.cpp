// Bitmaps as PNG: colour types, samples equal to the bitmap's bytes, failures; read back with
// libpng.
#include "SysPngWriter.h"
#include "SysBitmap.h"
#include "SysFastDIB.h"
#include "SysPixelFormat.h"
#include "qxStream.h"
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

namespace kov {
namespace {

// Encodes small patterned bitmaps into memory streams and decodes them again with libpng to
// compare samples. PatternBitmap fills the source, SaveBitmapAsPng writes it, Bytes copies the
// whole stream and DecodePng turns the copy into size, colour type and rows. Bitmap pixels start
// with blue and PNG pixels with red, so the comparisons swap the first and third channel. Failures
// are checked by the exception or the false result.
struct TDecoded {
    png_uint_32 Width = 0, Height = 0;
    int ColorType = -1, BitDepth = 0;
    std::vector<std::vector<uint8_t>> Rows;
};

// A cursor over the caller's buffer, which it does not own; the buffer must outlive the decoding.
// Pos never passes Size.
struct TReadState {
    const uint8_t* Data;
    size_t Size, Pos;
};

// The read callback that DecodePng gives to libpng. It has to deliver all n bytes or not return at
// all: png_error jumps back to the setjmp in DecodePng, so the copy below runs only when enough
// bytes are left.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t n)
{
    auto* s = static_cast<TReadState*>(png_get_io_ptr(png));
    if (s->Pos + n > s->Size)
        png_error(png, "short");
    std::memcpy(out, s->Data + s->Pos, n);
    s->Pos += n;
}

// Gives false when libpng rejects the data; d may then be partly filled, so callers assert the
// result before they look at it.
bool DecodePng(const std::vector<uint8_t>& bytes, TDecoded& d)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    TReadState state{bytes.data(), bytes.size(), 0};
    // An error in the calls below comes back to this line with a non-zero value. The jump point
    // must therefore be set before the first read.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, &ReadFromMemory);
    png_read_info(png, info);
    d.Width = png_get_image_width(png, info);
    d.Height = png_get_image_height(png, info);
    d.ColorType = png_get_color_type(png, info);
    d.BitDepth = png_get_bit_depth(png, info);
    // libpng gives the row size, since it depends on colour type and depth: 37 RGB pixels take 111
    // bytes at 8 bits, 3 take 18 at 16 bits. Rows must have this size before png_read_row writes
    // into them. Each is read once, which is enough for a picture without interlacing.
    d.Rows.assign(d.Height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& r : d.Rows)
        png_read_row(png, r.data(), nullptr);
    // Reads on to the closing chunk, so a file that is cut off after its last row fails too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Copies the stream from its first byte, wherever the writer stopped, and so loses the caller's
// position.
std::vector<uint8_t> Bytes(TMemoryStream& s)
{
    std::vector<uint8_t> v(size_t(s.GetSize()));
    s.SetPosition(0);
    s.ReadUpTo(v);
    return v;
}

// A bitmap whose bytes are a pattern of x, y and channel.
TRef<TDibBitmap> PatternBitmap(int w, int h, int bits)
{
    auto b = CreateDibBitmap(w, h, bits);
    const int bpp = bits / 8;
    // The step of 60 between channels makes a swapped channel visible: pixel (0,0) holds 0, 60,
    // 120. Large sums wrap to a byte, as 252 + 52 + 120 = 424 gives 168.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bpp; ++c)
                b->ScanLine(y)[x * bpp + c] = uint8_t(x * 7 + y * 13 + c * 60);
    return b;
}

// A row of 37 pixels has 111 bytes, which is no multiple of four, so the rows of the bitmap are
// padded and the padding must not reach the picture.
TEST(PngWriter, Bitmap24GivesRgbWithTheBitmapsBytes)
{
    auto b = PatternBitmap(37, 5, 24);
    auto s = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    ASSERT_TRUE(SaveBitmapAsPng(*s, *b));
    TDecoded d;
    ASSERT_TRUE(DecodePng(Bytes(*s), d));
    EXPECT_EQ(d.Width, 37u);
    EXPECT_EQ(d.Height, 5u);
    EXPECT_EQ(d.ColorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(d.BitDepth, 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) {
            const uint8_t* p = b->ScanLine(y) + x * 3;  // blue, green, red
            ASSERT_EQ(d.Rows[y][x * 3 + 0], p[2]);
            ASSERT_EQ(d.Rows[y][x * 3 + 1], p[1]);
            ASSERT_EQ(d.Rows[y][x * 3 + 2], p[0]);
        }
}

TEST(PngWriter, Bitmap32WithAlphaGivesRgbaWithTheSameAlpha)
{
    auto b = PatternBitmap(9, 4, 32);
    // The RGBA expectation holds only for a pixel format with alpha, so this is checked before
    // anything is encoded.
    ASSERT_TRUE(b->PixelFormat()->HasAlpha);
    auto s = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    ASSERT_TRUE(SaveBitmapAsPng(*s, *b));
    TDecoded d;
    ASSERT_TRUE(DecodePng(Bytes(*s), d));
    EXPECT_EQ(d.ColorType, PNG_COLOR_TYPE_RGB_ALPHA);
    // Alpha varies from pixel to pixel and the colours must still match exactly, so multiplying
    // them by alpha would show: (0,0) has to read 120, 60, 0, 180.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint8_t* p = b->ScanLine(y) + x * 4;
            ASSERT_EQ(d.Rows[y][x * 4 + 0], p[2]);
            ASSERT_EQ(d.Rows[y][x * 4 + 1], p[1]);
            ASSERT_EQ(d.Rows[y][x * 4 + 2], p[0]);
            ASSERT_EQ(d.Rows[y][x * 4 + 3], p[3]);
        }
}

TEST(PngWriter, SixteenBitSamplesAreTheBytesShiftedUp)
{
    auto b = PatternBitmap(3, 2, 24);
    // Byte 2 is the red of the first pixel. Shifting 255 up gives FF 00, while scaling it to the
    // full 16-bit range would give FF FF, so this value tells the two apart.
    b->ScanLine(0)[2] = 255;
    auto s = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    TPngWriterSettings w;
    w.BitDepth = 16;
    ASSERT_TRUE(SaveBitmapAsPng(*s, *b, &w));
    TDecoded d;
    ASSERT_TRUE(DecodePng(Bytes(*s), d));
    EXPECT_EQ(d.BitDepth, 16);
    EXPECT_EQ(d.Rows[0][0], 255);  // red of (0,0): 65280, big-endian
    EXPECT_EQ(d.Rows[0][1], 0);
}

TEST(PngWriter, AppendsAtTheStreamsPosition)
{
    auto b = PatternBitmap(2, 2, 24);
    auto s = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    // Four bytes already in the stream: the PNG signature must start at index 4 and leave them in
    // place.
    s->WriteCardinal(0xDEADBEEF);
    ASSERT_TRUE(SaveBitmapAsPng(*s, *b));
    std::vector<uint8_t> all = Bytes(*s);
    ASSERT_GT(all.size(), 12u);
    EXPECT_EQ(all[4], 0x89);
    EXPECT_EQ(all[5], 'P');
}

// Reports 0 bytes written for each call of the three-argument Write. The override would hide the
// other Write overloads of the base class, so the using-declaration brings them back.
class TRefusingStream : public TMemoryStream {
public:
    using TMemoryStream::Read;
    using TMemoryStream::Write;
    int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }
};

// The two kinds of failure are reported differently: a stream that takes no bytes raises an
// exception, while settings that cannot be encoded give false.
TEST(PngWriter, FailuresAreReported)
{
    auto b = PatternBitmap(4, 4, 24);
    auto refusing = TRef<TRefusingStream>::Adopt(new TRefusingStream);
    EXPECT_THROW(SaveBitmapAsPng(*refusing, *b), EStreamWriteError);
    auto s = TRef<TMemoryStream>::Adopt(new TMemoryStream);
    TPngWriterSettings bad;
    bad.BitDepth = 3;
    EXPECT_FALSE(SaveBitmapAsPng(*s, *b, &bad));
    EXPECT_EQ(s->GetSize(), 0) << "nothing is written when encoding fails";
}

}  // namespace
}  // namespace kov
