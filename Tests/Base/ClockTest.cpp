/*
 * Checks that the 64-bit tick count runs on when the 32-bit counter wraps: 0xFFFFFF00 to 0x100 is
 * 0x200 ms.
 */
#include "KovTest.h"
#include "qyClock.h"

namespace kov {
namespace {

TEST(Clock, KeepsCountingAcrossTheWrapOfTheRawCounter)
{
    test::TManualClock clock;
    clock.Set(0xFFFFFF00u);
    const int64_t before = GetTickMs64();
    clock.Set(0x00000100u);
    EXPECT_EQ(GetTickMs64() - before, 0x200);
    clock.Set(0x000000F0u);
    EXPECT_EQ(GetTickMs64() - before, 0x1F0) << "a small step back is no wrap";
}

}  // namespace
}  // namespace kov
