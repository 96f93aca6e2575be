// Call to the first painted frame of the object editor in its own window on a slide of 50
// boxes (the slide bound, the objects tree, the properties and the timeline laid out), ours
// against a GTK 4 window of the editor's shape: a GtkPaned holding a 50-row GtkListView and a
// GtkGLArea that clears itself, on the X server the benchmark runs under (run it on Xvfb:
// Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_objecteditorwindow). GTK draws with its
// GL renderer beside our GL drawer and with cairo beside our CPU surface. Each program opens the
// window kRuns + 1 times in one process and reports each call's time; the first, which loads
// fonts and builds caches, is left out. Ours reports two times: to its first present at all
// (the "AnyFrame" rows) and to its first present with the slide shown (the rows measured).
#include "OnceProgramRows.h"
#include <benchmark/benchmark.h>

namespace {

constexpr int kEditorWindowRuns = 20;

void EditorWindowRow(benchmark::State& state, const std::string& program, const std::string& tail,
                     const char* renderer, bool anyFrame)
{
    kov::bench::OnceProgramRow(state, program, tail, renderer, anyFrame, kEditorWindowRuns);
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
