// The blur filters: the round blur's pass plan, its picture against a CPU model of the same
// passes, edge extension, the directional kinds against golden pictures, and hostile radii.
#include "SceneBlurFilters.h"
#include "SceneTestUtil.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace kov::test {
namespace {

TEST(BlurPassPlan, RadiiGiveTheirPassesAndStrengths)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct TCase {
        double R;
        bool Mix;
        double T;  // mix amount, or the last pair's strength
        int Full, Spacing;
    };
    const TCase cases[] = {
        {0.5, true, 0.499995, 0, 1},
        {0.00001, true, 0, 0, 1},
        // Below the fade's start the item stays sharp, not the half-resolution copy.
        {0.000009, true, 0, 0, 1},
        {0, true, 0, 0, 1},
        {-3, true, 0, 0, 1},
        {nan, true, 0, 0, 1},
        {0.999999, true, 0.999999, 0, 1},
        {1, false, 0, 0, 1},
        {4, false, 0.5, 0, 1},
        {7, false, 1, 0, 1},
        {14, false, 1, 1, 2},
        {21, false, 0.5849625, 2, 4},
        {28, false, 1, 2, 4},
        // Spacings past any target are not planned: the passes stop growing.
        {1e30, false, 1, 15, 1 << 15},
        {inf, false, 1, 15, 1 << 15},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.R);
        const TBlurPassPlan p = PlanBlurPasses(c.R);
        EXPECT_EQ(p.Mix, c.Mix);
        EXPECT_NEAR(c.Mix ? p.MixT : p.LastStrength, c.T, 1e-6);
        if (!c.Mix) {
            EXPECT_EQ(p.FullPasses, c.Full);
            EXPECT_EQ(p.LastSpacing, c.Spacing);
        }
    }
    float w[4];
    BlurKernelWeights(1, w);
    EXPECT_NEAR(2 * (w[0] + w[1] + w[2]) + w[3], 1.0, 1e-6);
    BlurKernelWeights(0, w);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[3], 1);
}

// A premultiplied float picture (B, G, R, A in 0..255) with clamped reads.
struct TPlane {
    int W = 0, H = 0;
    std::vector<float> P;
    TPlane(int w, int h) : W(w), H(h), P(size_t(w) * h * 4, 0.0f) {}
    float* At(int x, int y) { return &P[(size_t(std::clamp(y, 0, H - 1)) * W + std::clamp(x, 0, W - 1)) * 4]; }
    void Round()
    {
        for (float& v : P)
            v = std::round(v);
    }
};

// The round blur's passes on the CPU: the item's 2 x 2 averages at P in the half target,
// 7-tap pairs at doubling spacing, the last vertical pass read bilinearly at twice the size.
TPlane CpuRoundBlur(const TSysBitmap* src, const TRect& r, int halfW, int halfH, double R,
                    int outW, int outH)
{
    TPlane h(halfW, halfH), t(halfW, halfH);
    const int ax = (halfW - r.Width() / 2) / 2, ay = (halfH - r.Height() / 2) / 2;
    for (int y = 0; y < r.Height() / 2; ++y)
        for (int x = 0; x < r.Width() / 2; ++x) {
            float* d = h.At(ax + x, ay + y);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const TPix p = PixelAt(src, r.Left + 2 * x + dx, r.Top + 2 * y + dy);
                    d[0] += p.B / 4.0f, d[1] += p.G / 4.0f, d[2] += p.R / 4.0f, d[3] += p.A / 4.0f;
                }
        }
    h.Round();
    auto pass = [](TPlane& s, TPlane& d, int m, bool vertical, double strength, bool round) {
        float w[4];
        BlurKernelWeights(strength, w);
        const float k[7] = {w[0], w[1], w[2], w[3], w[2], w[1], w[0]};
        for (int y = 0; y < s.H; ++y)
            for (int x = 0; x < s.W; ++x) {
                float* o = d.At(x, y);
                for (int c = 0; c < 4; ++c) {
                    float sum = 0;
                    for (int i = -3; i <= 3; ++i)
                        sum += k[i + 3] * (vertical ? s.At(x, y + i * m) : s.At(x + i * m, y))[c];
                    o[c] = round ? std::round(sum) : sum;
                }
            }
    };
    const TBlurPassPlan plan = PlanBlurPasses(R);
    int m = 1;
    for (int i = 0; i < plan.FullPasses; ++i, m *= 2) {
        pass(h, t, m, false, 1, true);
        pass(t, h, m, true, 1, true);
    }
    pass(h, t, m, false, plan.LastStrength, true);
    pass(t, h, m, true, plan.LastStrength, false);
    TPlane out(outW, outH);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const float u = ax + (x + 0.5f - r.Left) / 2 - 0.5f, v = ay + (y + 0.5f - r.Top) / 2 - 0.5f;
            const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
            const float fx = u - x0, fy = v - y0;
            for (int c = 0; c < 4; ++c)
                out.At(x, y)[c] = std::round(
                    (1 - fy) * ((1 - fx) * h.At(x0, y0)[c] + fx * h.At(x0 + 1, y0)[c]) +
                    fy * ((1 - fx) * h.At(x0, y0 + 1)[c] + fx * h.At(x0 + 1, y0 + 1)[c]));
        }
    return out;
}

