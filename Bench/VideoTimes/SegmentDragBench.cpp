// 100 drags of the clip times dialog's segment strip marker over a 1080p H.264 clip (20 s at
// 25 fps, a key frame every 2 s), each until the preview shows its frame, against a
// libavformat/libavcodec loop seeking and decoding the same positions (one decoder thread), on
// the X server the benchmark runs under (Tests/RunOnXvfb.sh "-screen 0 1280x1024x24"
// kov_bench_videotimes). Each program does the 100 in one process and reports each time.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSegmentDrags = 100;

const std::string& SegmentDragClip()
{
    static const std::string clip = [] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() / "kov-video-bench";
        std::filesystem::create_directories(d);
        const std::filesystem::path p = d / "clip1080.mp4";
        if (!std::filesystem::exists(p)) {
            const std::string cmd =
                "ffmpeg -nostdin -y -f lavfi -i testsrc2=s=1920x1080:r=25:d=20 -c:v libx264 "
                "-preset veryfast -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p '" +
                p.string() + "' >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0)
                std::fprintf(stderr, "segment drag bench: failed: %s\n", cmd.c_str());
        }
        return p.string();
    }();
    return clip;
}

void SegmentDragRow(benchmark::State& state, const char* program, bool needsDisplay)
{
    if (needsDisplay && !std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    const std::string line = std::string("env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ") +
                             program + " '" + SegmentDragClip() + "' " +
                             std::to_string(kSegmentDrags);
    std::vector<double> t;
    FILE* p = popen(line.c_str(), "r");
    long long us = 0;
    while (p && std::fscanf(p, "%lld", &us) == 1)
        t.push_back(double(us));
    if (!p || pclose(p) != 0 || t.size() != size_t(kSegmentDrags)) {
        state.SkipWithError("the program failed");
        return;
    }
    double total = 0;
    for (double v : t)
        total += v;
    for (auto _ : state)
        state.SetIterationTime(total / 1e6);
    std::sort(t.begin(), t.end());
    state.counters["median_drag_ms"] = t[t.size() / 2] / 1e3;
    state.counters["max_drag_ms"] = t.back() / 1e3;
}

void SegmentDrag100Ours(benchmark::State& state)
{
    SegmentDragRow(state, KOV_SEGMENT_DRAG_ONCE, true);
}
void SegmentDrag100LibavPeer(benchmark::State& state)
{
    SegmentDragRow(state, KOV_LIBAV_SEEK_ONCE, false);
}

}  // namespace

BENCHMARK(SegmentDrag100Ours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SegmentDrag100LibavPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
