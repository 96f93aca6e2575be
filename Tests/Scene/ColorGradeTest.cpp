// Colour-grade tables: identity values, the difference form, the colour-space table cache.
#include "ColorGradeGenerator.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include <gtest/gtest.h>
#include <cstring>

namespace kov {
namespace {

// Each input is a 5-bit index spread over 0 to 255. The expected values are I * 255 / 31 rounded:
// 4 gives 32.9, so 33, and 16 gives 131.6, so 132.
TEST(ColorLut, IdentityValues)
{
    struct TCase {
        int I, V;
    };
    for (TCase c : {TCase{0, 0}, {1, 8}, {4, 33}, {16, 132}, {31, 255}}) {
        SCOPED_TRACE(c.I);
        EXPECT_EQ(IdentityLutValue(c.I), c.V);
    }
}

TEST(ColorLut, IdentityTableHoldsBlueGreenRedByPosition)
{
    TRef<TSysBitmap> b = CreateIdentityColorLut32(nullptr);
    ASSERT_EQ(b->Width(), 32);
    ASSERT_EQ(b->Height(), 1024);
    // The 32 x 32 x 32 cube lies flat: blue picks a block of 32 rows, green the row inside it and
    // red the column. Here that is row 167, byte 36, at four bytes a pixel.
    const uint8_t* p = b->ScanLine(5 * 32 + 7) + 9 * 4;  // blue 5, green 7, red 9
    EXPECT_EQ(p[0], IdentityLutValue(5));
    EXPECT_EQ(p[1], IdentityLutValue(7));
    EXPECT_EQ(p[2], IdentityLutValue(9));
    EXPECT_EQ(p[3], 255);
}

TEST(ColorLut, SubtractThenAddIsExact)
{
    TRef<TSysBitmap> b = CreateSysBitmap(32, 1024, R8G8B8);
    uint32_t seed = 7;
    // 96 bytes are the 32 pixels of a row at three bytes each; anything past them in the scan line
    // is neither filled nor compared.
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 96; ++x) {
            // A fixed seed gives the same bytes on every run, so a failing row can be reproduced.
            // The unsigned product wraps by definition, and bits 16 to 23 are taken because the
            // low bits of such a generator repeat quickly.
            seed = seed * 1103515245u + 12345u;
            b->ScanLine(y)[x] = uint8_t(seed >> 16);
        }
    TRef<TSysBitmap> copy = CreateSysBitmap(32, 1024, R8G8B8);
    for (int y = 0; y < 1024; ++y)
        std::memcpy(copy->ScanLine(y), b->ScanLine(y), 96);
    // Arbitrary bytes need wrapping arithmetic: 3 where the identity has 255 differs by -252,
    // which fits a byte only modulo 256, as 4. Clamping would lose it and the rows below would
    // differ.
    SubtractIdentityColorLut(b.Get());
    AddIdentityColorLut(b.Get());
    for (int y = 0; y < 1024; ++y)
        ASSERT_EQ(std::memcmp(copy->ScanLine(y), b->ScanLine(y), 96), 0) << "row " << y;
    // The difference of the identity itself is all zeros.
    FillIdentityColorLut(b.Get());
    SubtractIdentityColorLut(b.Get());
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 96; ++x)
            ASSERT_EQ(b->ScanLine(y)[x], 0);
}

TEST(ColorLut, CurveIsTheRampInEveryRow)
{
    TRef<TSysBitmap> b = CreateSysBitmap(256, 16, A8R8G8B8);
    FillIdentityCurve(b.Get());
    for (int y : {0, 15})
        for (int x : {0, 1, 128, 255}) {
            const uint8_t* p = b->ScanLine(y) + x * 4;
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[2], x);
            EXPECT_EQ(p[3], 255);
        }
}

