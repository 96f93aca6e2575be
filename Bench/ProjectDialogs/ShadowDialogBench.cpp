// Call to the first painted frame of the drop-shadow dialog with 50 presets in its list: ours
// against a GTK 4 dialog of the same widgets, on the X server the benchmark runs under (run it
// on Xvfb: Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_projectdialogs). GTK draws
// with cairo beside our CPU surface and with its GL renderer beside our GL drawer. Each program
// opens the dialog kRuns + 1 times in one process and reports each call's time; the first,
// which loads fonts and builds caches, is left out.
#include "KovShadowStore.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

constexpr int kShadowRuns = 20;

// "apr_shadows.ini" with 50 presets, written once per process.
std::string PresetsFile()
{
    static std::string file;
    if (!file.empty())
        return file;
    file = "/tmp/kov_bench_shadows_" + std::to_string(getpid()) + ".ini";
    auto list = kov::New<kov::TDSPresetList>();
    for (int i = 0; i < 50; ++i) {
        kov::TDSPresetParams p;
        p.Color = 0x80202020;
        p.Angle = i * 7;
        p.Curve.SetPresetIndex(i % 10);
        list->Save(u"Preset " + kov::IntToStr(i + 1), p, [] { return true; });
    }
    list->SaveToFile(kov::UTF8ToUnicode(file));
    return file;
}

std::vector<double> ShadowTimes(const std::string& command, const char* renderer)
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

void ShadowRow(benchmark::State& state, const std::string& program, const std::string& args,
               const char* renderer)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    std::vector<double> t =
        ShadowTimes(program + " " + std::to_string(kShadowRuns + 1) + " " + args, renderer);
    if (t.size() != size_t(kShadowRuns + 1)) {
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

void BM_ShadowDialogOurs(benchmark::State& state)
{
    ShadowRow(state, KOV_SHADOW_DIALOG_ONCE, PresetsFile(), nullptr);
}
void BM_ShadowDialogOursCpu(benchmark::State& state)
{
    ShadowRow(state, KOV_SHADOW_DIALOG_ONCE, PresetsFile() + " cpu", nullptr);
}
void BM_ShadowDialogGtkGl(benchmark::State& state)
{
    ShadowRow(state, KOV_GTK_SHADOW_ONCE, "", "gl");
}
void BM_ShadowDialogGtkCairo(benchmark::State& state)
{
    ShadowRow(state, KOV_GTK_SHADOW_ONCE, "", "cairo");
}

}  // namespace

BENCHMARK(BM_ShadowDialogOurs)->UseManualTime()->Iterations(kShadowRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowDialogOursCpu)->UseManualTime()->Iterations(kShadowRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowDialogGtkGl)->UseManualTime()->Iterations(kShadowRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowDialogGtkCairo)->UseManualTime()->Iterations(kShadowRuns)->Unit(benchmark::kMillisecond);
