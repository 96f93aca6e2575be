// Calls posted from four threads to the main thread: the application's loop against a plain
// mutex-guarded deque handed to a waiting consumer.
#include "qxApplication.h"
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kPostingThreads = 4;
constexpr int kCalls = 1000000;

struct TCounter {
    int Count = 0;
    void Call(void*, int32_t value, kov::TRefObject*)
    {
        benchmark::DoNotOptimize(value);
        if (++Count == kCalls)
            kov::Application->Terminate();
    }
};

void BM_PostCallToOwnerLoop(benchmark::State& state)
{
    // As in the programs, which run without the live-object list.
    const bool listed = kov::LiveObjectListOn();
    kov::SetLiveObjectList(false);
    for (auto _ : state) {
        kov::CreateApplicationProc();
        TCounter counter;
        const kov::TCallMethod method(&counter, &TCounter::Call);
        std::vector<std::thread> posters;
        for (int t = 0; t < kPostingThreads; ++t) {
            posters.emplace_back([&method] {
                for (int i = 0; i < kCalls / kPostingThreads; ++i)
                    kov::Application->PostCall(method, nullptr, i, nullptr);
            });
        }
        kov::Application->Run();
        for (auto& p : posters)
            p.join();
        kov::Free(kov::Application);
    }
    kov::SetLiveObjectList(listed);
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_PostCallToOwnerLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: what a plain hand-off of the same calls costs.
struct TPlainCall {
    void (*Code)(void*, int32_t);
    void* Data;
    int32_t Value;
};

void PlainCall(void* data, int32_t value)
{
    benchmark::DoNotOptimize(value);
    ++*static_cast<int*>(data);
}

void BM_MutexDequeHandOff(benchmark::State& state)
{
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable posted;
        std::deque<TPlainCall> queue;
        int count = 0;
        std::vector<std::thread> posters;
        for (int t = 0; t < kPostingThreads; ++t) {
            posters.emplace_back([&] {
                for (int i = 0; i < kCalls / kPostingThreads; ++i) {
                    {
                        std::lock_guard guard(lock);
                        queue.push_back({&PlainCall, &count, i});
                    }
                    posted.notify_one();
                }
            });
        }
        while (count < kCalls) {
            TPlainCall call;
            {
                std::unique_lock guard(lock);
                posted.wait(guard, [&] { return !queue.empty(); });
                call = queue.front();
                queue.pop_front();
            }
            call.Code(call.Data, call.Value);
        }
        for (auto& p : posters)
            p.join();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_MutexDequeHandOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
