// Start to the first painted form: a fresh process showing a service form of 200 styled
// buttons, against a GTK 4 program showing 200 buttons, on the X server the benchmark runs
// under (run it on Xvfb: Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_gui
// --benchmark_filter=FormStart). Each iteration starts the program and waits for its exit,
// which comes right after its first paint. The CPU draw surface is set beside GTK's cairo
// renderer, the GL drawer beside its GL renderer ("gl": GTK 4.8
// knows no "ngl" and would fall back to its default).
#include "FormStartRows.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <initializer_list>
#include <spawn.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace kov_bench_form_start {

bool StartsWithAny(const std::string& entry, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (entry.rfind(name, 0) == 0)
            return true;
    return false;
}

// Starts the program (argv[0] is its path) with the benchmark's environment less the
// settings this run chooses itself, and waits for its exit. The benchmark's main names SDL's
// offscreen driver for its own windows; a child inheriting it next to a second
// SDL_VIDEODRIVER entry took the first one and never showed a window, so it never painted.
// No session bus runs under Xvfb: both sides are told not to look for one (nor for the
// accessibility bus), else each start waits on the failed lookups.
bool RunProgram(const std::vector<const char*>& args, const char* renderer,
                std::initializer_list<const char*> extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!StartsWithAny(*e, {"GSK_RENDERER=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=",
                                "DBUS_SESSION_BUS_ADDRESS=", "NO_AT_BRIDGE=", "GTK_A11Y="}))
            env.push_back(*e);
    if (renderer)
        env.push_back(std::string("GSK_RENDERER=") + renderer);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    env.push_back("NO_AT_BRIDGE=1");
    env.push_back("GTK_A11Y=none");
    for (const char* e : extraEnv)
        env.push_back(e);
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    const char* program = args.front();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void FreshStarts(benchmark::State& state, const std::vector<const char*>& args,
                 const char* renderer)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    static std::set<std::string> warmed;  // the file cache, warmed once a row
    std::string key = renderer ? renderer : "";
    for (const char* a : args)
        key += std::string(a) + "\n";
    if (warmed.insert(key).second)
        RunProgram(args, renderer, {});
    for (auto _ : state)
        if (!RunProgram(args, renderer, {}))
            state.SkipWithError("the program failed");
}

}  // namespace kov_bench_form_start

namespace {

using kov_bench_form_start::FreshStarts;

void BM_FormStartCpu(benchmark::State& state)
{
    FreshStarts(state, KOV_FORM_ONCE, "cpu", nullptr);
}
void BM_FormStartGtkCairo(benchmark::State& state)
{
    FreshStarts(state, KOV_GTK_ONCE, nullptr, "cairo");
}
void BM_FormStartGl(benchmark::State& state)
{
    FreshStarts(state, KOV_FORM_ONCE, "gl", nullptr);
}
void BM_FormStartGtkGl(benchmark::State& state)
{
    FreshStarts(state, KOV_GTK_ONCE, nullptr, "gl");
}
BENCHMARK(BM_FormStartCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FormStartGtkCairo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FormStartGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FormStartGtkGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
