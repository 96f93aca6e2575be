// Call to the first painted frame of the colour dialog: ours against GTK 4's
// GtkColorChooserDialog with the same start colour, on the X server the benchmark runs under
// (run it on Xvfb: Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_gui
// --benchmark_filter=ColorDialog). GTK draws with cairo beside our CPU surface and with its GL
// renderer beside our GL drawer; the floor is a bare SDL window of our dialog's size filled and
// put on the screen. Each program opens the dialog kRuns + 1 times in one process and reports
// each call's time; the first, which loads fonts and builds caches, is left out.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kColorRuns = 20;

std::vector<double> ColorTimes(const std::string& command, const char* renderer,
                               const char* extraEnv)
{
    std::string line = "env -u GSK_RENDERER SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "
                       "DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 GTK_A11Y=none ";
    if (renderer)
        line += std::string("GSK_RENDERER=") + renderer + " ";
    if (extraEnv)
        line += std::string(extraEnv) + " ";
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

void ColorRow(benchmark::State& state, const std::string& program, const std::string& args,
              const char* renderer, const char* extraEnv = nullptr)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    std::vector<double> t =
        ColorTimes(program + " " + std::to_string(kColorRuns + 1) + " " + args, renderer, extraEnv);
    if (t.size() != size_t(kColorRuns + 1)) {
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

void BM_ColorDialogOurs(benchmark::State& state)
{
    ColorRow(state, KOV_COLOR_DIALOG_ONCE, "", nullptr);
}
void BM_ColorDialogOursCpu(benchmark::State& state)
{
    ColorRow(state, KOV_COLOR_DIALOG_ONCE, "cpu", nullptr);
}
void BM_ColorDialogGtkGl(benchmark::State& state)
{
    ColorRow(state, KOV_GTK_COLOR_ONCE, "", "ngl");
}
void BM_ColorDialogGtkCairo(benchmark::State& state)
{
    ColorRow(state, KOV_GTK_COLOR_ONCE, "", "cairo");
}
// The floor at the size of our dialog at scale 1.
void BM_ColorDialogFloor(benchmark::State& state)
{
    ColorRow(state, KOV_SDL_BOX_FLOOR_ONCE, "552 370", nullptr);
}
BENCHMARK(BM_ColorDialogOurs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kColorRuns);
BENCHMARK(BM_ColorDialogOursCpu)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kColorRuns);
BENCHMARK(BM_ColorDialogGtkGl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kColorRuns);
BENCHMARK(BM_ColorDialogGtkCairo)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kColorRuns);
BENCHMARK(BM_ColorDialogFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kColorRuns);

}  // namespace
