// Affine drawing (rotated by 30 degrees and scaled by 0.9, bilinear) of a 4-megapixel picture
// against pixman's bilinear affine composite of the same picture, placement and formats in the
// same run: ours must reach at least half of pixman's speed.
//   premultiplied "over": DrawAffine32 vs pixman OVER, a8r8g8b8 onto a8r8g8b8
//   24-bit: the block drawer (TBilinearDrawer) vs pixman SRC, r8g8b8 onto r8g8b8
#include "Dev3DMath.h"
#include "SysAffineDraw.h"
#include "SysBilinearDrawer.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxAffineUtils.h"
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <cmath>
#include <numbers>

namespace {

using namespace kov;

constexpr int32_t kAffineSide = 2048;  // 4 megapixels

// The placement: the picture turned by 30 degrees about the destination's centre, scaled 0.9.
struct TAffineBenchPlacement {
    double OX, OY, AX, AY, BX, BY;
};
TAffineBenchPlacement AffineBenchPlacement()
{
    const double r = 30 * std::numbers::pi / 180, s = 0.9, half = kAffineSide / 2.0;
    const double ax = s * std::cos(r), ay = s * std::sin(r);
    const double bx = -ay, by = ax;
    // origin + half x (a + b) = centre
    return {half - half * (ax + bx), half - half * (ay + by), ax, ay, bx, by};
}

// A picture with smooth colours and a soft alpha edge, in the given format.
TRef<TSysBitmap> AffineBenchPicture(TPixelFormat* format)
{
    TRef<TSysBitmap> straight = CreateSysBitmap(kAffineSide, kAffineSide,
                                                format == R8G8B8 ? R8G8B8 : A8R8G8B8);
    const int32_t bytes = straight->BytesPerPixel();
    for (int32_t y = 0; y < kAffineSide; ++y) {
        uint8_t* row = straight->ScanLine(y);
        for (int32_t x = 0; x < kAffineSide; ++x) {
            uint8_t* p = row + x * bytes;
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(x ^ y);
            p[2] = uint8_t(y * 3);
            if (bytes == 4)
                p[3] = uint8_t(std::min(255, 8 * std::min({x, y, kAffineSide - 1 - x,
                                                             kAffineSide - 1 - y})));
        }
    }
    if (format == straight->PixelFormat())
        return straight;
    TRef<TSysBitmap> converted = CreateSysBitmap(kAffineSide, kAffineSide, format);
    converted->CopyFrom(straight.Get());
    return converted;
}

// Rows in one block, as pixman wants them; filled from a row-pointer bitmap.
struct TPixmanPicture {
    std::vector<uint32_t> Bits;
    pixman_image_t* Image = nullptr;
    TPixmanPicture(const TSysBitmap* from, pixman_format_code_t format)
    {
        const int32_t bytes = from->BytesPerPixel();
        const int32_t stride = (kAffineSide * bytes + 3) / 4 * 4;
        Bits.assign(size_t(stride) / 4 * kAffineSide, 0);
        auto* base = reinterpret_cast<uint8_t*>(Bits.data());
        for (int32_t y = 0; y < kAffineSide; ++y)
            std::copy_n(from->ScanLine(y), kAffineSide * bytes, base + size_t(y) * size_t(stride));
        Image = pixman_image_create_bits(format, kAffineSide, kAffineSide, Bits.data(), stride);
    }
    ~TPixmanPicture() { pixman_image_unref(Image); }
};

// pixman maps destination points to source points: the inverse of the placement.
void PixmanPlace(pixman_image_t* source)
{
    const TAffineBenchPlacement p = AffineBenchPlacement();
    const double det = p.AX * p.BY - p.BX * p.AY;
    const double a = p.BY / det, b = -p.BX / det, c = -p.AY / det, d = p.AX / det;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(a);
    t.matrix[0][1] = pixman_double_to_fixed(b);
    t.matrix[0][2] = pixman_double_to_fixed(-(a * p.OX + b * p.OY));
    t.matrix[1][0] = pixman_double_to_fixed(c);
    t.matrix[1][1] = pixman_double_to_fixed(d);
    t.matrix[1][2] = pixman_double_to_fixed(-(c * p.OX + d * p.OY));
    pixman_image_set_transform(source, &t);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_NONE);
}

