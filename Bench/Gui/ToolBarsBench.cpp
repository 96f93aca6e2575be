// Start to the first painted window of six tool bars of 30 icon buttons each, read from INI
// layouts: ours through the tool bar store against a GTK 4 program building the same buttons
// in six GtkBox rows from the same document, and the floor, our empty form, on the X server the
// benchmark runs under (Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_gui
// --benchmark_filter=ToolBars). The CPU draw surface stands beside GTK's cairo renderer, the GL
// drawer beside its ngl renderer.
#include "FormStartRows.h"
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

// A 16 x 16 icon both programs load.
const char* ToolBarIcon()
{
    static std::string path;
    if (path.empty()) {
        path = "/tmp/kov_bench_toolbar_icon_" + std::to_string(getpid()) + ".png";
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.1, 0.5, 0.9);
        cairo_rectangle(cr, 2, 2, 12, 12);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, path.c_str());
        cairo_surface_destroy(s);
        std::atexit([] { unlink(path.c_str()); });
    }
    return path.c_str();
}

using kov_bench_form_start::FreshStarts;

void BM_ToolBarsCpu(benchmark::State& state)
{
    FreshStarts(state, {KOV_TOOLBARS_ONCE, "cpu", ToolBarIcon()}, nullptr);
}
void BM_ToolBarsGtkCairo(benchmark::State& state)
{
    FreshStarts(state, {KOV_GTK_TOOLBARS_ONCE, ToolBarIcon()}, "cairo");
}
void BM_ToolBarsFloorCpu(benchmark::State& state)
{
    FreshStarts(state, {KOV_FORM_ONCE, "cpu"}, nullptr);
}
void BM_ToolBarsGl(benchmark::State& state)
{
    FreshStarts(state, {KOV_TOOLBARS_ONCE, "gl", ToolBarIcon()}, nullptr);
}
void BM_ToolBarsGtkNgl(benchmark::State& state)
{
    FreshStarts(state, {KOV_GTK_TOOLBARS_ONCE, ToolBarIcon()}, "ngl");
}
void BM_ToolBarsFloorGl(benchmark::State& state)
{
    FreshStarts(state, {KOV_FORM_ONCE, "gl"}, nullptr);
}
BENCHMARK(BM_ToolBarsCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ToolBarsGtkCairo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ToolBarsFloorCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ToolBarsGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ToolBarsGtkNgl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ToolBarsFloorGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
