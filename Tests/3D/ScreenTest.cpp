// Monitors and display properties through a display table the test stands in, and the
// engine's adapter answers that rest on them.
#include "Dev3DCore.h"
#include "qyScreen.h"
#include <gtest/gtest.h>
#include <vector>

namespace kov {
namespace {

// Two monitors side by side: 0 at (0, 0, 100, 100), 1 at (100, 0, 300, 100).
std::vector<TDisplayInfo> GFakeDisplays;
// Counts the requests that reach the platform, refused ones too.
int GSaverCalls = 0;
bool GSaverRefused = false;

// Reads the list at call time, so a test changes the monitors by editing GFakeDisplays and
// enumerating again.
int32_t FakeCount()
{
    return int32_t(GFakeDisplays.size());
}

bool FakeInfo(int32_t index, TDisplayInfo& info)
{
    // An index outside the list leaves info untouched.
    if (index < 0 || index >= int32_t(GFakeDisplays.size()))
        return false;
    info = GFakeDisplays[size_t(index)];
    return true;
}

bool FakeCursor(TPoint& p)
{
    p = {7, 8};
    return true;
}

bool FakeSaver(bool)
{
    ++GSaverCalls;
    return !GSaverRefused;
}

class Screen : public testing::Test {
protected:
    void SetUp() override
    {
        // Monitor 0 has a work area 10 shorter than its bounds, 75 as refresh rate and 24 bits per
        // pixel. Monitor 1 differs in all of these, so an answer taken from the wrong one shows.
        GFakeDisplays = {{{0, 0, 100, 100}, {0, 0, 100, 90}, 75, 24, 120, 110},
                         {{100, 0, 300, 100}, {100, 0, 300, 100}, 60, 32, 0, 0}};
        GSaverCalls = 0;
        GSaverRefused = false;
        // The table goes in before the enumeration, which would otherwise ask SDL for the real
        // displays.
        DisplayAPI = {&FakeCount, &FakeInfo, &FakeCursor, &FakeSaver};
        GetScreen()->EnumerateMonitors();
    }
    void TearDown() override
    {
        // The screen object is shared by the tests. This has to run while FakeSaver is still
        // installed, so that the request does not reach SDL.
        GetScreen()->SetKeepAwake(false);
        // The fake monitors stay listed: enumerating again would start SDL's video here.
        DisplayAPI = kSDLDisplayAPI;
    }
};

TEST_F(Screen, TheMonitorHoldingMostOfARectangleWins)
{
    TScreen* s = GetScreen();
    ASSERT_EQ(s->GetMonitorCount(), 2);
    // The indices are 0 and 1; one past the end gives null instead of failing.
    EXPECT_EQ(s->GetMonitor(2), nullptr);
    struct Case {
        TRect R;
        int Want;
        const char* Why;
    };
    const Case cases[] = {
        {{60, 0, 160, 10}, 1, "60 on monitor 1, 40 on monitor 0"},
        {{50, 0, 150, 10}, 0, "an equal split goes to the first"},
        {{10, 10, 20, 20}, 0, "inside monitor 0"},
        {{400, 0, 500, 10}, -1, "outside every monitor"},
        {{10, 10, 10, 20}, -1, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(s->MonitorIndexOfRect(c.R), c.Want);
        // Both answers below follow from the wanted index: -1 turns into a null monitor here and
        // into adapter 0 further down.
        EXPECT_EQ(s->MonitorOfRect(c.R), c.Want < 0 ? nullptr : s->GetMonitor(c.Want));
        // The 3D engine answers the same, with 0 where no monitor meets the rectangle.
        EXPECT_EQ(GetEngine()->AdapterForRect(c.R), c.Want < 0 ? 0 : c.Want);
    }
}

TEST_F(Screen, BoundsWorkAreasAndThePrimaryDisplay)
{
    TScreen* s = GetScreen();
    const TRect none = qyScreen::TMonitor::GetBoundsRect(nullptr);
    EXPECT_EQ(none.Left, kInvertedEmptyRect.Left);
    EXPECT_EQ(none.Right, kInvertedEmptyRect.Right) << "uniting it with any rectangle gives that";
    EXPECT_EQ(qyScreen::TMonitor::GetBoundsRect(s->GetMonitor(1)).Right, 300);
    EXPECT_EQ(qyScreen::TMonitor::GetWorkArea(s->GetMonitor(0)).Bottom, 90);
    // The primary display alone: 100, not the 300 that both monitors span.
    EXPECT_EQ(s->GetSize().Width, 100);
    EXPECT_EQ(s->GetRefreshRate(), 75);
    EXPECT_EQ(s->GetBitsPerPixel(), 24);
    TRect work;
    ASSERT_TRUE(s->GetWorkAreaRect(work));
    EXPECT_EQ(work.Bottom, 90);
    EXPECT_EQ(s->GetCursorPos().Y, 8);
    EXPECT_EQ(s->GetScale(), 1.0);
    TAdapterInfo info;
    ASSERT_TRUE(GetEngine()->GetAdapterInfo(info, 1));
    EXPECT_EQ(info.Bounds.Left, 100);
    EXPECT_EQ(info.RefreshRate, 75) << "of the whole desktop, not of that monitor";
    EXPECT_EQ(GetEngine()->GetShaderLevel(0), 2);
    EXPECT_TRUE(GetEngine()->SupportsPlanarTextures(0));
    EXPECT_EQ(GetEngine()->GetAdapterValue(u"device", 0), 0) << "only the vendor is known";
}

TEST_F(Screen, KeepingAwakeCallsThePlatformOnlyOnAChange)
{
    TScreen* s = GetScreen();
    s->SetKeepAwake(true);
    s->SetKeepAwake(true);
    // The second call finds the state already set and does not reach FakeSaver.
    EXPECT_EQ(GSaverCalls, 1);
    EXPECT_TRUE(s->KeepAwake());
    GSaverRefused = true;
    s->SetKeepAwake(false);
    EXPECT_TRUE(s->KeepAwake()) << "a refused change keeps the state";
    // Needed by TearDown: if still refused, its SetKeepAwake(false) would leave the shared screen
    // awake for the next test.
    GSaverRefused = false;
}

TEST_F(Screen, WithoutDisplaysThereAreNoMonitors)
{
    GFakeDisplays.clear();
    TScreen* s = GetScreen();
    // The list made in SetUp stays until the monitors are enumerated again.
    s->EnumerateMonitors();
    EXPECT_EQ(s->GetMonitorCount(), 0);
    EXPECT_EQ(s->MonitorIndexOfRect({0, 0, 10, 10}), -1);
    EXPECT_EQ(s->GetBitsPerPixel(), 32) << "the default when nobody tells";
    EXPECT_EQ(GetEngine()->AdapterForRect({0, 0, 10, 10}), 0);
}

}  // namespace
}  // namespace kov
