// DropShadow - soft drop shadows of images and the separable resampler that blurs them.
#include "DropShadow.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace kov {

namespace {

// Of two source pixels at distances 0.5 and -0.5 from a destination centre only the first counts,
// so a tie never takes both.
float BoxFilter(float x) { return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f; }

float TriangleFilter(float x)
{
    x = std::fabs(x);
    return x < 1.0f ? 1.0f - x : 0.0f;
}

float HermiteFilter(float x)
{
    x = std::fabs(x);
    return x < 1.0f ? (2.0f * x - 3.0f) * x * x + 1.0f : 0.0f;
}

// The two pieces meet at 0.5, where both give 0.5, and the outer one falls to 0 at 1.5, so the
// weights have no jump.
float BellFilter(float x)
{
    x = std::fabs(x);
    if (x < 0.5f)
        return 0.75f - x * x;
    if (x < 1.5f) {
        const float t = x - 1.5f;
        return 0.5f * t * t;
    }
    return 0.0f;
}

// At whole distances the weights are 2/3 at 0 and 1/6 at 1 on either side, which sum to 1, and
// none is negative. The centre pixel keeps only 2/3 of its level, so this kernel softens even at
// scale 1; TDropShadow::Build gets its blur from that.
float BSplineFilter(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return 0.5f * x * x * x - x * x + 2.0f / 3.0f;
    if (x < 2.0f) {
        const float t = 2.0f - x;
        return t * t * t / 6.0f;
    }
    return 0.0f;
}

float Sinc(float x)
{
    // Avoids 0 / 0 where a source pixel lies exactly on the destination centre; the limit there is
    // 1.
    if (x == 0.0f)
        return 1.0f;
    x *= std::numbers::pi_v<float>;
    return std::sin(x) / x;
}

// Between 1 and 2 the weights are negative, so a sum near a hard edge can fall below 0 or pass
// 255. The clamps in Resample are needed for kernels like this one.
float Lanczos3Filter(float x)
{
    return std::fabs(x) < 3.0f ? Sinc(x) * Sinc(x / 3.0f) : 0.0f;
}

float MitchellFilter(float x)
{
    constexpr float B = 1.0f / 3.0f, C = 1.0f / 3.0f;
    x = std::fabs(x);
    const float x2 = x * x, x3 = x2 * x;
    if (x < 1.0f)
        return ((12 - 9 * B - 6 * C) * x3 + (-18 + 12 * B + 6 * C) * x2 + (6 - 2 * B)) / 6.0f;
    if (x < 2.0f)
        return ((-B - 6 * C) * x3 + (6 * B + 30 * C) * x2 + (-12 * B - 48 * C) * x +
                (8 * B + 24 * C)) / 6.0f;
    return 0.0f;
}

// Support has to reach to where the kernel becomes 0, because BuildContributors visits only source
// pixels within it; a smaller value would cut weights off.
constexpr TResampleFilterInfo kResampleFilters[] = {
    {"Box", &BoxFilter, 0.5f},
    {"Triangle", &TriangleFilter, 1.0f},
    {"Hermite", &HermiteFilter, 1.0f},
    {"Bell", &BellFilter, 1.5f},
    {"B-Spline", &BSplineFilter, 2.0f},
    {"Lanczos3", &Lanczos3Filter, 3.0f},
    {"Mitchell", &MitchellFilter, 2.0f},
};

// The weights that make one destination pixel.
struct TContributor {
    int32_t Index;
    float Weight;
};
using TContributors = std::vector<std::vector<TContributor>>;

// Source index mirrored at the ends; kept inside for filters wider than the source.
int32_t MirrorIndex(int64_t j, int32_t n)
{
    // With n = 10, -1 reads pixel 1 and 10 reads pixel 9. One reflection may still land outside a
    // tiny source: with n = 2, -5 becomes 5, then -2, and the final clamp gives 0.
    if (j < 0)
        j = -j;
    if (j >= n)
        j = 2 * int64_t(n) - 1 - j;
    return int32_t(std::clamp<int64_t>(j, 0, n - 1));
}

// Returns false when progress asked to stop.
bool BuildContributors(TContributors& out, int32_t dstCount, int32_t srcCount,
                       TResampleFilter filter, float support, double scale, TRefObject* sender,
                       const TShadowProgress& progress)
{
    // Every destination pixel gets its entry up front, so after a stop the pixels not reached have
    // empty lists and sum to 0.
    out.assign(size_t(dstCount), {});
    // When shrinking, the kernel is stretched over 1 / scale times as many source pixels and its
    // weights are multiplied by scale, so that they still sum to about 1. With support 2 and scale
    // 0.5, destination pixel 10 has its centre at 20 and gathers source pixels 16 to 24.
    const bool shrink = scale < 1;
    const double width = shrink ? support / scale : support;
    for (int32_t i = 0; i < dstCount; ++i) {
        const double centre = i / scale;
        const int64_t lo = int64_t(std::floor(centre - width));
        const int64_t hi = int64_t(std::ceil(centre + width));
        std::vector<TContributor>& c = out[size_t(i)];
        for (int64_t j = lo; j <= hi; ++j) {
            const float w = shrink ? filter(float((centre - double(j)) * scale)) * float(scale)
                                   : filter(float(centre - double(j)));
            if (w != 0.0f)
                c.push_back({MirrorIndex(j, srcCount), w});
        }
        if (progress) {
            bool stop = false;
            progress(sender, stop);
            if (stop)
                return false;
        }
    }
    return true;
}

// True means go on. The empty callback is tested first because calling an empty std::function
// throws.
bool AskProgress(const TShadowProgress& progress, TRefObject* sender)
{
    if (!progress)
        return true;
    bool stop = false;
    progress(sender, stop);
    return !stop;
}

// Whether a bitmap of w x h pixels of bytesPerPixel each is within the bitmap limits.
bool FitsBitmap(double w, double h, int32_t bytesPerPixel)
{
    // Working in double keeps the products from overflowing, so sizes too large for int32_t can be
    // tested before they are cast. A NaN size fails the first comparisons.
    return w >= 1 && h >= 1 && w * h <= double(kMaxBitmapPixels) &&
           w * bytesPerPixel <= double(kMaxBitmapRowBytes);
}

}  // namespace

