// The 3D screen's pieces that need no GPU: frame intervals, texture sizes, mip halving and the
// camera functions.
#include "Dev3DApp2.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <gtest/gtest.h>
#include <cmath>

namespace kov {
namespace {

// Checks the 3D screen's pure helper functions by value, without a device behind them. The rate,
// size and direction tests walk constant tables whose text names the failing row, while the bitmap
// and camera tests build small inputs by hand and compare them with worked results. Each table
// serves a single test and the tests share no state that changes. In the camera tests the camera
// sits at negative z and the picture lies in the plane z = 0.
struct IntervalCase {
    int32_t Hz, Ms;
    const char* Why;
};
// The division truncates before 1 is taken off: 144 Hz gives 6.94, cut to 6, then 5. At 5000 Hz
// the quotient is 0 and the difference -1, so the floor of 1 has to catch negative values as well.
constexpr IntervalCase kIntervals[] = {
    {0, 15, "an unknown rate counts as 60 Hz"},
    {-5, 15, "a negative rate too"},
    {60, 15, "60 Hz keeps a millisecond in hand over 16"},
    {75, 12, "1000 div 75 - 1"},
    {120, 7, "1000 div 120 - 1"},
    {144, 5, "1000 div 144 - 1"},
    {1000, 1, "0 is raised to 1"},
    {5000, 1, "faster than 1 kHz still 1"},
};

TEST(Screen3DPacing, FrameIntervalFollowsTheRefreshRate)
{
    for (const IntervalCase& c : kIntervals) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(FrameIntervalForRefreshRate(c.Hz), c.Ms);
    }
}

struct Pow2Case {
    int32_t N, P;
    const char* Why;
};
constexpr Pow2Case kPow2[] = {
    {0, 0, "nothing to allocate"},
    {-3, 0, "a negative side allocates nothing"},
    {1, 32, "the smallest side is 32"},
    {20, 32, "below 32"},
    {33, 64, "one past a power of two"},
    {64, 64, "a power of two stays"},
    {100, 128, "the next power"},
    {0x40000001, 0, "no 32-bit power above 2^30 fits a signed side"},
};

TEST(Screen3DTextures, SidesAreAllocatedInPowersOfTwoOfAtLeast32)
{
    for (const Pow2Case& c : kPow2) {
        SCOPED_TRACE(c.Why);
        // No row expects -1, so a call that leaves the inverse unwritten fails even where the
        // answer is 0.
        double inverse = -1;
        EXPECT_EQ(TexturePow2Size(c.N, inverse), c.P);
        EXPECT_DOUBLE_EQ(inverse, c.P ? 1.0 / c.P : 0.0);
    }
}

TEST(Screen3DTextures, HalvingAveragesBlocksOrResamples)
{
    TRef<TSysBitmap> src = CreateSysBitmap(4, 2, A8R8G8B8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = src->ScanLine(y) + x * 4;
            p[0] = uint8_t(10 * x + y);  // blue
            p[1] = uint8_t(100 + x);
            p[2] = 7;
            p[3] = uint8_t(255 - 3 * x - y);
        }
    TRef<TSysBitmap> half = CreateSysBitmap(2, 1, A8R8G8B8);
    HalveBitmap(src.Get(), half.Get());
    // Pixel 1 averages columns 2 and 3 of both rows: blue (20 + 21 + 30 + 31) / 4 = 25.5 -> 25.
    const uint8_t* p = half->ScanLine(0) + 4;
    // Offset 4 in the row is pixel 1, and blue is cut down, not rounded.
    EXPECT_EQ(p[0], 25);
    EXPECT_EQ(p[1], (102 + 103 + 102 + 103) >> 2);
    EXPECT_EQ(p[2], 7);
    EXPECT_EQ(p[3], (249 + 248 + 246 + 245) >> 2);

    // Not exactly half: a bilinear resample (a flat picture stays flat).
    TRef<TSysBitmap> flat = CreateSysBitmap(5, 3, A8r8g8b8);
    flat->FillRect({0, 0, 5, 3}, 0x80402010u);
    TRef<TSysBitmap> small = CreateSysBitmap(2, 1, A8r8g8b8);
    HalveBitmap(flat.Get(), small.Get());
    // The expected bytes are read back from the filled picture, so the check holds whatever
    // FillRect stores for this colour in this format. Offset 4 is the blue of pixel 1, offset 7
    // its alpha.
    EXPECT_EQ(small->ScanLine(0)[4], flat->ScanLine(0)[0]);
    EXPECT_EQ(small->ScanLine(0)[7], flat->ScanLine(0)[3]);

    // The size is exactly half of src, so only the differing pixel format can cause the refusal.
    TRef<TSysBitmap> other = CreateSysBitmap(2, 1, A8r8g8b8);
    KOV_EXPECT_THROW_MSG(HalveBitmap(src.Get(), other.Get()), EAssertionFailed, "HalveBitmap");
}

TEST(Screen3DCamera, ProjectionKeepsThePlaneAndDividesByDepth)
{
    const TVec3F camera = {50, 40, -100};
    const TPointF same = ProjectToCameraPlane({12, 34, 0}, camera, CameraTangent);
    EXPECT_FLOAT_EQ(same.X, 12);
    EXPECT_FLOAT_EQ(same.Y, 34);
    // Behind the plane the point moves towards the camera's foot by 1 / (1 - z t / cz).
    const float z = 50;
    const TPointF far = ProjectToCameraPlane({150, 40, z}, camera, CameraTangent);
    // The point is 100 to the right of the camera's foot at x = 50, and that distance is what gets
    // divided; y equals the camera's y, so it has no distance to shrink.
    EXPECT_NEAR(far.X, 50 + 100 / (1 + z * CameraTangent / 100), 1e-3);
    EXPECT_FLOAT_EQ(far.Y, 40);
    // Level with the camera the factor is capped.
    const TPointF eye = ProjectToCameraPlane({51, 40, -100}, camera, 1.0);
    EXPECT_TRUE(std::isfinite(eye.X));
    // With a tangent of 1 the divisor 1 - (-100 / -100) is exactly 0. The capped factor gives 50 +
    // 100000000: far away, but finite.
    EXPECT_FLOAT_EQ(eye.X, float(50 + (50 - 51) * -100 * 1000000.0));
}

TEST(Screen3DCamera, FacingAndUnprojectingAPlane)
{
    TSpaceBasis front;
    ASSERT_TRUE(InitSpaceBasis(front, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    TSpaceBasis back;
    // The same plane seen from behind: the two axes in it are swapped and the normal is reversed,
    // which keeps the basis right-handed.
    ASSERT_TRUE(InitSpaceBasis(back, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}));
    const TVec3F camera = {10, 10, -100};
    EXPECT_TRUE(IsFacingCamera(front, camera));
    EXPECT_FALSE(IsFacingCamera(back, camera));

    // A screen point seen on the plane z = 0 is the point itself.
    TVec3F p;
    UnprojectToPlane(p, {33, -7}, front, camera, CameraTangent);
    EXPECT_NEAR(p.X, 33, 1e-4);
    EXPECT_NEAR(p.Y, -7, 1e-4);
    EXPECT_NEAR(p.Z, 0, 1e-4);
    KOV_EXPECT_THROW_MSG(UnprojectToPlane(p, {0, 0}, front, {0, 0, 0}, CameraTangent),
                         EAssertionFailed, "  Camera.Z = 0  ");
}

struct DirectionCase {
    TVec2F A, B;
    bool Same;
    const char* Why;
};
// The two rows with short vectors pair perpendicular directions, so a true there can only come
// from the length rule; 0.09 and 0.11 lie on either side of its limit.
constexpr DirectionCase kDirections[] = {
    {{1, 0}, {-1, 0}, true, "anti-parallel counts"},
    {{3, 0}, {5, 0.1f}, true, "nearly parallel"},
    {{1, 0}, {0, 1}, false, "perpendicular"},
    {{1, 0}, {1, 1}, false, "45 degrees apart"},
    {{0.09f, 0}, {0, 5}, true, "a vector shorter than 0.1 is too short to tell"},
    {{0.11f, 0}, {0, 5}, false, "just long enough"},
};

TEST(Screen3DCamera, SameDirectionTellsFoldedEdges)
{
    for (const DirectionCase& c : kDirections) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(SameDirection2F(c.A, c.B), c.Same);
    }
}

}  // namespace
}  // namespace kov
