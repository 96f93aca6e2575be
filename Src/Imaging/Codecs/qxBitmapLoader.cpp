// qxBitmapLoader - reads Windows BMP files and the DIB images inside icon files.
#include "qxBitmapLoader.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxStream.h"
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace kov {

namespace {

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
constexpr int64_t kBmpFileHeaderBytes = 14;
constexpr int64_t kBmpInfoHeaderBytes = 40;
// Headers from the second version on carry the colour masks themselves, at this offset.
constexpr int64_t kBmpMasksInHeaderFrom = 52;
constexpr uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitFields = 3;
// Run-length data draws at most 255 pixels per 2-byte run; end-of-line, delta and end-of-image
// codes leave pixels undrawn. A picture whose data could not draw even this share of its pixels
// at that best rate is refused before its buffers are allocated: a few bytes would otherwise
// make hundreds of megabytes of picture.
constexpr int64_t kBmpRleBestPixelsPer2Bytes = 255;
constexpr int64_t kBmpRleMinDrawnShare = 64;  // 1/64 of the pixels

struct TBmpInfoHeader {
    uint32_t HeaderSize = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    uint16_t Planes = 0;
    uint16_t BitCount = 0;
    uint32_t Compression = 0;
    uint32_t ColorsUsed = 0;
};

inline uint16_t BmpLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t BmpLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads exactly count bytes (count fits in 32 bits) or answers false.
bool BmpReadExact(TStream& s, uint8_t* dest, int64_t count)
{
    if (count <= 0)
        return count == 0;
    return s.Read(std::span<uint8_t>(dest, size_t(count)), int32_t(count)) == int32_t(count);
}

// The reading of one image: where it started, how much the stream holds, and the way back.
class TBmpReadScope {
public:
    explicit TBmpReadScope(TStream& s) : Stream(s), Start(s.GetPosition()), Size(s.GetSize()) {}
    ~TBmpReadScope()
    {
        if (!FDone) {
            try {
                Stream.SetPosition(Start);
            } catch (...) {
                // The stream is broken already; the caller learns it from its next use.
            }
        }
    }
    void Succeeded() { FDone = true; }
    // Bytes from offset (relative to Start) to the end; negative when offset lies beyond.
    int64_t Available(int64_t offset) const { return Size - Start - offset; }
    bool SeekTo(int64_t offset)
    {
        if (offset < 0 || Available(offset) < 0)
            return false;
        Stream.SetPosition(Start + offset);
        return true;
    }

    TStream& Stream;
    const int64_t Start;
    const int64_t Size;

private:
    bool FDone = false;
};

// Reads and checks the info header at the scope's current place.
bool BmpReadInfoHeader(TBmpReadScope& scope, int64_t at, TBmpInfoHeader& h)
{
    if (scope.Available(at) < kBmpInfoHeaderBytes || !scope.SeekTo(at))
        return false;
    uint8_t b[kBmpInfoHeaderBytes];
    if (!BmpReadExact(scope.Stream, b, kBmpInfoHeaderBytes))
        return false;
    h.HeaderSize = BmpLE32(b);
    h.Width = int32_t(BmpLE32(b + 4));
    h.Height = int32_t(BmpLE32(b + 8));
    h.Planes = BmpLE16(b + 12);
    h.BitCount = BmpLE16(b + 14);
    h.Compression = BmpLE32(b + 16);
    h.ColorsUsed = BmpLE32(b + 32);
    // A header shorter than the fields just read (the old 12-byte core header) lays them out
    // differently: refused rather than misread. Embedded JPEG or PNG data (compression 4, 5)
    // is a printer's format, not rows this reader could copy.
    if (h.HeaderSize < kBmpInfoHeaderBytes || scope.Available(at) < int64_t(h.HeaderSize))
        return false;
    if (h.Width <= 0 || h.Height == 0 || h.Planes != 1 || h.Compression > kBmpBitFields)
        return false;
    return h.BitCount != 0;
}

struct TBmpLayout {
    TPixelFormat* Format = nullptr;  // of the bitmap made
    bool Palette = false;            // 1, 4, 8 bits through the palette
    uint32_t Compression = kBmpRgb;
};

// The masks of a 16-bit bit-field image name one of the two layouts there are formats for.
TPixelFormat* BmpFormatOfMasks(uint32_t red, uint32_t green, uint32_t blue)
{
    if (red == 0x7C00 && green == 0x3E0 && blue == 0x1F)
        return GetPixelFormatByText(u"X1R5G5B5");
    if (red == 0xF800 && green == 0x7E0 && blue == 0x1F)
        return GetPixelFormatByText(u"R5G6B5");
    return nullptr;
}

// The bitmap format for the header; null for a pair this reader does not take. Reads the
// masks of a 16-bit bit-field image.
TPixelFormat* BmpChooseFormat(TBmpReadScope& scope, const TBmpInfoHeader& h, bool icon,
                              bool accept64, TBmpLayout& layout)
{
    layout.Compression = h.Compression;
    switch (h.BitCount) {
    case 1:
    case 4:
    case 8:
        layout.Palette = true;
        if (h.Compression == kBmpRle8 && h.BitCount != 8)
            return nullptr;
        if (h.Compression == kBmpRle4 && h.BitCount != 4)
            return nullptr;
        if (icon && (h.Compression == kBmpRle8 || h.Compression == kBmpRle4))
            return nullptr;
        return icon ? A8R8G8B8 : R8G8B8;
    case 16: {
        // Rows are kept as stored: blue in the lowest bits, red highest, as the formats
        // X1R5G5B5 and R5G6B5 say.
        if (h.Compression == kBmpRgb)
            return GetPixelFormatByText(u"X1R5G5B5");
        if (h.Compression != kBmpBitFields)
            return nullptr;
        const int64_t at = h.HeaderSize >= kBmpMasksInHeaderFrom
                               ? kBmpInfoHeaderBytes
                               : int64_t(h.HeaderSize);
        const int64_t base = icon ? 0 : kBmpFileHeaderBytes;
        uint8_t m[12];
        if (scope.Available(base + at) < 12 || !scope.SeekTo(base + at) ||
            !BmpReadExact(scope.Stream, m, 12))
            return nullptr;
        return BmpFormatOfMasks(BmpLE32(m), BmpLE32(m + 4), BmpLE32(m + 8));
    }
    case 24:
        return h.Compression == kBmpRle8 || h.Compression == kBmpRle4 ? nullptr : R8G8B8;
    case 32:
        return h.Compression == kBmpRgb || h.Compression == kBmpBitFields ? A8R8G8B8 : nullptr;
    case 64:
        return accept64 && h.Compression == kBmpRgb ? A16R16G16B16 : nullptr;
    default:
        return nullptr;
    }
}

// The palette after the info header: as many entries as the colours-used field says (all of
// them when it says 0 or more than there are), the rest 0.
bool BmpReadPalette(TBmpReadScope& scope, int64_t at, const TBmpInfoHeader& h,
                    std::vector<TFColorA>& palette)
{
    const uint32_t entries = 1u << h.BitCount;
    palette.assign(entries, TFColorA{});
    const uint32_t n = h.ColorsUsed == 0 || h.ColorsUsed > entries ? entries : h.ColorsUsed;
    std::vector<uint8_t> raw(size_t(n) * 4);
    if (scope.Available(at) < int64_t(raw.size()) || !scope.SeekTo(at) ||
        !BmpReadExact(scope.Stream, raw.data(), int64_t(raw.size())))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        palette[i] = {raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2], raw[i * 4 + 3]};
    return true;
}

// One row of packed indices (most significant bits first) through the palette.
void BmpUnpackRow(const uint8_t* src, int32_t width, int32_t bits,
                  const std::vector<TFColorA>& palette, uint8_t* dest, bool fullEntry)
{
    const uint32_t mask = (1u << bits) - 1;
    const int32_t perByte = 8 / bits;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t shift = 8 - bits * (x % perByte + 1);
        const TFColorA& c = palette[(src[x / perByte] >> shift) & mask];
        if (fullEntry) {
            std::memcpy(dest + size_t(x) * 4, &c, 4);
        } else {
            dest[size_t(x) * 3] = c.b;
            dest[size_t(x) * 3 + 1] = c.g;
            dest[size_t(x) * 3 + 2] = c.r;
        }
    }
}