std::span<const TResampleFilterInfo> ResampleFilters() { return kResampleFilters; }

const TResampleFilterInfo* FindResampleFilter(const char* name)
{
    for (const TResampleFilterInfo& f : kResampleFilters) {
        if (std::strcmp(f.Name, name) == 0)
            return &f;
    }
    return nullptr;
}

void Resample(const TBitmap& src, TDirectBitmap& dst, TResampleFilter filter, float support,
              double scale, TRefObject* sender, std::span<const uint8_t> lut,
              const TShadowProgress& progress)
{
    KOV_ASSERT(src.PixelFormat() == A8 && dst.PixelFormat() == A8);
    KOV_ASSERT_MSG(src.Width() >= 2 && src.Height() >= 2, "Source bitmap too small");
    KOV_ASSERT(std::isfinite(scale) && scale > 0);
    KOV_ASSERT(lut.empty() || lut.size() == 4096);
    const int32_t sw = src.Width(), sh = src.Height();
    const int32_t dw = dst.Width(), dh = dst.Height();

    // Horizontal: one 16-bit level per destination column and source row.
    TContributors contrib;
    // The result is not used: after a stop the remaining columns come out as 0 and the row loop
    // still runs, asking the callback again after each row.
    BuildContributors(contrib, dw, sw, filter, support, scale, sender, progress);
    std::vector<uint16_t> work(size_t(dw) * size_t(sh), 0);
    std::vector<uint8_t> row(static_cast<size_t>(sw));
    for (int32_t y = 0; y < sh; ++y) {
        src.GetPixels8(row, 0, 0, y, sw);
        uint16_t* out = work.data() + size_t(y) * size_t(dw);
        for (int32_t x = 0; x < dw; ++x) {
            float sum = 0;
            for (const TContributor& c : contrib[size_t(x)])
                sum += float(row[size_t(c.Index)]) * c.Weight;
            // Converting a float outside the range of the integer type is undefined, so the clamp
            // must come before the cast.
            sum = std::clamp(sum, 0.0f, 255.0f);
            // A level of 255 is stored as 65525, which fits 16 bits, and the vertical pass turns
            // it back into 255 (65525 * 0.0038910506 = 254.96). The finer steps keep the first
            // pass from rounding to 8 bits.
            out[x] = uint16_t(std::nearbyint(sum * 256.9607849f));
        }
        if (!AskProgress(progress, sender))
            break;
    }

    // Vertical: from the 16-bit levels into the destination.
    BuildContributors(contrib, dh, sh, filter, support, scale, sender, progress);
    // Going column by column makes a stop leave whole columns of dst unwritten; the weights depend
    // only on y and serve every column.
    for (int32_t x = 0; x < dw; ++x) {
        for (int32_t y = 0; y < dh; ++y) {
            float sum = 0;
            for (const TContributor& c : contrib[size_t(y)])
                sum += float(work[size_t(c.Index) * size_t(dw) + size_t(x)]) * c.Weight;
            sum = std::clamp(sum, 0.0f, 65535.0f);
            uint8_t v;
            // The clamp above bounds the index to 0 .. 4095. A sum of 32768 reads entry 2048.
            if (lut.empty())
                v = uint8_t(std::nearbyint(sum * 0.0038910506f));
            else
                v = lut[size_t(std::nearbyint(sum * 4095.0f / 65535.0f))];
            dst.Row(y)[x] = v;
        }
        if (!AskProgress(progress, sender))
            break;
    }
}

