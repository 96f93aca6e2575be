// Painting a ten-minute clip's waveform across a 1920-pixel row at ten zoom levels (each level
// twice the one before, the first fitting the clip into the row): our tiles (peak reduction
// from the fitting level of the peak map, then the tile pictures), against a raw minimum and
// maximum loop over the peak map's sample bytes for the same columns, in the same run. The
// peak map is made once from a sox-made WAV.
#include "qxImage.h"
#include "qxKovWaveForm.h"
#include "qxWaveCache.h"
#include "WaveMapper.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace kov;

constexpr int32_t kRowWidth = 1920;
constexpr double kClipMs = 600000;

const std::u16string& WaveTilesBenchMap()
{
    static const std::u16string map = [] {
        const std::filesystem::path d =
            std::filesystem::temp_directory_path() / "kov-wavetiles-bench";
        std::filesystem::create_directories(d);
        const std::filesystem::path wmc = d / "ten.wmc";
        if (!std::filesystem::exists(wmc)) {
            const std::string wav = (d / "ten.wav").string();
            if (std::system(("sox -n -r 22050 -c 1 -b 16 '" + wav +
                             "' synth 600 sine 220 pinknoise vol 0.3 >/dev/null 2>&1")
                                .c_str()) != 0 ||
                !TWaveMapper::BuildFile((d / "ten.wav").u16string(), wmc.u16string(), {}))
                std::fprintf(stderr, "wave tiles bench: the peak map could not be made\n");
            std::filesystem::remove(wav);
        }
        return wmc.u16string();
    }();
    return map;
}

double ZoomOf(int32_t level)
{
    return kRowWidth / kClipMs * double(1 << level);
}

void BM_WaveTilesPaint(benchmark::State& state)
{
    auto reader = New<TWaveMapReader>(WaveTilesBenchMap());
    if (!reader->IsOpen()) {
        state.SkipWithError("no peak map");
        return;
    }
    int64_t columns = 0;
    for (auto _ : state) {
        for (int32_t level = 0; level < 10; ++level) {
            auto data = New<TWaveFormData>();
            data->Source = New<TWaveLocator>();
            data->Map = reader;
            data->UpdateTiles(0, kRowWidth, ZoomOf(level));
            for (int32_t i = 0; i < data->TileCount; ++i)
                benchmark::DoNotOptimize(data->Tiles[size_t(i)]->GetImage(60, 0xFF3080C0, false));
            columns += int64_t(data->TileCount) * kWaveTileWidth;
        }
    }
    state.counters["columns"] = benchmark::Counter(double(columns), benchmark::Counter::kIsRate);
}

// The same columns straight from the sample bytes: every sample a column covers is visited.
void BM_RawMinMaxLoop(benchmark::State& state)
{
    TWaveMapper map;
    int64_t area = 0;
    if (!map.Open(WaveTilesBenchMap(), area)) {
        state.SkipWithError("no peak map");
        return;
    }
    std::vector<uint8_t> out(size_t(kRowWidth) * 2);
    for (auto _ : state) {
        for (int32_t level = 0; level < 10; ++level) {
            const double samplesPerPixel = 44.1 / ZoomOf(level);
            for (int32_t x = 0; x < kRowWidth; ++x) {
                const int64_t from = int64_t(x * samplesPerPixel);
                const int32_t n = std::max(1, int32_t((x + 1) * samplesPerPixel) - int32_t(from));
                std::span<const int8_t> mins, maxs;
                int8_t lo = 127, hi = -128;
                if (map.GetPeaks(mins, maxs, from * 2, n, 0))
                    for (size_t i = 0; i < mins.size(); ++i) {
                        lo = std::min(lo, mins[i]);
                        hi = std::max(hi, maxs[i]);
                    }
                out[size_t(2 * x)] = uint8_t(lo + 128);
                out[size_t(2 * x + 1)] = uint8_t(hi + 128);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}

BENCHMARK(BM_WaveTilesPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawMinMaxLoop)->Unit(benchmark::kMillisecond);

}  // namespace
