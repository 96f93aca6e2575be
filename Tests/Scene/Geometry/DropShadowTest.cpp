// Tests of the drop shadow: sizes, the contour table, the resampler against a double-precision
// reference, bad sizes.
#include "DropShadow.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kov {
namespace {

// Makes a w x h bitmap in which every byte is 0x40 except the last byte of each pixel, which is
// alpha.
TRef<TDirectBitmap> Filled(int32_t w, int32_t h, TPixelFormat* format, uint8_t alpha)
{
    auto b = New<TDirectBitmap>(w, h, format);
    const int32_t bpp = b->BytesPerPixel();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b->Row(y) + x * bpp;
            for (int32_t i = 0; i < bpp; ++i)
                p[i] = 0x40;
            // Set after the loop so that it overwrites the filler. In A8R8G8B8 this is byte 3; in
            // A8 it is the pixel's only byte, so the filler vanishes entirely.
            p[bpp - 1] = alpha;
        }
    return b;
}

// A source size and shadow size with the expected results. Margin is added on each side, so the
// canvas and the mask are W + 2 * Margin by H + 2 * Margin.
struct TSizeCase {
    int32_t W, H;
    double Size;
    int32_t Margin, SmallW, SmallH;
    const char* Why;
};
// The radius is size + 1 and the margin ceil(2.5 * radius). The small sizes fit canvas / radius
// rounded to nearest, plus one: for the first row 116 x 66 over 3 gives 39 + 1 and 22 + 1; for the
// last, 158 over 31 gives 5 + 1.
constexpr TSizeCase kSizes[] = {
    {100, 50, 2, 8, 40, 23, "radius 3: margin ceil(7.5)"},
    {100, 50, 0, 3, 107, 57, "size 0: radius 1, small one larger than the canvas"},
    {100, 50, -7, 3, 107, 57, "a radius below 0 counts as 1"},
    {2, 2, 30, 78, 6, 6, "tiny source, large radius"},
};

TEST(DropShadow, SizesOfCanvasSmallAndMask)
{
    for (const TSizeCase& c : kSizes) {
        SCOPED_TRACE(c.Why);
        auto ds = New<TDropShadow>(TShadowProgress{});
        ds->SetSize(c.Size);
        // GetSize returns the number as it was set, even -7, although the radius used for building
        // is then 1.
        EXPECT_EQ(ds->GetSize(), c.Size);
        auto src = Filled(c.W, c.H, A8R8G8B8, 255);
        ASSERT_TRUE(ds->Build(*src));
        EXPECT_EQ(ds->Margin(), c.Margin);
        EXPECT_EQ(ds->Mask()->Width(), c.W + 2 * c.Margin);
        EXPECT_EQ(ds->Mask()->Height(), c.H + 2 * c.Margin);
        EXPECT_EQ(ds->Small()->Width(), c.SmallW);
        EXPECT_EQ(ds->Small()->Height(), c.SmallH);
    }
}

TEST(DropShadow, CreateIsSizeTwoWithTheLinearContour)
{
    auto ds = New<TDropShadow>(TShadowProgress{});
    EXPECT_EQ(ds->Radius(), 3);
    EXPECT_EQ(ds->Curve.PresetIndex, 0);
}

// Repeats the enlarging step by hand from the small bitmap and demands the same pixels. Had Build
// looked values up in the zeroed table, its mask would be empty and differ.
TEST(DropShadow, LinearContourNeedsNoTable)
{
    auto ds = New<TDropShadow>(TShadowProgress{});
    // A stale table must not matter for the identity contour.
    ds->Curve.Table.fill(0);
    auto src = Filled(30, 20, A8, 255);
    ASSERT_TRUE(ds->Build(*src));
    auto again = New<TDirectBitmap>(ds->Mask()->Width(), ds->Mask()->Height(), A8);
    const TResampleFilterInfo* f = FindResampleFilter("B-Spline");
    // Enlarges by the radius with the B-spline and its support of 2, into a bitmap of the mask's
    // size; the match below holds only while Build uses the same kernel and scale.
    Resample(*ds->Small(), *again, f->Filter, 2.0f, ds->Radius(), nullptr, {}, {});
    // Guards against a hollow match: two bitmaps that are zero throughout would also compare
    // equal.
    bool some = false;
    for (int32_t y = 0; y < again->Height(); ++y)
        for (int32_t x = 0; x < again->Width(); ++x) {
            ASSERT_EQ(again->Row(y)[x], ds->Mask()->Row(y)[x]) << x << "," << y;
            some = some || again->Row(y)[x] != 0;
        }
    EXPECT_TRUE(some);
    // The middle of a 30 x 20 opaque source stays opaque.
    EXPECT_EQ(ds->Mask()->Row(ds->Margin() + 10)[ds->Margin() + 15], 255);
}

