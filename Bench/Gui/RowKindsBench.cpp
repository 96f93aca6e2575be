// A page of 500 rows of mixed kinds (slider, numeric edit, drop-down, colour, check box, edit,
// seconds, percentage) loaded from an INI store, painted once and saved back: a fresh process
// each time, ours against a GTK 4 program filling the same values into its equivalent widgets,
// painting and reading them back, on the X server the benchmark runs under (Tests/RunOnXvfb.sh
// "-screen 0 1280x1024x24" kov_bench_gui --benchmark_filter=RowKinds). The CPU draw surface
// stands beside GTK's cairo renderer, the GL drawer beside its ngl renderer. The floor is a bare
// SDL window of the page's size filled and presented once: starting a process and showing a
// window.
#include "FormStartRows.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>


namespace {

using kov_bench_form_start::FreshStarts;

void BM_RowKindsCpu(benchmark::State& state)
{
    FreshStarts(state, KOV_ROW_KINDS_ONCE, "cpu", nullptr);
}
void BM_RowKindsGtkCairo(benchmark::State& state)
{
    FreshStarts(state, KOV_GTK_ROW_KINDS_ONCE, nullptr, "cairo");
}
void BM_RowKindsGl(benchmark::State& state)
{
    FreshStarts(state, KOV_ROW_KINDS_ONCE, "gl", nullptr);
}
void BM_RowKindsGtkNgl(benchmark::State& state)
{
    FreshStarts(state, KOV_GTK_ROW_KINDS_ONCE, nullptr, "ngl");
}
void BM_RowKindsFloor(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    const std::vector<const char*> args{KOV_SDL_BOX_FLOOR_ONCE, "1", "600", "500"};
    kov_bench_form_start::RunProgram(args, nullptr, {});
    for (auto _ : state)
        if (!kov_bench_form_start::RunProgram(args, nullptr, {}))
            state.SkipWithError("the program failed");
}
BENCHMARK(BM_RowKindsCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RowKindsGtkCairo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RowKindsGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RowKindsGtkNgl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RowKindsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