// Run-length data into one index per pixel (rows of bufferStride bytes). The escapes: 0 0 ends
// a line, 0 1 the image, 0 2 dx dy moves; 0 n (n >= 3) brings n literal indices. A run or
// literal that would pass the buffer's end fails; reaching the last row succeeds.
bool BmpDecodeRle(std::span<const uint8_t> in, size_t& used, bool four, int64_t rows,
                  int64_t bufferStride, std::vector<uint8_t>& buffer)
{
    const int64_t total = rows * bufferStride;
    int64_t r = 0, c = 0;
    size_t p = 0;
    auto room = [&](int64_t n) { return r * bufferStride + c + n <= total; };
    while (r < rows) {
        if (p + 2 > in.size())
            return false;
        const uint8_t n = in[p], v = in[p + 1];
        p += 2;
        if (n > 0) {
            if (!room(n))
                return false;
            uint8_t* d = buffer.data() + r * bufferStride + c;
            if (four) {
                for (int i = 0; i < n; ++i)
                    d[i] = i % 2 == 0 ? v >> 4 : v & 15;
            } else {
                std::memset(d, v, n);
            }
            c += n;
            continue;
        }
        switch (v) {
        case 0:
            ++r;
            c = 0;
            break;
        case 1:
            used = p;
            return true;
        case 2:
            if (p + 2 > in.size())
                return false;
            c += in[p];
            r += in[p + 1];
            p += 2;
            break;
        default: {
            const size_t bytes = four ? (size_t(v) + 1) / 2 : v;
            const size_t padded = (bytes + 1) & ~size_t(1);
            if (p + bytes > in.size() || !room(v))
                return false;
            uint8_t* d = buffer.data() + r * bufferStride + c;
            if (four) {
                for (int i = 0; i < v; ++i)
                    d[i] = i % 2 == 0 ? in[p + size_t(i / 2)] >> 4 : in[p + size_t(i / 2)] & 15;
            } else {
                std::memcpy(d, in.data() + p, v);
            }
            p = std::min(p + padded, in.size());  // the pad byte of the last literal may lack
            c += v;
            break;
        }
        }
    }
    used = p;
    return true;
}