// A source with alpha 0 still yields an image of full size with the shadow colour in every pixel;
// only the alpha is 0. The source's file name is carried over to the shadow.
TEST(DropShadow, TransparentSourceGivesAnInvisibleShadow)
{
    auto producer = New<TShadowProducer>(TShadowProgress{});
    producer->Colour = 0x80102030;
    producer->Size = 4;
    auto src = Filled(12, 9, A8R8G8B8, 0);
    TRef<TImage> image = CreateImageFromBitmap(src.Get(), true, u"Shadow: test");
    TRef<TImage> shadow = producer->Produce(*image);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->Params.FileName, u"Shadow: test");
    TBitmap* b = shadow->GetBitmap();
    // Read after Produce, since building is what sets the margin. Size 4 gives radius 5 and margin
    // ceil(12.5) = 13, so the shadow is 38 x 35.
    const int32_t m = producer->DropShadow().Margin();
    ASSERT_EQ(b->Width(), 12 + 2 * m);
    ASSERT_EQ(b->Height(), 9 + 2 * m);
    ASSERT_EQ(b->PixelFormat(), A8R8G8B8);
    std::vector<uint8_t> row(size_t(b->Width()) * 4);
    for (int32_t y = 0; y < b->Height(); ++y) {
        b->GetPixels(row, 0, 0, y, b->Width());
        for (int32_t x = 0; x < b->Width(); ++x) {
            // Bytes lie in the order blue, green, red, alpha, so the colour 0x80102030 reads back
            // as 0x30, 0x20, 0x10.
            ASSERT_EQ(row[size_t(x) * 4 + 0], 0x30);
            ASSERT_EQ(row[size_t(x) * 4 + 1], 0x20);
            ASSERT_EQ(row[size_t(x) * 4 + 2], 0x10);
            ASSERT_EQ(row[size_t(x) * 4 + 3], 0);
        }
    }
}

// The product is divided by 255 in integers and cut, not rounded: a mask value of 2 gives 200 * 2
// / 255 = 1, where rounding would give 2.
TEST(DropShadow, ShadowAlphaIsColourAlphaTimesMask)
{
    auto producer = New<TShadowProducer>(TShadowProgress{});
    producer->Colour = 0xC8000000;  // alpha 200
    producer->Size = 3;
    auto src = Filled(20, 20, A8R8G8B8, 255);
    TRef<TImage> image = CreateImageFromBitmap(src.Get(), true, u"x");
    TRef<TImage> shadow = producer->Produce(*image);
    ASSERT_TRUE(shadow);
    // Borrowed from the producer, which has to outlive the loop below.
    const TDirectBitmap& mask = *producer->DropShadow().Mask();
    TBitmap* b = shadow->GetBitmap();
    std::vector<uint8_t> row(size_t(b->Width()) * 4);
    for (int32_t y = 0; y < b->Height(); ++y) {
        b->GetPixels(row, 0, 0, y, b->Width());
        for (int32_t x = 0; x < b->Width(); ++x)
            ASSERT_EQ(row[size_t(x) * 4 + 3], 200 * mask.Row(y)[x] / 255);
    }
}

// R8G8B8 carries no alpha, so the whole 16 x 16 area counts as opaque whatever its pixels hold.
// The probe at margin + 8 is the middle of that area.
TEST(DropShadow, SourceWithoutAlphaCastsItsRectangle)
{
    auto producer = New<TShadowProducer>(TShadowProgress{});
    producer->Colour = 0xFF000000;
    auto src = New<TDirectBitmap>(16, 16, R8G8B8);
    TRef<TImage> image = CreateImageFromBitmap(src.Get(), true, u"x");
    TRef<TImage> shadow = producer->Produce(*image);
    ASSERT_TRUE(shadow);
    const int32_t m = producer->DropShadow().Margin();
    EXPECT_EQ(producer->DropShadow().Mask()->Row(m + 8)[m + 8], 255);
}