TDropShadow::TDropShadow(const TShadowProgress& progress) : FProgress(progress) { SetSize(2); }

void TDropShadow::Dispose()
{
    FSmall.Reset();
    FMask.Reset();
    TRefObject::Dispose();
}

int32_t TDropShadow::Margin() const
{
    double r = FRadius;
    if (!std::isfinite(r))
        return -1;
    // The same substitute is stored by Build, so both work with one radius. A radius of 3 gives
    // ceil(7.5) = 8. The limit is tested in double, before the cast could overflow.
    if (r <= 0)
        r = 1;
    const double m = std::ceil(2.5 * r);
    return m > double(kMaxBitmapRowBytes) ? -1 : int32_t(m);
}

// The alpha goes from source to canvas, from canvas to FSmall shrunk by the radius, and from
// FSmall to FMask enlarged by it. A 100 x 50 source with radius 3 has margin 8, a 116 x 66 canvas
// and a 40 x 23 small mask.
bool TDropShadow::Build(const TBitmap& source)
{
    const bool alphaOnly = source.PixelFormat() == A8;
    KOV_ASSERT(alphaOnly || source.PixelFormat() == A8R8G8B8);
    FSmall.Reset();
    FMask.Reset();
    const int32_t m = Margin();
    if (m < 0)
        return false;
    if (FRadius <= 0)
        FRadius = 1;
    const double r = FRadius;
    const double cw = double(source.Width()) + 2.0 * m;
    const double ch = double(source.Height()) + 2.0 * m;
    // The margin is at least 2.5 radii on each side, so the quotient is at least 5 and the small
    // mask always meets the 2 x 2 minimum Resample asserts.
    const double smallW = std::nearbyint(cw / r) + 1;
    const double smallH = std::nearbyint(ch / r) + 1;
    if (!FitsBitmap(cw, ch, 1) || !FitsBitmap(smallW, smallH, 1))
        return false;

    TRef<TDirectBitmap> canvas = New<TDirectBitmap>(int32_t(cw), int32_t(ch), A8);
    const int32_t bpp = alphaOnly ? 1 : 4;
    std::vector<uint8_t> row(size_t(source.Width()) * size_t(bpp));
    for (int32_t y = 0; y < source.Height(); ++y) {
        source.GetPixels(row, 0, 0, y, source.Width());
        uint8_t* out = canvas->Row(y + m) + m;
        // Alpha is the last byte of a pixel: offset 3 in A8R8G8B8, offset 0 in A8.
        for (int32_t x = 0; x < source.Width(); ++x)
            out[x] = row[size_t(x) * size_t(bpp) + size_t(bpp - 1)];
        // A stop ends only this copy. Both resamplings still run and Build still returns true, so
        // true does not mean the mask is complete.
        if (!AskProgress(FProgress, this))
            break;
    }

    FSmall = New<TDirectBitmap>(int32_t(smallW), int32_t(smallH), A8);
    FMask = New<TDirectBitmap>(int32_t(cw), int32_t(ch), A8);
    const TResampleFilterInfo* spline = FindResampleFilter("B-Spline");
    Resample(*canvas, *FSmall, spline->Filter, 2.0f, 1.0 / r, this, {}, FProgress);
    // The canvas is not read again, so its memory goes before the enlarging pass allocates its
    // work buffer.
    canvas.Reset();

    // The contour goes through a 12-bit table in the enlarging pass, not a pass of its own.
    std::vector<uint8_t> lut;
    if (Curve.PresetIndex != 0) {
        Curve.ComputeTable();
        lut.resize(4096);
        const float k = 0.0622710623f;  // 255 / 4095
        const float l = 16.0588226f;    // 4095 / 255
        // Each 12-bit level is interpolated between two neighbouring curve entries. Level 2048
        // lies at 127.53, so entry 127 gets weight 0.47 and entry 128 gets 0.53.
        for (int32_t i = 0; i < 4096; ++i) {
            const float fi = float(i);
            const int32_t p = int32_t(fi * k);
            const int32_t q = std::min(p + 1, 255);
            const float v = ((float(q) * l - fi) * float(Curve.Table[size_t(p)]) +
                             (fi - float(p) * l) * float(Curve.Table[size_t(q)])) * k;
            lut[size_t(i)] = uint8_t(std::clamp(std::nearbyint(v), 0.0f, 255.0f));
        }
    }
    Resample(*FSmall, *FMask, spline->Filter, 2.0f, r, this, lut, FProgress);
    return true;
}

