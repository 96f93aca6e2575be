// Shifting every slide of a long show later in time (the timeline's shift of the selection, with
// nothing selected), at three show lengths: the time per slide stays flat when the shift is
// linear. The floor: the same show's start times built once and every duration set again, the
// least any timing edit of every slide does.
#include "KovProject.h"
#include "ProgramTypes.h"
#include "qyTypes.h"
#include <benchmark/benchmark.h>

namespace kov {
namespace {

TRef<TKovProject> ShowOf(int64_t slides)
{
    auto p = New<TKovProject>();
    for (int64_t i = 0; i < slides; ++i)
        p->Slides->AddNew(false)->SetDuration(int32_t(3000 + (i % 7) * 500));
    return p;
}

void BM_ShiftAllSlides(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TRef<TKovProject> p = ShowOf(state.range(0));
        SetRandSeed(3);
        state.ResumeTiming();
        p->Slides->ShiftSelected(2000);
        benchmark::DoNotOptimize(p->Slides->GetShowLength());
        state.PauseTiming();
        p.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ShiftAllSlides)
    ->Unit(benchmark::kMillisecond)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(3);

void BM_ShiftFloor(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TRef<TKovProject> p = ShowOf(state.range(0));
        state.ResumeTiming();
        TSlides* s = p->Slides;
        s->BuildTimes();
        for (int32_t i = 0; i < s->GetCount(); ++i)
            s->GetItem(i)->SetDuration(s->Times[size_t(i) + 1] - s->Times[size_t(i)] + 1);
        benchmark::DoNotOptimize(s->GetShowLength());
        state.PauseTiming();
        p.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ShiftFloor)
    ->Unit(benchmark::kMillisecond)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(3);

}  // namespace
}  // namespace kov