TEST(DropShadow, SizesNoBitmapCanHoldGiveNoImage)
{
    // Size 30000 gives radius 30001 and margin 75003, a canvas of 150106 pixels a side. For
    // -0.999999 the radius is about 0.000001 and still positive, so it is not raised to 1; the
    // canvas is only 102 wide, but dividing by the radius asks for about 102 million pixels a
    // side.
    const double sizes[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e12, 30000,
                            -0.999999};  // the last: a tiny radius makes a giant small bitmap
    auto src = Filled(100, 100, A8R8G8B8, 255);
    TRef<TImage> image = CreateImageFromBitmap(src.Get(), true, u"x");
    for (double s : sizes) {
        SCOPED_TRACE(s);
        // A new producer for each size, so the null mask checked below belongs to this failure and
        // not to an earlier run.
        auto producer = New<TShadowProducer>(TShadowProgress{});
        producer->Size = s;
        EXPECT_FALSE(producer->Produce(*image));
        EXPECT_EQ(producer->DropShadow().Mask(), nullptr);
    }
}

TEST(Resample, SourceBelowTwoPixelsFails)
{
    auto src = Filled(1, 10, A8, 255);
    auto dst = New<TDirectBitmap>(4, 4, A8);
    const TResampleFilterInfo* f = FindResampleFilter("B-Spline");
    // Caught by hand because EXPECT_THROW checks only the type, and here the message has to show
    // which assertion fired.
    try {
        Resample(*src, *dst, f->Filter, f->Support, 2.0, nullptr, {}, {});
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Source bitmap too small"), std::string::npos);
    }
    // At 4 x 4 this source is large enough, so what is refused is its four-byte format against an
    // A8 target.
    auto argb = Filled(4, 4, A8R8G8B8, 255);
    EXPECT_THROW(Resample(*argb, *dst, f->Filter, f->Support, 1.0, nullptr, {}, {}),
                 EAssertionFailed);
}

// Checks kernels at points with known values. B-Spline gives 2/3 at 0 and 1/6 at 1, so a pixel and
// its two neighbours add up to 1. Box counts 0.5 but not -0.5, so a sample midway between two
// centres is not counted twice.
TEST(Resample, KernelsMatchTheirFormulas)
{
    // The cases below name seven different kernels; a new one in the table fails here until this
    // number, and preferably the cases, are extended.
    ASSERT_EQ(ResampleFilters().size(), 7u);
    struct TKernelCase {
        const char* Name;
        float X, Want, Support;
    };
    const TKernelCase cases[] = {
        {"Box", 0.5f, 1, 0.5f},         {"Box", -0.5f, 0, 0.5f},
        {"Triangle", 0.25f, 0.75f, 1},  {"Hermite", 0.5f, 0.5f, 1},
        {"Bell", 1.0f, 0.125f, 1.5f},   {"B-Spline", 0, 2.0f / 3, 2},
        {"B-Spline", 1, 1.0f / 6, 2},   {"Lanczos3", 0, 1, 3},
        {"Lanczos3", 1, 0, 3},          {"Mitchell", 0, 16.0f / 18, 2},
        {"Mitchell", 2.5f, 0, 2},
    };
    for (const TKernelCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TResampleFilterInfo* f = FindResampleFilter(c.Name);
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f->Filter(c.X), c.Want, 1e-6);
        EXPECT_EQ(f->Support, c.Support);
    }
    EXPECT_EQ(FindResampleFilter("Gauss"), nullptr);
}

// The flag ends only the stage that is running; the next one still starts and calls back once.
// Four stages therefore give four calls, and Resample returns normally.
TEST(Resample, ProgressThatStopsEndsEveryStageAfterOneStep)
{
    auto src = Filled(20, 20, A8, 255);
    auto dst = New<TDirectBitmap>(10, 10, A8);
    int calls = 0;
    const TShadowProgress stop = [&](TRefObject*, bool& s) {
        ++calls;
        s = true;
    };
    const TResampleFilterInfo* f = FindResampleFilter("B-Spline");
    Resample(*src, *dst, f->Filter, f->Support, 0.5, nullptr, {}, stop);
    EXPECT_EQ(calls, 4);  // columns' weights, rows of the first pass, rows' weights, columns
}

