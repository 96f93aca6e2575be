// Mip level 3 of a loaded 24-megapixel image: the first request derives levels 1 to 3 and
// converts level 3; the second is answered from the store's cache and makes no bitmap at all
// (the "bitmaps_made" counter counts what the bitmap factory made inside the timed loop).
#include "ImagingBackEnd.h"
#include "qxBackEnd.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "SysObj.h"
#include "qxImage.h"
#include <benchmark/benchmark.h>
#include <atomic>

namespace {

using namespace kov;

constexpr int32_t kStoreBenchWidth = 6000, kStoreBenchHeight = 4000;  // 24 megapixels

// A photo as a decoder delivers it: 24 bits a pixel.
TSysBitmap* StoreBenchPhoto()
{
    static TRef<TSysBitmap> photo = [] {
        TRef<TSysBitmap> b = CreateSysBitmap(kStoreBenchWidth, kStoreBenchHeight, R8G8B8);
        uint32_t seed = 7;
        for (int32_t y = 0; y < kStoreBenchHeight; ++y) {
            uint8_t* row = b->ScanLine(y);
            for (int32_t i = 0; i < kStoreBenchWidth * 3; ++i) {
                seed = seed * 1103515245u + 12345u;
                row[i] = uint8_t(seed >> 16);
            }
        }
        return b;
    }();
    return photo.Get();
}

std::atomic<int64_t> gStoreBenchMade{0};
TRef<TBitmap> StoreBenchCountingFactory(int32_t w, int32_t h, TPixelFormat* f, TBitmapClass c,
                                        const TBitmap* s, const TBitmapProgress& p)
{
    ++gStoreBenchMade;
    return LibraryBitmapFactory(w, h, f, c, s, p);
}

// Counts the factory's bitmaps while it lives.
struct TStoreBenchCount {
    TStoreBenchCount() { gStoreBenchMade = 0; }
    TBackEndScope<TImagingBackEnd> BackEnd{ImagingBackEnd(),
                                           {.CreateBitmap = &StoreBenchCountingFactory}};
};

void BM_MipLevel3FirstCall(benchmark::State& state)
{
    TSysBitmap* photo = StoreBenchPhoto();
    int64_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = New<TWrapperBitmapStore>(u"photo.jpg", photo, false, TLoadCallback());
        TStoreBenchCount count;
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->GetMipBitmap(3, A8R8G8B8, nullptr));
        state.PauseTiming();
        made += gStoreBenchMade;
        store.Reset();
        state.ResumeTiming();
    }
    state.counters["bitmaps_made"] =
        benchmark::Counter(double(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MipLevel3FirstCall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MipLevel3SecondCall(benchmark::State& state)
{
    auto store = New<TWrapperBitmapStore>(u"photo.jpg", StoreBenchPhoto(), false, TLoadCallback());
    store->GetMipBitmap(3, A8R8G8B8, nullptr);
    TStoreBenchCount count;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->GetMipBitmap(3, A8R8G8B8, nullptr));
    state.counters["bitmaps_made"] =
        benchmark::Counter(double(gStoreBenchMade), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MipLevel3SecondCall)->Unit(benchmark::kNanosecond);

}  // namespace
