// SysFastDIB - device-independent bitmaps (the BMP memory layout) and their bitmap view.
#include "SysFastDIB.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qyExceptions.h"
#include <fmt/format.h>
#include <bit>
#include <cstring>

namespace kov {

// Sizes device-independent bitmaps, expands run-length data into them and wraps them so that
// ordinary bitmap operations draw into their memory. Both SetSize and SetSizeFromHeader end in
// SetSizeEx, which sets the header, stride, pixel memory and Rows together so that they agree. The
// run-length decoders write through Rows, so the DIB must first be sized at the matching depth.
// TDibBitmap takes the row pointers once, at construction and in reverse order, so the DIB must
// keep its size while such a view is in use.
const TBitmapClassInfo TDibBitmap::ClassInfo{"TDibBitmap", &TSysBitmap::ClassInfo};

namespace {

// Zero is not in the list, so SetSizeEx has to turn it into 32 before asking.
bool DibKnownBitCount(int32_t bits)
{
    switch (bits) {
    case 1:
    case 4:
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

}  // namespace

// TFastDIB

TFastDIB::TFastDIB()
{
    // Points into this object's own Info, so it stays valid through every resize and is not freed.
    Colors = Info.bmiColors;
}

void TFastDIB::Dispose()
{
    FreeDIB();
    // Clearing the callback also releases whatever it captured.
    OnResize = nullptr;
    TRefObject::Dispose();
}

void TFastDIB::FreeDIB()
{
    Rows.clear();
    // Swapping with an empty vector gives the memory back at once, where clear() would keep the
    // capacity. Memory lent by a caller is not in FMemory and is merely forgotten.
    std::vector<uint8_t>().swap(FMemory);
    Bits = nullptr;
    OwnsMemory = false;
}

void TFastDIB::SetSize(int32_t width, int32_t height, int32_t bitCount)
{
    SetSizeEx(nullptr, width, height, bitCount, 0, 0, 0);
}

void TFastDIB::SetSizeEx(uint8_t* memory, int32_t width, int32_t height, int32_t bitCount,
                         int32_t redBits, int32_t greenBits, int32_t blueBits)
{
    // The screen here is always 32 bits of 8-8-8 colour.
    if (bitCount == 0) {
        // The caller's widths are replaced as well. Being non-zero, they lead to BI_BITFIELDS
        // below, whereas a plain 32 with zero widths gives BI_RGB.
        bitCount = 32;
        redBits = greenBits = blueBits = 8;
    }
    if (!DibKnownBitCount(bitCount))
        throw EBitmapError(fmt::format("DIB bit count {} is not supported", bitCount));
    // Negative heights mean top-down rows and pass, but INT32_MIN has no positive counterpart for
    // the negation below.
    if (width < 0 || height == INT32_MIN)
        throw EBitmapError(fmt::format("DIB size {} x {} is not a size", width, height));
    const bool fields = bitCount == 16 || bitCount == 32;
    if (!fields)
        redBits = greenBits = blueBits = 0;
    // The sum is taken in 64 bits so that huge widths cannot wrap. On 16 bits 5-6-5 adds up to 16
    // and passes, 8-8-8 adds up to 24 and throws.
    if (redBits < 0 || greenBits < 0 || blueBits < 0 ||
        int64_t(redBits) + greenBits + blueBits > bitCount)
        throw EBitmapError(fmt::format("DIB bit fields {}-{}-{} do not fit {} bits", redBits,
                                       greenBits, blueBits, bitCount));
    // Decided before the default widths are filled in, because afterwards given and default widths
    // look the same.
    uint32_t compression = BI_RGB;
    if (redBits || greenBits || blueBits)
        compression = BI_BITFIELDS;
    else if (fields)
        redBits = greenBits = blueBits = bitCount == 16 ? 5 : 8;
    if (fields) {
        // Blue lies lowest, then green, then red: 5-6-5 gives the masks 0xF800, 0x07E0 and 0x001F.
        // The 64-bit shift lets a single channel be 32 bits wide.
        const auto ones = [](int32_t n) { return uint32_t((uint64_t(1) << n) - 1); };
        const uint32_t masks[3] = {ones(redBits) << (blueBits + greenBits),
                                   ones(greenBits) << blueBits, ones(blueBits)};
        std::memcpy(Info.bmiColors, masks, sizeof masks);
    }
    TBitmapInfoHeader& h = Info.bmiHeader;
    // An unchanged shape keeps its rows and pixels, without zeroing them and without calling
    // OnResize. Memory given by the caller always goes on, since its address may be new.
    if (!memory && width == h.biWidth && height == h.biHeight && bitCount == h.biBitCount &&
        redBits == RedBits && greenBits == GreenBits && blueBits == BlueBits &&
        compression == h.biCompression)
        return;
    const int32_t absHeight = height < 0 ? -height : height;
    // Runs before the old pixels are released, so a size beyond the limits leaves them in place.
    // Empty sizes hold no pixels and skip the check.
    if (width > 0 && absHeight > 0)
        CheckBitmapSize(width, absHeight, bitCount);
    // Each case rounds a row up to a multiple of 4 bytes. At 1 bit, 9 pixels need 2 bytes and take
    // 4; at 24 bits, 5 pixels need 15 and take 16.
    int64_t stride;
    switch (bitCount) {
    case 1:
        stride = ((int64_t(width) + 7) / 8 + 3) & ~int64_t(3);
        break;
    case 4:
        stride = ((4 * int64_t(width) + 7) / 8 + 3) & ~int64_t(3);
        break;
    case 24:
        stride = (3 * int64_t(width) + 3) & ~int64_t(3);
        break;
    case 32:
        stride = 4 * int64_t(width);
        break;
    default:
        stride = ((int64_t(width) * bitCount + 31) & ~int64_t(31)) / 8;
    }
    h.biSize = 40;
    h.biPlanes = 1;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bitCount);
    h.biCompression = compression;
    h.biSizeImage = uint32_t(absHeight * stride);
    AbsHeight = absHeight;
    RedBits = uint8_t(redBits);
    GreenBits = uint8_t(greenBits);
    BlueBits = uint8_t(blueBits);
    RedShift = uint8_t(redBits < 8 ? 8 - redBits : 0);
    GreenShift = uint8_t(greenBits < 8 ? 8 - greenBits : 0);
    BlueShift = uint8_t(blueBits < 8 ? 8 - blueBits : 0);
    BytesPerLine = int32_t(stride);
    Gap = int32_t(stride - (int64_t(width) * bitCount + 7) / 8);
    // Must come before the lines below, because it resets Bits, Rows and OwnsMemory. It also
    // releases the old pixels before new ones are allocated.
    FreeDIB();
    if (memory) {
        Bits = memory;
    } else {
        FMemory.assign(size_t(absHeight) * size_t(stride), 0);
        Bits = FMemory.empty() ? nullptr : FMemory.data();
        OwnsMemory = true;
    }
    // One entry per line even when the width is 0; the entries are then null if the memory is the
    // DIB's own.
    Rows.resize(size_t(absHeight));
    for (int32_t i = 0; i < absHeight; ++i)
        Rows[size_t(i)] = Bits + size_t(i) * size_t(stride);
    // Comes last so that the callback sees the finished header, memory and rows.
    if (OnResize)
        OnResize(this);
}

void TFastDIB::SetSizeFromHeader(const TBitmapInfo256& info)
{
    const TBitmapInfoHeader& h = info.bmiHeader;
    uint32_t masks[3];
    std::memcpy(masks, info.bmiColors, sizeof masks);
    uint32_t compression = h.biCompression;
    // The rows hold expanded pixels, so an RLE header is sized like an uncompressed one. In a
    // palette image these words are colours, not masks, but the choice matters only at 16 and 32
    // bits.
    if (compression == BI_RLE8 || compression == BI_RLE4)
        compression = (masks[0] | masks[1] | masks[2]) ? BI_BITFIELDS : BI_RGB;
    int32_t r = 0, g = 0, b = 0;
    const int32_t bits = h.biBitCount;
    if ((bits == 16 || bits == 32) && compression == BI_BITFIELDS) {
        // Only the width of each mask is passed on, for example 5 for 0xF800; SetSizeEx lays the
        // fields out anew.
        r = std::popcount(masks[0]);
        g = std::popcount(masks[1]);
        b = std::popcount(masks[2]);
    }
    // Copies 2^bits entries: 16 colours at 4 bits, the whole table at 8. Done before sizing, so an
    // OnResize callback already finds the new colours.
    if (bits >= 1 && bits <= 8)
        std::memcpy(Info.bmiColors, info.bmiColors, sizeof(TRGBQuad) << bits);
    SetSizeEx(nullptr, h.biWidth, h.biHeight, bits, r, g, b);
}

namespace {

// The run-length expansion shared by both depths, walking row r and column c: run(count, value)
// writes a run, literal(count, rest) the literal pixels at the start of rest and answers the
// bytes they took (0: the data end first). Positions are 64-bit: a run adds at most 255
// columns, a delta 255 columns and rows, so they cannot overflow.
template <class TRun, class TLiteral>
bool DibDecodeRuns(std::span<const uint8_t> data, int32_t height, int64_t& r, int64_t& c,
                   TRun run, TLiteral literal)
{
    size_t i = 0;
    const size_t n = data.size();
    while (r < height) {
        if (i + 2 > n)
            return false;
        const uint8_t count = data[i], value = data[i + 1];
        i += 2;
        // A count of 0 turns the second byte into a code: 0, 1 and 2 are commands, and from 3 on
        // it is the number of literal pixels.
        if (count > 0) {
            run(count, value);
            continue;
        }
        switch (value) {
        case 0:  // end of line
            ++r;
            c = 0;
            break;
        case 1:  // end of bitmap
            return true;
        case 2:  // delta
            if (i + 2 > n)
                return false;
            // Moves the position without writing, so skipped pixels keep what the rows held
            // before.
            c += data[i];
            r += data[i + 1];
            i += 2;
            break;
        default: {
            const size_t bytes = literal(value, data.subspan(i));
            if (bytes == 0)
                return false;
            // Five 4-bit literals take 3 bytes plus 1 of padding. If the padding byte is absent, i
            // ends one past the data, and the length test at the top of the loop stops before any
            // read.
            i += bytes + (bytes & 1);  // literal runs are padded to an even length
        }
        }
    }
    return true;
}

}  // namespace

bool TFastDIB::DecodeRLE8(std::span<const uint8_t> data)
{
    if (BitCount() != 8 || Rows.empty())
        return false;
    int64_t r = 0, c = 0;
    const int64_t w = Width();
    const auto put = [&](uint8_t v) {
        // Pixels beyond the right edge are dropped, but the column still advances so that later
        // commands stay in step.
        if (c < w && r < AbsHeight)
            Rows[size_t(r)][size_t(c)] = v;
        ++c;
    };
    return DibDecodeRuns(
        data, AbsHeight, r, c,
        [&](uint8_t count, uint8_t value) {
            for (int k = 0; k < count; ++k)
                put(value);
        },
        [&](uint8_t count, std::span<const uint8_t> rest) -> size_t {
            if (rest.size() < count)
                return 0;
            for (int k = 0; k < count; ++k)
                put(rest[size_t(k)]);
            return count;
        });
}

bool TFastDIB::DecodeRLE4(std::span<const uint8_t> data)
{
    if (BitCount() != 4 || Rows.empty())
        return false;
    int64_t r = 0, c = 0;
    const int64_t w = Width();
    const auto put = [&](uint8_t v) {
        if (c < w && r < AbsHeight) {
            uint8_t& b = Rows[size_t(r)][size_t(c / 2)];
            // Even columns use the high half of the byte: column 3 goes into the low half of byte
            // 1, leaving column 2 intact.
            b = (c & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | v << 4);
        }
        ++c;
    };
    return DibDecodeRuns(
        data, AbsHeight, r, c,
        [&](uint8_t count, uint8_t value) {
            // A run alternates the two halves of its value, high half first: 0x5A with count 3
            // writes 5, 10, 5.
            for (int k = 0; k < count; ++k)
                put(uint8_t(k & 1 ? value & 15 : value >> 4));
        },
        [&](uint8_t count, std::span<const uint8_t> rest) -> size_t {
            const size_t bytes = (size_t(count) + 1) / 2;
            if (rest.size() < bytes)
                return 0;
            for (int k = 0; k < count; ++k)
                put(uint8_t(k & 1 ? rest[size_t(k / 2)] & 15 : rest[size_t(k / 2)] >> 4));
            return bytes;
        });
}

// TDibBitmap

namespace {

TScanLines DibBitmapRows(const TFastDIB* dib, const TPixelFormat* format)
{
    KOV_ASSERT_MSG(dib, "TDibBitmap.Create - Dib not Assigned");
    KOV_ASSERT_MSG(format && format->BitsPerPixel == dib->BitCount(),
                   "Pixel Formats Not Compatible");
    KOV_ASSERT_MSG(dib->Height() >= 0, "TDibBitmap.Create - a top-down DIB cannot be wrapped");
    const int32_t h = dib->Height();
    TScanLines rows(static_cast<size_t>(h));
    // For three rows, row 0 of the view is the DIB's last row in memory, Rows[2].
    for (int32_t i = 0; i < h; ++i)
        rows[size_t(i)] = dib->Rows[size_t(h - 1 - i)];
    // The top row has the highest address, so one step down the image subtracts BytesPerLine;
    // hence the negative pitch.
    KOV_ASSERT_MSG(h < 2 || rows[0] - rows[1] == dib->BytesPerLine, "invalid pitch");
    return rows;
}

}  // namespace

// The arguments may be evaluated in any order, so the null tests let the assertion in
// DibBitmapRows report a missing dib.
TDibBitmap::TDibBitmap(TFastDIB* dib, bool ownsDib, TPixelFormat* format)
    : TSysBitmap({dib ? dib->Width() : 0, dib ? dib->Height() : 0}, format,
                 DibBitmapRows(dib, format), dib ? -dib->BytesPerLine : 0),
      FDib(dib), FOwnsDib(ownsDib)
{
    // Without ownership no reference is taken, and the DIB has to outlive this view.
    if (FOwnsDib)
        TRefObject::AddRef(dib);
}

void TDibBitmap::Dispose()
{
    // Clearing the pointer and the flag makes a second call leave the DIB alone.
    TFastDIB* d = std::exchange(FDib, nullptr);
    if (FOwnsDib)
        Free(d);
    FOwnsDib = false;
    TSysBitmap::Dispose();
}

// DIBs of 1 and 4 bits are valid but have no format here, so they cannot be wrapped through
// DibBitmapOf.
TPixelFormat* PixelFormatOfBits(int32_t bitCount)
{
    switch (bitCount) {
    case 8:
        return Y8;
    case 15:
        return B5G5R5X1;
    case 16:
        return B5G6R5;
    case 24:
        return R8G8B8;
    case 32:
        return A8R8G8B8;
    default:
        KOV_ASSERT_MSG(false, fmt::format("PixelFormatOfBits - no format of {} bits", bitCount));
        return nullptr;
    }
}

TRef<TDibBitmap> DibBitmapOf(TFastDIB* dib, bool ownsDib)
{
    // Needed here because BitCount is read before the constructor can make its own check.
    KOV_ASSERT_MSG(dib, "DibBitmapOf - Dib not Assigned");
    return New<TDibBitmap>(dib, ownsDib, PixelFormatOfBits(dib->BitCount()));
}

TRef<TDibBitmap> CreateDibBitmap(int32_t width, int32_t height, int32_t bitCount)
{
    TRef<TFastDIB> dib = New<TFastDIB>();
    dib->SetSize(width, height, bitCount);
    // The view holds its own reference, which keeps the DIB alive once the local one ends.
    return DibBitmapOf(dib.Get(), true);
}

TRef<TBitmap> CreateDibBitmapOfClass(int32_t width, int32_t height, TPixelFormat* format,
                                  TBitmapClass bitmapClass, const TBitmap* source,
                                  const TBitmapProgress& progress)
{
    if (bitmapClass == BitmapClassOf<TDibBitmap>() && format) {
        const int32_t bits = format->BitsPerPixel;
        // The list is tested first because PixelFormatOfBits asserts on any other count. The
        // comparison is by identity, so another format of 32 bits is declined.
        if ((bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32) &&
            PixelFormatOfBits(bits) == format) {
            CheckBitmapSize(width, height, bits);
            TRef<TDibBitmap> b = CreateDibBitmap(width, height, bits);
            // Set before copying so that it is in place while CopyFrom runs.
            b->OnProgress = progress;
            if (source)
                b->CopyFrom(source);
            return b;
        }
    }
    return nullptr;
}

}  // namespace kov
