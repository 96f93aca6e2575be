// A photo show exported to 1080p30 H.264 by KovVantorStudio's headless encoder, against two
// ffmpeg commands on the same photos in the same run:
//   - "xfade": the same slideshow made by ffmpeg itself, each photo looped into a clip by
//     zoompan, the clips joined by xfade dissolves, libx264 "-preset veryfast" (target: ours at
//     least 1.5x its frames per second);
//   - "raw": libx264 with the same settings encoding ready-made raw frames (the frames of our
//     own file, decoded once before timing, at most 900 of them; target: ours at least 0.9x).
// The show: photos of 1920 x 1080 (generated gradients), each on screen 3 s, dissolving into the
// next over 1 s. KOV_EXPORT_BENCH_SLIDES sets the count (8 by default, about a minute for the
// three rows; 100 for the full measurement). Every row runs as its own process, both sides with
// the CRF 20 quality of the export command.
#include "KovEncoderJob.h"
#include "ShowFixtures.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace kov;
namespace fs = std::filesystem;

constexpr int kW = 1920, kH = 1080, kFps = 30, kSlideMs = 3000, kDissolveMs = 1000;

int SlideCount()
{
    const char* v = std::getenv("KOV_EXPORT_BENCH_SLIDES");
    const int n = v ? std::atoi(v) : 8;
    return n >= 2 ? n : 8;
}

int ShowFrames()
{
    return SlideCount() * kSlideMs * kFps / 1000;
}

const fs::path& Folder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "kov-show-export-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// What one run writes (the MP4s, the raw frames) lies in a folder of its own, gone at exit: two
// runs at once on one machine would otherwise read each other's files. The generated show above
// is shared.
const fs::path& RunFolder()
{
    struct TRunFolder {
        fs::path Path = Folder() / ("run" + std::to_string(::getpid()));
        TRunFolder() { fs::create_directories(Path); }
        ~TRunFolder()
        {
            std::error_code ec;
            fs::remove_all(Path, ec);
        }
    };
    static const TRunFolder dir;
    return dir.Path;
}

// Distinct gradients: each photo's top and bottom colours from its number.
uint32_t PhotoColor(int i, int k)
{
    const uint32_t h = uint32_t(i * 2654435761u + k * 40503u);
    return (h >> 8) & 0xFFFFFF;
}

struct TShow {
    fs::path Project;
    std::vector<fs::path> Photos;
    std::string Error;
};

const TShow& Show()
{
    static const TShow show = [] {
        TShow s;
        const fs::path dir = Folder() / ("show" + std::to_string(SlideCount()));
        test::TShowFixture fx(dir);
        fx.Size(kW, kH);
        for (int i = 0; i < SlideCount(); ++i) {
            if (i > 0)
                fx.Dissolve(kDissolveMs);
            fx.PhotoGradient(kW, kH, PhotoColor(i, 0), PhotoColor(i, 1), kSlideMs);
        }
        s.Project = fx.Write("Show.kov");
        s.Error = fx.Error();
        // The photos the project names, in slide order, for the peer.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".jpg")
                s.Photos.push_back(e.path());
        std::sort(s.Photos.begin(), s.Photos.end());
        return s;
    }();
    return show;
}

bool Run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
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

std::string OurJob(const fs::path& output)
{
    TEncoderJob job;
    job.Width = kW;
    job.Height = kH;
    job.CodecV = u"libx264";
    job.VideoRate = 200;
    job.QualityPrefix = u"-crf";
    job.Flags = jfQualityMode;
    job.FpsNum = kFps;
    job.FpsDen = 1;
    job.VidCmdLine = u"-preset veryfast";
    return UnicodeToUTF8(MakeJob(job, {UTF8ToUnicode(Show().Project.string())},
                                 {UTF8ToUnicode(output.string())}));
}