void AffineBenchCounters(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kAffineSide * kAffineSide);
}

void AffineOverBench(benchmark::State& state, bool simd)
{
    TRef<TSysBitmap> source = AffineBenchPicture(A8r8g8b8);
    TRef<TSysBitmap> dest = CreateSysBitmap(kAffineSide, kAffineSide, A8r8g8b8);
    const TAffineBenchPlacement p = AffineBenchPlacement();
    TAffineQuad quad;
    InitAffineQuad(quad, kAffineSide, kAffineSide, MakePointF(float(p.OX), float(p.OY)),
                   MakeVec2F(float(p.AX), float(p.AY)), MakeVec2F(float(p.BX), float(p.BY)));
    SetAffineDrawSimd(simd);
    for (auto _ : state) {
        DrawAffine32(quad, dest.Get(), source.Get(), {0, 0, kAffineSide, kAffineSide}, 255);
        benchmark::ClobberMemory();
    }
    SetAffineDrawSimd(true);
    AffineBenchCounters(state);
}

void BM_AffineOverDrawAffine32(benchmark::State& state)
{
    AffineOverBench(state, true);
}
BENCHMARK(BM_AffineOverDrawAffine32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without the vector loop, for processors that lack it.
void BM_AffineOverDrawAffine32Portable(benchmark::State& state)
{
    AffineOverBench(state, false);
}
BENCHMARK(BM_AffineOverDrawAffine32Portable)->Unit(benchmark::kMillisecond)->UseRealTime();

// pixman's composite of the picture in our format (its pixman twin) onto a blank one.
void PixmanBench(benchmark::State& state, TPixelFormat* format, pixman_format_code_t twin,
                 pixman_op_t op)
{
    TRef<TSysBitmap> picture = AffineBenchPicture(format);
    TPixmanPicture source(picture.Get(), twin);
    TRef<TSysBitmap> blank = CreateSysBitmap(kAffineSide, kAffineSide, format);
    TPixmanPicture dest(blank.Get(), twin);
    PixmanPlace(source.Image);
    for (auto _ : state) {
        pixman_image_composite32(op, source.Image, nullptr, dest.Image, 0, 0, 0, 0, 0, 0,
                                 kAffineSide, kAffineSide);
        benchmark::ClobberMemory();
    }
    AffineBenchCounters(state);
}

void BM_AffineOverPixman(benchmark::State& state)
{
    PixmanBench(state, A8r8g8b8, PIXMAN_a8r8g8b8, PIXMAN_OP_OVER);
}
BENCHMARK(BM_AffineOverPixman)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Affine24BilinearDrawer(benchmark::State& state)
{
    TRef<TSysBitmap> source = AffineBenchPicture(R8G8B8);
    TRef<TSysBitmap> dest = CreateSysBitmap(kAffineSide, kAffineSide, R8G8B8);
    const TAffineBenchPlacement p = AffineBenchPlacement();
    auto drawer = New<TBilinearDrawer>(8, 8);
    drawer->SetImage(source.Get(), false);
    drawer->SetTransform({0, 0, kAffineSide, kAffineSide}, MakePointF(float(p.OX), float(p.OY)),
                         MakeVec2F(float(p.AX), float(p.AY)), MakeVec2F(float(p.BX), float(p.BY)));
    for (auto _ : state) {
        drawer->Draw(dest.Get());
        benchmark::ClobberMemory();
    }
    AffineBenchCounters(state);
}
BENCHMARK(BM_Affine24BilinearDrawer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Affine24Pixman(benchmark::State& state)
{
    PixmanBench(state, R8G8B8, PIXMAN_r8g8b8, PIXMAN_OP_SRC);
}
BENCHMARK(BM_Affine24Pixman)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