// The two passes in double precision: the shrunken mask is 8-bit as in the real one; the
// contour is the curve table read with linear interpolation.
std::vector<double> ReferencePass(const std::vector<double>& src, int sw, int sh, int dw,
                                  int dh, double scale)
{
    // The cubic B-spline in two pieces, even in x. Both give 1/6 at x = 1, so they join without a
    // step, and the second falls to 0 at x = 2.
    auto kernel = [](double x) {
        x = std::fabs(x);
        if (x < 1)
            return 0.5 * x * x * x - x * x + 2.0 / 3.0;
        if (x < 2)
            return (2 - x) * (2 - x) * (2 - x) / 6;
        return 0.0;
    };
    // For each of dn output positions, lists the source indices it reads and their weights. An
    // index may appear twice after mirroring, which simply adds both weights.
    auto weights = [&](int dn, int sn) {
        std::vector<std::vector<std::pair<int, double>>> w(static_cast<size_t>(dn));
        // When shrinking, the kernel is stretched to cover the source: at scale 1/7 it reaches 14
        // pixels to each side. Its argument and its result are both multiplied by the scale, which
        // keeps the sum of the weights near 1.
        const double width = scale < 1 ? 2 / scale : 2;
        for (int i = 0; i < dn; ++i) {
            // Positions map without a half-pixel shift: at scale 1/7 output 3 is centred on source
            // pixel 21.
            const double c = i / scale;
            for (int j = int(std::floor(c - width)); j <= int(std::ceil(c + width)); ++j) {
                const double k = scale < 1 ? kernel((c - j) * scale) * scale : kernel(c - j);
                // Mirrors indices at the edges, differently at each end: -1 becomes 1, while sn
                // becomes sn - 1, so the last pixel is repeated and the first is not.
                int m = j < 0 ? -j : j;
                if (m >= sn)
                    m = 2 * sn - 1 - m;
                // A very small source can be overshot even after mirroring: with sn = 3, index 7
                // becomes -2 and is cut to 0.
                m = std::clamp(m, 0, sn - 1);
                if (k != 0)
                    w[size_t(i)].push_back({m, k});
            }
        }
        return w;
    };
    const auto wx = weights(dw, sw), wy = weights(dh, sh);
    // Holds the first pass, already dw wide but still sh high. It is cut to 0..255 before the
    // second pass, so overshoot does not carry over.
    std::vector<double> mid(size_t(dw) * size_t(sh));
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < dw; ++x) {
            double s = 0;
            for (auto [j, k] : wx[size_t(x)])
                s += src[size_t(y) * size_t(sw) + size_t(j)] * k;
            mid[size_t(y) * size_t(dw) + size_t(x)] = std::clamp(s, 0.0, 255.0);
        }
    std::vector<double> out(size_t(dw) * size_t(dh));
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            double s = 0;
            for (auto [j, k] : wy[size_t(y)])
                s += mid[size_t(j) * size_t(dw) + size_t(x)] * k;
            out[size_t(y) * size_t(dw) + size_t(x)] = std::clamp(s, 0.0, 255.0);
        }
    return out;
}

// Size 6 gives radius 7, margin 18, a canvas of 76 x 76 and a small bitmap of 12 x 12. The
// reference shrinks by 1/7, enlarges by 7 and applies the contour; the mask may differ from it by
// at most one level.
TEST(DropShadow, SquareFallOffFollowsADoublePrecisionReference)
{
    auto ds = New<TDropShadow>(TShadowProgress{});
    ds->SetSize(6);
    ds->Curve.SetPresetIndex(5);  // Gaussian
    auto src = Filled(40, 40, A8, 255);
    ASSERT_TRUE(ds->Build(*src));
    const int32_t m = ds->Margin();
    const int cw = 40 + 2 * m;
    std::vector<double> canvas(size_t(cw) * size_t(cw), 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            canvas[size_t(y + m) * size_t(cw) + size_t(x + m)] = 255;
    const int sw = ds->Small()->Width();
    std::vector<double> small = ReferencePass(canvas, cw, cw, sw, sw, 1 / ds->Radius());
    for (double& v : small)
        v = std::nearbyint(v);
    const std::vector<double> big = ReferencePass(small, sw, sw, cw, cw, ds->Radius());
    TCurvesData gauss;
    gauss.SetPresetIndex(5);
    int worst = 0;
    for (int y = 0; y < cw; ++y)
        for (int x = 0; x < cw; ++x) {
            const double v = big[size_t(y) * size_t(cw) + size_t(x)];
            // Stopping at 254 keeps p + 1 inside the table. A value of 255 gives p = 254 and t =
            // 1, which reads entry 255 alone; 100.25 mixes three quarters of entry 100 with one
            // quarter of entry 101.
            const int p = std::min(int(v), 254);
            const double t = v - p;
            const double want = gauss.Table[size_t(p)] * (1 - t) + gauss.Table[size_t(p + 1)] * t;
            const int d = std::abs(ds->Mask()->Row(y)[x] - int(std::nearbyint(want)));
            worst = std::max(worst, d);
        }
    EXPECT_LE(worst, 1);
    // The fall-off is there: the centre is full, the corner of the canvas empty.
    EXPECT_EQ(ds->Mask()->Row(cw / 2)[cw / 2], 255);
    EXPECT_EQ(ds->Mask()->Row(0)[0], 0);
}

}  // namespace
}  // namespace kov
