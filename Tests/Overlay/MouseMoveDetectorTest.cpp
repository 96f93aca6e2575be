// The idle detector: moves of more than 5 pixels count, and idleness is measured across the
// wrap of the 32-bit millisecond clock.
#include "KovTest.h"
#include "MouseMoveDetection.h"

namespace kov::test {

TEST(MouseMoveDetector, CountsRealMovesAndMeasuresIdlenessAcrossTheClockWrap)
{
    uint32_t now = 0xFFFFFF00u;
    auto d = New<TMouseMoveDetector>([&now] { return now; });
    d->Interval = 1000;
    EXPECT_FALSE(d->Moved(100, 100));  // the first position is only remembered
    EXPECT_FALSE(d->Moved(103, 102));  // 5 pixels: no move
    EXPECT_TRUE(d->Moved(103, 103));   // 6 pixels
    EXPECT_EQ(d->Count, 2);
    now += 600;  // past the wrap
    EXPECT_FALSE(d->IsIdle());
    now += 401;
    EXPECT_TRUE(d->IsIdle());
    d->SetIdle(false);  // activity: the interval starts again at the next question
    now += 5000;
    EXPECT_FALSE(d->IsIdle());
    d->SetIdle(true);
    EXPECT_TRUE(d->IsIdle());
}

}  // namespace kov::test
