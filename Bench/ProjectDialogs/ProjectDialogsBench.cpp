// Call to the first painted frame of each project option dialog: the drop-shadow dialog with 50
// presets in its list, the navigation-bar page with its bar, the comment-font page with its
// preview, the custom-dialogs page over three dialogs and the project options dialog (about a
// hundred rows on seven tabs, a 20-item soundtrack; against a GtkNotebook of the same widgets); ours against a GTK 4 dialog of the
// same widgets, on the X server the benchmark runs under (run it on Xvfb:
// Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_projectdialogs). GTK draws with cairo
// beside our CPU surface and with its GL renderer beside our GL drawer. Each program opens the
// dialog kRuns + 1 times in one process and reports each call's time; the first, which loads
// fonts and builds caches, is left out.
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

constexpr int kDialogRuns = 20;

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

std::vector<double> DialogTimes(const std::string& command, const char* renderer)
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

// One row: program opens dialog (shadow, navbar, font or dialogs) with args after its count.
void DialogRow(benchmark::State& state, const std::string& program, const char* dialog,
               const std::string& args, const char* renderer)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    std::vector<double> t =
        DialogTimes(program + " " + dialog + " " + std::to_string(kDialogRuns + 1) + " " + args,
                    renderer);
    if (t.size() != size_t(kDialogRuns + 1)) {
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

// Ours on the GL drawer and on the CPU surface, GTK with its GL renderer and with cairo.
void Ours(benchmark::State& state, const char* dialog)
{
    DialogRow(state, KOV_PROJECT_DIALOG_ONCE, dialog, PresetsFile(), nullptr);
}
void OursCpu(benchmark::State& state, const char* dialog)
{
    DialogRow(state, KOV_PROJECT_DIALOG_ONCE, dialog, PresetsFile() + " cpu", nullptr);
}
void GtkGl(benchmark::State& state, const char* dialog)
{
    DialogRow(state, KOV_GTK_PROJECT_DIALOG_ONCE, dialog, "", "gl");
}
void GtkCairo(benchmark::State& state, const char* dialog)
{
    DialogRow(state, KOV_GTK_PROJECT_DIALOG_ONCE, dialog, "", "cairo");
}

}  // namespace

#define KOV_DIALOG_ROWS(Name, dialog)                                                          \
    BENCHMARK_CAPTURE(Ours, Name, dialog)                                                      \
        ->UseManualTime()                                                                      \
        ->Iterations(kDialogRuns)                                                              \
        ->Unit(benchmark::kMillisecond);                                                       \
    BENCHMARK_CAPTURE(OursCpu, Name, dialog)                                                   \
        ->UseManualTime()                                                                      \
        ->Iterations(kDialogRuns)                                                              \
        ->Unit(benchmark::kMillisecond);                                                       \
    BENCHMARK_CAPTURE(GtkGl, Name, dialog)                                                     \
        ->UseManualTime()                                                                      \
        ->Iterations(kDialogRuns)                                                              \
        ->Unit(benchmark::kMillisecond);                                                       \
    BENCHMARK_CAPTURE(GtkCairo, Name, dialog)                                                  \
        ->UseManualTime()                                                                      \
        ->Iterations(kDialogRuns)                                                              \
        ->Unit(benchmark::kMillisecond)

KOV_DIALOG_ROWS(ShadowDialog, "shadow");
KOV_DIALOG_ROWS(NavBarPage, "navbar");
KOV_DIALOG_ROWS(CommentFontPage, "font");
KOV_DIALOG_ROWS(CustomDialogsPage, "dialogs");
KOV_DIALOG_ROWS(ProjectOptions, "options");
