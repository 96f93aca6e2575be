// Opening the preferences dialog to its first painted page: ours (seven pages of rows bound to
// "apr.ini", loaded from the program's options) against GTK 4 building a window of the same
// size with a seven-page sidebar and 150 labels, check buttons and drop-downs read from an INI
// document (kov_gtk_preferences_once). Run it on Xvfb:
//   Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_studio --benchmark_filter=Preferences
// Our GL drawer is compared with GSK_RENDERER=gl, our CPU surface with cairo. The time runs from
// the call that makes the form to the end of the first present of its window (the first call,
// which loads fonts and fills caches, is left out on both sides).
#include "../Common/StudioBenchSupport.h"
#include "ProgramTypes.h"
#include "UnitPreferences2.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool GPrefsArmed = false, GPrefsPresented = false;
std::chrono::steady_clock::time_point GPrefsPresentedAt;

void PrefsPresented()
{
    if (GPrefsArmed && !GPrefsPresented) {
        GPrefsPresented = true;
        GPrefsPresentedAt = std::chrono::steady_clock::now();
    }
}

}  // namespace

// Every present of a form ends in one of these (CPU surface or GL drawer).
extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count)
{
    using TUpdate = int (*)(SDL_Window*, const SDL_Rect*, int);
    static const auto update =
        reinterpret_cast<TUpdate>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    const int result = update(window, rects, count);
    PrefsPresented();
    return result;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using TSwap = void (*)(SDL_Window*);
    static const auto swap = reinterpret_cast<TSwap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    swap(window);
    PrefsPresented();
}

namespace {

using namespace kov;

void PrefsReportMedian(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::nth_element(ms.begin(), ms.begin() + ptrdiff_t(ms.size() / 2), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
}

void PrefsUserFolders()
{
    static const std::string root = bench::MakeBenchHome("kov_bench_prefs_");
}

// One opening: the time to the first present, in seconds; negative when none came.
double OpenPreferencesOnce()
{
    GPrefsPresented = false;
    GPrefsArmed = true;
    const auto t0 = std::chrono::steady_clock::now();
    TFormServices* form = CreateFormServices(4, false);
    CreatePreferencesFrame(form);
    form->SetBoundsRect({100, 100, 760, 740});
    form->Show();
    for (int i = 0; i < 2000 && !GPrefsPresented; ++i) {
        form->FlushUpdates();
        if (!GPrefsPresented && Application->ProcessMessages(0, 0) == 0)
            SDL_WaitEventTimeout(nullptr, 1);
    }
    GPrefsArmed = false;
    const double took = GPrefsPresented
                            ? std::chrono::duration<double>(GPrefsPresentedAt - t0).count()
                            : -1;
    Free(form);
    while (Application->ProcessMessages(0, 0) > 0) {
    }
    return took;
}

void RunOurPreferences(benchmark::State& state, bool gl)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    PrefsUserFolders();
    if (!Application)
        CreateApplication();
    const bool saved = DrawFormsWith3D;
    DrawFormsWith3D = gl;
    GetKovProgram();
    if (OpenPreferencesOnce() < 0) {  // fonts and caches
        state.SkipWithError("the dialog was never presented");
        DrawFormsWith3D = saved;
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const double took = OpenPreferencesOnce();
        if (took < 0) {
            state.SkipWithError("the dialog was never presented");
            break;
        }
        state.SetIterationTime(took);
        ms.push_back(took * 1000);
    }
    DrawFormsWith3D = saved;
    PrefsReportMedian(state, ms);
}

void RunGtkPreferences(benchmark::State& state, const char* renderer)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    const int runs = int(state.max_iterations);
    const std::string line = std::string("env GSK_RENDERER=") + renderer +
                             " DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1 GTK_A11Y=none " +
                             KOV_GTK_PREFERENCES_ONCE + " " + std::to_string(runs + 1);
    std::vector<double> us;
    if (FILE* p = popen(line.c_str(), "r")) {
        long long v = 0;
        while (std::fscanf(p, "%lld", &v) == 1)
            us.push_back(double(v));
        if (pclose(p) != 0)
            us.clear();
    }
    if (us.size() != size_t(runs + 1)) {
        state.SkipWithError("the GTK program failed");
        return;
    }
    us.erase(us.begin());
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(us[i] / 1e6);
        ms.push_back(us[i++] / 1e3);
    }
    PrefsReportMedian(state, ms);
}

void BM_PreferencesOursGl(benchmark::State& state) { RunOurPreferences(state, true); }
void BM_PreferencesOursCpu(benchmark::State& state) { RunOurPreferences(state, false); }
void BM_PreferencesGtkGl(benchmark::State& state) { RunGtkPreferences(state, "gl"); }
void BM_PreferencesGtkCairo(benchmark::State& state) { RunGtkPreferences(state, "cairo"); }

constexpr int kPrefsRuns = 15;
BENCHMARK(BM_PreferencesOursGl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPrefsRuns);
BENCHMARK(BM_PreferencesGtkGl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPrefsRuns);
BENCHMARK(BM_PreferencesOursCpu)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kPrefsRuns);
BENCHMARK(BM_PreferencesGtkCairo)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kPrefsRuns);

}  // namespace
