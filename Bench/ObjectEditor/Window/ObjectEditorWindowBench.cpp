// Call to the first painted frame of the object editor in its own window on a slide of 50
// boxes (the slide bound, the objects tree, the properties and the timeline laid out), ours
// against a GTK 4 window of the editor's shape: a GtkPaned holding a 50-row GtkListView and a
// GtkGLArea that clears itself, on the X server the benchmark runs under (run it on Xvfb:
// Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_objecteditorwindow). GTK draws with its
// GL renderer beside our GL drawer and with cairo beside our CPU surface. Each program opens the
// window kRuns + 1 times in one process and reports each call's time; the first, which loads
// fonts and builds caches, is left out. Ours reports two times: to its first present at all
// (the "AnyFrame" rows) and to its first present with the slide shown (the rows measured).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kEditorWindowRuns = 20;

// Each line of the program: the time to its first frame and to its first frame with the slide.
std::vector<std::pair<double, double>> EditorWindowTimes(const std::string& command,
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
    long long first = 0, slide = 0;
    while (std::fscanf(p, "%lld %lld", &first, &slide) == 2)
        times.emplace_back(double(first), double(slide));
    if (pclose(p) != 0)
        times.clear();
    return times;
}

void EditorWindowRow(benchmark::State& state, const std::string& program, const std::string& tail,
                     const char* renderer, bool anyFrame)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    const auto pairs = EditorWindowTimes(
        program + " " + std::to_string(kEditorWindowRuns + 1) + tail, renderer);
    if (pairs.size() != size_t(kEditorWindowRuns + 1)) {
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

void EditorWindowOurs(benchmark::State& state)
{
    EditorWindowRow(state, KOV_OBJECT_EDITOR_ONCE, "", nullptr, false);
}
void EditorWindowOursAnyFrame(benchmark::State& state)
{
    EditorWindowRow(state, KOV_OBJECT_EDITOR_ONCE, "", nullptr, true);
}
void EditorWindowOursCpu(benchmark::State& state)
{
    EditorWindowRow(state, KOV_OBJECT_EDITOR_ONCE, " cpu", nullptr, false);
}
void EditorWindowGtkGl(benchmark::State& state)
{
    EditorWindowRow(state, KOV_GTK_OBJECT_EDITOR_ONCE, "", "gl", false);
}
void EditorWindowGtkCairo(benchmark::State& state)
{
    EditorWindowRow(state, KOV_GTK_OBJECT_EDITOR_ONCE, "", "cairo", false);
}

}  // namespace

BENCHMARK(EditorWindowOurs)->UseManualTime()->Iterations(kEditorWindowRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorWindowOursAnyFrame)->UseManualTime()->Iterations(kEditorWindowRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorWindowOursCpu)->UseManualTime()->Iterations(kEditorWindowRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorWindowGtkGl)->UseManualTime()->Iterations(kEditorWindowRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorWindowGtkCairo)->UseManualTime()->Iterations(kEditorWindowRuns)->Unit(benchmark::kMillisecond);
