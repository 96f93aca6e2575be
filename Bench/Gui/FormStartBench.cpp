// Start to the first painted form: a fresh process showing a service form of 200 styled
// buttons, against a GTK 4 program showing 200 buttons, on the X server the benchmark runs
// under (run it on Xvfb: Tests/RunOnXvfb.sh "-screen 0 1280x1024x24" kov_bench_gui
// --benchmark_filter=FormStart). Each iteration starts the program and waits for its exit,
// which comes right after its first paint. The CPU draw surface is set beside GTK's cairo
// renderer, the GL drawer beside its ngl renderer.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

bool RunOnce(const char* program, const char* arg, const char* renderer)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("GSK_RENDERER=", 0) != 0)
            env.push_back(*e);
    if (renderer)
        env.push_back(std::string("GSK_RENDERER=") + renderer);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program)};
    if (arg)
        argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Rows(benchmark::State& state, const char* program, const char* arg, const char* renderer)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    RunOnce(program, arg, renderer);  // warm the file cache
    for (auto _ : state)
        if (!RunOnce(program, arg, renderer))
            state.SkipWithError("the program failed");
}

void BM_FormStartCpu(benchmark::State& state)
{
    Rows(state, KOV_FORM_ONCE, "cpu", nullptr);
}
void BM_FormStartGtkCairo(benchmark::State& state)
{
    Rows(state, KOV_GTK_ONCE, nullptr, "cairo");
}
void BM_FormStartGl(benchmark::State& state)
{
    Rows(state, KOV_FORM_ONCE, "gl", nullptr);
}
void BM_FormStartGtkNgl(benchmark::State& state)
{
    Rows(state, KOV_GTK_ONCE, nullptr, "ngl");
}
BENCHMARK(BM_FormStartCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FormStartGtkCairo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FormStartGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FormStartGtkNgl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
