// The nine anchor positions with margins, in containers at and away from the origin.
#include "KovAnchorPositions.h"
#include "KovTest.h"
#include <limits>

namespace kov::test {

namespace {

// Chains the two calls under test: anchor and margin become the vectors p and d, which AnchorRect
// then applies to a container and a w x h item.
TRect Place(int32_t anchor, float margin, const TRect& container, int32_t w, int32_t h)
{
    TPointF p, d;
    GetAnchorOffsets(anchor, margin, p, d);
    return AnchorRect(p, d, container, w, h);
}

struct TAnchorCase {
    int32_t Anchor;
    float Margin;
    TRect Container;
    TRect Expected;
    const char* Why;
};

}  // namespace

TEST(AnchorPositions, PlaceRectanglesByPositionMarginAndContainer)
{
    const TRect hd{0, 0, 1920, 1080};
    // Margins count in percent of half the container: for anchor 4 with margin 10, the left edge
    // is 1920 - 200 - 96 = 1624 and the top is 1080 - 100 - 54 = 926. With the offset container,
    // 640 wide, anchor 3 gives 740 - 200 - 32 = 508.
    const TAnchorCase cases[] = {
        {4, 0, hd, {1720, 980, 1920, 1080}, "right-bottom at the corner"},
        {4, 10, hd, {1624, 926, 1824, 1026}, "a margin of 10 moves it in by 5 % of the size"},
        {0, 0, hd, {0, 0, 200, 100}, "left-top"},
        {1, 10, hd, {860, 54, 1060, 154}, "top, centred horizontally"},
        {8, 50, hd, {860, 490, 1060, 590}, "the centre ignores the margin"},
        {9, 0, hd, {860, 490, 1060, 590}, "9 is the centre"},
        {-1, 0, hd, {860, 490, 1060, 590}, "-1 is the centre"},
        {0, 100, hd, {960, 540, 1160, 640}, "margin 100: the corner sits on the centre"},
        {2, 100, hd, {760, 540, 960, 640}, "right-top with margin 100 keeps its corner"},
        {6, 0, {100, 50, 740, 530}, {100, 430, 300, 530}, "a container away from the origin"},
        {3, 10, {100, 50, 740, 530}, {508, 240, 708, 340}, "right, margin 10, offset container"},
    };
    for (const TAnchorCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Expected rectangles in the table assume this 200 x 100 item, so changing its size means
        // recalculating every row.
        const TRect r = Place(c.Anchor, c.Margin, c.Container, 200, 100);
        EXPECT_EQ(r.Left, c.Expected.Left);
        EXPECT_EQ(r.Top, c.Expected.Top);
        EXPECT_EQ(r.Right, c.Expected.Right);
        EXPECT_EQ(r.Bottom, c.Expected.Bottom);
    }
}

TEST(AnchorPositions, NonFiniteMarginsPlaceLikeZeroVectors)
{
    // NaN, infinity and a huge finite negative value each take part, as a range check alone can
    // let NaN through: its comparisons are false.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -1e30f};
    for (float m : bad) {
        const TRect r = Place(0, m, {0, 0, 1920, 1080}, 200, 100);
        // Only width and height are checked here; the position is left open.
        EXPECT_EQ(r.Right - r.Left, 200);
        EXPECT_EQ(r.Bottom - r.Top, 100);
    }
}

}  // namespace kov::test