using GlBlur = SceneGl;

TEST_F(GlBlur, PlainBlurMatchesTheCpuPasses)
{
    // A red card with a blue window: sharp edges inside and out.
    auto content = [](TDrawer& d) {
        SolidBox(d, 64, 32, 128, 80, 0xFFE02010);
        SolidBox(d, 96, 56, 32, 24, 0xFF1030F0);
    };
    for (double R : {4.0, 14.0}) {
        SCOPED_TRACE(R);
        auto sharp = MakeItem(content);
        TRef<TSysBitmap> src = Render(sharp.Get());
        auto item = MakeItem(content);
        item->BlurMode = 0;
        item->Blur = float(R * 2000);
        TRef<TSysBitmap> pic = Render(item.Get());
        ASSERT_TRUE(pic && src);
        // The half pool rounds 128 x 72 up to 128 x 128.
        const TPlane want = CpuRoundBlur(src.Get(), {64, 32, 192, 112}, 128, 128, R, W, H);
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const TPix p = PixelAt(pic.Get(), x, y);
                const float* q = const_cast<TPlane&>(want).At(x, y);
                const int d = int(std::max({std::abs(p.B - q[0]), std::abs(p.G - q[1]),
                                            std::abs(p.R - q[2]), std::abs(p.A - q[3])}));
                if (d > worst)
                    worst = d, wx = x, wy = y;
            }
        EXPECT_LE(worst, 3) << "at " << wx << ", " << wy;
        // And it is a blur: the card's corner is no longer opaque, its outside no longer empty.
        EXPECT_LT(PixelAt(pic.Get(), 64, 32).A, 200);
        EXPECT_GT(PixelAt(pic.Get(), 62, 70).A, 20);
    }
}

TEST_F(GlBlur, EdgeExtensionKeepsAFrameFillingItemOpaque)
{
    auto content = [](TDrawer& d) { SolidBox(d, 0, 0, W, H, 0xFF20A040); };
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto item = MakeItem(content);
        item->BlurMode = mode;
        item->Blur = 20000;  // R 10
        TRef<TSysBitmap> pic = Render(item.Get());
        ASSERT_TRUE(pic);
        int minAlpha = 255;
        for (int x = 0; x < W; ++x)
            minAlpha = std::min({minAlpha, PixelAt(pic.Get(), x, 0).A, PixelAt(pic.Get(), x, H - 1).A});
        for (int y = 0; y < H; ++y)
            minAlpha = std::min({minAlpha, PixelAt(pic.Get(), 0, y).A, PixelAt(pic.Get(), W - 1, y).A});
        if (mode == 1) {
            EXPECT_GE(minAlpha, 253);
            EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 0, 0), Prem(0x40, 0xA0, 0x20, 255), 3));
        } else {
            EXPECT_LT(minAlpha, 160);  // without it, transparency comes in across the frame
        }
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), W / 2, H / 2), Prem(0x40, 0xA0, 0x20, 255), 2));
    }
}

TEST_F(GlBlur, HostileRadiiGiveADefinedFrame)
{
    // Blur values far past any use, in every filter, and radii just around the fade's start.
    const float blurs[] = {1e30f, std::numeric_limits<float>::infinity(), 0.015f, 0.02f};
    for (int mode = 0; mode <= 6; ++mode)
        for (float b : blurs) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " blur " << b);
            auto item = MakeItem([](TDrawer& d) { SolidBox(d, 100, 50, 40, 30, 0xFFFFFFFF); });
            item->BlurMode = mode;
            item->Blur = b;
            TRef<TSysBitmap> pic = Render(item.Get());
            ASSERT_TRUE(pic);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const TPix p = PixelAt(pic.Get(), x, y);
                    ASSERT_LE(std::max({p.B, p.G, p.R}), p.A) << x << ", " << y;
                }
            if (b < 1) {
                // Radius 0.0000075 after halving: the sharp item, not its half-resolution copy.
                EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 100, 50), {255, 255, 255, 255}, 3));
                EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 99, 49), {0, 0, 0, 0}, 3));
            }
        }
}

