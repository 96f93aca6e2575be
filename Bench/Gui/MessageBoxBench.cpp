// Call to the first painted frame of a message box (question icon, one text, two buttons):
// ours against GTK 4's GtkMessageDialog with the same text and buttons, on the X server the
// benchmark runs under (run it on Xvfb: Tests/RunOnXvfb.sh "-screen 0 1280x1024x24"
// kov_bench_gui --benchmark_filter=MessageBox). The box draws on the CPU surface, so GTK's
// cairo renderer is its peer (GTK's GL renderer is shown beside it); the floor is the same
// window made bare (an SDL window filled and put on the screen). Each program shows the box
// kRuns + 1 times in one process and reports each call's time; the first, which loads fonts
// and icons, is left out.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 20;
constexpr const char* kText =
    "The project has unsaved changes. Save the changes before the window closes?";

// The program's printed times in microseconds; empty when it failed. The same settings as the
// form start benchmark: SDL on X11, no session bus or accessibility bus lookups.
std::vector<double> Times(const std::string& command, const char* renderer)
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

void Row(benchmark::State& state, const std::string& program, const std::string& args,
         const char* renderer)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    std::vector<double> t = Times(program + " " + std::to_string(kRuns + 1) + " " + args, renderer);
    if (t.size() != size_t(kRuns + 1)) {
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

std::string Quoted(const char* s)
{
    return std::string("'") + s + "'";
}

void BM_MessageBoxOurs(benchmark::State& state)
{
    Row(state, KOV_MESSAGE_BOX_ONCE, Quoted(kText), nullptr);
}
void BM_MessageBoxGtkCairo(benchmark::State& state)
{
    Row(state, KOV_GTK_MESSAGE_ONCE, Quoted(kText), "cairo");
}
void BM_MessageBoxGtkGl(benchmark::State& state)
{
    Row(state, KOV_GTK_MESSAGE_ONCE, Quoted(kText), "gl");
}
// The floor at the size of our box with this text.
void BM_MessageBoxFloor(benchmark::State& state)
{
    Row(state, KOV_SDL_BOX_FLOOR_ONCE, "492 140", nullptr);
}
BENCHMARK(BM_MessageBoxOurs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);
BENCHMARK(BM_MessageBoxGtkCairo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);
BENCHMARK(BM_MessageBoxGtkGl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);
BENCHMARK(BM_MessageBoxFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

}  // namespace
