// The soft drop shadow against pixman.
//
// Ours: TShadowProducer.Produce of a 2000 x 1500 silhouette (an A8R8G8B8 picture, alpha 255
// inside a ring of discs, 0 elsewhere) at size 30: the mask on a canvas 78 pixels larger on
// every side, shrunk by the radius 31 with the B-spline kernel, enlarged again and coloured
// into a new A8R8G8B8 image.
// Peer: pixman's separable convolution (a Gaussian of 63 taps, radius 31 = 3 sigma), one pass
// along the rows and one along the columns, of the same A8 mask, already on its canvas, into
// an A8 picture of that size.
// The peer is given the easier job: it starts from the mask and writes one byte a pixel.
#include "DropShadow.h"
#include "SysObj.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kov;

constexpr int32_t kShadowW = 2000, kShadowH = 1500;
constexpr double kShadowSize = 30;
constexpr int32_t kShadowRadius = 31;
constexpr int32_t kShadowMargin = 78;  // ceil(2.5 x radius)

bool Inside(int32_t x, int32_t y)
{
    // A ring of discs around a large disc: curved edges in every direction.
    auto disc = [&](double cx, double cy, double r) {
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
    if (disc(1000, 750, 450))
        return true;
    for (int i = 0; i < 12; ++i) {
        const double a = i * 3.14159265358979 / 6;
        if (disc(1000 + 620 * std::cos(a), 750 + 560 * std::sin(a), 110))
            return true;
    }
    return false;
}

TRef<TImage> Silhouette()
{
    auto b = New<TDirectBitmap>(kShadowW, kShadowH, A8R8G8B8);
    for (int32_t y = 0; y < kShadowH; ++y) {
        uint8_t* p = b->Row(y);
        for (int32_t x = 0; x < kShadowW; ++x, p += 4) {
            const uint8_t a = Inside(x, y) ? 255 : 0;
            p[0] = p[1] = p[2] = a / 2;
            p[3] = a;
        }
    }
    return CreateImageFromBitmap(b.Get(), true, u"silhouette");
}

void BM_ShadowProduce(benchmark::State& state)
{
    TRef<TImage> source = Silhouette();
    auto producer = New<TShadowProducer>(TShadowProgress{});
    producer->Size = kShadowSize;
    producer->Colour = 0xC0000000;
    for (auto _ : state) {
        TRef<TImage> shadow = producer->Produce(*source);
        if (!shadow)
            state.SkipWithError("no shadow");
        benchmark::DoNotOptimize(shadow.Get());
    }
}
BENCHMARK(BM_ShadowProduce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadowPixmanGaussian(benchmark::State& state)
{
    const int32_t w = kShadowW + 2 * kShadowMargin, h = kShadowH + 2 * kShadowMargin;
    const int32_t stride = (w + 3) & ~3;
    std::vector<uint8_t> mask(size_t(stride) * size_t(h), 0);
    std::vector<uint8_t> out(mask.size(), 0);
    for (int32_t y = 0; y < kShadowH; ++y)
        for (int32_t x = 0; x < kShadowW; ++x)
            mask[size_t(y + kShadowMargin) * size_t(stride) + size_t(x + kShadowMargin)] =
                Inside(x, y) ? 255 : 0;

    // Two 1-D kernels (width, height, phase bits x and y: none, then the x and the y taps),
    // applied one after the other: pixman's filter would otherwise take all 63 x 63 taps of
    // the product at every pixel.
    const int32_t taps = 2 * kShadowRadius + 1;
    const double sigma = kShadowRadius / 3.0;
    std::vector<double> g(static_cast<size_t>(taps));
    double sum = 0;
    for (int32_t i = 0; i < taps; ++i) {
        const double d = i - kShadowRadius;
        g[size_t(i)] = std::exp(-d * d / (2 * sigma * sigma));
        sum += g[size_t(i)];
    }
    auto kernel = [&](bool across) {
        std::vector<pixman_fixed_t> params{pixman_int_to_fixed(across ? taps : 1),
                                           pixman_int_to_fixed(across ? 1 : taps),
                                           pixman_int_to_fixed(0), pixman_int_to_fixed(0)};
        if (!across)
            params.push_back(pixman_fixed_1);
        for (double v : g)
            params.push_back(pixman_double_to_fixed(v / sum));
        if (across)
            params.push_back(pixman_fixed_1);
        return params;
    };
    const std::vector<pixman_fixed_t> rowKernel = kernel(true), columnKernel = kernel(false);

    std::vector<uint8_t> between(mask.size(), 0);
    auto image = [&](std::vector<uint8_t>& bytes) {
        return pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(bytes.data()),
                                        stride);
    };
    pixman_image_t* src = image(mask);
    pixman_image_t* mid = image(between);
    pixman_image_t* dst = image(out);
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, rowKernel.data(),
                            int(rowKernel.size()));
    pixman_image_set_filter(mid, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, columnKernel.data(),
                            int(columnKernel.size()));
    auto run = [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, mid, 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_composite32(PIXMAN_OP_SRC, mid, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    };
    run();
    // The filter must really have blurred: the disc's edge is soft now.
    const uint8_t edge = out[size_t(750 + kShadowMargin) * size_t(stride) +
                             size_t(550 + kShadowMargin)];
    if (edge == 0 || edge == 255) {
        state.SkipWithError("pixman did not convolve");
    } else {
        for (auto _ : state) {
            run();
            benchmark::DoNotOptimize(out.data());
        }
    }
    pixman_image_unref(src);
    pixman_image_unref(mid);
    pixman_image_unref(dst);
}
BENCHMARK(BM_ShadowPixmanGaussian)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
