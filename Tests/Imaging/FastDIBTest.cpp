// DIB memory layout, bit fields, run-length expansion and the DIB bitmap view.
#include "KovTest.h"
#include "SysFastDIB.h"
#include "SysPixelFormat.h"
#include <cstring>
#include <vector>

namespace kov {
namespace {

using TBytes = std::vector<uint8_t>;

// With 16 and 32 bits the colour table's place holds the channel masks as 32-bit values, index 0
// red, 1 green, 2 blue. Copying the bytes reads one without treating a colour entry as an integer
// through a cast pointer.
uint32_t Mask(const TFastDIB& d, int i)
{
    uint32_t m;
    std::memcpy(&m, &d.Info.bmiColors[i], 4);
    return m;
}

TEST(FastDIBTest, LaysRowsOutAsDIBsDo)
{
    struct TCase {
        int32_t Width, Bits, Stride, Gap;
        const char* Why;
    };
    // The stride is the row's bits rounded up to a multiple of 32, in bytes. Five pixels of 24
    // bits are 120 bits, rounded up to 128, so 16 bytes; 15 are used and the gap is 1. One bit by
    // 33 pixels rounds up to 64 bits, so 8 bytes with 5 used and a gap of 3.
    const TCase cases[] = {
        {5, 24, 16, 1, "24 bits: rows padded to 4 bytes"},
        {33, 1, 8, 3, "1 bit: 5 bytes used of 8"},
        {3, 4, 4, 2, "4 bits"},
        {5, 8, 8, 3, "8 bits"},
        {3, 16, 8, 2, "16 bits"},
        {3, 32, 12, 0, "32 bits are never padded"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TFastDIB> d = New<TFastDIB>();
        d->SetSize(c.Width, 3, c.Bits);
        EXPECT_EQ(d->BytesPerLine, c.Stride);
        EXPECT_EQ(d->Gap, c.Gap);
        EXPECT_EQ(d->Info.bmiHeader.biSizeImage, uint32_t(3 * c.Stride));
        ASSERT_EQ(d->Rows.size(), 3u);
        // Rows follow memory order with Rows[0] at the start of the bits, so the pointers rise by
        // one stride per row.
        EXPECT_EQ(d->Rows[2] - d->Rows[0], 2 * c.Stride);
        EXPECT_EQ(d->Rows[0], d->Bits);
        EXPECT_TRUE(d->OwnsMemory);
    }
    TRef<TFastDIB> d = New<TFastDIB>();
    // A negative height marks a top-down DIB. AbsHeight is the one to count rows with; Height()
    // keeps the sign.
    d->SetSize(4, -2, 24);
    EXPECT_EQ(d->AbsHeight, 2) << "top-down";
    EXPECT_EQ(d->Height(), -2);
}

TEST(FastDIBTest, SameSizeKeepsTheMemory)
{
    TRef<TFastDIB> d = New<TFastDIB>();
    int resized = 0;
    d->OnResize = [&resized](TFastDIB*) { ++resized; };
    d->SetSize(10, 10, 32);
    uint8_t* bits = d->Bits;
    // Marks the memory: the 7 survives a call with the same size, and is gone once the width
    // changes and new memory is made. OnResize counts along, and must stay at 1 after the repeated
    // call.
    d->Bits[5] = 7;
    d->SetSize(10, 10, 32);
    EXPECT_EQ(d->Bits, bits);
    EXPECT_EQ(d->Bits[5], 7);
    EXPECT_EQ(resized, 1);
    d->SetSize(11, 10, 32);
    EXPECT_EQ(resized, 2);
    EXPECT_EQ(d->Bits[5], 0) << "new memory starts zeroed";

    // Memory of the caller's: used, not owned.
    std::vector<uint8_t> mine(2 * 12);
    // Three pixels of 32 bits are 12 bytes a row, so two rows fill the 24 bytes of the vector
    // exactly. The vector stays the owner, hence OwnsMemory is false.
    d->SetSizeEx(mine.data(), 3, 2, 32, 0, 0, 0);
    EXPECT_EQ(d->Bits, mine.data());
    EXPECT_FALSE(d->OwnsMemory);
    EXPECT_EQ(d->Rows[1], mine.data() + 12);
}

TEST(FastDIBTest, BuildsBitFieldMasks)
{
    TRef<TFastDIB> d = New<TFastDIB>();
    d->SetSize(2, 2, 16);
    EXPECT_EQ(d->Info.bmiHeader.biCompression, BI_RGB);
    EXPECT_EQ(Mask(*d, 0), 0x7C00u) << "5-5-5 without bit fields";
    EXPECT_EQ(Mask(*d, 1), 0x03E0u);
    EXPECT_EQ(Mask(*d, 2), 0x001Fu);
    // The last three arguments are the channel widths. Red takes the top five bits (0xF800) and
    // green the six below (0x07E0). The shifts checked here fit 8 minus the width: 2 for six bits
    // of green, 0 for eight bits of red further down.
    d->SetSizeEx(nullptr, 2, 2, 16, 5, 6, 5);
    EXPECT_EQ(d->Info.bmiHeader.biCompression, BI_BITFIELDS);
    EXPECT_EQ(Mask(*d, 0), 0xF800u);
    EXPECT_EQ(Mask(*d, 1), 0x07E0u);
    EXPECT_EQ(d->GreenShift, 2);
    d->SetSize(2, 2, 0);  // the screen's: 32 bits, 8-8-8 bit fields
    EXPECT_EQ(d->BitCount(), 32);
    EXPECT_EQ(d->Info.bmiHeader.biCompression, BI_BITFIELDS);
    EXPECT_EQ(Mask(*d, 0), 0x00FF0000u);
    EXPECT_EQ(d->RedShift, 0);
}

// One header is changed step by step, so each case inherits what the earlier ones left in it.
// Reordering the steps changes what is tested: the 24-bit cases, for example, still carry the
// bit-field compression set for 16 bits.
TEST(FastDIBTest, ReadsHeadersAndRefusesImpossibleOnes)
{
    TBitmapInfo256 info;
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biCompression = BI_RLE8;
    // Colour entries are stored blue, green, red, which is why rgbRed is 3 below.
    info.bmiColors[7] = {1, 2, 3, 0};
    TRef<TFastDIB> d = New<TFastDIB>();
    d->SetSizeFromHeader(info);
    EXPECT_EQ(d->Colors[7].rgbRed, 3) << "the colour table comes along";
    // The header asked for run-length data, but the DIB holds expanded pixels, so its own header
    // must say BI_RGB.
    EXPECT_EQ(d->Info.bmiHeader.biCompression, BI_RGB);
    EXPECT_EQ(d->BytesPerLine, 4);

    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biCompression = BI_BITFIELDS;
    const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.bmiColors, masks, sizeof masks);
    d->SetSizeFromHeader(info);
    EXPECT_EQ(d->RedBits, 5);
    EXPECT_EQ(d->GreenBits, 6);

    // Hostile headers raise catchable errors before anything is allocated.
    const uint32_t wide[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    std::memcpy(info.bmiColors, wide, sizeof wide);
    KOV_EXPECT_THROW_MSG(d->SetSizeFromHeader(info), EBitmapError, "DIB bit fields 16-16-16");
    info.bmiHeader.biBitCount = 12;
    KOV_EXPECT_THROW_MSG(d->SetSizeFromHeader(info), EBitmapError, "DIB bit count 12");
    info.bmiHeader.biBitCount = 24;
    // This width times 24 bits does not fit in 32 bits, so the size has to be worked out in a
    // wider type to be refused and not wrapped to a small number.
    info.bmiHeader.biWidth = 0x7FFFFFFF;
    EXPECT_THROW(d->SetSizeFromHeader(info), EBitmapTooLarge);
    // 40000 x 40000 pixels of 3 bytes are 4.8 billion bytes, past 32 bits as well. The negative
    // height shows that the limit applies to its absolute value.
    info.bmiHeader.biWidth = 40000;
    info.bmiHeader.biHeight = -40000;
    EXPECT_THROW(d->SetSizeFromHeader(info), EBitmapTooLarge);
    info.bmiHeader.biWidth = -1;
    KOV_EXPECT_THROW_MSG(d->SetSizeFromHeader(info), EBitmapError, "DIB size -1");
    info.bmiHeader.biWidth = 1;
    // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before its absolute
    // value is taken.
    info.bmiHeader.biHeight = INT32_MIN;
    EXPECT_THROW(d->SetSizeFromHeader(info), EBitmapError);
}

// The first row in the data goes to Rows[0]. In the second row the move leaves columns 0 and 1 as
// they were and the run starts at column 2, so 4 of its 9 pixels fit in the width of 6. The stride
// is 8, and the two padding bytes must stay 0.
TEST(FastDIBTest, ExpandsEightBitRuns)
{
    TRef<TFastDIB> d = New<TFastDIB>();
    d->SetSize(6, 3, 8);
    const TBytes data = {
        3, 0x11,              // three pixels
        0, 3, 0xA, 0xB, 0xC, 0,  // a literal run of three, padded to four bytes
        0, 0,                 // end of line
        0, 2, 2, 0,           // move two right
        9, 0x22,              // a run past the row's end is cut off
        0, 0,                 //
        1, 0x33,              //
        0, 1,                 // end of bitmap
    };
    EXPECT_TRUE(d->DecodeRLE8(data));
    EXPECT_EQ(TBytes(d->Rows[0], d->Rows[0] + 6), (TBytes{0x11, 0x11, 0x11, 0xA, 0xB, 0xC}));
    EXPECT_EQ(TBytes(d->Rows[1], d->Rows[1] + 6), (TBytes{0, 0, 0x22, 0x22, 0x22, 0x22}));
    EXPECT_EQ(TBytes(d->Rows[2], d->Rows[2] + 6), (TBytes{0x33, 0, 0, 0, 0, 0}));
    EXPECT_EQ(d->Rows[1][6], 0) << "the row's padding is not written";

    // A failed decode returns false and does not throw. Here the literal announces five bytes and
    // two are left; in the next case a lone byte is left where a pair should begin.
    EXPECT_FALSE(d->DecodeRLE8(TBytes{2, 1, 0, 5, 1, 2})) << "a literal cut short";
    EXPECT_FALSE(d->DecodeRLE8(TBytes{2, 1, 0})) << "data end inside a pair";
    // The move goes 200 rows down in an image of 3. Nothing more can be drawn, so decoding ends
    // with success and the trailing pair is ignored.
    EXPECT_TRUE(d->DecodeRLE8(TBytes{0, 2, 0, 200, 5, 5})) << "moved below the image: done";
    TRef<TFastDIB> four = New<TFastDIB>();
    four->SetSize(4, 1, 4);
    EXPECT_FALSE(four->DecodeRLE8(TBytes{0, 1}));
}

TEST(FastDIBTest, ExpandsFourBitRuns)
{
    TRef<TFastDIB> d = New<TFastDIB>();
    d->SetSize(7, 2, 4);
    // A run alternates the two halves of its byte: 3 times 0x12 gives 1, 2, 1. The literal 3, 4, 5
    // then starts in the low half of the second byte, which makes 0x12 0x13 0x45, and the seventh
    // pixel stays 0. Literals are padded to an even number of bytes, not of pixels.
    const TBytes data = {
        3, 0x12,          // 1 2 1
        0, 3, 0x34, 0x50,  // literal 3 4 5, two bytes: even
        0, 0,             //
        0, 5, 0xAB, 0xCD, 0xE0, 0,  // literal of five: three bytes, padded to four
        0, 1,
    };
    EXPECT_TRUE(d->DecodeRLE4(data));
    EXPECT_EQ(TBytes(d->Rows[0], d->Rows[0] + 4), (TBytes{0x12, 0x13, 0x45, 0x00}));
    EXPECT_EQ(TBytes(d->Rows[1], d->Rows[1] + 4), (TBytes{0xAB, 0xCD, 0xE0, 0x00}));
}

TEST(FastDIBTest, DibBitmapsShowBottomUpRowsTopFirst)
{
    // Declared first so that it is destroyed last, after the references below have been released.
    test::TLeakCheck leaks;
    TRef<TDibBitmap> b = CreateDibBitmap(5, 3, 24);
    TFastDIB* dib = b->Dib();
    // The bitmap counts rows from the top while the DIB stores the bottom row first. ScanLine(0)
    // is therefore the last row in memory, and the pitch is the stride of 16 negated.
    EXPECT_EQ(b->ScanLine(0), dib->Rows[2]) << "row 0 is the last in memory";
    EXPECT_EQ(b->Pitch(), -16);
    EXPECT_EQ(b->PixelFormat(), R8G8B8);
    EXPECT_TRUE(b->OwnsDib());
    // The bitmap holds the single reference; dib is a plain pointer and is valid as long as b
    // lives.
    EXPECT_EQ(dib->RefCount(), 1);
    b->FillRect({0, 0, 1, 1}, 0xFF102030u);
    EXPECT_EQ(TBytes(dib->Rows[2], dib->Rows[2] + 3), (TBytes{0x30, 0x20, 0x10}));

    struct TCase {
        int32_t Bits;
        TPixelFormat* Format;
    };
    for (const TCase& c : {TCase{8, Y8}, TCase{15, B5G5R5X1}, TCase{16, B5G6R5},
                           TCase{24, R8G8B8}, TCase{32, A8R8G8B8}})
        EXPECT_EQ(PixelFormatOfBits(c.Bits), c.Format) << c.Bits;
    EXPECT_THROW(PixelFormatOfBits(12), EAssertionFailed);

    TRef<TFastDIB> top = New<TFastDIB>();
    top->SetSize(2, -2, 32);
    KOV_EXPECT_THROW_MSG(DibBitmapOf(top.Get(), false), EAssertionFailed,
                         "TDibBitmap.Create - a top-down DIB cannot be wrapped");
    // The DIB has 24 bits per pixel and the requested format 32, so wrapping it would make the two
    // disagree on the size of a pixel.
    KOV_EXPECT_THROW_MSG(New<TDibBitmap>(dib, false, A8R8G8B8), EAssertionFailed,
                         "Pixel Formats Not Compatible");
}

TEST(FastDIBTest, FactoryMakesDibBitmapsInTheirOwnFormats)
{
    test::TLeakCheck leaks;
    TRef<TSysBitmap> src = CreateSysBitmap(3, 2, A8R8G8B8);
    src->FillRect({0, 0, 3, 2}, 0xFF405060u);
    // The target class selects the DIB factory. 0xFF405060 loses its alpha in the 24-bit format
    // and is stored blue first, as 60 50 40. A format that no DIB can hold gives null, and a
    // request that does not name TDibBitmap is served by another class.
    TRef<TBitmap> b = ConvertBitmap(src.Get(), R8G8B8, BitmapClassOf<TDibBitmap>(), nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->BitmapClass(), BitmapClassOf<TDibBitmap>());
    TBytes px(3);
    b->GetPixels(px, 0, 2, 1, 1);
    EXPECT_EQ(px, (TBytes{0x60, 0x50, 0x40}));
    EXPECT_EQ(ConvertBitmap(src.Get(), A8B8G8R8, BitmapClassOf<TDibBitmap>(), nullptr), nullptr)
        << "no DIB holds that format";
    EXPECT_EQ(ConvertBitmap(src.Get(), nullptr, nullptr, nullptr)->BitmapClass(),
              BitmapClassOf<TSysDirectWrapper>())
        << "other requests pass on";
}

}  // namespace
}  // namespace kov
