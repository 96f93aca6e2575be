// Calls posted from four threads to the main thread: the application's loop against a plain
// mutex-guarded deque handed to a waiting consumer. Beside the wall time each row gives the
// processor time of the consuming thread (ConsumerCPUms) and of the whole process
// (ProcessCPUms), per round: a consumer that polled instead of sleeping would show there.
#include "BaseBackEnd.h"
#include "qxApplication.h"
#include "qxTimer2.h"
#include <benchmark/benchmark.h>
#include <time.h>
#include <chrono>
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
    void Tally(void*, int32_t value, kov::TRefObject*)
    {
        benchmark::DoNotOptimize(value);
        ++Count;
    }
};

double CPUms(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Sums the consumer's (this thread's) and the process's processor time over the rounds.
class TCPUCounters {
public:
    TCPUCounters() : FThread(CPUms(CLOCK_THREAD_CPUTIME_ID)), FProcess(CPUms(CLOCK_PROCESS_CPUTIME_ID)) {}
    void Report(benchmark::State& state) const
    {
        const double rounds = double(state.iterations());
        state.counters["ConsumerCPUms"] = (CPUms(CLOCK_THREAD_CPUTIME_ID) - FThread) / rounds;
        state.counters["ProcessCPUms"] = (CPUms(CLOCK_PROCESS_CPUTIME_ID) - FProcess) / rounds;
    }

private:
    double FThread;
    double FProcess;
};

void PostCallRound()
{
    kov::CreateApplication();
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

void BM_PostCallToOwnerLoop(benchmark::State& state)
{
    // As in the programs, which run without the live-object list.
    const bool listed = kov::LiveObjectListOn();
    kov::SetLiveObjectList(false);
    PostCallRound();  // warm-up: the first touch of fresh memory is not what is measured
    const TCPUCounters cpu;
    for (auto _ : state)
        PostCallRound();
    cpu.Report(state);
    kov::SetLiveObjectList(listed);
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_PostCallToOwnerLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: the same calls (method, data, value, object) handed over in a plain
// mutex-guarded deque to a consumer that waits on a condition variable.
struct TPlainCall {
    kov::TCallMethod Method;
    void* Data;
    int32_t Value;
    kov::TRefObject* Obj;
};

void HandOffRound()
{
    std::mutex lock;
    std::condition_variable posted;
    std::deque<TPlainCall> queue;
    TCounter counter;
    const kov::TCallMethod method(&counter, &TCounter::Tally);
    std::vector<std::thread> posters;
    for (int t = 0; t < kPostingThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kCalls / kPostingThreads; ++i) {
                {
                    std::lock_guard guard(lock);
                    queue.push_back({method, nullptr, i, nullptr});
                }
                posted.notify_one();
            }
        });
    }
    while (counter.Count < kCalls) {
        TPlainCall call;
        {
            std::unique_lock guard(lock);
            posted.wait(guard, [&] { return !queue.empty(); });
            call = queue.front();
            queue.pop_front();
        }
        call.Method(call.Data, call.Value, call.Obj);
    }
    for (auto& p : posters)
        p.join();
}

void BM_MutexDequeHandOff(benchmark::State& state)
{
    HandOffRound();  // warm-up, as above
    const TCPUCounters cpu;
    for (auto _ : state)
        HandOffRound();
    cpu.Report(state);
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_MutexDequeHandOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// An idle loop with a timer due every 10 ms, for 300 ms: the consumer should sleep between
// ticks, so its processor time stays near zero; one that polled would burn the whole span.
constexpr int kIdleMs = 300;
constexpr int kTickMs = 10;

int IdleLoopRound()
{
    kov::CreateApplication();
    int ticks = 0;
    auto onTick = [&ticks](kov::TRefObject*) { ++ticks; };
    kov::TCustomTimer* timer = kov::BaseBackEnd().CreateTimer();
    timer->SetInterval(kTickMs);
    timer->SetOnTimer(kov::TNotifyMethod::Of(onTick));
    timer->SetEnabled(true);
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
        kov::Application->Terminate();
    });
    kov::Application->Run();
    stopper.join();
    kov::Free(timer);
    kov::Free(kov::Application);
    return ticks;
}

void BM_OwnerLoopIdleWithTimer(benchmark::State& state)
{
    const TCPUCounters cpu;
    int ticks = 0;
    for (auto _ : state)
        ticks += IdleLoopRound();
    cpu.Report(state);
    state.counters["Ticks"] = double(ticks) / double(state.iterations());
}
BENCHMARK(BM_OwnerLoopIdleWithTimer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer: a consumer that waits on a condition variable with the next tick as its limit.
int IdleWaitRound()
{
    std::mutex lock;
    std::condition_variable posted;
    bool quit = false;
    int ticks = 0;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
        std::lock_guard guard(lock);
        quit = true;
        posted.notify_one();
    });
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTickMs);
    std::unique_lock guard(lock);
    while (!quit) {
        if (!posted.wait_until(guard, due, [&] { return quit; })) {
            ++ticks;
            due += std::chrono::milliseconds(kTickMs);
        }
    }
    guard.unlock();
    stopper.join();
    return ticks;
}

void BM_ConditionWaitIdleWithTimer(benchmark::State& state)
{
    const TCPUCounters cpu;
    int ticks = 0;
    for (auto _ : state)
        ticks += IdleWaitRound();
    cpu.Report(state);
    state.counters["Ticks"] = double(ticks) / double(state.iterations());
}
BENCHMARK(BM_ConditionWaitIdleWithTimer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
