// Helpers of the cache tests: small files written at test time.
#pragma once
#include "KovTest.h"
#include <sys/stat.h>
#include <sys/time.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kov::test {

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A 16-bit mono PCM WAV file of ms milliseconds at 8000 Hz.
inline void WriteWav(const std::filesystem::path& p, int ms)
{
    const uint32_t frames = uint32_t(8 * ms), data = frames * 2;
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF"); put(36 + data, 4); tag("WAVE");
    tag("fmt "); put(16, 4); put(1, 2); put(1, 2); put(8000, 4); put(16000, 4); put(2, 2);
    put(16, 2);
    tag("data"); put(data, 4);
    b.resize(b.size() + data, 0);
    WriteBytes(p, b);
}

// Sets the file's modification time to seconds since the epoch.
inline void SetMTime(const std::filesystem::path& p, int64_t seconds)
{
    timeval tv[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(utimes(p.c_str(), tv), 0);
}

// A 24-bit BMP file (bottom-up rows) of w x h pixels, pixel (x, y) = (x*40, y*40, 200).
inline void WriteBmp(const std::filesystem::path& p, int w, int h)
{
    const int row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    put(0x4D42, 2); put(54 + row * h, 4); put(0, 4); put(54, 4);
    put(40, 4); put(w, 4); put(h, 4); put(1, 2); put(24, 2); put(0, 4); put(row * h, 4);
    put(0, 4); put(0, 4); put(0, 4); put(0, 4);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            b.push_back(200);
            b.push_back(uint8_t(y * 40));
            b.push_back(uint8_t(x * 40));
        }
        b.resize(b.size() + size_t(row - w * 3), 0);
    }
    WriteBytes(p, b);
}

}  // namespace kov::test
