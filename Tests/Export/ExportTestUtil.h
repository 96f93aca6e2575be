// Helpers of the export tests: a log that keeps its lines, tools run with their output read
// back, and the computed inputs (a picture pattern, a cosine) the encoder is fed with.
#pragma once
#include "SysLog.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kov::test {

// Installed for the life of the object; the lines it saw, in UTF-8.
class TCaptureLog : public TLog {
public:
    void WriteLine(const UnicodeString& text) override { Lines.push_back(UnicodeToUTF8(text)); }
    bool Has(const std::string& part) const
    {
        for (const std::string& l : Lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> Lines;
};

class TLogCapture {
public:
    TLogCapture() : Log(new TCaptureLog) { SetLog(Log); }
    ~TLogCapture() { SetLog(nullptr); }
    TCaptureLog* Log;  // owned by the log module
};

// The standard output of a shell command (standard error dropped).
inline std::string ToolOutput(const std::string& cmd)
{
    std::string out;
    FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!f)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

inline std::string Quote(const std::u16string& path)
{
    return "'" + UnicodeToUTF8(path) + "'";
}

// ffprobe's value of key for the first stream of kind ("v" or "a"), e.g. "codec_name".
inline std::string ProbeValue(const std::u16string& file, const char* kind, const std::string& key)
{
    const std::string out = ToolOutput("ffprobe -v error -select_streams " + std::string(kind) +
                                       ":0 -show_streams -count_frames " + Quote(file));
    const std::string k = "\n" + key + "=";
    const size_t at = ("\n" + out).find(k);
    if (at == std::string::npos)
        return {};
    const size_t from = at + k.size() - 1;
    return out.substr(from, out.find('\n', from) - from);
}

// The smooth test picture's luma at (x, y) of frame i: lossy codecs keep it well.
inline uint8_t PatternY(int x, int y, int i)
{
    return uint8_t(128 + 80 * std::sin((x + 4 * i) / 10.0) * std::cos(y / 12.0));
}
inline uint8_t PatternCb(int x, int y, int i)
{
    return uint8_t(128 + 40 * std::sin((y + 2 * i) / 9.0));
}
inline uint8_t PatternCr(int x, int y, int i)
{
    return uint8_t(128 + 40 * std::cos(x / 11.0));
}

inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i)
        se += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    if (se == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (se / double(n)));
}

// Interleaved 16-bit cosine frames at rate, starting at phase 0 (its peak), so the first
// sample of sound is loud.
class TCosine {
public:
    TCosine(int rate, double hz, int channels) : FRate(rate), FHz(hz), FChannels(channels) {}
    int16_t Sample(int64_t n) const
    {
        return int16_t(std::lround(12000 * std::cos(2 * M_PI * FHz * double(n) / FRate)));
    }
    // Fills bytes of frames from frame Next on; returns the bytes, 0 past limit frames.
    int32_t Fill(uint8_t* out, int32_t bytes, int64_t limit)
    {
        auto* s = reinterpret_cast<int16_t*>(out);
        int32_t frames = bytes / (2 * FChannels);
        if (limit >= 0 && Next + frames > limit)
            frames = int32_t(std::max<int64_t>(0, limit - Next));
        for (int32_t f = 0; f < frames; ++f, ++Next)
            for (int c = 0; c < FChannels; ++c)
                s[f * FChannels + c] = Sample(Next);
        return frames * 2 * FChannels;
    }
    int64_t Next = 0;

private:
    int FRate;
    double FHz;
    int FChannels;
};

}  // namespace kov::test
