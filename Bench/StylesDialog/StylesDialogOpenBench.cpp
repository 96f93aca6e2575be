// Call to the first painted frame of the slide styles dialog over 500 styles and 200 themes (the
// category tabs and the first category's styles listed), ours against a GTK 4 window of a
// GtkListView of the same 700 names, on the X server the benchmark runs under (run it on Xvfb:
// Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_stylesdialog). GTK draws with its GL
// renderer beside our GL drawer and with cairo beside our CPU surface. Each program opens its
// window kRuns + 1 times in one process and reports each call's time; the first, which loads
// fonts and builds caches, is left out. Ours reports two times: to its first present at all
// (the "AnyFrame" row) and to its first present with the lists filled (the rows measured).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kDialogRuns = 20;

// Each line of the program: the time to its first frame and to its first frame with the lists.
std::vector<std::pair<double, double>> DialogTimes(const std::string& command,
                                                   const char* renderer)
{
    std::string line = "env -u GSK_RENDERER SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "
                       "DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 GTK_A11Y=none ";
    if (renderer)
        line += std::string("GSK_RENDERER=") + renderer + " ";
    line += command;
    std::vector<std::pair<double, double>> times;
    FILE* p = popen(line.c_str(), "r");
    if (!p)
        return times;
    long long first = 0, filled = 0;
    while (std::fscanf(p, "%lld %lld", &first, &filled) == 2)
        times.emplace_back(double(first), double(filled));
    if (pclose(p) != 0)
        times.clear();
    return times;
}

void DialogRow(benchmark::State& state, const std::string& program, const std::string& tail,
               const char* renderer, bool anyFrame)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    const auto pairs =
        DialogTimes(program + " " + std::to_string(kDialogRuns + 1) + tail, renderer);
    if (pairs.size() != size_t(kDialogRuns + 1)) {
        state.SkipWithError("the program failed");
        return;
    }
    std::vector<double> t;
    for (size_t i = 1; i < pairs.size(); ++i)
        t.push_back(anyFrame ? pairs[i].first : pairs[i].second);
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(t[i++ % t.size()] / 1e6);
    std::sort(t.begin(), t.end());
    state.counters["median_ms"] = t[t.size() / 2] / 1e3;
}

void StylesDialogOurs(benchmark::State& state)
{
    DialogRow(state, KOV_STYLES_DIALOG_ONCE, "", nullptr, false);
}
void StylesDialogOursAnyFrame(benchmark::State& state)
{
    DialogRow(state, KOV_STYLES_DIALOG_ONCE, "", nullptr, true);
}
void StylesDialogOursCpu(benchmark::State& state)
{
    DialogRow(state, KOV_STYLES_DIALOG_ONCE, " cpu", nullptr, false);
}
void StylesDialogGtkGl(benchmark::State& state)
{
    DialogRow(state, KOV_GTK_STYLES_DIALOG_ONCE, "", "gl", false);
}
void StylesDialogGtkCairo(benchmark::State& state)
{
    DialogRow(state, KOV_GTK_STYLES_DIALOG_ONCE, "", "cairo", false);
}

}  // namespace

BENCHMARK(StylesDialogOurs)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(StylesDialogOursAnyFrame)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(StylesDialogOursCpu)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(StylesDialogGtkGl)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(StylesDialogGtkCairo)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