TEST_F(GlBlur, MotionBlurTakesWholeTapsAndAWeightedLastOneEachWay)
{
    // Radius 3.5 along x: three whole taps and one at 2.5 texels weighted 0.5, over 3.5, first
    // towards +x, then towards -x. A one-pixel line shows the kernel.
    auto item = MakeItem([](TDrawer& d) { SolidBox(d, 100, 20, 1, 100, 0xFFFFFFFF); });
    item->BlurMode = 3;
    item->Blur = 7000;
    TRef<TSysBitmap> pic = Render(item.Get());
    ASSERT_TRUE(pic);
    auto line = [](int x) { return x == 100 ? 255.0 : 0.0; };
    auto box = [](auto in, int x, int dir) {
        double sum = in(x) + in(x + dir) + in(x + 2 * dir);
        sum += 0.5 * (0.5 * in(x + 2 * dir) + 0.5 * in(x + 3 * dir));
        return sum / 3.5;
    };
    auto first = [&](int x) { return std::round(box(line, x, 1)); };
    for (int x = 90; x <= 110; ++x) {
        const double want = box(first, x, -1);
        const TPix p = PixelAt(pic.Get(), x, 70);
        EXPECT_NEAR(p.A, want, 2) << x;
        EXPECT_NEAR(p.R, want, 2) << x;
    }
    // Nothing moves vertically.
    EXPECT_EQ(PixelAt(pic.Get(), 100, 10).A, 0);
}

// Directional kinds against golden pictures (128 x 72, remade only by
// scripts/remake-scene-golden).
class TDirItem : public TTestItem {
public:
    double Bokeh = 0.5, Dir = 0;
    double GetBokeh() override { return Bokeh; }
    double GetBlurDir() override { return Dir; }
};

constexpr int BlurW = 128, BlurH = 72;

struct TDirCase {
    const char* Name;
    int32_t Mode;  // 2 bokeh, 3 motion, 4 hexagon of 15 taps, 5 hexagon of 5 x 5
    float Blur;
    double Bokeh, Dir;
};

const TDirCase kDirCases[] = {
    {"blur_kind2_bokeh", 2, 24000, 0.6, 0.3},      // R 6
    {"blur_kind0_motion", 3, 16000, 0.5, 0.5},     // R 8 along 0.5 rad
    {"blur_kind3_hexagon", 4, 16000, 0.5, 1.0},    // R 8
    {"blur_kind4_hexagon", 5, 16000, 0.5, 1.0},    // R 8
    {"blur_kind0_motion_long", 3, 60000, 0.5, 2.0},  // R 30: several levels
    {"blur_kind2_bokeh_wide", 2, 96000, 0.8, 0.0},   // R 24: two-output levels
};

TEST(GlBlurGolden, DirectionKindsMatchTheGoldenPictures)
{
    TScreenRig rig(BlurW, BlurH);
    if (!rig.Ready())
        GTEST_SKIP() << "no EGL renderer";
    auto drawer = TRef<T3DDrawer>::Adopt(new T3DDrawer(rig.Screen.Get()));
    drawer->Offscreen = true;
    drawer->InitShaders();
    for (const TDirCase& c : kDirCases) {
        SCOPED_TRACE(c.Name);
        rig.Screen->BeginScene();
        rig.Screen->ClearTarget(0, true);
        rig.Screen->EndScene(false);
        auto item = TRef<TDirItem>::Adopt(new TDirItem);
        item->Content = [](TDrawer& d) {
            SolidBox(d, 30, 20, 68, 32, 0xFF3060C0);
            SolidBox(d, 44, 30, 6, 6, 0xFFFFF0A0);
            SolidBox(d, 76, 34, 3, 3, 0xFFFFFFFF);
        };
        item->BlurMode = c.Mode;
        item->Blur = c.Blur;
        item->Bokeh = c.Bokeh;
        item->Dir = c.Dir;
        ASSERT_TRUE(drawer->DrawItem(item.Get(), FullView(BlurW, BlurH)));
        TRef<TSysBitmap> pic = rig.Read();
        ASSERT_TRUE(pic);
        ExpectGoldenPicture(pic.Get(), c.Name, 3, 3);
    }
}

}  // namespace
}  // namespace kov::test
