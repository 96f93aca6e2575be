// Streams against the C library and the standard containers on the work loaders do: reading a
// whole file at once or in small pieces, and typed values into and out of memory.
#include "qxStream.h"
#include "qyFileStream.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kov;

constexpr size_t kBenchFileBytes = 20u << 20;  // the size of a large project file
constexpr int32_t kSmallRead = 4096;
constexpr int32_t kTypedValues = 1 << 20;

// A 20 MB file in the temporary folder, made once and removed at exit.
const std::string& BenchFile()
{
    static const std::string name = [] {
        std::string n = (std::filesystem::temp_directory_path() / "kov-stream-bench.bin").string();
        std::vector<char> data(kBenchFileBytes);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 31 + (i >> 12));
        FILE* f = std::fopen(n.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        std::atexit([] { std::remove((std::filesystem::temp_directory_path() /
                                      "kov-stream-bench.bin").c_str()); });
        return n;
    }();
    return name;
}

UnicodeString BenchFile16()
{
    const std::string& n = BenchFile();
    return UnicodeString(n.begin(), n.end());
}

void BM_FileStreamReadWhole(benchmark::State& state)
{
    const UnicodeString name = BenchFile16();
    std::vector<uint8_t> buffer(kBenchFileBytes);
    for (auto _ : state) {
        auto f = OpenFileStreamRead(name);
        const int32_t got = f->Read(buffer, int32_t(f->GetSize()));
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchFileBytes));
}
BENCHMARK(BM_FileStreamReadWhole)->Unit(benchmark::kMillisecond);

void BM_StdioReadWhole(benchmark::State& state)
{
    const std::string& name = BenchFile();
    std::vector<uint8_t> buffer(kBenchFileBytes);
    for (auto _ : state) {
        FILE* f = std::fopen(name.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        const size_t got = std::fread(buffer.data(), 1, size_t(size), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchFileBytes));
}
BENCHMARK(BM_StdioReadWhole)->Unit(benchmark::kMillisecond);

void BM_FileStreamReadSmallPieces(benchmark::State& state)
{
    const UnicodeString name = BenchFile16();
    uint8_t buffer[kSmallRead];
    for (auto _ : state) {
        auto f = OpenFileStreamRead(name);
        int64_t total = 0;
        while (const int32_t got = f->Read(buffer, kSmallRead))
            total += got;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchFileBytes));
}
BENCHMARK(BM_FileStreamReadSmallPieces)->Unit(benchmark::kMillisecond);

void BM_StdioReadSmallPieces(benchmark::State& state)
{
    const std::string& name = BenchFile();
    uint8_t buffer[kSmallRead];
    for (auto _ : state) {
        FILE* f = std::fopen(name.c_str(), "rb");
        int64_t total = 0;
        while (const size_t got = std::fread(buffer, 1, kSmallRead, f))
            total += int64_t(got);
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBenchFileBytes));
}
BENCHMARK(BM_StdioReadSmallPieces)->Unit(benchmark::kMillisecond);

// glibc hands out blocks at or above its mmap threshold as fresh pages, and raises the
// threshold to the size of each such block freed. A row whose last block equals the threshold
// then pays for fresh pages in every iteration, and which row that is depends on the rows run
// before. One large block freed up front (below glibc's 32 MB ceiling for the threshold) puts both rows' blocks below the threshold, so each
// measures its appends, not the kernel.
void SettleAllocator()
{
    void* p = std::malloc(size_t(16) << 20);
    benchmark::DoNotOptimize(p);
    std::free(p);
}

void BM_MemoryStreamTypedWrites(benchmark::State& state)
{
    SettleAllocator();
    for (auto _ : state) {
        auto s = New<TMemoryStream>();
        for (int32_t i = 0; i < kTypedValues; ++i)
            s->WriteInteger(i);
        benchmark::DoNotOptimize(s->Data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTypedValues);
}
BENCHMARK(BM_MemoryStreamTypedWrites)->Unit(benchmark::kMillisecond);

void BM_VectorTypedWrites(benchmark::State& state)
{
    SettleAllocator();
    for (auto _ : state) {
        std::vector<uint8_t> v;
        for (int32_t i = 0; i < kTypedValues; ++i) {
            const uint8_t b[4] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), uint8_t(i >> 24)};
            v.insert(v.end(), b, b + 4);
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTypedValues);
}
BENCHMARK(BM_VectorTypedWrites)->Unit(benchmark::kMillisecond);

void BM_MemoryStreamTypedReads(benchmark::State& state)
{
    auto s = New<TMemoryStream>();
    for (int32_t i = 0; i < kTypedValues; ++i)
        s->WriteInteger(i);
    for (auto _ : state) {
        s->SetPosition(0);
        int64_t sum = 0;
        for (int32_t i = 0; i < kTypedValues; ++i)
            sum += s->ReadInteger();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTypedValues);
}
BENCHMARK(BM_MemoryStreamTypedReads)->Unit(benchmark::kMillisecond);

void BM_VectorTypedReads(benchmark::State& state)
{
    std::vector<uint8_t> v(size_t(kTypedValues) * 4);
    for (int32_t i = 0; i < kTypedValues; ++i)
        std::memcpy(v.data() + 4 * size_t(i), &i, 4);
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t pos = 0; pos + 4 <= v.size(); pos += 4) {
            int32_t x;
            std::memcpy(&x, v.data() + pos, 4);
            sum += x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTypedValues);
}
BENCHMARK(BM_VectorTypedReads)->Unit(benchmark::kMillisecond);

}  // namespace