// Whether bytes of run-length data could draw the stated share of width x rows pixels.
bool BmpRleDataCanCover(int64_t bytes, int64_t width, int64_t rows)
{
    // 64 bits hold both products for any stream size and header.
    const int64_t drawable = bytes / 2 * kBmpRleBestPixelsPer2Bytes * kBmpRleMinDrawnShare;
    return drawable >= width * rows;
}

void BmpMakeOpaqueIfNoAlpha(TDirectBitmap& bmp)
{
    for (int32_t y = 0; y < bmp.Height(); ++y) {
        const uint8_t* row = bmp.Row(y);
        for (int32_t x = 0; x < bmp.Width(); ++x)
            if (row[size_t(x) * 4 + 3] != 0)
                return;
    }
    for (int32_t y = 0; y < bmp.Height(); ++y) {
        uint8_t* row = bmp.Row(y);
        for (int32_t x = 0; x < bmp.Width(); ++x)
            row[size_t(x) * 4 + 3] = 255;
    }
}

inline int64_t BmpFileStride(int64_t bits, int64_t width) { return (bits * width + 31) / 32 * 4; }

// Whether rows of bits-per-pixel pixels starting at rowsAt are all in the file; the last row
// need only hold its pixels, not its padding.
bool BmpRowsPresent(const TBmpReadScope& scope, int64_t rowsAt, int64_t bits, int64_t width,
                    int64_t rows)
{
    const int64_t used = (bits * width + 7) / 8;
    return scope.Available(rowsAt) >= BmpFileStride(bits, width) * (rows - 1) + used;
}

