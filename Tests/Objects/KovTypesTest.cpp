// Transition descriptions, slide time windows and HSL recolouring.
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxKovTypes2.h"
#include <gtest/gtest.h>
#include <cstdlib>

namespace kov {
namespace {

// Checks the smoothness rule of effects, the arithmetic of slide times, the conversion between RGB
// and HSL in steps of 0 to 255, and the recolouring of bitmaps. The colour tests build on each
// other: fixed values and round trips pin down RGBToHSL255 and HSLToRGB255, and Shifted then uses
// those two to predict each pixel that ShiftBitmapHSL leaves in a Gradient. A wrong conversion
// therefore has to show in the HSL255 tests, because the bitmap tests would share the mistake.
// Those tests make two equal gradients, one to change and one to compare with.
TEST(KovEffect, SmoothnessBelowOneTenthIsNone)
{
    // Declared first so that it is destroyed last, after the references below have let go of their
    // objects.
    test::TLeakCheck leaks;
    auto effect = New<TKovEffect>(kovEffectHourHand);
    EXPECT_EQ(effect->Type, kovEffectHourHand);
    EXPECT_EQ(effect->Smoothness, 0.001);
    // Just under the limit falls back to 0.001, the value of a new effect, while 0.1 itself is
    // accepted.
    effect->SetSmoothness(0.099);
    EXPECT_EQ(effect->Smoothness, 0.001);
    effect->SetSmoothness(0.1);
    EXPECT_EQ(effect->Smoothness, 0.1);
    auto filter = New<TKovFilter>();
    filter->Effect = effect;
    filter->Renderer = New<TKovEffect>(1);
}

TEST(KovTiming, WindowEnds)
{
    // The out end is 6000 + 700 and the in end 1000 + 300.
    const TSlideTiming t{1000, 6000, 300, 700};
    EXPECT_EQ(GetTimingOutEnd(t), 6700);
    EXPECT_EQ(GetTimingInEnd(t), 1300);
    double time = 10;
    // Changes the time in place and lets it go below zero.
    ShiftTime(time, -25);
    EXPECT_EQ(time, -15);
}

// Hue too runs over a byte range instead of degrees: green, at a third of the circle, is 255 / 3 =
// 85.
struct HslCase {
    int32_t R, G, B, H, S, L;
    const char* Why;
};
constexpr HslCase kHsl[] = {
    {128, 128, 128, 0, 0, 128, "grey"},
    {0, 0, 0, 0, 0, 0, "black"},
    {255, 0, 0, 0, 255, 128, "red: L 127.5 rounds to even"},
    {0, 255, 0, 85, 255, 128, "green"},
    {0, 0, 255, 170, 255, 128, "blue"},
    {255, 0, 255, 212, 255, 128, "magenta: -42.5 + 255 = 212.5 rounds to even"},
    {200, 150, 100, 21, 121, 150, "light: S = 100 * 255 / (511 - 300)"},
};

TEST(HSL255, ConvertsByTheFormulas)
{
    for (const HslCase& c : kHsl) {
        SCOPED_TRACE(c.Why);
        int32_t a = c.R, b = c.G, d = c.B;
        // Works in place: red, green and blue go in, and hue, saturation and lightness come out in
        // the same order.
        RGBToHSL255(a, b, d);
        EXPECT_EQ(a, c.H);
        EXPECT_EQ(b, c.S);
        EXPECT_EQ(d, c.L);
    }
}

TEST(HSL255, GreysRoundTripExactlyAndColoursClosely)
{
    for (int32_t v = 0; v < 256; ++v) {
        int32_t h = v, s = v, l = v;
        RGBToHSL255(h, s, l);
        // Saturation must be exactly 0, or the way back would tint the grey.
        EXPECT_EQ(s, 0);
        HSLToRGB255(h, s, l);
        EXPECT_EQ(h, v);
        EXPECT_EQ(s, v);
        EXPECT_EQ(l, v);
    }
    // Steps of 17 hit both 0 and 255, as 15 * 17 = 255, and give 16 values for each channel.
    for (int32_t r = 0; r < 256; r += 17)
        for (int32_t g = 0; g < 256; g += 17)
            for (int32_t b = 0; b < 256; b += 17) {
                int32_t x = r, y = g, z = b;
                RGBToHSL255(x, y, z);
                HSLToRGB255(x, y, z);
                // Hue, saturation and lightness are rounded to whole steps, so a coloured pixel
                // may come back slightly off.
                EXPECT_LE(std::abs(x - r), 4) << r << "," << g << "," << b;
                EXPECT_LE(std::abs(y - g), 4) << r << "," << g << "," << b;
                EXPECT_LE(std::abs(z - b), 4) << r << "," << g << "," << b;
            }
}

TRef<TSysBitmap> Gradient(TPixelFormat* format = A8R8G8B8)
{
    auto bmp = CreateDirectSysBitmap(8, 4, format);
    // The fill below writes four-byte pixels, so it is only for A8R8G8B8.
    if (format != A8R8G8B8)
        return bmp;
    // Colours change along both axes and alpha differs in each column, so a mixed up pixel or a
    // lost alpha shows. The values stay within a byte: at most 7 * 30 = 210.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            bmp->Row32(y)[x] = {uint8_t(x * 30), uint8_t(y * 60), uint8_t(200 - x * 20),
                                uint8_t(100 + x)};
    return bmp;
}

// The pixel recoloured as ShiftBitmapHSL does it.
TFColorA Shifted(TFColorA p, int32_t hueStep, int32_t satStep, int32_t lightStep)
{
    int32_t h = p.r, s = p.g, l = p.b;
    RGBToHSL255(h, s, l);
    // Hue is a ring and wraps by 256, while saturation and lightness stop at their ends. The steps
    // used here are at most 256 either way, so one correction is enough.
    h += hueStep;
    if (h < 0)
        h += 256;
    if (h > 255)
        h -= 256;
    s = std::clamp(s + satStep, 0, 255);
    l = std::clamp(l + lightStep, 0, 255);
    HSLToRGB255(h, s, l);
    // After the conversion h holds red, s green and l blue; the pixel lists blue first.
    return {uint8_t(l), uint8_t(s), uint8_t(h), p.a};
}

// The first three are the arguments, in degrees and percent; the steps are the same amounts out of
// 256. For example -90 / 360 * 256 = -64, 50 * 2.56 = 128 and -20 * 2.56 = -51.2, rounded to -51.
struct ShiftCase {
    int32_t Hue, Sat, Light;
    int32_t HueStep, SatStep, LightStep;
    const char* Why;
};
constexpr ShiftCase kShifts[] = {
    {360, 0, 0, 0, 0, 0, "360 degrees add 256: the same hue"},
    {180, 0, 0, 128, 0, 0, "180 degrees add 128"},
    {-90, 50, -20, -64, 128, -51, "all three"},
};

TEST(ShiftBitmapHSL, RecoloursEveryPixelAndKeepsAlpha)
{
    for (const ShiftCase& c : kShifts) {
        SCOPED_TRACE(c.Why);
        auto bmp = Gradient();
        auto orig = Gradient();
        // The rectangle sticks out on the left, right and bottom, so it must be cut to the 8 x 4
        // bitmap.
        ShiftBitmapHSL(bmp.Get(), {-5, 0, 100, 100}, {}, c.Hue, c.Sat, c.Light);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const TFColorA want =
                    Shifted(orig->Row32(y)[x], c.HueStep, c.SatStep, c.LightStep);
                EXPECT_TRUE(SameColorA(bmp->Row32(y)[x], want, false)) << x << "," << y;
            }
    }
}

