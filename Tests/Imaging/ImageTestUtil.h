// Helpers of the image-store and image-reader tests: BMP and packed-graphics files built in
// memory, streams over bytes, and pixel reads.
#pragma once
#include "StreamTestUtil.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxStream.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kov::test {

inline void PutLE16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline void AppendLE16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void AppendLE32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A BMP file put together field by field. Rows are given as the file stores them, first file
// row first (the bottom row of a bottom-up image), without padding; Build pads them.
struct TBmpBuilder {
    int32_t Width = 0;
    int32_t Height = 0;  // negative: top-down
    uint16_t BitCount = 24;
    uint32_t Compression = 0;
    uint32_t HeaderSize = 40;
    uint16_t Planes = 1;
    uint32_t ColorsUsed = 0;
    std::vector<uint32_t> Palette;  // 0x00RRGGBB entries, written as blue, green, red, 0
    std::vector<uint32_t> Masks;    // red, green, blue; after a 40-byte header, else inside
    std::vector<std::vector<uint8_t>> Rows;
    std::vector<uint8_t> RawPixels;  // used instead of Rows when set (run-length data)
    int64_t FileSizeField = -1;      // -1: the real size

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> b(14 + HeaderSize, 0);
        b[0] = 'B';
        b[1] = 'M';
        PutLE32(b, 14, HeaderSize);
        PutLE32(b, 18, uint32_t(Width));
        PutLE32(b, 22, uint32_t(Height));
        PutLE16(b, 26, Planes);
        PutLE16(b, 28, BitCount);
        PutLE32(b, 30, Compression);
        PutLE32(b, 46, ColorsUsed);
        if (!Masks.empty()) {
            if (HeaderSize >= 52) {
                for (size_t i = 0; i < 3; ++i)
                    PutLE32(b, 54 + 4 * i, Masks[i]);
            } else {
                for (uint32_t m : Masks)
                    AppendLE32(b, m);
            }
        }
        for (uint32_t c : Palette)
            AppendLE32(b, c & 0xFFFFFF);
        PutLE32(b, 10, uint32_t(b.size()));
        if (!RawPixels.empty()) {
            b.insert(b.end(), RawPixels.begin(), RawPixels.end());
        } else {
            const size_t stride = (size_t(BitCount) * size_t(Width) + 31) / 32 * 4;
            for (const auto& row : Rows) {
                std::vector<uint8_t> padded(row);
                padded.resize(std::max(stride, row.size()), 0);
                b.insert(b.end(), padded.begin(), padded.end());
            }
        }
        PutLE32(b, 2, FileSizeField >= 0 ? uint32_t(FileSizeField) : uint32_t(b.size()));
        return b;
    }
};

// Pixel (x, y) of any bitmap as A8R8G8B8 (formats without alpha read opaque).
inline uint32_t PixelArgb(const TBitmap* bmp, int32_t x, int32_t y)
{
    auto one = CreateDirectSysBitmap(1, 1, A8R8G8B8);
    one->CopyRect(TRect{0, 0, 1, 1}, bmp, TPoint{x, y}, 0);
    uint32_t v;
    std::memcpy(&v, one->ScanLine(0), 4);
    return v;
}

// Raw deflate (no header) of data.
inline std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data)
{
    return ZlibDeflate(data, -15, 5);
}

// A packed-graphics file: the magic, the pairs, then payload as given.
inline std::vector<uint8_t> MakeGfx(const std::vector<std::pair<std::string, std::string>>& pairs,
                                    const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> b = {'Q', 'X', 'G', 'F'};
    AppendLE16(b, uint32_t(pairs.size()));
    for (const auto& [k, v] : pairs) {
        AppendLE16(b, uint32_t(k.size()));
        b.insert(b.end(), k.begin(), k.end());
        AppendLE16(b, uint32_t(v.size()));
        b.insert(b.end(), v.begin(), v.end());
    }
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

}  // namespace kov::test
