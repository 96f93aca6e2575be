// The virtual list view's control-free rules: grid and single-row layout with justified rows,
// insertion indexes, selection by click modifiers, navigation hit tests and scroll timings.
#include "qxInputTypes.h"
#include "qxListView2Layout.h"
#include <gtest/gtest.h>
#include <vector>

namespace kov {
namespace {

using namespace qxListView2;

std::vector<TSize> SameSizes(int n, TSize s)
{
    return std::vector<TSize>(size_t(n), s);
}

TEST(ListView2Layout, GridRowsAreFilledAndJustified)
{
    // 8 items of 100 in 330 pixels: rows of 3, 3 and 2; 22 spare pixels spread after the first
    // two items of each full row; the last row stands under the row above.
    TLayoutParams p{true, {330, 400}, {100, 80}, 4};
    std::vector<TRect> layout;
    const TSize content = LayoutItems(p, SameSizes(8, {100, 80}), layout);
    const int lefts[8] = {0, 111, 222, 0, 111, 222, 0, 111};
    const int tops[8] = {0, 0, 0, 84, 84, 84, 168, 168};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(layout[size_t(i)].Left, lefts[i]) << i;
        EXPECT_EQ(layout[size_t(i)].Top, tops[i]) << i;
        EXPECT_EQ(layout[size_t(i)].Height(), 80) << i;
    }
    EXPECT_EQ(layout[0].Right, 111) << "a rectangle reaches the next item";
    EXPECT_EQ(content.Width, 322);
    EXPECT_EQ(content.Height, 3 * 84) << "spacing also after the last row";

