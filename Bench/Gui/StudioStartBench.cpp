// Cold start of the studio to its first painted main window, against a minimal GTK 4 program
// opening a window of the same size, and against the floor: a bare SDL window cleared once
// through OpenGL. Each iteration starts the program under a watcher that polls the window's
// pixels from outside until it shows a painted face, then ends the program; all three pay
// the same polling. The studio gets a fresh, empty HOME and XDG folders every run. Run on an
// Xvfb server with a black root and the screen the studio sizes its window from:
//   Tests/RunOnXvfb.sh "-screen 0 1920x1080x24 -br" kov_bench_gui --benchmark_filter=StudioStart
// The studio draws its forms on the GL drawer, so GTK runs its GL renderer.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace kov_bench_form_start {
bool RunProgram(const std::vector<const char*>& args, const char* renderer,
                std::initializer_list<const char*> extraEnv);
}

namespace {

// The studio's main window on a 1920 x 1080 screen.
constexpr const char* kStudioWidth = "1440";
constexpr const char* kStudioHeight = "810";

bool RunWatched(std::vector<const char*> program, const char* renderer)
{
    std::string home = (std::filesystem::temp_directory_path() / "kov_studio_start.XXXXXX").string();
    if (!mkdtemp(home.data()))
        return false;
    const std::string runtime = home + "/run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string vars[] = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                "XDG_CACHE_HOME=" + home + "/.cache",
                                "XDG_DATA_HOME=" + home + "/.local/share",
                                "XDG_STATE_HOME=" + home + "/.local/state",
                                "XDG_RUNTIME_DIR=" + runtime};
    std::vector<const char*> args{KOV_FIRST_PAINT_WATCH, "300"};
    args.insert(args.end(), program.begin(), program.end());
    const bool ok = kov_bench_form_start::RunProgram(
        args, renderer,
        {vars[0].c_str(), vars[1].c_str(), vars[2].c_str(), vars[3].c_str(), vars[4].c_str(),
         vars[5].c_str()});
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return ok;
}

void StudioRows(benchmark::State& state, std::vector<const char*> program, const char* renderer)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    static std::set<std::string> warmed;  // the file cache, warmed once a row
    if (warmed.insert(std::string(program.front()) + (renderer ? renderer : "")).second)
        RunWatched(program, renderer);
    for (auto _ : state)
        if (!RunWatched(program, renderer))
            state.SkipWithError("the program failed or never painted");
}

void BM_StudioStart(benchmark::State& state) { StudioRows(state, {KOV_STUDIO}, nullptr); }
void BM_StudioStartGtkGl(benchmark::State& state)
{
    StudioRows(state, {KOV_GTK_WINDOW_ONCE, kStudioWidth, kStudioHeight}, "gl");
}
void BM_StudioStartFloorSdlGl(benchmark::State& state)
{
    StudioRows(state, {KOV_SDL_CLEAR_ONCE, kStudioWidth, kStudioHeight}, nullptr);
}
BENCHMARK(BM_StudioStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStartGtkGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStartFloorSdlGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
