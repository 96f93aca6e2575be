// Tests of the broom sweep: range ends hide and show everything, the fan closes, the down
// broom sweeps through 12 o'clock smoothly whatever other brooms exist.
#include "BroomGenerator.h"
#include "GeometryTestSupport.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <numbers>

namespace kov {
namespace {

using test::TTriangleRecorder;

// The rectangle spans x from 20 to 420 and y from 10 to 310. It starts away from 0 so that a
// forgotten offset shows up.
constexpr float kTop = 10, kHeight = 300, kLeft = 20, kWidth = 400;

// Options 1 to 4 sweep from the sides and 5 to 8 from the corners; anything outside 1 to 7 gives
// the up-left broom. c is the distance of the pivot from the rectangle, s the width of the soft
// edge.
TRef<TBroom> MakeBroom(int option, float c, float s)
{
    switch (option) {
    case 1: return New<TBroomUp>(kTop, kHeight, kLeft, kWidth, c, s);
    case 2: return New<TBroomRight>(kTop, kHeight, kLeft, kWidth, c, s);
    case 3: return New<TBroomDown>(kTop, kHeight, kLeft, kWidth, c, s);
    case 4: return New<TBroomLeft>(kTop, kHeight, kLeft, kWidth, c, s);
    case 5: return New<TBroomUpRight>(kTop, kHeight, kLeft, kWidth, c, s);
    case 6: return New<TBroomDownRight>(kTop, kHeight, kLeft, kWidth, c, s);
    case 7: return New<TBroomDownLeft>(kTop, kHeight, kLeft, kWidth, c, s);
    default: return New<TBroomUpLeft>(kTop, kHeight, kLeft, kWidth, c, s);
    }
}

// Probes on a grid inside the rectangle, one pixel in from its edges.
void ForProbes(const std::function<void(double, double)>& f)
{
    // Gives 13 rows of 17 points, always in the same order, which ExpectSmoothSweep relies on.
    // Without the added 0.013 the middle column would be x = 220, straight above or below a
    // centred pivot, right on the seam where the fan starts and ends.
    for (int iy = 0; iy <= 12; ++iy)
        for (int ix = 0; ix <= 16; ++ix)
            f(kLeft + 1 + (kWidth - 2) * ix / 16.0 + 0.013, kTop + 1 + (kHeight - 2) * iy / 12.0);
}

TEST(BroomGenerator, StartHidesAllAndEndShowsAllForEveryClass)
{
    for (int option = 1; option <= 8; ++option) {
        SCOPED_TRACE(option);
        TRef<TBroom> broom = MakeBroom(option, 20, 30);
        float start, end;
        // The range differs from class to class, so the end angles must be asked for and not
        // assumed.
        broom->GetRange(start, end);
        EXPECT_LT(start, end);
        // Each end gets its own recorder, because the sink is swapped between the two Generate
        // calls and both results are compared probe by probe.
        TTriangleRecorder atStart, atEnd;
        broom->OnTriangle = atStart.Sink();
        broom->Generate(start);
        broom->OnTriangle = atEnd.Sink();
        broom->Generate(end);
        ForProbes([&](double x, double y) {
            const auto ws = atStart.ShadeAt(x, y);
            const auto we = atEnd.ShadeAt(x, y);
            // Both shades are optional and empty where no triangle covers the point, so this check
            // has to come before they are read. Inside the lambda a failed ASSERT ends this probe
            // only, not the test.
            ASSERT_TRUE(ws && we) << x << "," << y;
            EXPECT_GE(*ws, 254) << "start, " << x << "," << y;
            EXPECT_LE(*we, 1) << "end, " << x << "," << y;
            EXPECT_EQ(atStart.CoverCount(x, y), 1) << x << "," << y;
        });
    }
}

TEST(BroomGenerator, PivotsLieOutsideByTheBroomSize)
{
    TRef<TBroom> up = MakeBroom(1, 20, 30);
    // The up broom turns about the middle of the top side, 20 above it: x = 20 + 400 / 2 = 220, y
    // = 10 - 20 = -10. A corner broom moves out on both axes, so the down-left pivot is at 0,330.
    EXPECT_EQ(up->PivotX, kLeft + kWidth / 2);
    EXPECT_EQ(up->PivotY, kTop - 20);
    EXPECT_FLOAT_EQ(up->PivotRelX(), (kLeft + kWidth / 2) / kWidth);
    TRef<TBroom> downLeft = MakeBroom(7, 20, 30);
    EXPECT_EQ(downLeft->PivotX, kLeft - 20);
    EXPECT_EQ(downLeft->PivotY, kTop + kHeight + 20);
}

TEST(BroomGenerator, FanClosesAtTheFullTurn)
{
    TRef<TBroom> broom = MakeBroom(4, 20, 30);
    for (float a : {0.3f, 1.0f, 2.9f}) {
        TTriangleRecorder rec;
        broom->OnTriangle = rec.Sink();
        broom->Generate(a);
        ASSERT_FALSE(rec.Triangles.empty());
        // 400 + 300 + 20 = 720, longer than the way from the pivot to any corner, so the fan
        // covers the whole rectangle.
        const float r = kWidth + kHeight + 20;
        const auto& first = rec.Triangles.front();
        const auto& last = rec.Triangles.back();
        EXPECT_EQ(first.C.X, broom->PivotX);  // rim 0: straight up
        EXPECT_EQ(first.C.Y, broom->PivotY - r);
        // The rim is divided into 1000 steps of 0.0062831854 radians. The product is formed in
        // float because the points below are compared exactly, and its sine is not quite 0.
        const float full = 1000 * 0.0062831854f;
        EXPECT_EQ(last.B.X, broom->PivotX + std::sin(full) * r);
        EXPECT_EQ(last.B.Y, broom->PivotY - std::cos(full) * r);
        // Consecutive triangles share their rim point.
        for (size_t i = 1; i < rec.Triangles.size(); ++i) {
            // In each triangle C is the earlier rim point and B the later one. They must match to
            // the bit, since a tiny difference would open a crack between neighbours.
            ASSERT_EQ(rec.Triangles[i].C.X, rec.Triangles[i - 1].B.X);
            ASSERT_EQ(rec.Triangles[i].C.Y, rec.Triangles[i - 1].B.Y);
        }
        // Coarse steps away from the edge: far fewer than 1000 triangles.
        EXPECT_LT(rec.Triangles.size(), 300u);
    }
}

// Every probe only ever gets more revealed as the arm turns from start to end.
void ExpectSmoothSweep(TBroom& broom)
{
    float start, end;
    broom.GetRange(start, end);
    std::vector<double> before;
    for (int k = 0; k <= 40; ++k) {
        TTriangleRecorder rec;
        broom.OnTriangle = rec.Sink();
        // 41 angles from start to end, both included.
        broom.Generate(start + (end - start) * float(k) / 40);
        size_t n = 0;
        ForProbes([&](double x, double y) {
            const auto w = rec.ShadeAt(x, y);
            ASSERT_TRUE(w);
            // The first angle has nothing to compare with and only fills the list. After that n
            // picks the same probe's shade from the step before, which may rise by 1 at most for
            // rounding.
            if (k > 0) {
                EXPECT_LE(*w, before[n] + 1) << "step " << k << " at " << x << "," << y;
            }
            if (before.size() <= n)
                before.push_back(*w);
            else
                before[n] = *w;
            ++n;
        });
    }
}

TEST(BroomGenerator, DownBroomCrossesTwelveOClockSmoothly)
{
    // The angle jumps from a full turn back to 0 at twelve o'clock. A shade taken from the plain
    // difference of angles would flip there and hide probes already revealed, which the sweep
    // check catches.
    TRef<TBroom> down = MakeBroom(3, 20, 30);
    ExpectSmoothSweep(*down);
}

TEST(BroomGenerator, DownBroomKeepsItsWrapWhenOtherBroomsAreMade)
{
    TRef<TBroom> down = MakeBroom(3, 20, 30);
    float start, end;
    down->GetRange(start, end);
    TTriangleRecorder alone;
    down->OnTriangle = alone.Sink();
    down->Generate((start + end) / 2);
    // A second transition (preview and export) makes a broom of another kind meanwhile.
    TRef<TBroom> other = MakeBroom(1, 20, 30);
    TTriangleRecorder after;
    down->OnTriangle = after.Sink();
    // The same angle as before, so a difference can only come from the broom made in between.
    down->Generate((start + end) / 2);
    ASSERT_EQ(after.Triangles.size(), alone.Triangles.size());
    for (size_t i = 0; i < alone.Triangles.size(); ++i) {
        EXPECT_EQ(after.Triangles[i].A.W, alone.Triangles[i].A.W);
        EXPECT_EQ(after.Triangles[i].B.W, alone.Triangles[i].B.W);
    }
    ExpectSmoothSweep(*down);
    // The up broom does not wrap. Were the flag shared between brooms, making this one would have
    // cleared it for the down broom.
    EXPECT_FALSE(other->Wrap);
}

TEST(BroomGenerator, ZeroEdgeWidthSwitchesHardAtTheArm)
{
    TRef<TBroom> broom = MakeBroom(2, 20, 0);
    EXPECT_EQ(broom->SoftAngle, 0);
    TTriangleRecorder rec;
    broom->OnTriangle = rec.Sink();
    broom->Generate(4.0f);
    for (const auto& t : rec.Triangles) {
        // With no soft angle the rim may hold only the two end values. A division by the zero
        // width would show up here as NaN or a shade between them.
        EXPECT_TRUE(t.B.W == 0 || t.B.W == 255);
        EXPECT_TRUE(t.C.W == 0 || t.C.W == 255);
    }
}

}  // namespace
}  // namespace kov
