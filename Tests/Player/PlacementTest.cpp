// The monitor the player chooses and the placement of a show's window, on a stand-in desktop.
#include "PlayerTestUtil.h"
#include "qxKovShowViewer.h"
#include <cmath>

namespace kov {
namespace {

using test::TFakeDesktop;

// Follows the two steps that lead to a window's rectangle. ChosenMonitor and PlacementArea turn
// the display switch and the fake desktop's monitors into an area; PlaceWindow then moves a
// TPlaceTarget into an area, and PlacementRect gives the rectangle alone. A recording target
// stands in for the window and keeps its bounds, border and moves, so no real window is needed.
TEST(WindowPlacement, TheDisplaySwitchNamesAMonitorElseThePrimaryOne)
{
    TFakeDesktop desk({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}});
    // The switch counts monitors from 1 and the result from 0.
    EXPECT_EQ(ChosenMonitor(2), 1);
    EXPECT_EQ(ChosenMonitor(1), 0);
    EXPECT_EQ(ChosenMonitor(3), 0) << "beyond the monitors: the primary one";
    EXPECT_EQ(ChosenMonitor(0), 0);
    EXPECT_EQ(ChosenMonitor(-7), 0);
    EXPECT_EQ(ChosenMonitor(std::nullopt), 0);
    // Taking 1 from this value to get an index would overflow.
    EXPECT_EQ(ChosenMonitor(INT32_MIN), 0);
    const TRect second = PlacementArea(false, 2);
    EXPECT_EQ(second.Left, 1920);
    EXPECT_EQ(second.Right, 3200);
    // With true the monitor number no longer matters: 2 is asked for, yet the area starts at 0.
    // Its bottom is the larger of 1080 and 1024.
    const TRect whole = PlacementArea(true, 2);
    EXPECT_EQ(whole.Left, 0);
    EXPECT_EQ(whole.Right, 3200);
    EXPECT_EQ(whole.Bottom, 1080) << "the union of the monitors";
}

TEST(WindowPlacement, NoMonitorsFallBackToADesktop)
{
    TFakeDesktop desk({});
    EXPECT_EQ(ChosenMonitor(1), 0);
    EXPECT_FALSE(DesktopRect().IsEmpty());
    EXPECT_FALSE(PlacementArea(false, 1).IsEmpty());
}

// Moves records the calls of SetBounds only: a test that assigns Bounds directly sets a starting
// place without adding a move.
class TRecordingTarget : public TPlaceTarget {
public:
    TRect GetBounds() override { return Bounds; }
    void SetBounds(const TRect& r) override
    {
        Bounds = r;
        Moves.push_back(r);
    }
    bool IsFullScreen() override { return FullScreen; }
    void SetFullScreen(bool on) override { FullScreen = on; }
    void SetBorder(bool on) override { Border = on; }
    // Answers for the border as it is at the time of the call, so the border must be set before
    // its size is asked for.
    TSize BorderExtra() override { return Border ? TSize{16, 39} : TSize{0, 0}; }

    TRect Bounds{0, 0, 640, 480};
    bool FullScreen = false, Border = false;
    std::vector<TRect> Moves;
};

TEST(WindowPlacement, ATooLargeBorderedWindowIsScaledAndCentred)
{
    TRecordingTarget target;
    const TRect area{0, 0, 1366, 768};
    PlaceWindow(target, 1920, 1080, kPlaceBordered, area);
    // The border is taken off before scaling: 729 / 1080 = 0.675 is smaller than 1350 / 1920 =
    // 0.703, so height decides. The content becomes 1296 by 729 and the window 1312 by 768, at
    // left 27 and top 0.
    const double f = std::min((768.0 - 39) / 1080, (1366.0 - 16) / 1920);
    const int32_t w = int32_t(std::nearbyint(1920 * f)) + 16;
    const int32_t h = int32_t(std::nearbyint(1080 * f)) + 39;
    EXPECT_EQ(target.Bounds.Width(), w);
    EXPECT_EQ(target.Bounds.Height(), h);
    EXPECT_EQ(target.Bounds.Left, (1366 - w) / 2);
    EXPECT_EQ(target.Bounds.Top, (768 - h) / 2);
    EXPECT_TRUE(target.Border);
    EXPECT_FALSE(target.FullScreen);
}

TEST(WindowPlacement, AFittingBorderlessWindowKeepsItsSizeCentredOnTheArea)
{
    TRecordingTarget target;
    // Starts with a border, so the check below shows that placing took it off.
    target.Border = true;
    PlaceWindow(target, 640, 480, kPlaceBorderless, {1920, 0, 3200, 1024});
    EXPECT_FALSE(target.Border);
    EXPECT_EQ(target.Bounds.Left, 1920 + (1280 - 640) / 2);
    EXPECT_EQ(target.Bounds.Top, (1024 - 480) / 2);
    EXPECT_EQ(target.Bounds.Width(), 640);
}

TEST(WindowPlacement, FullScreenOnAnotherMonitorMovesThereFirst)
{
    TRecordingTarget target;
    target.Bounds = {100, 100, 740, 580};
    PlaceWindow(target, 0, 0, kPlaceFullScreen, {1920, 0, 3200, 1024});
    ASSERT_EQ(target.Moves.size(), 2u);
    // The first move centres the old 640 pixels on the new monitor, from 2240 to 2880; the second
    // covers the whole area.
    const TRect moved = target.Moves[0];
    EXPECT_EQ(moved.Width(), 640) << "moved keeping its size";
    EXPECT_EQ((moved.Left + moved.Right) / 2, 1920 + 640);
    EXPECT_TRUE(target.FullScreen);
    EXPECT_EQ(target.Bounds.Left, 1920);
    EXPECT_EQ(target.Bounds.Right, 3200);
    // Its default bounds already lie on this monitor, so a single SetBounds is enough.
    TRecordingTarget here;  // already on the monitor: no detour
    PlaceWindow(here, 0, 0, kPlaceFullScreen, {0, 0, 1920, 1080});
    EXPECT_EQ(here.Moves.size(), 1u);
}

TEST(WindowPlacement, SizesAShowCannotMeanStaySane)
{
    // Nothing, a negative width, and a width that leaves no room for 32-bit arithmetic. The
    // resulting size is left open; only the edges are checked.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{-5, 100}, std::pair{INT32_MAX, 1}}) {
        const TRect r = PlacementRect(w, h, kPlaceBorderless, {0, 0, 1920, 1080}, {});
        EXPECT_GE(r.Left, 0);
        EXPECT_LE(r.Right, 1920);
        EXPECT_LE(r.Bottom, 1080);
    }
}

}  // namespace
}  // namespace kov
