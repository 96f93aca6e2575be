// Helpers of the player's end-to-end tests: running the program, reading what it wrote.
#pragma once
#include "KovTest.h"
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kov::test {

// Runs a shell command (standard input empty), collecting its standard error; the exit code,
// or -1 when it did not exit.
inline int RunProgram(const std::string& command, std::string& err)
{
    FILE* p = popen((command + " </dev/null 2>&1 >/dev/null").c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        err.append(buffer.data(), n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment words in front of a player command: Mesa's unloaded driver module leaves a
// few bytes at exit (no frame of ours in the report), so a sanitized player runs without the
// leak check; llvmpipe keeps to two threads.
inline std::string PlayerEnv()
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    return "LP_NUM_THREADS=2 ASAN_OPTIONS='" + std::string(asan ? asan : "") +
           ":detect_leaks=0' ";
}

// One row of a headless run's "frames.csv".
struct TFrameRow {
    int Frame = 0;
    double ShowTime = 0, MusicClock = 0, WallMs = 0;
};

// The rows of csv (its header line skipped); a malformed row ends the list.
inline std::vector<TFrameRow> ParseFrameRows(const std::string& csv)
{
    std::vector<TFrameRow> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        TFrameRow r;
        if (std::sscanf(line.c_str(), "%d,%lf,%lf,%lf", &r.Frame, &r.ShowTime, &r.MusicClock,
                        &r.WallMs) != 4)
            break;
        rows.push_back(r);
    }
    return rows;
}

// An uncompressed 24- or 32-bit BMP file's picture as rows of R, G, B from the top.
struct TBmpPicture {
    int W = 0, H = 0;
    std::vector<uint8_t> Rgb;
    bool Empty() const { return Rgb.empty(); }
    // {r, g, b} of pixel (x, y), inside the picture.
    std::vector<int> At(int x, int y) const
    {
        const size_t at = (size_t(y) * size_t(W) + size_t(x)) * 3;
        return {Rgb[at], Rgb[at + 1], Rgb[at + 2]};
    }
};

// The picture of the BMP file's bytes; empty when they are no such BMP.
inline TBmpPicture ReadBmp(const std::string& bmp)
{
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
               uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    TBmpPicture p;
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M')
        return p;
    const uint32_t offset = u32(10);
    const int32_t w = int32_t(u32(18)), h = int32_t(u32(22));
    const int bpp = uint8_t(bmp[28]) | uint8_t(bmp[29]) << 8;
    if ((bpp != 24 && bpp != 32) || w <= 0 || h == 0 || w > 16384 || std::abs(h) > 16384)
        return p;
    const size_t stride = (size_t(w) * size_t(bpp / 8) + 3) & ~size_t(3);
    const size_t rows = size_t(std::abs(h));
    if (offset + stride * rows > bmp.size())
        return p;
    p.W = w;
    p.H = int(rows);
    p.Rgb.resize(size_t(w) * rows * 3);
    for (size_t y = 0; y < rows; ++y) {
        const size_t row = h > 0 ? rows - 1 - y : y;
        for (size_t x = 0; x < size_t(w); ++x) {
            const size_t at = offset + row * stride + x * size_t(bpp / 8);
            uint8_t* d = &p.Rgb[(y * size_t(w) + x) * 3];
            d[0] = uint8_t(bmp[at + 2]);
            d[1] = uint8_t(bmp[at + 1]);
            d[2] = uint8_t(bmp[at]);
        }
    }
    return p;
}

}  // namespace kov::test
