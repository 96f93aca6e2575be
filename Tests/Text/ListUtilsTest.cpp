// Growable arrays and rectangle lists in plain records.
#include "KovTest.h"
#include "qxListUtils.h"
#include "qxRectUtils.h"

namespace kov {
namespace {

TEST(PointerList, GrowsToTheMinimumThenDoubles)
{
    TPointerList l;
    // The answer is the index of the first new slot, which equals the count before the call: 0
    // here and 3 below.
    EXPECT_EQ(ReserveItems(l, 3, 16), 0);
    EXPECT_EQ(l.Items.size(), 16u);
    EXPECT_EQ(l.Count, 3);
    // 3 + 20 = 23 no longer fits 16 slots, so the array doubles to 32.
    EXPECT_EQ(ReserveItems(l, 20, 16), 3);
    EXPECT_EQ(l.Items.size(), 32u);
    EXPECT_EQ(l.Count, 23);
    EXPECT_THROW(ReserveItems(l, 0, 16), EAssertionFailed);
}

TEST(PointerList, DeletingTheTailFillsTheFreedSlots)
{
    TPointerList l;
    ReserveItems(l, 4, 4);
    int a, b, c, d, fill;
    l.Items = {&a, &b, &c, &d};
    // Arguments are start, number and filler. Nothing follows c and d, so no items move and both
    // freed slots take the filler.
    DeleteItems(l, 2, 2, &fill);
    EXPECT_EQ(l.Count, 2);
    EXPECT_EQ(l.Items[1], &b);
    EXPECT_EQ(l.Items[2], &fill);
    EXPECT_EQ(l.Items[3], &fill);
    DeleteItems(l, 0, 1, nullptr);
    EXPECT_EQ(l.Items[0], &b);
    EXPECT_EQ(l.Count, 1);
    DeleteItems(l, 0, 2, nullptr);  // past the count: nothing
    DeleteItems(l, -1, 1, nullptr);
    DeleteItems(l, 0, 0, nullptr);
    EXPECT_EQ(l.Count, 1);
    EXPECT_EQ(l.Items[0], &b);
    // A slot kept from before is not cleared when reserved again.
    DeleteItems(l, 0, 1, &fill);
    // The count rises from 0 to 1 over a slot that still holds the filler, so a caller must write
    // new slots before reading them.
    EXPECT_EQ(ReserveItems(l, 1, 4), 0);
    EXPECT_EQ(l.Items[0], &fill);
}

TEST(IntList, ReserveAnswersTheLastNewSlot)
{
    TIntList l;
    // Unlike ReserveItems this gives the last new slot: three reserved from empty answer 2.
    EXPECT_EQ(ReserveInts(l, 3, 8), 2);
    EXPECT_EQ(AddInt(l, 42, 8), 3);
    EXPECT_EQ(l.Items[3], 42);
    EXPECT_EQ(l.Items.size(), 8u);
}

TEST(RectList, EmptyRectanglesAreRefusedAndEdgesAreHalfOpen)
{
    TRectList l;
    EXPECT_EQ(l.Add({0, 0, 0, 5}), -1);
    EXPECT_EQ(l.Count, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(l.Add({i * 10, 0, i * 10 + 5, 5}), i);
    // Four rectangles fill the first four slots exactly; the fifth doubles the array to eight.
    EXPECT_EQ(l.Items.size(), 4u);
    EXPECT_EQ(l.Add({100, 100, 110, 110}), 4);
    EXPECT_EQ(l.Items.size(), 8u);
    EXPECT_TRUE(l.Contains(0, 0));
    EXPECT_FALSE(l.Contains(5, 0)) << "right edge";
    EXPECT_FALSE(l.Contains(0, 5)) << "bottom edge";
    EXPECT_TRUE(l.Contains(109, 109));
    // The wrapper is given the finished list and shows the same five rectangles.
    auto w = New<TRectListWrapper>(l);
    EXPECT_EQ(w->List.Count, 5);
}

}  // namespace
}  // namespace kov
