// A small GIF writer for tests: a real LZW encoder (table growth up to 4096 entries, a clear
// code when full or deferred), local and global colour tables, interlacing, graphic control
// and "NETSCAPE2.0" blocks.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kov::test {

using GifBytes = std::vector<uint8_t>;

struct TGifFrameSpec {
    uint16_t Left = 0, Top = 0, Width = 1, Height = 1;
    std::vector<uint8_t> Indexes;  // Width x Height, row by row (top to bottom)
    GifBytes LocalPalette;         // RGB triples; a power of two of entries (2..256)
    bool Interlaced = false;
    bool Control = false;  // write a graphic control block
    uint8_t Disposal = 0;
    uint16_t Delay = 0;
    bool TransparentFlag = false;
    uint8_t TransparentIndex = 0;
    int MinCodeSize = 8;
    bool ClearWhenFull = true;  // else the table stays full (a deferred clear)
};

struct TGifSpec {
    std::string Version = "89a";
    uint16_t ScreenWidth = 1, ScreenHeight = 1;
    GifBytes GlobalPalette;  // RGB triples; a power of two of entries (2..256); empty: none
    uint8_t Background = 0;
    int Loop = -1;  // a NETSCAPE2.0 block with this loop count when >= 0
    std::vector<TGifFrameSpec> Frames;
};

inline int GifSizeField(size_t entries)
{
    int f = 0;
    while ((2u << f) < entries)
        ++f;
    return f;
}

class TGifBitWriter {
public:
    void Put(uint32_t code, int bits)
    {
        FAcc |= uint64_t(code) << FBits;
        FBits += bits;
        while (FBits >= 8) {
            FOut.push_back(uint8_t(FAcc));
            FAcc >>= 8;
            FBits -= 8;
        }
    }
    GifBytes Finish()
    {
        if (FBits > 0)
            FOut.push_back(uint8_t(FAcc));
        FBits = 0;
        FAcc = 0;
        return FOut;
    }

private:
    GifBytes FOut;
    uint64_t FAcc = 0;
    int FBits = 0;
};

// The LZW code stream for the indexes, clear code first and end code last.
inline GifBytes GifLzwEncode(const std::vector<uint8_t>& data, int minCodeSize, bool clearWhenFull)
{
    const uint32_t clear = 1u << minCodeSize, end = clear + 1;
    TGifBitWriter w;
    std::unordered_map<uint32_t, uint32_t> dict;
    int codeSize = minCodeSize + 1;
    uint32_t encNext = clear + 2, decNext = clear + 2;
    bool firstAfterClear = true;
    auto emit = [&](uint32_t code) {
        w.Put(code, codeSize);
        // Mirror the decoder: it adds an entry for every code but the first after a clear.
        if (firstAfterClear) {
            firstAfterClear = false;
            return;
        }
        if (decNext < 4096) {
            ++decNext;
            if (decNext >= (1u << codeSize) && codeSize < 12)
                ++codeSize;
        }
    };
    auto reset = [&] {
        dict.clear();
        codeSize = minCodeSize + 1;
        encNext = decNext = clear + 2;
        firstAfterClear = true;
    };
    w.Put(clear, codeSize);
    if (!data.empty()) {
        uint32_t cur = data[0];
        for (size_t i = 1; i < data.size(); ++i) {
            const uint32_t k = data[i];
            const uint32_t key = cur << 8 | k;
            auto it = dict.find(key);
            if (it != dict.end()) {
                cur = it->second;
                continue;
            }
            emit(cur);
            if (encNext < 4096) {
                dict[key] = encNext++;
            } else if (clearWhenFull) {
                w.Put(clear, codeSize);
                reset();
            }
            cur = k;
        }
        emit(cur);
    }
    w.Put(end, codeSize);
    return w.Finish();
}

inline void GifPutSubBlocks(GifBytes& out, const GifBytes& data)
{
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + at, data.begin() + at + n);
    }
    out.push_back(0);
}

inline void GifPut16(GifBytes& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// One frame: graphic control block, descriptor, local table, image data.
inline GifBytes GifFrameBytes(const TGifFrameSpec& f)
{
    GifBytes out;
    if (f.Control) {
        out.insert(out.end(), {0x21, 0xF9, 4});
        out.push_back(uint8_t(f.Disposal << 2 | (f.TransparentFlag ? 1 : 0)));
        GifPut16(out, f.Delay);
        out.push_back(f.TransparentIndex);
        out.push_back(0);
    }
    out.push_back(',');
    GifPut16(out, f.Left);
    GifPut16(out, f.Top);
    GifPut16(out, f.Width);
    GifPut16(out, f.Height);
    uint8_t packed = f.Interlaced ? 0x40 : 0;
    if (!f.LocalPalette.empty())
        packed |= uint8_t(0x80 | GifSizeField(f.LocalPalette.size() / 3));
    out.push_back(packed);
    out.insert(out.end(), f.LocalPalette.begin(), f.LocalPalette.end());
    std::vector<uint8_t> stored;
    if (f.Interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int y = start[p]; y < f.Height; y += step[p])
                stored.insert(stored.end(), f.Indexes.begin() + y * f.Width,
                              f.Indexes.begin() + (y + 1) * f.Width);
    } else {
        stored = f.Indexes;
    }
    out.push_back(uint8_t(f.MinCodeSize));
    GifPutSubBlocks(out, GifLzwEncode(stored, f.MinCodeSize, f.ClearWhenFull));
    return out;
}

inline GifBytes WriteGif(const TGifSpec& s)
{
    GifBytes out = {'G', 'I', 'F'};
    for (char ch : s.Version)  // (an insert of the string's range trips a GCC 12 warning)
        out.push_back(uint8_t(ch));
    GifPut16(out, s.ScreenWidth);
    GifPut16(out, s.ScreenHeight);
    out.push_back(s.GlobalPalette.empty()
                      ? 0
                      : uint8_t(0x80 | 0x70 | GifSizeField(s.GlobalPalette.size() / 3)));
    out.push_back(s.Background);
    out.push_back(0);
    out.insert(out.end(), s.GlobalPalette.begin(), s.GlobalPalette.end());
    if (s.Loop >= 0) {
        out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.',
                               '0', 3, 1});
        GifPut16(out, uint16_t(s.Loop));
        out.push_back(0);
    }
    for (const TGifFrameSpec& f : s.Frames) {
        const GifBytes fb = GifFrameBytes(f);
        out.insert(out.end(), fb.begin(), fb.end());
    }
    out.push_back(';');
    return out;
}

// A palette of n distinct opaque colours.
inline GifBytes GifTestPalette(int n, int salt = 0)
{
    GifBytes p;
    for (int i = 0; i < n; ++i) {
        p.push_back(uint8_t(i * 5 + salt));
        p.push_back(uint8_t(255 - i));
        p.push_back(uint8_t(i * 11 + 3));
    }
    return p;
}

}  // namespace kov::test
