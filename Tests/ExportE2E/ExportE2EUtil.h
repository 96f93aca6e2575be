// Helpers of the export's whole-program tests: the program run as a child, ffprobe's view of a
// file, decoded frames turned back into RGB by the stream's own colour tag, and frames the
// video transform renders in this process.
#pragma once
#include "KovFrameServer3.h"
#include "KovVideoTransform2.h"
#include "ExportProject.h"
#include "KovShowModel.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace kov::test {

// A started child: its standard output and error go to a file read back by Output().
class TChild {
public:
    TChild(const std::vector<std::string>& args, const std::filesystem::path& log) : FLog(log)
    {
        std::vector<char*> argv;
        std::vector<std::string> copy = args;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (posix_spawn(&Pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
            Pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~TChild()
    {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            Wait();
        }
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    // The exit code; -1 for a signal or a child that did not start.
    int Wait()
    {
        if (Pid <= 0)
            return FCode;
        int st = 0;
        waitpid(Pid, &st, 0);
        Pid = -1;
        FCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return FCode;
    }
    std::string Output() const
    {
        std::ifstream in(FLog);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    pid_t Pid = -1;

private:
    std::filesystem::path FLog;
    int FCode = -1;
};

// The standard output of a shell command (standard error dropped).
inline std::string Shell(const std::string& cmd)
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

inline std::string Q(const std::filesystem::path& p)
{
    return "'" + p.string() + "'";
}

// ffprobe's keys of the first video ("v") and audio ("a") streams, frames counted, and the
// side data's "rotation".
struct TProbe {
    std::map<std::string, std::string> V, A;
    bool Ok() const { return !V.empty(); }
    // The value of a key of the video or audio stream; empty when there is none.
    std::string Video(const std::string& key) const { return Of(V, key); }
    std::string Audio(const std::string& key) const { return Of(A, key); }
    static std::string Of(const std::map<std::string, std::string>& m, const std::string& key)
    {
        const auto it = m.find(key);
        return it == m.end() ? std::string() : it->second;
    }
};

inline TProbe Probe(const std::filesystem::path& file)
{
    TProbe p;
    for (const char* kind : {"v", "a"}) {
        const std::string out =
            Shell("ffprobe -v error -count_frames -select_streams " + std::string(kind) +
                  ":0 -show_streams -of flat=s=_ " + Q(file));
        std::map<std::string, std::string>& m = kind[0] == 'v' ? p.V : p.A;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            // streams_stream_0_codec_name -> codec_name; side data keeps its tail.
            const std::string head = "streams_stream_0_";
            if (key.rfind(head, 0) == 0)
                key = key.substr(head.size());
            if (value.size() >= 2 && value.front() == '"')
                value = value.substr(1, value.size() - 2);
            m[key] = value;
        }
    }
    return p;
}

// The rotation the video stream's display matrix asks for, in degrees; 0 when none.
inline int ProbeRotation(const TProbe& p)
{
    for (const auto& [k, v] : p.V)
        if (k.find("rotation") != std::string::npos)
            return std::atoi(v.c_str());
    return 0;
}

// An RGB picture, three bytes a pixel, red first.
struct TRgb {
    int W = 0, H = 0;
    std::vector<uint8_t> Px;
};

// Every frame of the file's video, decoded by ffmpeg (rotated as its display matrix says) to
// 4:2:0 and turned into RGB with the matrix the stream's colour tag names (BT.709 or BT.601,
// video range).
inline std::vector<TRgb> DecodeFrames(const std::filesystem::path& file, int w, int h,
                                      const std::string& colorSpace)
{
    const std::filesystem::path raw = file.string() + ".yuv";
    Shell("ffmpeg -nostdin -v error -y -i " + Q(file) + " -f rawvideo -pix_fmt yuv420p " +
          Q(raw));
    std::ifstream in(raw, std::ios::binary);
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    std::vector<uint8_t> buf(frameBytes);
    const bool bt709 = colorSpace == "bt709";
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114;
    const double kg = 1 - kr - kb;
    std::vector<TRgb> frames;
    while (in.read(reinterpret_cast<char*>(buf.data()), std::streamsize(frameBytes))) {
        TRgb f{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
        const uint8_t* yp = buf.data();
        const uint8_t* up = yp + size_t(w) * h;
        const uint8_t* vp = up + size_t(w / 2) * (h / 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double Y = (yp[size_t(y) * w + x] - 16) / 219.0;
                const double cb = (up[size_t(y / 2) * (w / 2) + x / 2] - 128) / 224.0;
                const double cr = (vp[size_t(y / 2) * (w / 2) + x / 2] - 128) / 224.0;
                const double r = Y + 2 * (1 - kr) * cr;
                const double b = Y + 2 * (1 - kb) * cb;
                const double g = (Y - kr * r - kb * b) / kg;
                uint8_t* d = &f.Px[(size_t(y) * w + x) * 3];
                d[0] = uint8_t(std::clamp(std::lround(r * 255), 0L, 255L));
                d[1] = uint8_t(std::clamp(std::lround(g * 255), 0L, 255L));
                d[2] = uint8_t(std::clamp(std::lround(b * 255), 0L, 255L));
            }
        frames.push_back(std::move(f));
    }
    std::filesystem::remove(raw);
    return frames;
}

inline double Psnr(const TRgb& a, const TRgb& b)
{
    if (a.W != b.W || a.H != b.H || a.Px.empty())
        return 0;
    double se = 0;
    for (size_t i = 0; i < a.Px.size(); ++i) {
        const double d = double(a.Px[i]) - double(b.Px[i]);
        se += d * d;
    }
    if (se == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (se / double(a.Px.size())));
}

// Frames of a project as the export places them in a w x h frame, rendered in RGB by the video
// transform in this process at the frame server's times (frame i at i / rate).
class TDirectFrames {
public:
    TDirectFrames(const std::filesystem::path& project, int w, int h, int num, int den)
        : FW(w), FH(h), FNum(num), FDen(den)
    {
        FShow = OpenExportProject(UTF8ToUnicode(project.string()));
        const TSize show = FShow->Size;
        FPlace = ComputeShowPlacement(show, {w, h}, {0, 0}, false);
        FTransform = New<TKovVideoTransform>(false, false, false, false, false);
        TRef<TFileAccessorIntf> accessor = GetFileAccessor();
        Ok = FTransform->Open(accessor.Get(), FShow.Get(), false, FPlace.TargetSize,
                              FPlace.DrawRect);
        FBitmap = CreateSysBitmap(w, h, R8G8B8);
    }
    bool Ok = false;

    TRgb Frame(int i)
    {
        const double t = double(float(i * 1000.0 * FDen / FNum));
        TRgb f{FW, FH, std::vector<uint8_t>(size_t(FW) * FH * 3, 0)};
        if (!FTransform->Render(t, 0, FBitmap.Get()))
            return {};
        const TRect& r = FPlace.PictureRect;
        const int tw = r.Right - r.Left, th = r.Bottom - r.Top;
        for (int y = 0; y < th; ++y) {
            const uint8_t* s = FBitmap->ScanLine(y);
            for (int x = 0; x < tw; ++x) {
                uint8_t* d = &f.Px[(size_t(y + r.Top) * FW + x + r.Left) * 3];
                d[0] = s[x * 3 + 2];
                d[1] = s[x * 3 + 1];
                d[2] = s[x * 3];
            }
        }
        return f;
    }

private:
    int FW, FH, FNum, FDen;
    TRef<TShowModel> FShow;
    TShowPlacement FPlace;
    TRef<TKovVideoTransform> FTransform;
    TRef<TSysBitmap> FBitmap;
};

// Interleaved 16-bit samples of a WAV or raw file read by ffmpeg as mono at rate.
inline std::vector<float> DecodeMono(const std::filesystem::path& file, int rate)
{
    const std::filesystem::path raw = file.string() + ".f32";
    Shell("ffmpeg -nostdin -v error -y -i " + Q(file) + " -vn -ac 1 -ar " +
          std::to_string(rate) + " -f f32le " + Q(raw));
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> s;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v))
        s.push_back(v);
    std::filesystem::remove(raw);
    return s;
}

// The largest normalised correlation of b against a over lags -maxLag..maxLag (b later by
// lag samples); bestLag gets its lag.
inline double BestCorrelation(const std::vector<float>& a, const std::vector<float>& b,
                              int maxLag, int& bestLag)
{
    double best = -2;
    bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const int64_t j = int64_t(i) + lag;
            if (j < 0 || j >= int64_t(b.size()))
                continue;
            ab += double(a[i]) * b[size_t(j)];
            aa += double(a[i]) * a[i];
            bb += double(b[size_t(j)]) * b[size_t(j)];
        }
        const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    return best;
}

}  // namespace kov::test
