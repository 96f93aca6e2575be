// Call to the first painted frame of the transition editor dialog on a button transition of 25
// variants (its rows laid out and the 5 x 5 table of direction buttons built), ours against a
// GTK 4 dialog window of the same rows with a 5 x 5 grid of image buttons, on the X server the
// benchmark runs under (run it on Xvfb: Tests/RunOnXvfb.sh "-screen 0 1024x768x24"
// kov_bench_transitiondialog). GTK draws with its GL renderer beside our GL drawer and with cairo
// beside our CPU surface. Each program opens the dialog kDialogRuns + 1 times in one process and
// reports each call's time; the first, which loads fonts and builds caches, is left out. Ours
// reports two times: to its first present at all (the "AnyFrame" row) and to its first present
// with the table (the rows measured).
#include "OnceProgramRows.h"
#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr int kDialogRuns = 20;

void TransitionDialogRow(benchmark::State& state, const std::string& program,
                         const std::string& tail, const char* renderer, bool anyFrame)
{
    kov::bench::OnceProgramRow(state, program, tail, renderer, anyFrame, kDialogRuns);
}

void TransitionDialogOurs(benchmark::State& state)
{
    TransitionDialogRow(state, KOV_TRANSITION_DIALOG_ONCE, "", nullptr, false);
}
void TransitionDialogOursAnyFrame(benchmark::State& state)
{
    TransitionDialogRow(state, KOV_TRANSITION_DIALOG_ONCE, "", nullptr, true);
}
void TransitionDialogOursCpu(benchmark::State& state)
{
    TransitionDialogRow(state, KOV_TRANSITION_DIALOG_ONCE, " cpu", nullptr, false);
}
void TransitionDialogGtkGl(benchmark::State& state)
{
    TransitionDialogRow(state, KOV_GTK_TRANSITION_DIALOG_ONCE, "", "gl", false);
}
void TransitionDialogGtkCairo(benchmark::State& state)
{
    TransitionDialogRow(state, KOV_GTK_TRANSITION_DIALOG_ONCE, "", "cairo", false);
}

}  // namespace

BENCHMARK(TransitionDialogOurs)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(TransitionDialogOursAnyFrame)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(TransitionDialogOursCpu)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(TransitionDialogGtkGl)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(TransitionDialogGtkCairo)->UseManualTime()->Iterations(kDialogRuns)->Unit(benchmark::kMillisecond);
