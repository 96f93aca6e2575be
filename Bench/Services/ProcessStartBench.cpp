// Starting processes and waiting for them: 500 starts of /bin/true one after another through
// RunProcess (a command line split, posix_spawn, waitpid), against xargs -n1 -P1 doing the same
// 500 starts (the time of the shell, seq and xargs themselves included, about one start more).
#include "winProcessUtils.h"
#include <benchmark/benchmark.h>

namespace {

using namespace kov;

constexpr int kStarts = 500;

void BM_WaitedStarts_RunProcess(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kStarts; ++i)
            if (!RunProcess(u"/bin/true", true))
                state.SkipWithError("/bin/true did not start");
    state.SetItemsProcessed(state.iterations() * kStarts);
}
BENCHMARK(BM_WaitedStarts_RunProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaitedStarts_XargsPeer(benchmark::State& state)
{
    for (auto _ : state)
        if (RunProcessAndWait({u"/bin/sh", u"-c", u"seq 500 | xargs -n1 -P1 /bin/true"}) != 0)
            state.SkipWithError("xargs failed");
    state.SetItemsProcessed(state.iterations() * kStarts);
}
BENCHMARK(BM_WaitedStarts_XargsPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
