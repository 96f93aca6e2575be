// The per-frame smoothing of the show clock: warm-up, steady steps, a late reading, holds.
#include "KovTest.h"
#include "qxFrameInterpolation.h"

namespace kov {
namespace {

TEST(FrameInterpolator, PassesFortyEightReadingsThenKeepsSteadyStepsExact)
{
    TRef<TFrameInterpolator> f = New<TFrameInterpolator>();
    for (int i = 0; i < 200; ++i)
        ASSERT_DOUBLE_EQ(f->Interpolate(40.0 * i), 40.0 * i) << i;
}

TEST(FrameInterpolator, ALateReadingMovesAboutFortySevenMilliseconds)
{
    TRef<TFrameInterpolator> f = New<TFrameInterpolator>();
    double t = 0, out = 0;
    for (int i = 0; i < 100; ++i, t += 40)
        out = f->Interpolate(t);
    t += 40;  // the reading comes 80 ms after the last one
    const double moved = f->Interpolate(t) - out;
    EXPECT_NEAR(moved, 41.25 + 38.75 / 6, 1e-9);
    EXPECT_NEAR(moved, 47.708, 0.001);
}

TEST(FrameInterpolator, HeldReadingsPassAlsoBackwardsAndReleaseAfterOneMore)
{
    TRef<TFrameInterpolator> f = New<TFrameInterpolator>();
    double t = 0;
    for (int i = 0; i < 100; ++i, t += 40)
        f->Interpolate(t);
    f->SetHold(true);
    EXPECT_EQ(f->Interpolate(123.0), 123.0);
    EXPECT_EQ(f->Interpolate(77.0), 77.0);  // a seek backwards
    f->SetHold(false);
    EXPECT_EQ(f->Interpolate(117.0), 117.0);  // one more unchanged reading
    // Then smoothing again, from the last held reading: the ring still holds 40 ms steps, so
    // a reading 40 ms on comes out unchanged, and a later one is pulled a sixth of the way.
    const double out = f->Interpolate(157.0);
    EXPECT_DOUBLE_EQ(out, 157.0);
    const double late = f->Interpolate(210.0);  // a step of 53 ms joins the ring
    const double predicted = out + (40.0 * 31 + 53.0) / 32;
    EXPECT_NEAR(late, predicted + (210.0 - predicted) / 6, 1e-9);
}

}  // namespace
}  // namespace kov
