// The speed graph's mouse editing on pushed records (216 x 220 graph over 10 s: 50 ms a pixel,
// 100 % on row 106, 0 on row 206): snapping, neighbours, dots added on bars, freezes made and
// restored, the right-click delete and its undo, Escape, and which drags fire OnChange.
#include "SpeedGraphTestUtil.h"
#include <cmath>

namespace kov {
namespace {

using test::TGraphCase;

// Plays mouse gestures on the speed graph and checks the dots, the saved text, the drag state and
// the events. Press, Move and Release go to the mouse layer, while Strip goes to the root, which
// handles the area under the graph. With the 10 s load, a pixel stands for time (x - 8) * 50 and
// speed (206 - y) / 100. Several tests check the state between the steps, because dots change
// during the drag and OnChange(true) comes at its end.
struct SnapCase {
    int32_t Y;
    double Speed;
    const char* Why;
};
// Row 110 is 0.96 before snapping and becomes 1, while row 111 keeps its 0.95. Rows outside the
// graph clamp: -40 would be 2.46 and gives 2.
constexpr SnapCase kSnaps[] = {
    {110, 1.0, "4 pixels below 100 % snap to it"},
    {102, 1.0, "4 pixels above 100 % snap to it"},
    {111, 0.95, "5 pixels below 100 % do not snap"},
    {101, 1.05, "5 pixels above 100 % do not snap"},
    {202, 0.0, "4 pixels above 0 snap to it"},
    {201, 0.05, "5 pixels above 0 do not snap"},
    {300, 0.0, "below the graph is 0"},
    {-40, 2.0, "above the graph is 200 %"},
};

TEST(SpeedMouse, DotSnapsWithinFourPixelsOfTheRows)
{
    for (const SnapCase& c : kSnaps) {
        SCOPED_TRACE(c.Why);
        TGraphCase g;
        g.Load(u"0,1,5000,0.5,10000,1");
        // The middle dot stands at 8 + 5000 / 50 = 108 and 206 - 50 = 156. Its neighbours are at
        // 100 %, so pulling it to 0 makes no freeze and its time stays.
        g.Press(108, 156);
        g.Move(108, c.Y);
        EXPECT_NEAR(g.Root->Dots[1].Speed, c.Speed, 1e-9);
        EXPECT_DOUBLE_EQ(g.Root->Dots[1].Time, 5000);
        EXPECT_GT(g.DragChanges, 0) << "a drag step fires OnChange(false)";
        // No release was sent, so the change that closes a drag has not been fired yet.
        EXPECT_EQ(g.Changes, 0);
    }
}

struct LimitCase {
    int32_t Dot, FromX, FromY, ToX;
    double Time;
    const char* Why;
};
// The dots stand at x 8, 108 and 168. An x of 500 would be 24600 ms, but dot 1 is held at the 8000
// of its neighbour; equal times are allowed, so the order check uses <=.
constexpr LimitCase kLimits[] = {
    {1, 108, 156, 500, 8000, "a dot stops at its right neighbour"},
    {1, 108, 156, -50, 0, "a dot stops at its left neighbour"},
    {0, 8, 106, -50, 0, "the first dot stays on the graph"},
    {2, 168, 106, 900, 10000, "the last dot stops at the graph's right end"},
};

TEST(SpeedMouse, DotNeverPassesItsNeighbours)
{
    for (const LimitCase& c : kLimits) {
        SCOPED_TRACE(c.Why);
        TGraphCase g;
        g.Load(u"0,1,5000,0.5,8000,1");
        g.Press(c.FromX, c.FromY);
        g.Move(c.ToX, c.FromY);
        EXPECT_DOUBLE_EQ(g.Root->Dots[size_t(c.Dot)].Time, c.Time);
        for (size_t i = 0; i + 1 < g.Root->Dots.size(); ++i)
            EXPECT_LE(g.Root->Dots[i].Time, g.Root->Dots[i + 1].Time);
    }
}

TEST(SpeedMouse, PressOnABarAddsADotOnIt)
{
    TGraphCase g;
    g.Load(u"0,1,4000,0.2");
    // The bar falls from (8, 106) to (88, 186): one pixel right of it at y 146 hits it.
    g.Press(49, 146);
    ASSERT_EQ(g.Root->Dots.size(), 3u);
    EXPECT_POINT(g.Root->DotPoint(1), 48, 146);
    EXPECT_EQ(g.Root->MouseLayer->DragDot, 1);
    EXPECT_EQ(g.Root->Lines.size(), 4u);
    // The dot goes from x 48 to 49 although the pointer's x is the same as at the press: a dragged
    // dot takes the pointer's position and keeps no grab offset.
    g.Move(49, 120);
    EXPECT_POINT(g.Root->DotPoint(1), 49, 120);  // the drag goes on with the new dot
    g.Release(49, 120);
    EXPECT_EQ(g.Changes, 2) << "the bar insert and the release";
    // The insert and the drag that follows share one snapshot, so a single undo takes back both.
    EXPECT_EQ(g.Root->UndoCount(), 1u);
}

TEST(SpeedMouse, PressOnAFreezeBarAddsNothingAndMovesThePosition)
{
    TGraphCase g;
    g.Load(u"2000,0,6000,0");
    // The freeze's bar runs along row 206 from x 48 to 128, so this press is two pixels above its
    // middle.
    g.Press(88, 204);
    EXPECT_EQ(g.Root->Dots.size(), 2u);
    EXPECT_EQ(g.Root->MouseLayer->DragDot, -1);
    EXPECT_TRUE(g.Root->MouseLayer->DraggingPosition);
    ASSERT_EQ(g.PositionEvents.size(), 1u);
    // (88 - 8) * 50 = 4000 is axis time; in video time the whole freeze would stand at 2000.
    EXPECT_EQ(g.PositionEvents[0], 4000);
}

TEST(SpeedMouse, DroppingNextToAZeroNeighbourMakesAFreeze)
{
    TGraphCase g;
    g.Load(u"0,1,2000,1,4000,0,6000,1");
    g.Press(48, 106);
    // Row 204 is within the snap distance, so the dot lands on exactly 0 and forms a freeze with
    // the dot at 4000.
    g.Move(48, 204);
    g.Release(48, 204);
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1,2000,0,4000,0,8000,1")
        << "the later dot moves right by the freeze's length";
    EXPECT_DOUBLE_EQ(g.Root->Dots[3].VideoTime, 6000) << "and keeps its video time";
    // The stored video times must match what RemoveFreezes works out from the moved axis times, or
    // later mappings would disagree with the dots.
    for (const TSpeedDot& d : g.Root->Dots)
        EXPECT_DOUBLE_EQ(d.VideoTime, g.Root->RemoveFreezes(d.Time)) << "the dot at " << d.Time;
    ASSERT_EQ(g.Root->LinesLayer->Freezes.size(), 1u);
    EXPECT_EQ(g.Root->LinesLayer->Freezes[0].Text, u"0:02.000");
    EXPECT_EQ(g.Changes, 1);
}

TEST(SpeedMouse, FreezeStartDraggedUpAndBackComesBackWhole)
{
    TGraphCase g;
    const UnicodeString freeze = u"0,1,2000,0,4000,0,6000,1";
    g.Load(freeze);
    g.Press(48, 206);
    // The press notes the length of the freeze, 4000 - 2000, before the drag can break it up.
    EXPECT_DOUBLE_EQ(g.Root->MouseLayer->FreezeLength, 2000);
    g.Move(48, 156);
    EXPECT_TRUE(g.Root->MouseLayer->FreezeBroken);
    EXPECT_NE(g.Root->GetSpeedsText(), freeze);
    g.Move(48, 206);
    EXPECT_EQ(g.Root->GetSpeedsText(), freeze);
    EXPECT_EQ(g.Root->MouseLayer->DragDot, -1) << "the drag has ended";
    // The button was not released, yet this move must change nothing, because returning to 0 has
    // closed the drag.
    g.Move(48, 150);
    EXPECT_EQ(g.Root->GetSpeedsText(), freeze);
}

TEST(SpeedMouse, FreezeStartLiftedSidewaysKeepsTheDotsInOrder)
{
    TGraphCase g;
    g.Load(u"0,1,2000,0,4000,0,6000,1");
    g.Press(48, 206);
    // The lifted dot lands at 4000. Taking out the full 2000 ms would put the freeze's other dot
    // at 2000, behind it, so that dot stays at 4000 and the last one at 6000.
    g.Move(88, 156);
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1,4000,0.5,4000,0,6000,1")
        << "the dissolved freeze takes back no more than the dot left behind it";
    g.Release(88, 156);
    for (size_t i = 0; i + 1 < g.Root->Dots.size(); ++i)
        EXPECT_LE(g.Root->Dots[i].Time, g.Root->Dots[i + 1].Time);
}

TEST(SpeedMouse, RightClickDeleteIsUndoneAlone)
{
    TGraphCase g;
    g.Load(u"0,1,2000,0.5,4000,1,6000,1");
    g.Press(48, 156);
    g.Move(48, 106);
    g.Release(48, 106);
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1,2000,1,4000,1,6000,1");
    // The delete takes its own snapshot on top of the one from the drag, so the first undo brings
    // back the dot at 4000 and the second the speed of 0.5.
    g.Press(88, 106, fbRight);
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1,2000,1,6000,1");
    EXPECT_TRUE(g.Key(u'Z', ssCtrl));
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1,2000,1,4000,1,6000,1")
        << "the deleted dot comes back and the edit before stays";
    EXPECT_TRUE(g.Key(u'Z', ssCtrl));
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1,2000,0.5,4000,1,6000,1");
}

TEST(SpeedMouse, EscapeUndoesTheDotDragUnderWay)
{
    TGraphCase g;
    g.Load(u"0,1,5000,0.5,10000,1");
    g.Press(108, 156);
    g.Move(120, 130);
    // Escape counts as handled, restores the text from before the press and lets go of the dot,
    // all without a release.
    EXPECT_TRUE(g.Key(vkEscape, 0));
    EXPECT_EQ(g.Root->GetSpeedsText(), u"0,1,5000,0.5,10000,1");
    EXPECT_EQ(g.Root->MouseLayer->DragDot, -1);
}

TEST(SpeedMouse, PositionDragFiresNoChangeAndLineDragsFireOne)
{
    TGraphCase g;
    g.Load(u"0,1");
    g.Root->SetEnd(8000);
    g.Root->SetStart(2000);

    // The point lies between the start line at 48 and the end line at 168, and far above the bar
    // on row 106, so the press takes the position.
    g.Press(150, 40);
    g.Move(160, 40);
    g.Release(160, 40);
    EXPECT_EQ(g.Changes + g.DragChanges, 0);
    ASSERT_FALSE(g.PositionEvents.empty());
    EXPECT_EQ(g.PositionEvents.back(), 7600);

    g.Press(49, 40);
    EXPECT_TRUE(g.Root->MouseLayer->DraggingStart);
    // The start line was grabbed one pixel to its right and keeps that distance: it ends at x 69,
    // which is (69 - 8) * 50 = 3050.
    g.Move(70, 40);
    EXPECT_EQ(g.Move(70, 40).Cursor, 1);
    g.Release(70, 40);
    EXPECT_EQ(g.Changes, 1);
    EXPECT_EQ(g.StartEvents.back(), 3050);

    g.ResetCounts();
    // One pixel left of the end line at 168, so a pointer at 100 leaves the line at 101, which is
    // 4650 ms.
    g.Press(167, 40);
    g.Move(100, 40);
    g.Release(100, 40);
    EXPECT_EQ(g.Changes, 1);
    EXPECT_EQ(g.EndEvents.back(), 4650);

    // The handle under the graph: the end handle's left edge is the end line.
    g.ResetCounts();
    const TRect h = g.Root->EndHandleRect();
    g.Strip(fkDown, h.Left + 2, h.Top + 3);
    EXPECT_TRUE(g.Root->DraggingEnd);
    // The handle keeps its grab offset too: ten pixels move the line from 101 to 111, which is
    // 5150 ms.
    g.Strip(fkMove, h.Left + 12, h.Top + 3, 0);
    g.Strip(fkUp, h.Left + 12, h.Top + 3);
    EXPECT_EQ(g.Changes, 1);
    EXPECT_EQ(g.Root->EndHandleRect().Left, h.Left + 10);
    EXPECT_EQ(g.EndEvents.back(), 5150);
}

TEST(SpeedMouse, HoverOverABarShowsTheMarkerAndTheHint)
{
    TGraphCase g;
    g.Load(u"0,1,10000,1");
    g.Move(58, 108);
    // The pointer is two pixels below the bar, but the marker sits on the bar itself, at the
    // pointer's x.
    EXPECT_POINT(g.Root->MouseLayer->HoverMarker, 58, 106);
    EXPECT_EQ(g.Root->HintText, u" 0:02.500 (0:02.500)");
    EXPECT_EQ(g.Root->HintSpeedText, u"- 100% ");
    g.Move(58, 180);
    EXPECT_EQ(g.Root->MouseLayer->HoverMarker.X, -10000) << "parked away from the bars";
}

}  // namespace
}  // namespace kov
