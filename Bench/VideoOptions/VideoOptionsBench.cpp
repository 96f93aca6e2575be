// Call to the first painted frame of the video output options dialog (HD: its preset files
// parsed, about 45 controls with the hidden custom rows): ours against a GTK 4 dialog of the same
// widgets reading the same presets, on the X server the benchmark runs under (run it on Xvfb:
// Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_videooptions). GTK draws with cairo
// beside our CPU surface and with its GL renderer beside our GL drawer. Each program opens the
// dialog kRuns + 1 times in one process and reports each call's time; the first, which loads
// fonts and builds caches, is left out.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kVideoDialogRuns = 20;

std::vector<double> VideoDialogTimes(const std::string& command, const char* renderer)
{
    std::string line = "env -u GSK_RENDERER SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "
                       "DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 GTK_A11Y=none ";
    if (renderer)
        line += std::string("GSK_RENDERER=") + renderer + " ";
    line += command;
    std::vector<double> times;
    FILE* p = popen(line.c_str(), "r");
    if (!p)
        return times;
    long long us = 0;
    while (std::fscanf(p, "%lld", &us) == 1)
        times.push_back(double(us));
    if (pclose(p) != 0)
        times.clear();
    return times;
}

void VideoDialogRow(benchmark::State& state, const std::string& program, const std::string& tail,
                    const char* renderer)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    std::vector<double> t = VideoDialogTimes(
        program + " " + std::to_string(kVideoDialogRuns + 1) + " " KOV_PRESETS_FOLDER + tail,
        renderer);
    if (t.size() != size_t(kVideoDialogRuns + 1)) {
        state.SkipWithError("the program failed");
        return;
    }
    t.erase(t.begin());
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(t[i++ % t.size()] / 1e6);
    std::sort(t.begin(), t.end());
    state.counters["median_ms"] = t[t.size() / 2] / 1e3;
}

void VideoDialogOurs(benchmark::State& state)
{
    VideoDialogRow(state, KOV_VIDEO_OPTIONS_ONCE, "", nullptr);
}
void VideoDialogOursCpu(benchmark::State& state)
{
    VideoDialogRow(state, KOV_VIDEO_OPTIONS_ONCE, " cpu", nullptr);
}
void VideoDialogGtkGl(benchmark::State& state)
{
    VideoDialogRow(state, KOV_GTK_VIDEO_OPTIONS_ONCE, "", "gl");
}
void VideoDialogGtkCairo(benchmark::State& state)
{
    VideoDialogRow(state, KOV_GTK_VIDEO_OPTIONS_ONCE, "", "cairo");
}

}  // namespace

BENCHMARK(VideoDialogOurs)->UseManualTime()->Iterations(kVideoDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(VideoDialogOursCpu)->UseManualTime()->Iterations(kVideoDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(VideoDialogGtkGl)->UseManualTime()->Iterations(kVideoDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(VideoDialogGtkCairo)->UseManualTime()->Iterations(kVideoDialogRuns)->Unit(benchmark::kMillisecond);
