// The export pipeline on ready-made frames against the ffmpeg program encoding the same raw
// frames, on the same data in the same run.
//
// Ours: a 20 s show at 1080p30 (600 frames) whose frame source hands out ten prepared YCbCr
// pictures in turn; the frames go through the thread render pool, the conversion to 4:2:0 and
// TKovEncoder into libx264 "-preset veryfast" with 3 threads and 3 B-frames, into an MP4 file.
// Peer: "ffmpeg -f rawvideo" reading the same ten pictures as 4:2:0 from a file 60 times
// (-stream_loop 59) into libx264 with the same settings. The pipeline's own cost (render pool
// copies, conversion, threads) shows as the ratio; the renderer is not part of it.
#include "ExportBackEnd.h"
#include "KovFrameServer3.h"
#include "KovVideoEncoder.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace kov;

constexpr int kW = 1920, kH = 1080, kPictures = 10, kFrames = 600, kFps = 30;

const std::filesystem::path& Folder()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "kov-pipeline-bench";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Textured gradients, different in every picture.
uint8_t PicY(int x, int y, int i)
{
    return uint8_t(16 + ((x * 3 + y * 2 + i * 37) & 0x7F) + (x ^ y) % 64);
}
uint8_t PicCb(int x, int, int i)
{
    return uint8_t(128 + ((x + i * 11) % 64) - 32);
}
uint8_t PicCr(int, int y, int i)
{
    return uint8_t(128 + ((y + i * 7) % 64) - 32);
}

// The pictures as pool frames (R8G8B8 rows holding Y, Cb, Cr in bytes 2, 1, 0).
const std::vector<std::vector<uint8_t>>& Pictures()
{
    static const std::vector<std::vector<uint8_t>> pics = [] {
        std::vector<std::vector<uint8_t>> p(kPictures, std::vector<uint8_t>(size_t(kW) * kH * 3));
        for (int i = 0; i < kPictures; ++i)
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    uint8_t* px = &p[size_t(i)][(size_t(y) * kW + x) * 3];
                    px[2] = PicY(x, y, i);
                    px[1] = PicCb(x & ~1, y & ~1, i);
                    px[0] = PicCr(x & ~1, y & ~1, i);
                }
        // The same pictures as 4:2:0 for the peer.
        std::ofstream out(Folder() / "frames.yuv", std::ios::binary);
        std::vector<uint8_t> plane(size_t(kW) * kH);
        for (int i = 0; i < kPictures; ++i) {
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    plane[size_t(y) * kW + x] = PicY(x, y, i);
            out.write(reinterpret_cast<const char*>(plane.data()), std::streamsize(plane.size()));
            for (int c = 0; c < 2; ++c) {
                for (int y = 0; y < kH / 2; ++y)
                    for (int x = 0; x < kW / 2; ++x)
                        plane[size_t(y) * (kW / 2) + x] =
                            c == 0 ? PicCb(2 * x, 2 * y, i) : PicCr(2 * x, 2 * y, i);
                out.write(reinterpret_cast<const char*>(plane.data()),
                          std::streamsize(size_t(kW) * kH / 4));
            }
        }
        return p;
    }();
    return pics;
}

class TPictureSource : public TVideoFrameSource {
public:
    bool Render(double t1, double, TSysBitmap* bitmap) override
    {
        const int i = int(std::lround(t1 * kFps / 1000.0)) % kPictures;
        const std::vector<uint8_t>& p = Pictures()[size_t(i)];
        for (int y = 0; y < kH; ++y)
            std::memcpy(bitmap->ScanLine(y), &p[size_t(y) * kW * 3], size_t(kW) * 3);
        return true;
    }
};

TRef<TVideoFrameSource> MakePictureSource(const TFrameSourceParams&)
{
    return New<TPictureSource>();
}

UnicodeString ProjectFile()
{
    const std::filesystem::path f = Folder() / "show.kov";
    auto ini = New<TIniFile>();
    ini->WriteInteger(u"Main", u"opt_scr_width", kW);
    ini->WriteInteger(u"Main", u"opt_scr_height", kH);
    ini->WriteInteger(u"Times", u"opt_slidescount", 1);
    ini->WriteInteger(u"Times", u"opt_synchpos1", kFrames * 1000 / kFps);
    ini->WriteString(u"Slide1", u"x", u"1");
    ini->SaveToFile(f.u16string());
    return f.u16string();
}

bool RunTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0)
        return false;
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

void BM_Pipeline600x1080p_Ours(benchmark::State& state)
{
    Pictures();
    const UnicodeString project = ProjectFile();
    const TExportBackEnd saved = ExportBackEnd();
    ExportBackEnd().CreateFrameSource = &MakePictureSource;
    for (auto _ : state) {
        auto e = New<TKovEncoder>();
        TEncodeParams p;
        p.Project = project;
        p.Output = (Folder() / "ours.mp4").u16string();
        p.CodecV = u"libx264";
        p.VideoOptions = u"-preset veryfast -threads 3 -bf 3";
        p.VideoRate = 6000;
        p.Size = {kW, kH};
        p.FpsNum = kFps;
        p.FpsDen = 1;
        if (!e->Encode2(p)) {
            state.SkipWithError("the export did not start");
            break;
        }
        while (!e->IsFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!e->Succeeded()) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    ExportBackEnd() = saved;
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_Pipeline600x1080p_FFmpeg(benchmark::State& state)
{
    Pictures();
    const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
    for (auto _ : state)
        if (!RunTool({"ffmpeg", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                      size, "-r", std::to_string(kFps), "-stream_loop",
                      std::to_string(kFrames / kPictures - 1), "-i",
                      (Folder() / "frames.yuv").string(), "-c:v", "libx264", "-preset",
                      "veryfast", "-threads", "3", "-b:v", "6000k",
                      (Folder() / "peer.mp4").string()})) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Pipeline600x1080p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Pipeline600x1080p_FFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