// The table cache, the display profile and the off switch outlive a test, so they are reset both
// before and after each one. Otherwise results would depend on the order in which tests run.
class ColorSpaceLut : public ::testing::Test {
protected:
    void SetUp() override
    {
        FinishColorGradeGenerator();
        SetDisplayColorProfile(nullptr, false);
        ColorManagementOff = false;
    }
    void TearDown() override
    {
        FinishColorGradeGenerator();
        SetDisplayColorProfile(nullptr, false);
        ColorManagementOff = false;
    }
    static bool SameTable(TSysBitmap* a, TSysBitmap* b)
    {
        // 128 bytes are 32 pixels at four bytes each, so alpha is compared too. Both tables must
        // be 32 x 1024 with 32-bit pixels.
        for (int y = 0; y < 1024; ++y)
            if (std::memcmp(a->ScanLine(y), b->ScanLine(y), 128) != 0)
                return false;
        return true;
    }
};

TEST_F(ColorSpaceLut, SameArgumentsGiveTheSameTable)
{
    TRef<TSysBitmap> a = GetColorSpaceLut(false, nullptr, 1);
    TRef<TSysBitmap> b = GetColorSpaceLut(false, nullptr, 1);
    // Comparing pointers, not pixels, shows that the second call returned the cached table instead
    // of building an equal one.
    EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(ColorSpaceLut, NewDisplayProfileRebuildsAndHoldersKeepTheirTable)
{
    TRef<TSysBitmap> a = GetColorSpaceLut(false, nullptr, 0);
    // A copy of the pixels is needed because a rebuild that wrote into the old bitmap would change
    // what a points to as well.
    TRef<TSysBitmap> keep = CreateIdentityColorLut32(nullptr);
    for (int y = 0; y < 1024; ++y)
        std::memcpy(keep->ScanLine(y), a->ScanLine(y), 128);
    auto other = TRef<TColorProfile>::Adopt(
        new TColorProfile(std::span<const uint8_t>(BT2020Profile->Data), u"Test display"));
    SetDisplayColorProfile(other.Get(), false);
    TRef<TSysBitmap> b = GetColorSpaceLut(false, nullptr, 0);
    // While a is still held its memory cannot be reused, so different addresses really mean a new
    // table.
    EXPECT_NE(a.Get(), b.Get());
    // The old table is still whole for whoever holds it.
    EXPECT_TRUE(SameTable(a.Get(), keep.Get()));
    EXPECT_FALSE(SameTable(a.Get(), b.Get()));
}

TEST_F(ColorSpaceLut, ColourManagementOffLeavesSRGBAsTheIdentity)
{
    ColorManagementOff = true;
    TRef<TSysBitmap> a = GetColorSpaceLut(false, nullptr, 0);
    TRef<TSysBitmap> id = CreateIdentityColorLut32(nullptr);
    EXPECT_TRUE(SameTable(a.Get(), id.Get()));
    // BT.2020 sources are still converted.
    TRef<TSysBitmap> b = GetColorSpaceLut(false, nullptr, 1);
    EXPECT_FALSE(SameTable(b.Get(), id.Get()));
}

TEST_F(ColorSpaceLut, BT2020TableEqualsTheDirectTransform)
{
    TRef<TSysBitmap> a = GetColorSpaceLut(false, SRGBProfile, 1);
    TRef<TSysBitmap> direct = CreateIdentityColorLut32(nullptr);
    // The expected table is made without the cache: the identity is run through the transform in
    // place, then compared byte for byte.
    TRef<TColorTransform> t = CreateColorTransform(BT2020G24Profile, SRGBProfile);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->Transform(direct.Get()));
    EXPECT_TRUE(SameTable(a.Get(), direct.Get()));
    // Forcing sRGB as the source gives the identity into sRGB.
    TRef<TSysBitmap> f = GetColorSpaceLut(true, SRGBProfile, 1);
    TRef<TSysBitmap> id = CreateIdentityColorLut32(nullptr);
    EXPECT_TRUE(SameTable(f.Get(), id.Get()));
}

}  // namespace
}  // namespace kov
