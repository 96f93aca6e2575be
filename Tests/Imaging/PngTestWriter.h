// A small PNG writer for tests: every colour type, bit depth, filter and Adam7, with chunks
// placed as a test wants them. Samples are given per pixel and channel as 16-bit values (only
// the low BitDepth bits count).
#pragma once
#include <zlib.h>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace kov::test {

using PngBytes = std::vector<uint8_t>;

inline int PngChannels(int colorType)
{
    switch (colorType) {
    case 0:
    case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

inline void PngPutBE32(PngBytes& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Appends one chunk with its CRC (badCrc: a wrong one).
inline void PngPutChunk(PngBytes& out, const std::string& type, const PngBytes& data,
                        bool badCrc = false)
{
    PngPutBE32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, out.data() + start, uInt(out.size() - start)));
    if (badCrc)
        crc ^= 0xDEADBEEF;
    PngPutBE32(out, crc);
}

inline PngBytes PngDeflate(const PngBytes& raw, int level = 6)
{
    uLongf len = compressBound(uLong(raw.size()));
    PngBytes out(len);
    if (compress2(out.data(), &len, raw.data(), uLong(raw.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(len);
    return out;
}

struct TPngSpec {
    uint32_t Width = 1, Height = 1;
    int BitDepth = 8, ColorType = 2;
    bool Interlaced = false;
    // Samples: Width x Height x channels, row by row.
    std::vector<uint16_t> Samples;
    PngBytes Palette;        // PLTE data (RGB triples); written when not empty
    PngBytes Trns;           // tRNS data; written when not empty
    int64_t Gama = -1;       // gAMA value; written when >= 0
    PngBytes ExtraBeforeIdat;  // raw chunk bytes put before the image data
    int IdatPieces = 1;      // the compressed data split over this many IDAT chunks
    int FilterBase = 0;      // row r uses filter (r + FilterBase) mod 5
};

inline uint8_t PngPaethRef(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// The filtered scanlines of the whole image (all passes for Adam7), ready to compress.
inline PngBytes PngRawData(const TPngSpec& s)
{
    const int ch = PngChannels(s.ColorType);
    const int bitsPP = ch * s.BitDepth;
    const int bpp = bitsPP >= 8 ? bitsPP / 8 : 1;
    struct Pass {
        uint32_t r0, c0, dr, dc;
    };
    const std::vector<Pass> passes =
        s.Interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                         {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}}
                     : std::vector<Pass>{{0, 0, 1, 1}};
    PngBytes raw;
    int rowCounter = s.FilterBase;
    for (const Pass& p : passes) {
        if (p.c0 >= s.Width || p.r0 >= s.Height)
            continue;
        const uint32_t pw = (s.Width - p.c0 + p.dc - 1) / p.dc;
        const size_t rowBytes = (size_t(bitsPP) * pw + 7) / 8;
        PngBytes prev(rowBytes, 0);
        for (uint32_t y = p.r0; y < s.Height; y += p.dr) {
            PngBytes row(rowBytes, 0);
            size_t bit = 0;
            for (uint32_t i = 0; i < pw; ++i) {
                const uint32_t x = p.c0 + i * p.dc;
                for (int c = 0; c < ch; ++c) {
                    const uint16_t v = s.Samples[(size_t(y) * s.Width + x) * ch + c];
                    if (s.BitDepth == 16) {
                        row[bit / 8] = uint8_t(v >> 8);
                        row[bit / 8 + 1] = uint8_t(v);
                    } else if (s.BitDepth == 8) {
                        row[bit / 8] = uint8_t(v);
                    } else {
                        const int shift = 8 - s.BitDepth - int(bit % 8);
                        row[bit / 8] |= uint8_t((v & ((1 << s.BitDepth) - 1)) << shift);
                    }
                    bit += size_t(s.BitDepth);
                }
            }
            const int f = rowCounter++ % 5;
            PngBytes out(rowBytes);
            for (size_t i = 0; i < rowBytes; ++i) {
                const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
                const int b = prev[i];
                const int c = i >= size_t(bpp) ? prev[i - bpp] : 0;
                int pred = 0;
                switch (f) {
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: pred = PngPaethRef(a, b, c); break;
                default: break;
                }
                out[i] = uint8_t(row[i] - pred);
            }
            raw.push_back(uint8_t(f));
            raw.insert(raw.end(), out.begin(), out.end());
            prev = row;
        }
    }
    return raw;
}

inline PngBytes PngHeaderData(uint32_t w, uint32_t h, int depth, int colorType, int interlace,
                              int compression = 0)
{
    PngBytes d;
    PngPutBE32(d, w);
    PngPutBE32(d, h);
    d.push_back(uint8_t(depth));
    d.push_back(uint8_t(colorType));
    d.push_back(uint8_t(compression));
    d.push_back(0);
    d.push_back(uint8_t(interlace));
    return d;
}

inline const PngBytes& PngSignatureBytes()
{
    static const PngBytes sig = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return sig;
}

inline PngBytes WritePng(const TPngSpec& s)
{
    PngBytes out = PngSignatureBytes();
    PngPutChunk(out, "IHDR",
                PngHeaderData(s.Width, s.Height, s.BitDepth, s.ColorType, s.Interlaced ? 1 : 0));
    if (s.Gama >= 0) {
        PngBytes g;
        PngPutBE32(g, uint32_t(s.Gama));
        PngPutChunk(out, "gAMA", g);
    }
    if (!s.Palette.empty())
        PngPutChunk(out, "PLTE", s.Palette);
    if (!s.Trns.empty())
        PngPutChunk(out, "tRNS", s.Trns);
    out.insert(out.end(), s.ExtraBeforeIdat.begin(), s.ExtraBeforeIdat.end());
    const PngBytes z = PngDeflate(PngRawData(s));
    const size_t pieces = size_t(std::max(1, s.IdatPieces));
    const size_t step = (z.size() + pieces - 1) / pieces;
    for (size_t off = 0; off < z.size(); off += step)
        PngPutChunk(out, "IDAT",
                    PngBytes(z.begin() + off, z.begin() + std::min(z.size(), off + step)));
    PngPutChunk(out, "IEND", {});
    return out;
}

// Samples from a simple deterministic generator (values fit the depth).
inline std::vector<uint16_t> PngPatternSamples(uint32_t w, uint32_t h, int colorType, int depth,
                                               uint32_t seed = 1)
{
    const size_t n = size_t(w) * h * size_t(PngChannels(colorType));
    std::vector<uint16_t> v(n);
    const uint32_t mask = depth == 16 ? 0xFFFF : (1u << depth) - 1;
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Smooth-ish ramps mixed with noise, so every filter meets both kinds of data.
        const uint32_t ramp = uint32_t(i * 7 + (i / (w + 1)) * 3);
        v[i] = uint16_t((((i / 5) % 2 == 0) ? (x >> 13) : ramp) & mask);
    }
    return v;
}

}  // namespace kov::test
