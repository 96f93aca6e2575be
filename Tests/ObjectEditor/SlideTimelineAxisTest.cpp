// The slide timeline's numbers: theme sizes at 100 % and 200 % with odd marks, the time axis
// of a plain slide, a 0 ms slide, a keyframe at -500 ms, too narrow a control and hostile
// keyframe times, and the lines' scroll bar (page 59/75).
#include "qxKovSlideTimeline.h"

#include "KovTest.h"
#include <cmath>
#include <limits>

namespace kov::test {
namespace {

TEST(SlideTimelineAxis, ThemeSizesKeepMarksOdd)
{
    // The second argument is a percentage on top of the scale in the first. Doubled by either one,
    // 7 gives 14 and becomes 15. An odd width has a middle pixel: 7 is 3 + 1 + 3.
    const TSlideTimelineMetrics a = MakeSlideTimelineMetrics(1, 100);
    EXPECT_EQ(a.HeaderHeight, 32);
    EXPECT_EQ(a.LineHeight, 25);
    EXPECT_EQ(a.MarkWidth, 7);
    EXPECT_EQ(a.MarkHeight, 24);
    const TSlideTimelineMetrics b = MakeSlideTimelineMetrics(2, 100);
    EXPECT_EQ(b.MarkWidth, 15) << "14 is even: one more";
    EXPECT_EQ(b.LineHeight, 50);
    EXPECT_EQ(b.MarkHeight, 48);
    EXPECT_EQ(MakeSlideTimelineMetrics(1, 200).MarkWidth, 15);
}

TEST(SlideTimelineAxis, PlainSlideFitsTheWidth)
{
    TSlideTimeAxis a;
    a.Reset(4999);
    // The width is a name column of 200 pixels, two margins of 64 and 500 for the times. The end
    // counts too, so 0 to 4999 is 5000 ms and 500 / 5000 = 0.1. Time 0 lands at 200 + 64 = 264.
    EXPECT_TRUE(a.Fit(200 + 128 + 500));
    EXPECT_DOUBLE_EQ(a.PixelsPerMs, 0.1);
    EXPECT_EQ(a.TimeOffsetX, 64);
    EXPECT_EQ(a.TimeToX(0), 264);
    EXPECT_EQ(a.TimeToX(1000), 364);
    EXPECT_DOUBLE_EQ(a.XToTime(364), 1000);
    EXPECT_FALSE(a.Fit(828)) << "nothing changed";
}

TEST(SlideTimelineAxis, ZeroLengthSlideLiesOffScreen)
{
    TSlideTimeAxis a;
    a.Reset(0);
    a.Fit(1000);
    EXPECT_EQ(a.PixelsPerMs, 0);
    EXPECT_EQ(a.TimeOffsetX, 1000000);
    EXPECT_EQ(a.XToTime(500), 0);
}

TEST(SlideTimelineAxis, KeyframeBeforeTheStartWidensTheAxis)
{
    TSlideTimeAxis a;
    a.Reset(4499);
    a.Widen(-500.7, 1000);
    EXPECT_EQ(a.MinTime, -500) << "truncated toward zero";
    // The span is 4499 + 500 + 1 = 5000 ms, so the scale is 0.1 again and time 0 moves right by
    // 500 * 0.1 = 50 pixels. Widen's upper value of 1000 lies inside the slide and changes
    // nothing.
    a.Fit(828);
    EXPECT_DOUBLE_EQ(a.PixelsPerMs, 0.1);
    EXPECT_EQ(a.TimeOffsetX, 64 + 50);
    EXPECT_EQ(a.TimeToX(-500), 264);
    a.Widen(0, 6000.2);
    EXPECT_EQ(a.MaxTime, 6001) << "rounded up";
}

TEST(SlideTimelineAxis, TooNarrowAControlPutsEverythingOffScreen)
{
    TSlideTimeAxis a;
    a.Reset(5000);
    // The name column and the margins use up all 328 pixels and leave none for the times.
    a.Fit(200 + 128);
    EXPECT_LE(a.PixelsPerMs, 0.0001);
    EXPECT_EQ(a.TimeOffsetX, 1000000);
    a.Fit(10);
    EXPECT_EQ(a.TimeOffsetX, 1000000);
}

TEST(SlideTimelineAxis, HostileKeyframeTimesStayInRange)
{
    TSlideTimeAxis a;
    a.Reset(5000);
    a.Widen(-1e300, 1e300);
    EXPECT_EQ(a.MinTime, -2147483647);
    EXPECT_EQ(a.MaxTime, 2147483647);
    a.Widen(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
    a.Fit(100000);
    EXPECT_TRUE(std::isfinite(a.PixelsPerMs));
    const int32_t x = a.TimeToX(1e300);
    EXPECT_LE(x, 2147483647);
    a.Reset(-20);
    EXPECT_EQ(a.MaxTime, 0) << "a negative duration counts as 0";
}

TEST(SlideTimelineAxis, ScrollBarOfThreeLinesInASixtyPixelBox)
{
    // Three lines of 25 need 75 pixels. The farthest offset is 75 - 59 = 16, so the steps are
    // fractions of 16 and an offset of 16 is position 1.
    const TSlideTimelineScroll s = SlideTimelineScroll(75, 60, 0, 25);
    ASSERT_TRUE(s.Shown);
    EXPECT_DOUBLE_EQ(s.Page, 59.0 / 75);
    EXPECT_DOUBLE_EQ(s.SmallStep, 25.0 / 16);
    EXPECT_DOUBLE_EQ(s.LargeStep, 59.0 / 16);
    EXPECT_DOUBLE_EQ(SlideTimelineScroll(75, 60, 16, 25).Position, 1);
    EXPECT_FALSE(SlideTimelineScroll(50, 60, 0, 25).Shown) << "two lines fit: no bar";
    EXPECT_FALSE(SlideTimelineScroll(0, 0, 0, 25).Shown);
}

}  // namespace
}  // namespace kov::test
