// Colour conversions: known colours both ways, greys, hue edges, rounding at the top of the
// byte range, and a grid of colours that must come back unchanged through HSV and HSL.
#include "qxColorUtils.h"
#include "qyExceptions.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace kov {
namespace {

// Compares conversions between byte colours and the hue models with tables of known results.
// RGBToHSV and RGBToHSL give the hue in degrees and the rest as fractions, with hue -1 for a grey;
// HSVToRGB and HSLToRGB take them back, fill the colour even without a hue, and answer false in
// that case. The last test sends a grid of colours there and back, greys included, and wants
// identical bytes.
bool SameRGB(const TFColor& c, int r, int g, int b)
{
    return c.r == r && c.g == g && c.b == b;
}

// One hue serves both models; S and V belong to HSV, HslS and L to HSL.
struct HueCase {
    uint8_t R, G, B;
    double H, S, V, HslS, L;
    const char* Why;
};
// For the light red, HSL saturation is the spread over what the lightness allows, 55 / (510 - 455)
// = 1, while HSV divides the same spread by the largest channel, 55 / 255.
constexpr HueCase kHueCases[] = {
    {255, 0, 0, 0, 1, 1, 1, 0.5, "pure red"},
    {0, 255, 0, 120, 1, 1, 1, 0.5, "pure green"},
    {0, 0, 255, 240, 1, 1, 1, 0.5, "pure blue"},
    {255, 0, 255, 300, 1, 1, 1, 0.5, "red ties blue: red wins, hue in the last sector"},
    {255, 255, 0, 60, 1, 1, 1, 0.5, "red ties green: red wins"},
    {255, 200, 200, 0, 55 / 255.0, 1, 1.0, 455 / 510.0, "light red: HSL saturation 1"},
    {255, 128, 0, 128 / 255.0 * 60, 1, 1, 1, 0.5, "orange"},
    {0, 0, 0, -1, 0, 0, 0, 0, "black is a grey"},
    {128, 128, 128, -1, 0, 128 / 255.0, 0, 128 / 255.0, "mid grey"},
    {255, 255, 255, -1, 0, 1, 0, 1, "white is a grey"},
};

TEST(ColorUtils, ConvertsKnownColoursToHueModels)
{
    for (const HueCase& c : kHueCases) {
        SCOPED_TRACE(c.Why);
        const TFColor color = MakeColor3(c.R, c.G, c.B);
        double h, s, v, l;
        RGBToHSV(color, h, s, v);
        EXPECT_NEAR(h, c.H, 1e-9);
        EXPECT_NEAR(s, c.S, 1e-9);
        EXPECT_NEAR(v, c.V, 1e-9);
        RGBToHSL(color, h, s, l);
        EXPECT_NEAR(h, c.H, 1e-9);
        EXPECT_NEAR(s, c.HslS, 1e-9);
        EXPECT_NEAR(l, c.L, 1e-9);
        TFColor back;
        // A grey has no hue, so the call answers false, yet the colour is still written and
        // checked.
        EXPECT_EQ(HSLToRGB(h, s, l, back), c.H != -1);
        EXPECT_TRUE(SameRGB(back, c.R, c.G, c.B));
    }
}

// X is the value for HSV and the lightness for HSL.
struct ToRGBCase {
    bool Hsl;
    double H, S, X;
    int R, G, B;
    bool Result;
    const char* Why;
};
// At hue 330, half-way through the last sector, blue is 0.5 x 255 = 127.5, which rounds to the
// even 128. At 359.9 it is 0.1 / 60 x 255 = 0.4, so 0.
const ToRGBCase kToRGBCases[] = {
    {false, -1, 0.5, 0.8, 102, 102, 102, false, "no hue: the grey V x (1 - S)"},
    {true, -1, 0, 0.25, 64, 64, 64, false, "no hue in HSL: the grey of the lightness"},
    {false, 360, 1, 1, 255, 0, 0, true, "hue 360 counts as 0"},
    {true, 360, 1, 0.5, 255, 0, 0, true, "hue 360 counts as 0 in HSL too"},
    {false, 359.9, 1, 1, 255, 0, 0, true, "359.9 lies in the last sector: blue rounds to 0"},
    {false, 330, 1, 1, 255, 0, 128, true, "last sector: red full, blue half"},
    {false, -5, 1, 1, 255, 0, 0, true, "a negative hue falls in the first sector with no X"},
    {false, 0, 0, 1.002, 255, 255, 255, true, "255.5 rounds to 256 and is limited to 255"},
    {false, 0, 0, 0.5 / 255 + 2.0 / 255, 2, 2, 2, true, "2.5 rounds to even"},
    {false, 0, 0, -0.5, 0, 0, 0, true, "an unclamped negative value gives 0, not a wrapped byte"},
    {false, std::numeric_limits<double>::quiet_NaN(), 1, 1, 0, 0, 0, true,
     "HSV: a hue that is not a number gives black offsets"},
};

TEST(ColorUtils, ConvertsHueModelsToRGB)
{
    for (const ToRGBCase& c : kToRGBCases) {
        SCOPED_TRACE(c.Why);
        TFColor color;
        const bool result = c.Hsl ? HSLToRGB(c.H, c.S, c.X, color) : HSVToRGB(c.H, c.S, c.X, color);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(color.r, c.R);
        EXPECT_EQ(color.g, c.G);
        EXPECT_EQ(color.b, c.B);
    }
}

TEST(ColorUtils, HSLRefusesAHueThatIsNoNumber)
{
    TFColor color;
    // HSV differs here: it answers such a hue with black and does not throw.
    EXPECT_THROW(HSLToRGB(std::nan(""), 1, 0.5, color), EAssertionFailed);
}

TEST(ColorUtils, GridRoundTripsThroughHSVAndHSL)
{
    for (int ri = 0; ri <= 16; ++ri)
        for (int gi = 0; gi <= 16; ++gi)
            for (int bi = 0; bi <= 16; ++bi) {
                // The 17 levels per channel include 0 and 255; level 8 is 127.5, which lround
                // takes to 128. Equal levels give greys, so the path without a hue is run too.
                const TFColor c = MakeColor3(uint8_t(std::lround(ri * 255 / 16.0)),
                                             uint8_t(std::lround(gi * 255 / 16.0)),
                                             uint8_t(std::lround(bi * 255 / 16.0)));
                double h, s, x;
                TFColor back;
                RGBToHSV(c, h, s, x);
                HSVToRGB(h, s, x, back);
                ASSERT_TRUE(SameRGB(back, c.r, c.g, c.b)) << int(c.r) << "," << int(c.g) << ","
                                                          << int(c.b) << " through HSV";
                RGBToHSL(c, h, s, x);
                HSLToRGB(h, s, x, back);
                ASSERT_TRUE(SameRGB(back, c.r, c.g, c.b)) << int(c.r) << "," << int(c.g) << ","
                                                          << int(c.b) << " through HSL";
            }
}

}  // namespace
}  // namespace kov
