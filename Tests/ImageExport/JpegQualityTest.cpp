// The user's JPEG quality mapped onto the encoder's.
#include "KovExportToImageFrame.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Runs MapJpegQuality over a table of user qualities, at both ends and between, and checks that a
// quality outside 0 to 100 raises.
struct QualityCase { int32_t User, Encoder; const char* Why; };
// Between points, Why tells the step added to the point below: quality 5 gives 23 + 4 = 27.
constexpr QualityCase kQualities[] = {
    {0, 23, "the lowest point"},
    {5, 27, "3.5 rounds to the even 4"},
    {25, 48, "6.5 rounds to the even 6"},
    {75, 95, "1.5 rounds to the even 2"},
    {80, 96, "the dialog's default is a point"},
    {99, 100, "0.8 rounds up"},
    {100, 100, "the highest point"},
};

TEST(JpegQuality, MapsTheUsersScaleOntoTheEncodersPiecewise)
{
    for (const QualityCase& c : kQualities) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(MapJpegQuality(c.User), c.Encoder) << c.User;
    }
}

TEST(JpegQuality, AQualityOutsideTheScaleIsAProgrammingError)
{
    EXPECT_ANY_THROW(MapJpegQuality(-1));
    EXPECT_ANY_THROW(MapJpegQuality(101));
}

}  // namespace
}  // namespace kov::test
