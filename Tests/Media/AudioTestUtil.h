// Helpers of the audio tests: WAV files built byte by byte, sources over known samples,
// reading a source to its end, and the files the Debian tools make.
#pragma once
#include "MediaFixtures.h"
#include "SysObj.h"
#include "qxAudioSource.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kov::test {

inline void PutLE(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline void PutChunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& body,
                     bool pad = true)
{
    b.insert(b.end(), id, id + 4);
    PutLE(b, uint32_t(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    if (pad && (body.size() & 1))
        b.push_back(0);
}

// A RIFF WAV file: "fmt " chunk of 16 bytes, then `before` chunks, "data", then `after`.
struct TWavSpec {
    uint16_t Tag = 1;
    uint16_t Channels = 2;
    uint32_t Rate = 44100;
    uint16_t Bits = 16;
    std::vector<uint8_t> Data;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Before, After;
    bool PadOddChunks = true;
    int64_t DataSizeDelta = 0;  // a lying "data" size
};

inline std::vector<uint8_t> WavBytes(const TWavSpec& s)
{
    std::vector<uint8_t> fmt;
    PutLE(fmt, s.Tag, 2);
    PutLE(fmt, s.Channels, 2);
    PutLE(fmt, s.Rate, 4);
    const uint32_t align = uint32_t(s.Channels) * s.Bits / 8;
    PutLE(fmt, s.Rate * align, 4);
    PutLE(fmt, align, 2);
    PutLE(fmt, s.Bits, 2);
    std::vector<uint8_t> body;
    body.insert(body.end(), {'W', 'A', 'V', 'E'});
    PutChunk(body, "fmt ", fmt);
    for (const auto& [id, c] : s.Before)
        PutChunk(body, id.c_str(), c, s.PadOddChunks);
    body.insert(body.end(), {'d', 'a', 't', 'a'});
    PutLE(body, uint32_t(int64_t(s.Data.size()) + s.DataSizeDelta), 4);
    body.insert(body.end(), s.Data.begin(), s.Data.end());
    if (s.Data.size() & 1)
        body.push_back(0);
    for (const auto& [id, c] : s.After)
        PutChunk(body, id.c_str(), c, s.PadOddChunks);
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    PutLE(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline TRef<TStream> MemStream(const std::vector<uint8_t>& bytes)
{
    auto s = New<TMemoryStream>();
    if (!bytes.empty())
        s->Write(std::span<const uint8_t>(bytes), int32_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

// Interleaved 16-bit samples as bytes.
inline std::vector<uint8_t> Bytes16(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

inline std::vector<int16_t> Samples16(const std::vector<uint8_t>& b)
{
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// Everything a source gives, read with ReadAdvance in pieces of `piece` bytes (at most limit).
inline std::vector<uint8_t> ReadAll(TAudioSource& s, size_t piece = 10000,
                                    size_t limit = 64u << 20)
{
    std::vector<uint8_t> out, buf(piece);
    while (out.size() < limit) {
        const int32_t n = s.ReadAdvance(std::span<uint8_t>(buf));
        if (n <= 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
        if (size_t(n) < piece)
            break;
    }
    return out;
}

// A source over fixed bytes, delivered in blocks of blockBytes.
class TBytesSource : public TBlockAudioSource {
public:
    // Starts at startMs of the bytes (its Position says so), as a decoder opened there.
    TBytesSource(const TAudioFormat& f, std::vector<uint8_t> bytes, int32_t blockBytes,
                 double startMs = 0)
        : TBlockAudioSource(f, kov::BytesToMs(f, int64_t(bytes.size())), startMs),
          FBytes(std::move(bytes)), FBlock(blockBytes)
    {
        FAt = size_t(std::min<int64_t>(Position, int64_t(FBytes.size())));
    }
    int32_t Blocks = 0;
    int64_t* Delivered = nullptr;  // counts the bytes handed out, when set

protected:
    int32_t NextBlock(uint8_t*& data) override
    {
        if (FAt >= FBytes.size())
            return 0;
        const size_t n = std::min(FBytes.size() - FAt, size_t(FBlock));
        data = FBytes.data() + FAt;
        FAt += n;
        ++Blocks;
        if (Delivered)
            *Delivered += int64_t(n);
        return int32_t(n);
    }

private:
    std::vector<uint8_t> FBytes;
    int32_t FBlock;
    size_t FAt = 0;
};

inline TAudioFormat Pcm16(int32_t rate, int32_t channels)
{
    return TAudioFormat{rate, 16, kSampleSigned, channels,
                        channels == 1 ? kMaskMono : kMaskStereo};
}

inline std::vector<uint8_t> FileBytes(const std::u16string& path)
{
    std::ifstream f(UnicodeToUTF8(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::string Utf8(const std::u16string& s)
{
    return UnicodeToUTF8(s);
}

// Generated sound files. A stereo test tone: two sines, so that left and right differ.
inline std::u16string ToneWav(int rate, int channels, int bits, double seconds,
                              const std::string& name = "")
{
    const std::string n = name.empty() ? fmt::format("tone_{}_{}_{}.wav", rate, channels, bits)
                                       : name;
    return MediaFixture(n, fmt::format("sox -n -r {} -c {} -b {} -e {} {{out}} synth {} "
                                       "sine 440 sine 660 vol 0.7",
                                       rate, channels, bits, bits == 8 ? "unsigned" : "signed",
                                       seconds));
}

// The samples of a file as a tool decodes them to raw bytes.
inline std::u16string RawOf(const std::u16string& file, const std::string& name,
                            const std::string& tool)
{
    return MediaFixture(name, fmt::format(fmt::runtime(tool), "'" + Utf8(file) + "'"));
}

}  // namespace kov::test