    // An item wider than the client area forms a row alone; a taller one raises its row.
    std::vector<TSize> sizes{{500, 80}, {100, 120}, {100, 80}};
    LayoutItems(p, sizes, layout);
    EXPECT_EQ(layout[1].Top, 84);
    EXPECT_EQ(layout[0].Top, 0);
    EXPECT_EQ(layout[2].Top, 84) << "joins the tall item's row";
    EXPECT_EQ(layout[2].Height(), 120);
    EXPECT_EQ(LayoutItems(p, {}, layout).Width, 0);
    EXPECT_TRUE(layout.empty());
}

TEST(ListView2Layout, SingleRowTakesEveryItemAtTheClientHeight)
{
    TLayoutParams p{false, {150, 90}, {64, 64}, 4};
    std::vector<TRect> layout;
    const TSize content = LayoutItems(p, SameSizes(3, {64, 64}), layout);
    EXPECT_EQ(layout[2].Left, 136);
    EXPECT_EQ(layout[2].Top, 0);
    EXPECT_EQ(content.Height, 90) << "lower items: the row is as high as the client area";
    EXPECT_EQ(content.Width, 200);
}

TEST(ListView2Layout, InsertIndexAndLayoutHitTests)
{
    TLayoutParams p{true, {330, 400}, {100, 80}, 4};
    std::vector<TRect> layout;
    LayoutItems(p, SameSizes(8, {100, 80}), layout);
    std::vector<TRect> items;
    for (const TRect& r : layout)
        items.push_back({r.Left, r.Top, r.Left + 100, r.Top + 80});
    struct Case {
        TPoint Point;
        bool Grid;
        int32_t Insert;
    };
    const Case cases[] = {
        {{10, 10}, true, 0},     // left half of the first item
        {{90, 10}, true, 1},     // right half
        {{320, 100}, true, 6},   // right of the middle row's last item
        {{5, 500}, true, 6},     // below everything: the last row only
        {{300, 200}, true, 8},   // beside the short last row
        {{-50, -50}, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestInsertIndex(items, c.Point, c.Grid), c.Insert)
            << c.Point.X << "," << c.Point.Y;
    EXPECT_EQ(NearestInsertIndex({}, {0, 0}, true), -1);

    EXPECT_EQ(LayoutIndexAt(layout, {50, 40}, 4), 0);
    EXPECT_EQ(LayoutIndexAt(layout, {50, 82}, 4), 0) << "the spacing below counts";
    EXPECT_EQ(LayoutIndexAt(layout, {50, 84}, 4), 0) << "widened by spacing + 1";
    EXPECT_EQ(LayoutIndexAt(layout, {50, 90}, 4), 3);
    EXPECT_EQ(LayoutIndexAt(layout, {300, 200}, 4), -1);
}

TEST(ListView2Layout, NavigationKeysAndTheirWrapRules)
{
    TLayoutParams grid{true, {330, 100}, {100, 80}, 4};
    std::vector<TRect> layout;
    LayoutItems(grid, SameSizes(8, {100, 80}), layout);  // rows 0-2, 3-5, 6-7
    struct Case {
        uint16_t Key;
        uint8_t Modifiers;
        int32_t Focused, Target;
    };
    const Case cases[] = {
        {vkRight, 0, 2, 3},  {vkLeft, 0, 0, 0},    {vkHome, 0, 5, 0},   {vkEnd, 0, 1, 7},
        {vkDown, 0, 1, 4},   {vkDown, 0, 4, 7},
        {vkDown, 0, 5, 7},   // nothing below: the last item
        {vkUp, 0, 4, 1},     {vkUp, 0, 1, 0},      // nothing above: the first item
        {vkNext, 0, 0, 3},   {vkNext, 0, 6, 7},    {vkPrior, 0, 7, 4},  {vkPrior, 0, 1, 0},
        {vkSpace, ssCtrl, 4, 4},  {vkSpace, 0, 4, -1},  {vkSpace, ssCtrl | ssShift, 4, -1},
        {vkTab, 0, 4, -1},   {vkDown, 0, -1, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NavigationTarget(c.Key, c.Modifiers, c.Focused, grid, layout), c.Target)
            << c.Key << " from " << c.Focused;
    EXPECT_EQ(NavigationTarget(vkHome, 0, -1, grid, {}), -1) << "an empty list";

    // One row: Up and Down page by the client width.
    TLayoutParams row{false, {250, 90}, {100, 80}, 4};
    LayoutItems(row, SameSizes(8, {100, 80}), layout);
    EXPECT_EQ(NavigationTarget(vkDown, 0, 0, row, layout), 2);
    EXPECT_EQ(NavigationTarget(vkUp, 0, 5, row, layout), 3);
    EXPECT_EQ(NavigationTarget(vkUp, 0, 1, row, layout), 0);
    EXPECT_EQ(NavigationTarget(vkNext, 0, 7, row, layout), 7);
}

TEST(ListView2Layout, SelectAtFollowsTheModifiers)
{
    const std::vector<bool> current{false, true, false, true, false};
    const std::vector<bool> saved{true, false, false, false, false};
    struct Case {
        int32_t Index, Anchor, Focused;
        uint8_t Modifiers;
        bool Multi;
        std::vector<bool> Result;
    };
    const Case cases[] = {
        {2, 0, 1, 0, true, {false, false, true, false, false}},
        {2, -1, 1, ssShift, true, {true, true, true, false, false}},  // no anchor: from 0
        {1, 3, 1, ssShift, true, {false, true, true, true, false}},
        {-1, 3, 1, ssShift, true, current},                           // keeps the selection
        {2, 0, 1, ssCtrl, true, {true, false, true, false, false}},   // saved, toggled
        {0, 0, 1, ssCtrl, true, {false, false, false, false, false}},
        {4, 2, 1, ssCtrl | ssShift, true, {false, true, true, true, true}},  // focused's state
        {4, 2, 0, ssCtrl | ssShift, true, {false, true, false, false, false}},
        {-1, 0, 1, 0, true, {false, false, false, false, false}},     // empty space clears
        {3, 0, 1, ssCtrl, false, {false, false, false, false, false}}, // single: toggles off
        {2, 0, 1, ssShift, false, {false, false, true, false, false}},
        {9, 0, 1, 0, true, {false, false, false, false, false}},      // out of range
    };
    for (const Case& c : cases) {
        TSelectRequest r{c.Index, c.Anchor, c.Focused, c.Modifiers, c.Multi};
        EXPECT_EQ(SelectAt(r, current, saved, 5), c.Result)
            << c.Index << " " << int(c.Modifiers) << " " << c.Multi;
    }
}

TEST(ListView2Layout, ScrollTimings)
{
    EXPECT_EQ(ScrollIntoViewDuration(200, 0, 2000), 300) << "capped at 1.5 times";
    EXPECT_EQ(ScrollIntoViewDuration(200, -500, 0), 100);
    EXPECT_EQ(ScrollIntoViewDuration(0, 0, 2000), 0);
    struct Case {
        int32_t P;
        bool Vertical;
        int32_t Time;
        bool End;
    };
    const Case cases[] = {
        {395, true, 300, true},   // 5 from the bottom
        {375, true, 2700, true},  // 25 from it
        {10, true, 300, false},  {10, false, 900, false},  // the first band's edge
        {30, true, 0, false},    {30, false, 2700, false},
        {200, true, 0, false},   {-40, true, 300, false},
    };
    for (const Case& c : cases) {
        bool end = !c.End;
        EXPECT_EQ(AutoScrollBaseTime(c.P, 400, c.Vertical, 300, end), c.Time) << c.P;
        EXPECT_EQ(end, c.End) << c.P;
    }
}

}  // namespace
}  // namespace kov
