// Decoded frames into texture planes and bitmaps, against swscale doing the same on the same
// frame in the same run.
//
// Planes: a 1920 x 1080 NV12 frame (what hardware decoders give) split into Y, U and V planes
// by our loop, against sws_scale from NV12 to YUV420P into a buffer. Bitmap: a 12-megapixel
// YUV420P frame (a decoded photo) into a 32-bit bitmap, ours by the BT.601 converter's arithmetic
// (vector loop, and the portable loop for reference), against sws_scale from YUV420P to BGRA.
#include "FFMpegApi.h"
#include "FFMpegDll2.h"
#include "FFMpegUtils2.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

using namespace kov;

// A frame of w x h in format with a smooth, noisy picture in every plane.
struct TBenchFrame {
    AVFrame* F = nullptr;
    std::vector<uint8_t> Buffer;
    TBenchFrame(AVPixelFormat format, int w, int h)
    {
        F = FF.av_frame_alloc();
        F->format = format;
        F->width = w;
        F->height = h;
        Buffer.resize(size_t(FF.av_image_get_buffer_size(format, w, h, 64)) + 64);
        FF.av_image_fill_arrays(F->data, F->linesize, Buffer.data(), format, w, h, 64);
        uint32_t seed = 777;
        for (uint8_t& b : Buffer) {
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(64 + ((seed >> 16) & 127));
        }
    }
    ~TBenchFrame() { FF.av_frame_free(&F); }
};

void BM_PlanesFromNV12_Ours(benchmark::State& state)
{
    if (!LoadFFMpeg(0)) {
        state.SkipWithError("no FFmpeg");
        return;
    }
    TBenchFrame f(AV_PIX_FMT_NV12, 1920, 1080);
    TYUVPlaneSet planes;
    planes.Init(1920, 1080);
    TRef<TFFVideoFormatConvertor> conv;
    for (auto _ : state)
        benchmark::DoNotOptimize(AVFrame2Tex(planes, f.F, AV_PIX_FMT_NV12, conv));
}
BENCHMARK(BM_PlanesFromNV12_Ours)->Unit(benchmark::kMillisecond);

void BM_PlanesFromNV12_Swscale(benchmark::State& state)
{
    if (!LoadFFMpeg(0)) {
        state.SkipWithError("no FFmpeg");
        return;
    }
    TBenchFrame f(AV_PIX_FMT_NV12, 1920, 1080);
    TRef<TFFVideoFormatConvertor> conv = New<TFFVideoFormatConvertor>(AV_PIX_FMT_YUV420P,
                                                                      SWS_BICUBIC);
    conv->SetSize(1920, 1080);
    for (auto _ : state)
        benchmark::DoNotOptimize(conv->Convert(f.F, AV_PIX_FMT_NV12));
}
BENCHMARK(BM_PlanesFromNV12_Swscale)->Unit(benchmark::kMillisecond);

constexpr int kBitmapBenchWidth = 4032, kBitmapBenchHeight = 3024;  // 12 megapixels

void BM_Bitmap32FromYUV420P_Ours(benchmark::State& state)
{
    if (!LoadFFMpeg(0)) {
        state.SkipWithError("no FFmpeg");
        return;
    }
    TBenchFrame f(AV_PIX_FMT_YUV420P, kBitmapBenchWidth, kBitmapBenchHeight);
    TRef<TSysBitmap> b = CreateSysBitmap(kBitmapBenchWidth, kBitmapBenchHeight, A8R8G8B8);
    TRef<TFFVideoFormatConvertor> conv;
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameToBitmap32(b.Get(), f.F, AV_PIX_FMT_YUV420P, conv));
}
BENCHMARK(BM_Bitmap32FromYUV420P_Ours)->Unit(benchmark::kMillisecond);

void BM_Bitmap32FromYUV420P_OursPortable(benchmark::State& state)
{
    if (!LoadFFMpeg(0)) {
        state.SkipWithError("no FFmpeg");
        return;
    }
    TBenchFrame f(AV_PIX_FMT_YUV420P, kBitmapBenchWidth, kBitmapBenchHeight);
    TRef<TSysBitmap> b = CreateSysBitmap(kBitmapBenchWidth, kBitmapBenchHeight, A8R8G8B8);
    TRef<TFFVideoFormatConvertor> conv;
    SetFrameBitmapSimd(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameToBitmap32(b.Get(), f.F, AV_PIX_FMT_YUV420P, conv));
    SetFrameBitmapSimd(true);
}
BENCHMARK(BM_Bitmap32FromYUV420P_OursPortable)->Unit(benchmark::kMillisecond);

void BM_Bitmap32FromYUV420P_Swscale(benchmark::State& state)
{
    if (!LoadFFMpeg(0)) {
        state.SkipWithError("no FFmpeg");
        return;
    }
    TBenchFrame f(AV_PIX_FMT_YUV420P, kBitmapBenchWidth, kBitmapBenchHeight);
    TRef<TFFVideoFormatConvertor> conv = New<TFFVideoFormatConvertor>(AV_PIX_FMT_BGRA,
                                                                      SWS_BICUBIC);
    conv->SetSize(kBitmapBenchWidth, kBitmapBenchHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(conv->Convert(f.F, AV_PIX_FMT_YUV420P));
}
BENCHMARK(BM_Bitmap32FromYUV420P_Swscale)->Unit(benchmark::kMillisecond);

}  // namespace