// The callback sees two senders: the inner drop shadow while Build runs, and this producer while
// Produce colours the rows.
TShadowProducer::TShadowProducer(const TShadowProgress& progress)
    : FProgress(progress), FDropShadow(New<TDropShadow>(progress))
{
}

void TShadowProducer::Dispose()
{
    FDropShadow.Reset();
    TRefObject::Dispose();
}

TRef<TImage> TShadowProducer::Produce(const TImage& source)
{
    TBitmap* bitmap = source.GetBitmap();
    KOV_ASSERT(bitmap != nullptr);
    // Owns the converted copy while the raw bitmap pointer refers to it, so it must outlive the
    // Build call.
    TRef<TBitmap> converted;
    if (bitmap->PixelFormat() != A8R8G8B8) {
        converted = ConvertBitmap(bitmap, A8R8G8B8, BitmapClassOf<TDirectBitmap>(), {});
        KOV_ASSERT(converted);
        bitmap = converted.Get();
    }
    // Overwrites any size set directly through DropShadow().
    FDropShadow->SetSize(Size);
    if (!FDropShadow->Build(*bitmap))
        return {};
    const TDirectBitmap& mask = *FDropShadow->Mask();
    // Build tested the limits at one byte per pixel; the row is now four times as long.
    if (!FitsBitmap(mask.Width(), mask.Height(), 4))
        return {};
    TRef<TDirectBitmap> out = New<TDirectBitmap>(mask.Width(), mask.Height(), A8R8G8B8);
    const uint8_t b = uint8_t(Colour), g = uint8_t(Colour >> 8), r = uint8_t(Colour >> 16);
    const uint32_t a = Colour >> 24;
    for (int32_t y = 0; y < mask.Height(); ++y) {
        const uint8_t* in = mask.Row(y);
        uint8_t* px = out->Row(y);
        for (int32_t x = 0; x < mask.Width(); ++x, px += 4) {
            px[0] = b;
            px[1] = g;
            px[2] = r;
            // Only alpha follows the mask; the colour bytes are not multiplied by it. Alpha 128
            // over a mask level of 200 gives 25600 / 255, cut to 100.
            px[3] = uint8_t(a * in[x] / 255);
        }
        // After a stop the image is still created, from an output whose later rows were not
        // coloured.
        if (!AskProgress(FProgress, this))
            break;
    }
    return CreateImageFromBitmap(out.Get(), true, source.Params.FileName);
}

TDropShadowWrapper::TDropShadowWrapper(const TShadowProgress& progress)
    : FDropShadow(New<TDropShadow>(progress))
{
}

void TDropShadowWrapper::Dispose()
{
    FDropShadow.Reset();
    TRefObject::Dispose();
}

}  // namespace kov