void SetFps(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(double(ShowFrames()) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
    state.counters["frames"] = ShowFrames();
}

void BM_ShowExport1080p_Ours(benchmark::State& state)
{
    if (Show().Project.empty()) {
        state.SkipWithError(("no show: " + Show().Error).c_str());
        return;
    }
    const std::string job = OurJob(RunFolder() / "ours.mp4");
    for (auto _ : state)
        if (!Run({KOV_STUDIO_EXE, "-encoder", job, "--headless"})) {
            state.SkipWithError("the export failed");
            return;
        }
    SetFps(state);
}

// ffmpeg's own slideshow: every photo a zoompan clip of its time on screen, xfade between them.
std::vector<std::string> XfadeCommand()
{
    const std::vector<fs::path>& photos = Show().Photos;
    const int n = int(photos.size());
    std::vector<std::string> a{"ffmpeg", "-nostdin", "-y"};
    for (const fs::path& p : photos)
        a.insert(a.end(), {"-i", p.string()});
    std::string graph;
    // Each clip lasts the slide plus the dissolve into the next (the last: the slide alone).
    for (int i = 0; i < n; ++i) {
        const int ms = kSlideMs + (i + 1 < n ? kDissolveMs : 0);
        const int frames = ms * kFps / 1000;
        graph += "[" + std::to_string(i) + ":v]zoompan=z=1:d=" + std::to_string(frames) +
                 ":s=" + std::to_string(kW) + "x" + std::to_string(kH) +
                 ":fps=" + std::to_string(kFps) + ",format=yuv420p[c" + std::to_string(i) + "];";
    }
    std::string last = "[c0]";
    for (int i = 1; i < n; ++i) {
        const double offset = double(i * kSlideMs) / 1000.0;
        const std::string out = "[x" + std::to_string(i) + "]";
        graph += last + "[c" + std::to_string(i) + "]xfade=transition=fade:duration=" +
                 std::to_string(kDissolveMs / 1000.0) + ":offset=" + std::to_string(offset) +
                 out + (i + 1 < n ? ";" : "");
        last = out;
    }
    a.insert(a.end(), {"-filter_complex", graph, "-map", last, "-c:v", "libx264", "-preset",
                       "veryfast", "-crf", "20", (RunFolder() / "xfade.mp4").string()});
    return a;
}

void BM_ShowExport1080p_FFmpegXfade(benchmark::State& state)
{
    if (Show().Photos.size() != size_t(SlideCount())) {
        state.SkipWithError("no photos");
        return;
    }
    const std::vector<std::string> cmd = XfadeCommand();
    for (auto _ : state)
        if (!Run(cmd)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    SetFps(state);
}

// The raw frames are at most this many (about 2.8 GB at 1080p), so the file stays in memory.
constexpr int kMaxRawFrames = 900;

void BM_ShowExport1080p_FFmpegRaw(benchmark::State& state)
{
    const fs::path ours = RunFolder() / "ours.mp4", raw = RunFolder() / "frames.yuv";
    if (!fs::exists(ours) && !Run({KOV_STUDIO_EXE, "-encoder", OurJob(ours), "--headless"})) {
        state.SkipWithError("no frames of ours to encode");
        return;
    }
    const int frames = std::min(ShowFrames(), kMaxRawFrames);
    if (!Run({"ffmpeg", "-nostdin", "-y", "-i", ours.string(), "-frames:v",
              std::to_string(frames), "-f", "rawvideo", "-pix_fmt", "yuv420p", raw.string()})) {
        state.SkipWithError("the frames could not be decoded");
        return;
    }
    for (auto _ : state)
        if (!Run({"ffmpeg", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                  std::to_string(kW) + "x" + std::to_string(kH), "-r", std::to_string(kFps),
                  "-i", raw.string(), "-c:v", "libx264", "-preset", "veryfast", "-crf", "20",
                  (RunFolder() / "raw.mp4").string()})) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    fs::remove(raw);
    state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
    state.counters["frames"] = frames;
}

BENCHMARK(BM_ShowExport1080p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ShowExport1080p_FFmpegXfade)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_ShowExport1080p_FFmpegRaw)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
