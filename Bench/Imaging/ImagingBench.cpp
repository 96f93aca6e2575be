// Converting and halving a 24-megapixel image against memcpy of the same bytes in the same run:
// both must reach at least half of memcpy's speed.
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysPixelFormat.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kBenchWidth = 6000, kBenchHeight = 4000;  // 24 megapixels
constexpr size_t kBenchBytes = size_t(kBenchWidth) * kBenchHeight * 4;

TSysBitmap* BenchSource()
{
    static TRef<TSysBitmap> source = [] {
        TRef<TSysBitmap> b = CreateSysBitmap(kBenchWidth, kBenchHeight, A8R8G8B8);
        uint32_t seed = 1;
        for (int32_t y = 0; y < kBenchHeight; ++y) {
            uint8_t* row = b->ScanLine(y);
            for (int32_t i = 0; i < kBenchWidth * 4; ++i) {
                seed = seed * 1103515245u + 12345u;
                row[i] = uint8_t(seed >> 16);
            }
        }
        return b;
    }();
    return source.Get();
}

// The peer: the same 96 MB moved by memcpy, from one block into another.
void BM_Memcpy24MP(benchmark::State& state)
{
    std::vector<uint8_t> from(kBenchBytes, 1), to(kBenchBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBenchBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchBytes));
}
BENCHMARK(BM_Memcpy24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole-bitmap copy between two 32-bit formats: the byte shuffler (red and blue swapped).
void ConvertBench(benchmark::State& state, TPixelFormat* to)
{
    TSysBitmap* source = BenchSource();
    TRef<TSysBitmap> dest = CreateSysBitmap(kBenchWidth, kBenchHeight, to);
    for (auto _ : state) {
        dest->CopyFrom(source);
        benchmark::DoNotOptimize(dest->ScanLine(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchBytes));
}

void BM_Convert24MP_ARGBToABGR(benchmark::State& state)
{
    ConvertBench(state, A8B8G8R8);
}
BENCHMARK(BM_Convert24MP_ARGBToABGR)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Convert24MP_Premultiply(benchmark::State& state)
{
    ConvertBench(state, A8r8g8b8);
}
BENCHMARK(BM_Convert24MP_Premultiply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Convert24MP_Unpremultiply(benchmark::State& state)
{
    TSysBitmap* source = BenchSource();
    TRef<TSysBitmap> premul = CreateSysBitmap(kBenchWidth, kBenchHeight, A8r8g8b8);
    premul->CopyFrom(source);
    TRef<TSysBitmap> dest = CreateSysBitmap(kBenchWidth, kBenchHeight, A8R8G8B8);
    for (auto _ : state) {
        dest->CopyFrom(premul.Get());
        benchmark::DoNotOptimize(dest->ScanLine(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchBytes));
}
BENCHMARK(BM_Convert24MP_Unpremultiply)->Unit(benchmark::kMillisecond)->UseRealTime();

// Halving to the next mip level; bytes counted are the source's, as for memcpy.
void BM_Halve24MP(benchmark::State& state)
{
    TSysBitmap* source = BenchSource();
    TRef<TSysBitmap> dest = CreateSysBitmap(kBenchWidth / 2, kBenchHeight / 2, A8R8G8B8);
    for (auto _ : state) {
        HalveBitmap32(source, dest.Get());
        benchmark::DoNotOptimize(dest->ScanLine(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchBytes));
}
BENCHMARK(BM_Halve24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
