// 100 positions of the main window's preview slider over a 30-slide photo show, each until its
// frame shows, against the same positions sent straight to the show viewer (the peer), in one
// run of kov_preview_seek_once on the X server of $DISPLAY:
//   Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_studio --benchmark_filter=PreviewSeek
// The program warms the caches with one pass, then alternates two rounds of each; a row's time
// is the mean of its rounds' 100 seeks. Counters: median_seek_ms, max_seek_ms.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPreviewSeeks = 100;
constexpr int kPreviewSeekRounds = 2;

struct TPreviewSeekRun {
    bool Ran = false, Ok = false;
    std::vector<double> Slider, Viewer;  // microseconds per seek
};

const TPreviewSeekRun& PreviewSeekRun()
{
    static TPreviewSeekRun run;
    if (run.Ran)
        return run;
    run.Ran = true;
    const std::string line = std::string("env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ") +
                             KOV_PREVIEW_SEEK_ONCE + " " + std::to_string(kPreviewSeeks) + " " +
                             std::to_string(kPreviewSeekRounds);
    FILE* p = popen(line.c_str(), "r");
    char kind[16];
    long long us = 0;
    while (p && std::fscanf(p, "%15s %lld", kind, &us) == 2)
        (std::strcmp(kind, "slider") == 0 ? run.Slider : run.Viewer).push_back(double(us));
    const size_t want = size_t(kPreviewSeeks) * kPreviewSeekRounds;
    run.Ok = p && pclose(p) == 0 && run.Slider.size() == want && run.Viewer.size() == want;
    return run;
}

void PreviewSeekRow(benchmark::State& state, bool slider)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    const TPreviewSeekRun& run = PreviewSeekRun();
    if (!run.Ok) {
        state.SkipWithError("the program failed");
        return;
    }
    std::vector<double> t = slider ? run.Slider : run.Viewer;
    double total = 0;
    for (double v : t)
        total += v;
    for (auto _ : state)
        state.SetIterationTime(total / kPreviewSeekRounds / 1e6);
    std::sort(t.begin(), t.end());
    state.counters["median_seek_ms"] = t[t.size() / 2] / 1e3;
    state.counters["max_seek_ms"] = t.back() / 1e3;
}

void PreviewSeek100Slider(benchmark::State& state) { PreviewSeekRow(state, true); }
void PreviewSeek100ViewerPeer(benchmark::State& state) { PreviewSeekRow(state, false); }

}  // namespace

BENCHMARK(PreviewSeek100Slider)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewSeek100ViewerPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