// Reads the rows of an uncompressed image, file row j from rowsAt + j x stride, into the
// bitmap (row j from the bottom unless topDown). False when a row is cut short.
bool BmpReadRows(TBmpReadScope& scope, int64_t rowsAt, const TBmpInfoHeader& h, bool topDown,
                 const std::vector<TFColorA>* palette, bool fullEntry, TDirectBitmap& bmp)
{
    const int64_t rows = bmp.Height();
    const int64_t stride = BmpFileStride(h.BitCount, h.Width);
    const int64_t used = (int64_t(h.BitCount) * h.Width + 7) / 8;
    // The whole pixel area must be there before a row is read.
    if (scope.Available(rowsAt) < stride * (rows - 1) + used || !scope.SeekTo(rowsAt))
        return false;
    std::vector<uint8_t> rowBuffer(palette ? size_t(used) : 0);
    for (int64_t j = 0; j < rows; ++j) {
        if (j > 0 && stride != used && !scope.SeekTo(rowsAt + j * stride))
            return false;
        uint8_t* dest = bmp.Row(int32_t(topDown ? j : rows - 1 - j));
        if (!palette) {
            if (!BmpReadExact(scope.Stream, dest, used))
                return false;
            continue;
        }
        if (!BmpReadExact(scope.Stream, rowBuffer.data(), used))
            return false;
        if (h.BitCount == 8) {
            for (int32_t x = 0; x < h.Width; ++x) {
                const TFColorA& c = (*palette)[rowBuffer[size_t(x)]];
                if (fullEntry) {
                    std::memcpy(dest + size_t(x) * 4, &c, 4);
                } else {
                    dest[size_t(x) * 3] = c.b;
                    dest[size_t(x) * 3 + 1] = c.g;
                    dest[size_t(x) * 3 + 2] = c.r;
                }
            }
        } else {
            BmpUnpackRow(rowBuffer.data(), h.Width, h.BitCount, *palette, dest, fullEntry);
        }
    }
    // Leave the stream after the last row's padding (when the file has it).
    scope.SeekTo(rowsAt + std::min(stride * rows, scope.Available(rowsAt)));
    return true;
}

}  // namespace

TRef<TDirectBitmap> ReadBmp(TStream& stream, bool opaqueIfNoAlpha, bool accept64)
{
    TBmpReadScope scope(stream);
    if (scope.Size < 0 || scope.Available(0) < kBmpFileHeaderBytes)
        return {};
    uint8_t fh[kBmpFileHeaderBytes];
    if (!BmpReadExact(stream, fh, kBmpFileHeaderBytes) || BmpLE16(fh) != kBmpSignature)
        return {};
    const uint32_t fileSize = BmpLE32(fh + 2);
    const uint32_t dataOffset = BmpLE32(fh + 10);
    if (scope.Available(0) < int64_t(fileSize))
        return {};

    TBmpInfoHeader h;
    if (!BmpReadInfoHeader(scope, kBmpFileHeaderBytes, h))
        return {};
    TBmpLayout layout;
    TPixelFormat* format = BmpChooseFormat(scope, h, false, accept64, layout);
    if (!format)
        return {};
    const bool topDown = h.Height < 0;
    const int64_t rows = topDown ? -int64_t(h.Height) : int64_t(h.Height);
    // Refuse what no bitmap may be before anything is allocated.
    CheckBitmapSize(h.Width, rows, format->BitsPerPixel);

    std::vector<TFColorA> palette;
    if (layout.Palette &&
        !BmpReadPalette(scope, kBmpFileHeaderBytes + h.HeaderSize, h, palette))
        return {};
    if (scope.Available(dataOffset) < 0)
        return {};

    TRef<TDirectBitmap> bmp;
    if (layout.Compression == kBmpRle8 || layout.Compression == kBmpRle4) {
        const bool four = layout.Compression == kBmpRle4;
        if (!BmpRleDataCanCover(scope.Available(dataOffset), h.Width, rows))
            return {};
        // One index per pixel, rows padded as 8-bit rows are.
        const int64_t bufferStride = BmpFileStride(8, h.Width);
        // The most a sensible file spends: a run of one pixel per byte pair, and an end
        // marker per row. Bytes beyond are never looked at.
        const int64_t maxInput = rows * (2 * bufferStride + 8) + 16;
        const int64_t inputSize = std::min(scope.Available(dataOffset), maxInput);
        std::vector<uint8_t> input(static_cast<size_t>(inputSize));
        if (!scope.SeekTo(dataOffset) || !BmpReadExact(stream, input.data(), inputSize))
            return {};
        std::vector<uint8_t> indices(size_t(rows * bufferStride));
        size_t used = 0;
        if (!BmpDecodeRle(input, used, four, rows, bufferStride, indices))
            return {};
        bmp = New<TDirectBitmap>(h.Width, int32_t(rows), R8G8B8);
        for (int64_t y = 0; y < rows; ++y) {
            const uint8_t* src = indices.data() + (topDown ? y : rows - 1 - y) * bufferStride;
            uint8_t* dest = bmp->Row(int32_t(y));
            for (int32_t x = 0; x < h.Width; ++x) {
                const TFColorA& c = palette[src[x]];
                dest[size_t(x) * 3] = c.b;
                dest[size_t(x) * 3 + 1] = c.g;
                dest[size_t(x) * 3 + 2] = c.r;
            }
        }
        stream.SetPosition(scope.Start + dataOffset + int64_t(used));
    } else {
        // The pixel area must be there before the bitmap is made.
        if (!BmpRowsPresent(scope, dataOffset, h.BitCount, h.Width, rows))
            return {};
        bmp = New<TDirectBitmap>(h.Width, int32_t(rows), format);
        if (!BmpReadRows(scope, dataOffset, h, topDown, layout.Palette ? &palette : nullptr,
                         false, *bmp))
            return {};
    }
    if (opaqueIfNoAlpha && format == A8R8G8B8)
        BmpMakeOpaqueIfNoAlpha(*bmp);
    scope.Succeeded();
    return bmp;
}

