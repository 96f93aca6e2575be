// One million calls posted from four threads to the main thread through the SDL application's
// loop, against a raw SDL_PushEvent / SDL_WaitEvent loop carrying the same calls (offscreen
// driver).
#include "SDLApplication.h"
#include "qxApplication.h"
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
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

void SDLAppRound()
{
    kov::CreateApplication();
    if (!dynamic_cast<kov::TSDLApplication*>(kov::Application))
        throw std::runtime_error("no SDL application: SDL video did not start");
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

void BM_SDLApplicationPostCall(benchmark::State& state)
{
    // As in the programs, which run without the live-object list.
    const bool listed = kov::LiveObjectListOn();
    kov::SetLiveObjectList(false);
    SDLAppRound();  // warm-up
    for (auto _ : state)
        SDLAppRound();
    kov::SetLiveObjectList(listed);
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_SDLApplicationPostCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: each call (its method in data1, its value in code) is an SDL user event, pushed by
// the posting thread and taken by SDL_WaitEvent on the main thread. SDL's queue holds 65535
// events: a poster whose push is refused tries again.
void RawSDLRound(uint32_t eventType)
{
    TCounter counter;
    const kov::TCallMethod method(&counter, &TCounter::Tally);
    std::vector<std::thread> posters;
    for (int t = 0; t < kPostingThreads; ++t) {
        posters.emplace_back([&method, eventType] {
            for (int i = 0; i < kCalls / kPostingThreads; ++i) {
                SDL_Event e{};
                e.type = eventType;
                e.user.code = i;
                e.user.data1 = const_cast<kov::TCallMethod*>(&method);
                while (SDL_PushEvent(&e) < 0)
                    std::this_thread::yield();
            }
        });
    }
    SDL_Event e;
    while (counter.Count < kCalls && SDL_WaitEvent(&e)) {
        if (e.type != eventType)
            continue;
        (*static_cast<kov::TCallMethod*>(e.user.data1))(nullptr, e.user.code, nullptr);
    }
    for (auto& p : posters)
        p.join();
}

void BM_RawSDLPushWait(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video did not start");
        return;
    }
    const uint32_t type = SDL_RegisterEvents(1);
    RawSDLRound(type);  // warm-up
    for (auto _ : state)
        RawSDLRound(type);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_RawSDLPushWait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
