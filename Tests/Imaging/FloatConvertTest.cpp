/*
 * Checks the colour converters on single float colours and on rows of bytes. Forward goes from RGB
 * to YUV or from linear to gamma-encoded values, and Backward returns. The row methods convert in
 * place, so each test looks at the same buffer afterwards, including the bytes that must stay
 * untouched.
 */
#include "KovTest.h"
#include "SysFloatConvert.h"
#include <cmath>

namespace kov::SysFloatConvert {
namespace {

TEST(FloatConvert, Bt601WhiteAndBlackInBothRanges)
{
    TYUVPixelConverter* c = GetYUVConverter(0);
    TFloatColor rgb;
    c->Backward(rgb, {1, 0, 0});
    EXPECT_NEAR(rgb.C0, 1, 1e-6);
    EXPECT_NEAR(rgb.C1, 1, 1e-6);
    EXPECT_NEAR(rgb.C2, 1, 1e-6);

    struct Case {
        uint8_t In[3];
        uint8_t Out[3];
        const char* Why;
    };
    const Case cases[] = {
        {{16, 128, 128}, {0, 0, 0}, "video black"},
        {{235, 128, 128}, {255, 255, 255}, "video white"},
        {{0, 128, 128}, {0, 0, 0}, "below black clamps"},
        {{255, 128, 128}, {255, 255, 255}, "beyond white clamps"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Why);
        // One pixel of three bytes followed by four marker bytes; a row method that wrote four
        // bytes per pixel would overwrite the 1.
        uint8_t row[7] = {k.In[0], k.In[1], k.In[2], 1, 2, 3, 4};
        c->BackwardRow24(row, 0, 1);
        EXPECT_EQ(row[0], k.Out[0]);
        EXPECT_EQ(row[1], k.Out[1]);
        EXPECT_EQ(row[2], k.Out[2]);
        EXPECT_EQ(row[3], 1);  // the next pixel is not touched
    }
}

// Both directions round to bytes, and the video range has fewer steps than 0 to 255, so a
// difference of up to 2 is accepted. The fourth byte of each pixel is not converted and must come
// back exactly.
TEST(FloatConvert, RoundTripThroughVideoRangeKeepsColoursClose)
{
    for (int standard = 0; standard < 3; ++standard) {
        SCOPED_TRACE(standard);
        TYUVPixelConverter* c = GetYUVConverter(standard);
        uint8_t px[] = {255, 255, 255, 77, 10, 200, 60, 9, 0, 0, 255, 128};
        c->ForwardRow32(px, 0, 3);
        if (standard == 0) {
            EXPECT_EQ(px[0], 235);
            EXPECT_EQ(px[1], 128);
            EXPECT_EQ(px[2], 128);
        }
        EXPECT_EQ(px[3], 77);  // alpha kept
        EXPECT_EQ(px[11], 128);
        c->BackwardRow32(px, 0, 3);
        const uint8_t want[] = {255, 255, 255, 77, 10, 200, 60, 9, 0, 0, 255, 128};
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(px[i], want[i], 2) << i;
    }
}

TEST(FloatConvert, SrgbCurveBranchesMeetAndMirror)
{
    TPixelConverter* g = GetGammaConverter(1);
    TFloatColor out;
    // 0.0031308 is where the sRGB curve changes from its straight part to the power part: 12.92 x
    // 0.0031308 = 0.04045. Negative input is mirrored, so -0.5 must give the negated result of
    // 0.5.
    g->Forward(out, {0.0031308f, 0.5f, -0.5f});
    EXPECT_NEAR(out.C0, 0.04045f, 1e-5);
    EXPECT_NEAR(out.C2, -out.C1, 1e-7);
    TFloatColor back;
    g->Backward(back, out);
    EXPECT_NEAR(back.C0, 0.0031308f, 1e-6);
    EXPECT_NEAR(back.C1, 0.5f, 1e-5);
    // Rows write with halves to even: 0.5 x 255 = 127.5 becomes 128.
    uint8_t row[4] = {128, 0, 255, 9};
    GetGammaConverter(0)->BackwardRow32(row, 0, 1);
    EXPECT_EQ(row[0], uint8_t(std::nearbyint(std::pow(128 / 255.0f, 2.2f) * 255)));
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 255);
    EXPECT_EQ(row[3], 9);
}

TEST(FloatConvert, BaseRoundingIsHalfToEven)
{
    const TGammaConverter g(1);
    uint8_t out[3];
    // Scaled by 255 these are 0.5, 1.5 and 2.5. Each tie goes to the even neighbour, giving 0, 2
    // and 2, where rounding halves up would give 1, 2 and 3.
    g.FloatToBytes(out, {0.5f / 255 * 1, 1.5f / 255, 2.5f / 255});
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 2);
    // Values outside 0 to 1 are clamped, and NaN must give 0. NaN fails ordinary comparisons, so a
    // clamp has to handle it on purpose or by the order of its tests.
    g.FloatToBytes(out, {-1, 2, NAN});
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 0);
}

TEST(FloatConvert, InvalidArgumentsAreProgrammingErrors)
{
    test::TLeakCheck leaks;
    EXPECT_THROW(New<TYUVPixelConverter>(0.5f, 0.5f), EAssertionFailed);
    EXPECT_THROW(New<TGammaConverter>(0.0f), EAssertionFailed);
    EXPECT_THROW(GetYUVConverter(3), EAssertionFailed);
    EXPECT_THROW(GetGammaConverter(2), EAssertionFailed);
    uint8_t row[6] = {};
    EXPECT_THROW(GetYUVConverter(1)->BackwardRow24(row, 1, 2), EAssertionFailed);
    // The converters are shared: asking twice for the same standard returns the same object.
    EXPECT_EQ(GetYUVConverter(1), GetYUVConverter(1));
}

}  // namespace
}  // namespace kov::SysFloatConvert
