// SysFastDIB - device-independent bitmaps (the BMP memory layout) and their bitmap view.
//
// TFastDIB holds a BITMAPINFO-style header with its colour table and the pixel memory in the
// layout of a Windows DIB: rows padded to 4 bytes, the bottom row first unless the height is
// negative. Here the memory is plain memory: there is no device context to select it into,
// and putting a DIB on screen belongs to the window layer. TDibBitmap is the row-pointer
// bitmap over a bottom-up DIB, so the ordinary bitmap operations draw into DIB memory. One
// thread at a time per DIB.
#pragma once
#include "SysDefs.h"
#include "SysBitmap.h"
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kov {

class TPixelFormat;

// Compression values of the header.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // negative: rows top-down
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);

struct TRGBQuad {
    uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

// The header with room for 256 colours; with BI_BITFIELDS the first three entries hold the
// red, green and blue masks (little-endian 32-bit values).
struct TBitmapInfo256 {
    TBitmapInfoHeader bmiHeader;
    TRGBQuad bmiColors[256];
};
static_assert(sizeof(TBitmapInfo256) == 1064);

class TFastDIB : public TRefObject {
public:
    TFastDIB();  // empty: no pixels
    void Dispose() override;

    // SetSizeEx(no memory, width, height, bitCount, 0, 0, 0).
    void SetSize(int32_t width, int32_t height, int32_t bitCount);
    // Sizes the DIB: bitCount 1, 4, 8, 15, 16, 24 or 32 (0: the screen's, 32 here); red, green
    // and blue widths for 16- and 32-bit bit fields (all 0: 5-5-5 or 8-8-8 without bit fields).
    // With memory given, the rows lie there (not owned; it must hold height x stride bytes and
    // outlive the DIB); otherwise zeroed memory of its own, unless nothing changed. Throws
    // EBitmapError for an unknown bit count, widths wider than the pixel or a negative width,
    // EBitmapTooLarge beyond the bitmap limits. A width or height of 0 holds no pixels.
    void SetSizeEx(uint8_t* memory, int32_t width, int32_t height, int32_t bitCount,
                   int32_t redBits, int32_t greenBits, int32_t blueBits);
    // Sizes the DIB as a header describes it (the colour table and bit-field masks included).
    // RLE compression becomes bit fields when masks are present, else plain.
    void SetSizeFromHeader(const TBitmapInfo256& info);
    // Lets go of the pixel memory (when owned) and the rows.
    void FreeDIB();
    // Expand BMP run-length data into the rows (memory order: the first row decoded is the
    // bottom row of a bottom-up DIB). Runs outside the image are cut off; false when the data
    // end before the image does or the DIB is not 8 (4) bits a pixel.
    bool DecodeRLE8(std::span<const uint8_t> data);
    bool DecodeRLE4(std::span<const uint8_t> data);

    int32_t Width() const { return Info.bmiHeader.biWidth; }
    int32_t Height() const { return Info.bmiHeader.biHeight; }
    int32_t BitCount() const { return Info.bmiHeader.biBitCount; }

    int32_t BytesPerLine = 0;  // row stride
    int32_t Gap = 0;           // padding at the end of a row
    uint8_t* Bits = nullptr;   // the first row in memory
    TRGBQuad* Colors = nullptr;  // Info's colour table
    TBitmapInfo256 Info;
    int32_t AbsHeight = 0;
    uint8_t RedBits = 0, GreenBits = 0, BlueBits = 0;
    uint8_t RedShift = 0, GreenShift = 0, BlueShift = 0;  // 8 - width (0 from 8 bits on)
    std::vector<uint8_t*> Rows;  // in memory order
    bool OwnsMemory = false;
    // Called after every re-allocation.
    std::function<void(TFastDIB*)> OnResize;

private:
    std::vector<uint8_t> FMemory;
};

class TDibBitmap : public TSysBitmap {
    KOV_BITMAP_CLASS()
public:
    // The bottom-up dib (positive height, assertion failure otherwise) as a row-pointer
    // bitmap, row 0 its top row, Pitch -BytesPerLine. format's bits per pixel must equal the
    // DIB's bit count ("Pixel Formats Not Compatible"). ownsDib: keeps a reference to it.
    TDibBitmap(TFastDIB* dib, bool ownsDib, TPixelFormat* format);
    void Dispose() override;
    TFastDIB* Dib() const { return FDib; }
    bool OwnsDib() const { return FOwnsDib; }

private:
    TFastDIB* FDib = nullptr;
    bool FOwnsDib = false;
};

// The pixel format of a DIB's bit count: 8 Y8, 15 B5G5R5X1, 16 B5G6R5, 24 R8G8B8, 32
// A8R8G8B8; any other is an assertion failure.
TPixelFormat* PixelFormatOfBits(int32_t bitCount);
// TDibBitmap of dib in the format of its bit count.
TRef<TDibBitmap> DibBitmapOf(TFastDIB* dib, bool ownsDib);
// A new DIB of that size (SetSize) in an owning TDibBitmap.
TRef<TDibBitmap> CreateDibBitmap(int32_t width, int32_t height, int32_t bitCount);

// The library's factory's DIB (asked first): exactly TDibBitmap in the format of its bit count
// (8, 15, 16, 24, 32); null for other classes and formats.
TRef<TBitmap> CreateDibBitmapOfClass(int32_t width, int32_t height, TPixelFormat* format,
                                     TBitmapClass bitmapClass, const TBitmap* source,
                                     const TBitmapProgress& progress);

}  // namespace kov
