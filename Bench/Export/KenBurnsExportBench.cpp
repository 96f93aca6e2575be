// A show where every frame moves, exported to 1080p30 H.264 by KovVantorStudio's headless
// encoder, against an ffmpeg script making the same show, in the same run:
//   - "Ours": the project through "-encoder";
//   - "FFmpeg": each photo a zoompan clip zooming and panning over its time on screen, the
//     clips joined by xfade dissolves (target: ours at least 1.5x its frames per second);
//   - "X264Alone": libx264 with the same settings encoding our own frames, ready-made (decoded
//     from our file before timing, at most 900 of them): the encoder's share of the floor.
// The show: photos of 1920 x 1080 (ImageMagick plasma patterns, detail like a photo's), each on
// screen 3 s with a Ken Burns move (zoom 100 to 125 percent and a pan) over its whole time,
// dissolving into the next over 1 s. KOV_EXPORT_BENCH_SLIDES sets the count (8 by default; 100
// for the full measurement). Every row runs as its own process. The encoder settings are the
// same on every row: libx264 "-preset veryfast" (its own 3 B-frames), CRF 20, x264's own thread
// count, 4:2:0, GOP 250.
#include "KovEncoderJob.h"
#include "ShowFixtures.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kov::kenburns_bench {
namespace {

namespace fs = std::filesystem;

constexpr int kKbW = 1920, kKbH = 1080, kKbFps = 30, kKbSlideMs = 3000, kKbDissolveMs = 1000;
constexpr double kKbZoomFrom = 100, kKbZoomTo = 125;

int KbSlides()
{
    const char* v = std::getenv("KOV_EXPORT_BENCH_SLIDES");
    const int n = v ? std::atoi(v) : 8;
    return n >= 2 ? n : 8;
}

int KbFrames() { return KbSlides() * kKbSlideMs * kKbFps / 1000; }

// Every other slide pans the other way.
double KbPanX(int i) { return i % 2 ? -10 : 10; }
double KbPanY(int i) { return i % 3 == 0 ? 5 : -5; }

const fs::path& KbFolder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "kov-kenburns-export-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// What one run writes lies in a folder of its own, gone at exit; the show is shared.
const fs::path& KbRunFolder()
{
    struct TRunFolder {
        fs::path Path = KbFolder() / ("run" + std::to_string(::getpid()));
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

struct TKbShow {
    fs::path Project;
    std::vector<fs::path> Photos;  // in slide order
    std::string Error;
};

const TKbShow& KbShow()
{
    static const TKbShow show = [] {
        TKbShow s;
        const fs::path dir = KbFolder() / ("show" + std::to_string(KbSlides()));
        test::TShowFixture fx(dir);
        fx.Size(kKbW, kKbH);
        for (int i = 0; i < KbSlides(); ++i) {
            if (i > 0)
                fx.Dissolve(kKbDissolveMs);
            fx.PatternPhoto(kKbW, kKbH, i + 1, kKbSlideMs)
                .KenBurns(kKbZoomFrom, kKbZoomTo, KbPanX(i), KbPanY(i));
        }
        s.Project = fx.Write("Show.kov");
        s.Error = fx.Error();
        for (int i = 0; i < KbSlides() && !s.Project.empty(); ++i)
            s.Photos.push_back(fx.PatternFile(kKbW, kKbH, i + 1));
        return s;
    }();
    return show;
}

bool KbRun(std::vector<std::string> args)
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

std::string KbJob(const fs::path& output)
{
    TEncoderJob job;
    job.Width = kKbW;
    job.Height = kKbH;
    job.CodecV = u"libx264";
    job.VideoRate = 200;
    job.QualityPrefix = u"-crf";
    job.Flags = jfQualityMode;
    job.FpsNum = kKbFps;
    job.FpsDen = 1;
    // The preset alone, as the ffmpeg program is given it: the B-frames are the preset's own
    // on both sides.
    job.VidCmdLine = u"-preset veryfast";
    return UnicodeToUTF8(MakeJob(job, {UTF8ToUnicode(KbShow().Project.string())},
                                 {UTF8ToUnicode(output.string())}));
}

void KbCounters(benchmark::State& state, int frames, const fs::path& file)
{
    state.counters["fps"] =
        benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = frames;
    std::error_code ec;
    const auto bytes = fs::file_size(file, ec);
    state.counters["MB"] = ec ? 0.0 : double(bytes) / 1e6;
}

void BM_KenBurnsExport1080p_Ours(benchmark::State& state)
{
    if (KbShow().Project.empty()) {
        state.SkipWithError(("no show: " + KbShow().Error).c_str());
        return;
    }
    const fs::path out = KbRunFolder() / "ours.mp4";
    const std::string job = KbJob(out);
    for (auto _ : state)
        if (!KbRun({KOV_STUDIO_EXE, "-encoder", job, "--headless"})) {
            state.SkipWithError("the export failed");
            return;
        }
    KbCounters(state, KbFrames(), out);
}

std::string KbNum(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.6g", v);
    return s;
}

// ffmpeg's own slideshow: every photo a zoompan clip of its time on screen (the zoom and pan
// running over the clip, the way out included), xfade dissolves between them.
std::vector<std::string> KbFFmpegCommand(const fs::path& out)
{
    const std::vector<fs::path>& photos = KbShow().Photos;
    const int n = int(photos.size());
    std::vector<std::string> a{"ffmpeg", "-nostdin", "-y"};
    for (const fs::path& p : photos)
        a.insert(a.end(), {"-i", p.string()});
    std::string graph;
    for (int i = 0; i < n; ++i) {
        const int ms = kKbSlideMs + (i + 1 < n ? kKbDissolveMs : 0);
        const int frames = ms * kKbFps / 1000;
        const std::string d = std::to_string(frames);
        const std::string zoom = KbNum(kKbZoomFrom / 100) + "+" +
                                 KbNum((kKbZoomTo - kKbZoomFrom) / 100) + "*on/" + d;
        // The window's centre moves by the pan (percent of the picture) over the clip.
        const std::string x = "iw/2-iw/zoom/2+iw*" + KbNum(KbPanX(i) / 100) + "*on/" + d +
                              "*(1-1/zoom)";
        const std::string y = "ih/2-ih/zoom/2+ih*" + KbNum(KbPanY(i) / 100) + "*on/" + d +
                              "*(1-1/zoom)";
        graph += "[" + std::to_string(i) + ":v]zoompan=z='" + zoom + "':x='" + x + "':y='" + y +
                 "':d=" + d + ":s=" + std::to_string(kKbW) + "x" + std::to_string(kKbH) +
                 ":fps=" + std::to_string(kKbFps) + ",format=yuv420p[c" + std::to_string(i) +
                 "];";
    }
    std::string last = "[c0]";
    for (int i = 1; i < n; ++i) {
        const double offset = double(i * kKbSlideMs) / 1000.0;
        const std::string o = "[x" + std::to_string(i) + "]";
        graph += last + "[c" + std::to_string(i) + "]xfade=transition=fade:duration=" +
                 KbNum(kKbDissolveMs / 1000.0) + ":offset=" + KbNum(offset) + o +
                 (i + 1 < n ? ";" : "");
        last = o;
    }
    a.insert(a.end(), {"-filter_complex", graph, "-map", last, "-c:v", "libx264", "-preset",
                       "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", out.string()});
    return a;
}

void BM_KenBurnsExport1080p_FFmpeg(benchmark::State& state)
{
    if (KbShow().Photos.size() != size_t(KbSlides())) {
        state.SkipWithError(("no photos: " + KbShow().Error).c_str());
        return;
    }
    const fs::path out = KbRunFolder() / "ffmpeg.mp4";
    const std::vector<std::string> cmd = KbFFmpegCommand(out);
    for (auto _ : state)
        if (!KbRun(cmd)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    KbCounters(state, KbFrames(), out);
}

// At most this many raw frames (about 2.8 GB at 1080p), so the file stays in memory.
constexpr int kKbMaxRawFrames = 900;

void BM_KenBurnsExport1080p_X264Alone(benchmark::State& state)
{
    const fs::path ours = KbRunFolder() / "ours.mp4", raw = KbRunFolder() / "frames.yuv";
    if (!fs::exists(ours) && !KbRun({KOV_STUDIO_EXE, "-encoder", KbJob(ours), "--headless"})) {
        state.SkipWithError("no frames of ours to encode");
        return;
    }
    const int frames = std::min(KbFrames(), kKbMaxRawFrames);
    if (!KbRun({"ffmpeg", "-nostdin", "-y", "-i", ours.string(), "-frames:v",
                std::to_string(frames), "-f", "rawvideo", "-pix_fmt", "yuv420p", raw.string()})) {
        state.SkipWithError("the frames could not be decoded");
        return;
    }
    const fs::path out = KbRunFolder() / "x264.mp4";
    for (auto _ : state)
        if (!KbRun({"ffmpeg", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                    std::to_string(kKbW) + "x" + std::to_string(kKbH), "-r",
                    std::to_string(kKbFps), "-i", raw.string(), "-c:v", "libx264", "-preset",
                    "veryfast", "-crf", "20", out.string()})) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    fs::remove(raw);
    KbCounters(state, frames, out);
}

BENCHMARK(BM_KenBurnsExport1080p_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_KenBurnsExport1080p_FFmpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_KenBurnsExport1080p_X264Alone)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace kov::kenburns_bench
