// The geometry behind dragging objects in the slide view: outline midpoints and handle
// numbers, handle hits that keep their size on screen, resize factors with the 2 % floor and
// Shift's anchored stretch, cursor classes by angle, the rubber band against an outline, and
// the keyframe a drag changes at times before, after, on and between keyframes.
#include "qxKovSlideViewDragdrop.h"

#include "KovTest.h"
#include "SlideTestSupport.h"
#include "qxKovObjectProps.h"
#include "qxKovSlide.h"
#include "qyExceptions.h"
#include <array>

namespace kov::test {
namespace {

// Corners go clockwise from the top left with y growing downwards, in slots 0 to 3. Slots 4 to 7
// start at zero and FillAllSides sets them to the side midpoints, so the corners have to be in
// place before that call.
std::array<TPointF, 8> DragOutline(float l, float t, float r, float b)
{
    std::array<TPointF, 8> p{};
    p[0] = {l, t};
    p[1] = {r, t};
    p[2] = {r, b};
    p[3] = {l, b};
    FillAllSides(p);
    return p;
}

TEST(EditorDragGeometry, OutlineMidpointsAndHandleNumbers)
{
    // Slot 4 is the middle of corners 0 and 1, slot 5 of corners 1 and 2, and slot 7 of corners 3
    // and 0. Handle numbers are a second order: they run clockwise from the top middle, 0, to the
    // top left corner, 7.
    const auto p = DragOutline(0, 0, 100, 50);
    EXPECT_EQ(p[4].X, 50);
    EXPECT_EQ(p[4].Y, 0);
    EXPECT_EQ(p[5].X, 100);
    EXPECT_EQ(p[5].Y, 25);
    EXPECT_EQ(p[7].X, 0);
    EXPECT_EQ(p[7].Y, 25);
    EXPECT_EQ(HandlePointIndex(0), 4) << "top middle";
    EXPECT_EQ(HandlePointIndex(7), 0) << "top left corner";
    EXPECT_EQ(HandlePointIndex(8), -1);
    std::array<TPointF, 3> few{};
    // Three points have no room for the midpoints, so the call asserts instead of writing past the
    // end.
    EXPECT_THROW(FillAllSides(few), EAssertionFailed);
}

TEST(EditorDragGeometry, HandleHitsKeepTheirSizeOnScreen)
{
    const auto p = DragOutline(0, 0, 100, 50);
    // The hit zone is lopsided: from 6 pixels before the point, inclusive, to 5 pixels after it,
    // exclusive.
    EXPECT_EQ(HitOutlineHandle(p, 100, 25, 1), 2) << "right middle";
    EXPECT_EQ(HitOutlineHandle(p, 94, 25, 1), 2) << "6 pixels before";
    EXPECT_EQ(HitOutlineHandle(p, 93.9f, 25, 1), -1);
    EXPECT_EQ(HitOutlineHandle(p, 104.9f, 25, 1), 2);
    EXPECT_EQ(HitOutlineHandle(p, 105, 25, 1), -1) << "5 pixels after is out";
    // At scale 2, x 97 is 3 slide units or 6 screen pixels before the handle and still hits, while
    // 96 is 8 pixels before and misses.
    EXPECT_EQ(HitOutlineHandle(p, 97, 25, 2), 2);
    EXPECT_EQ(HitOutlineHandle(p, 96, 25, 2), -1) << "zoomed in, the slide area shrinks";
    const auto tiny = DragOutline(0, 0, 4, 4);
    EXPECT_EQ(HitOutlineHandle(tiny, 2, 2, 1), 6) << "overlapping handles: left middle first";
}

TEST(EditorDragGeometry, ResizeIndexesAndAnchors)
{
    // Entry h is the outline slot of handle h, the same numbering the M column of the resize cases
    // uses: 2 is the bottom right corner and 5 the right middle.
    const int32_t expected[8] = {4, 1, 5, 2, 6, 3, 7, 0};
    for (int32_t h = 0; h < 8; ++h)
        EXPECT_EQ(ResizeIndexOfHandle(h), expected[h]);
    EXPECT_EQ(ResizeIndexOfHandle(-1), -1);
    // Anchors lie at plus or minus 100 on the opposite side, with 0 on an axis the handle does not
    // pull.
    EXPECT_EQ(ResizeAnchor(0).X, 100) << "top left pulls against the bottom right";
    EXPECT_EQ(ResizeAnchor(0).Y, 100);
    EXPECT_EQ(ResizeAnchor(5).X, -100) << "right side against the left";
    EXPECT_EQ(ResizeAnchor(5).Y, 0);
}

// Local is where the pointer is now and Start where the drag began, both measured from the
// object's centre point. A factor is Local divided by Start, per axis.
struct ResizeCase {
    TPointF Local, Start;
    int32_t M;
    bool Anchored;
    float Fx, Fy;
    const char* Why;
};
// In the first row x gives 20 / 10 = 2 and y gives 10 / 10 = 1, so both axes take 2. The last row
// would divide by a zero Start.X and answers 0 on both axes, below the 2 % floor, so a caller can
// tell it from a real factor.
constexpr ResizeCase kResizes[] = {
    {{20, 10}, {10, 10}, 2, false, 2, 2, "corner: the larger factor on both axes"},
    {{0.01f, 0.01f}, {10, 10}, 2, false, 0.02f, 0.02f, "never below 2 %"},
    {{-30, -30}, {10, 10}, 2, false, 0.02f, 0.02f, "past the centre point: the floor"},
    {{20, 40}, {10, 10}, 5, false, 2, 2, "right side: only x counts"},
    {{20, 40}, {10, 10}, 5, true, 2, 1, "Shift on a side: the other axis keeps its scale"},
    {{20, 40}, {10, 10}, 2, true, 4, 4, "Shift on a corner keeps the aspect"},
    {{20, 40}, {0, 10}, 5, false, 0, 0, "a start on the centre line gives nothing"},
};

TEST(EditorDragGeometry, ResizeFactors)
{
    for (const ResizeCase& c : kResizes) {
        SCOPED_TRACE(c.Why);
        const TPointF f = ResizeFactors(c.Local, c.Start, c.M, c.Anchored);
        EXPECT_FLOAT_EQ(f.X, c.Fx);
        EXPECT_FLOAT_EQ(f.Y, c.Fy);
    }
    EXPECT_TRUE(ResizeScaleUsable(0.6, 100));
    EXPECT_FALSE(ResizeScaleUsable(0.5, 100)) << "0.5 % or less is not written";
}

TEST(EditorDragGeometry, CursorClassByAngle)
{
    // Classes sit on multiples of 45 degrees, numbered angle / 45 + 2, wrapping at 8: 225 gives 7
    // and 270 gives 0. Angles in the gaps between them, or outside 0 to 360, give -1.
    const struct {
        double Angle;
        int32_t Class;
    } cases[] = {{0, 2},   {22.9, 2}, {23, -1},  {45, 3},   {90, 4},   {135, 5},  {180, 6},
                 {225, 7}, {270, 0},  {315, 1},  {338, -1}, {338.1, 2}, {360, 2}, {361, -1},
                 {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Angle);
        EXPECT_EQ(PivotAngleCursorClass(c.Angle), c.Class);
    }
}

TEST(EditorDragGeometry, RubberBandMeetsTheOutlineNotItsInside)
{
    const std::array<TPointF, 4> big{{{0, 0}, {400, 0}, {400, 300}, {0, 300}}};
    EXPECT_FALSE(OutlineMeetsRect(big, {100, 100}, {200, 200})) << "wholly inside";
    EXPECT_TRUE(OutlineMeetsRect(big, {350, 100}, {450, 200})) << "crossing the right side";
    EXPECT_TRUE(OutlineMeetsRect(big, {-10, -10}, {10, 10})) << "a corner inside the band";
    EXPECT_FALSE(OutlineMeetsRect(big, {410, 10}, {500, 20})) << "apart";
    const std::array<TPointF, 4> diamond{{{50, 0}, {100, 50}, {50, 100}, {0, 50}}};
    // The nearest side runs along x + y = 50, while the band's far corner only reaches 20.
    EXPECT_FALSE(OutlineMeetsRect(diamond, {0, 0}, {10, 10})) << "in the bounding box only";
    EXPECT_TRUE(OutlineMeetsRect(diamond, {40, -5}, {60, 5}));
}

TEST(EditorDragGeometry, KeyFrameAtTheViewTime)
{
    TSlideWorld w;
    TKovSlide* slide = w.Load("[Slide1]\nobject Container:Root\nobject B:Box\nGUID={B}\nend\nend\n");
    ASSERT_NE(slide, nullptr);
    TKovObjectProps* p = slide->Props->Children.at(0);
    EXPECT_EQ(FindKeyFrameAt(0, p), nullptr) << "no keyframes";
    TKovKeyFrame* k0 = p->AddKeyFrame(-500, nullptr);
    TKovKeyFrame* k1 = p->AddKeyFrame(1000.4, nullptr);
    TKovKeyFrame* k2 = p->AddKeyFrame(3000, nullptr);
    // The answers before the first and after the last keyframe depend on time order, so the list
    // is sorted before the lookups.
    p->SortKeyFrames();
    ASSERT_TRUE(k0 && k1 && k2);
    EXPECT_EQ(FindKeyFrameAt(-2000, p), k0) << "before the first";
    EXPECT_EQ(FindKeyFrameAt(-500, p), k0);
    // Both 999.6 and the stored 1000.4 round to 1000. The huge time below fits no integer type,
    // and NaN must match no keyframe.
    EXPECT_EQ(FindKeyFrameAt(999.6, p), k1) << "rounded onto the second";
    EXPECT_EQ(FindKeyFrameAt(1500, p), nullptr) << "between keyframes: nothing";
    EXPECT_EQ(FindKeyFrameAt(1e300, p), k2) << "after the last";
    EXPECT_EQ(FindKeyFrameAt(std::nan(""), p), nullptr);
}

}  // namespace
}  // namespace kov::test