TRef<TDirectBitmap> ReadIconDib(TStream& stream)
{
    TBmpReadScope scope(stream);
    if (scope.Size < 0)
        return {};
    TBmpInfoHeader h;
    if (!BmpReadInfoHeader(scope, 0, h))
        return {};
    // The stored height covers the colour rows and the AND mask.
    h.Height /= 2;
    if (h.Height == 0)
        return {};
    TBmpLayout layout;
    TPixelFormat* format = BmpChooseFormat(scope, h, true, false, layout);
    if (!format)
        return {};
    const bool topDown = h.Height < 0;
    const int64_t rows = topDown ? -int64_t(h.Height) : int64_t(h.Height);
    CheckBitmapSize(h.Width, rows, 32);

    int64_t colourAt = h.HeaderSize;
    std::vector<TFColorA> palette;
    if (layout.Palette) {
        if (!BmpReadPalette(scope, colourAt, h, palette))
            return {};
        colourAt += int64_t(palette.size()) * 4;
    } else if (h.BitCount == 16 && h.Compression == kBmpBitFields &&
               h.HeaderSize < kBmpMasksInHeaderFrom) {
        colourAt += 12;
    }
    if (!BmpRowsPresent(scope, colourAt, h.BitCount, h.Width, rows))
        return {};
    const int64_t stride = BmpFileStride(h.BitCount, h.Width);
    auto bmp = New<TDirectBitmap>(h.Width, int32_t(rows), format);
    if (!BmpReadRows(scope, colourAt, h, topDown, layout.Palette ? &palette : nullptr, true,
                     *bmp))
        return {};
    if (format != A8R8G8B8) {
        TRef<TBitmap> converted =
            ConvertBitmap(bmp.Get(), A8R8G8B8, BitmapClassOf<TDirectBitmap>(), {});
        KOV_ASSERT(converted);
        bmp = TRef<TDirectBitmap>::Share(static_cast<TDirectBitmap*>(converted.Get()));
    }

    bool useMask = h.BitCount < 32;
    if (!useMask) {
        useMask = true;
        for (int32_t y = 0; y < bmp->Height() && useMask; ++y) {
            const uint8_t* row = bmp->Row(y);
            for (int32_t x = 0; x < bmp->Width(); ++x)
                if (row[size_t(x) * 4 + 3] != 0) {
                    useMask = false;
                    break;
                }
        }
    }
    if (useMask) {
        const int64_t maskAt = colourAt + rows * stride;
        if (!BmpRowsPresent(scope, maskAt, 1, h.Width, rows))
            return {};
        const int64_t maskStride = BmpFileStride(1, h.Width);
        const int64_t maskUsed = (int64_t(h.Width) + 7) / 8;
        std::vector<uint8_t> mask(static_cast<size_t>(maskUsed));
        for (int64_t j = 0; j < rows; ++j) {
            if (!scope.SeekTo(maskAt + j * maskStride) ||
                !BmpReadExact(stream, mask.data(), maskUsed))
                return {};
            // Mask rows run like the colour rows.
            uint8_t* row = bmp->Row(int32_t(topDown ? j : rows - 1 - j));
            for (int32_t x = 0; x < h.Width; ++x)
                row[size_t(x) * 4 + 3] = (mask[size_t(x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    scope.Succeeded();
    return bmp;
}

}  // namespace kov