TEST(ShiftBitmapHSL, ClipsAndStopsWhenProgressSaysSo)
{
    auto orig = Gradient();
    auto bmp = Gradient();
    int32_t calls = 0;
    // Progress is asked after each row. The second answer is false, so rows 1 and 2 are done and
    // row 3, though inside the rectangle, stays as it was.
    ShiftBitmapHSL(bmp.Get(), {2, 1, 4, 4}, [&](float) { return ++calls < 2; }, 180, 0, 0);
    EXPECT_EQ(calls, 2);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;  // rows 1 and 2 done
            const TFColorA want = inside ? Shifted(orig->Row32(y)[x], 128, 0, 0) : orig->Row32(y)[x];
            EXPECT_TRUE(SameColorA(bmp->Row32(y)[x], want, false)) << x << "," << y;
        }
    // Left 0 stays 0 ("below 1 becomes 0"): column 0 is recoloured.
    auto edge = Gradient();
    ShiftBitmapHSL(edge.Get(), {0, 0, 1, 1}, {}, 180, 0, 0);
    EXPECT_TRUE(SameColorA(edge->Row32(0)[0], Shifted(orig->Row32(0)[0], 128, 0, 0), false));
}

TEST(ShiftBitmapHSL, LeavesOtherFormatsAndNoShiftAlone)
{
    auto grey = CreateDirectSysBitmap(4, 4, Y8);
    grey->ScanLine(0)[0] = 77;
    ShiftBitmapHSL(grey.Get(), {0, 0, 4, 4}, {}, 90, 0, 0);
    EXPECT_EQ(grey->ScanLine(0)[0], 77);
    auto bmp = Gradient();
    auto orig = Gradient();
    // A shift of nothing must skip the conversion, as a round trip through HSL can alter a colour
    // by rounding.
    ShiftBitmapHSL(bmp.Get(), {0, 0, 8, 4}, {}, 0, 0, 0);
    EXPECT_TRUE(SameColorA(bmp->Row32(2)[3], orig->Row32(2)[3], false));
    // A null bitmap must simply return.
    ShiftBitmapHSL(nullptr, {0, 0, 8, 4}, {}, 10, 0, 0);
}

}  // namespace
}  // namespace kov
