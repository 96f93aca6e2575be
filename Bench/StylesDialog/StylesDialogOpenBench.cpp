// Call to the first painted frame of the slide styles dialog over 500 styles and 200 themes (the
// category tabs and the first category's styles listed), ours against a GTK 4 window of a
// GtkListView of the same 700 names, on the X server the benchmark runs under (run it on Xvfb:
// Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_stylesdialog). GTK draws with its GL
// renderer beside our GL drawer and with cairo beside our CPU surface. Each program opens its
// window kRuns + 1 times in one process and reports each call's time; the first, which loads
// fonts and builds caches, is left out. Ours reports two times: to its first present at all
// (the "AnyFrame" row) and to its first present with the lists filled (the rows measured).
#include "OnceProgramRows.h"
#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int kDialogRuns = 20;

void DialogRow(benchmark::State& state, const std::string& program, const std::string& tail,
               const char* renderer, bool anyFrame)
{
    kov::bench::OnceProgramRow(state, program, tail, renderer, anyFrame, kDialogRuns);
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
