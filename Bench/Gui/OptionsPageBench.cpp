// Start to the first painted settings page: a fresh process loading 300 settings from an INI
// document into an options page of 300 lines (label and check box or edit) inside a dialog,
// against a GTK 4 program reading the same document into the same labels, check buttons and
// entries, on the X server the benchmark runs under (Tests/RunOnXvfb.sh "-screen 0 1280x1024x24"
// kov_bench_gui --benchmark_filter=OptionsPage). The CPU draw surface stands beside GTK's cairo
// renderer, the GL drawer beside its GL renderer.
#include "FormStartRows.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>


namespace {

using kov_bench_form_start::FreshStarts;

void BM_OptionsPageCpu(benchmark::State& state)
{
    FreshStarts(state, KOV_OPTIONS_PAGE_ONCE, "cpu", nullptr);
}
void BM_OptionsPageGtkCairo(benchmark::State& state)
{
    FreshStarts(state, KOV_GTK_OPTIONS_ONCE, nullptr, "cairo");
}
void BM_OptionsPageGl(benchmark::State& state)
{
    FreshStarts(state, KOV_OPTIONS_PAGE_ONCE, "gl", nullptr);
}
void BM_OptionsPageGtkGl(benchmark::State& state)
{
    FreshStarts(state, KOV_GTK_OPTIONS_ONCE, nullptr, "gl");
}
BENCHMARK(BM_OptionsPageCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_OptionsPageGtkCairo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_OptionsPageGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_OptionsPageGtkGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
