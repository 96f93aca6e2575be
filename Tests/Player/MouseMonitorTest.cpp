// The mouse monitor: pointer over the form, idleness, the 4 and 5 pixel rule, activation.
#include "FormTestUtil.h"
#include "PlayerTestUtil.h"
#include "qxApplication.h"
#include "qxFormUtils.h"
#include "qxHeadlessApp.h"

namespace kov {
namespace {

// Drives a TMouseMonitor by hand: a fake desktop supplies the cursor, a manual clock the time, and
// events fired on the form make the monitor look at them. A test therefore changes the cursor or
// the clock first, fires an event next, and then reads Idle, Inside or its callback counters. The
// form is built before the monitor that watches it and released after it.
class MouseMonitor : public testing::Test {
protected:
    void SetUp() override
    {
        // The poll timer ticks on the application's thread timer: one headless application
        // serves the whole test program.
        if (!Application)
            CreateHeadlessApplication();
        Form = test::NewTestForm();
        Form->SetBounds({100, 100, 500, 400});
        Form->SetVisible(true);
        Monitor = New<TMouseMonitor>(Form.Get(), false);
        Monitor->OnIdleChange = [this](TMouseMonitor*) { ++IdleChanges; };
    }
    void TearDown() override
    {
        Monitor.Reset();
        Form.Reset();
    }
    void MoveTo(int32_t x, int32_t y)
    {
        // The cursor goes first, since the handler of the event reads the position from the
        // desktop.
        Desktop.Cursor = {x, y};
        Form->Events->Fire(feMouse, nullptr);
    }

    test::TFakeDesktop Desktop{{{0, 0, 1920, 1080}}};
    test::TManualClock Clock;
    TRef<TQxForm> Form;
    TRef<TMouseMonitor> Monitor;
    int32_t IdleChanges = 0;
};

TEST_F(MouseMonitor, FourPixelsOfJitterNeverWakeAHiddenCursorFiveDo)
{
    Desktop.Cursor = {200, 200};
    Monitor->SetIdleInterval(3000);
    Monitor->SetIdle(true);
    // SetIdle may have reported a change itself; from here on only changes caused by movement
    // count.
    IdleChanges = 0;
    MoveTo(204, 196);  // 4 pixels in x and in y
    EXPECT_TRUE(Monitor->Idle);
    // From the last position (204, 196) this is 8 pixels on both axes, but from (200, 200), where
    // it turned idle, only 4.
    MoveTo(196, 204);
    EXPECT_TRUE(Monitor->Idle) << "measured from where it turned idle, not from the last move";
    EXPECT_EQ(IdleChanges, 0);
    // Five pixels on one axis are enough; y has not moved from 200.
    MoveTo(205, 200);
    EXPECT_FALSE(Monitor->Idle);
    EXPECT_EQ(IdleChanges, 1);
}

TEST_F(MouseMonitor, RestingLongerThanTheIntervalTurnsIdle)
{
    Desktop.Cursor = {200, 200};
    Monitor->SetIdleInterval(2000);
    EXPECT_FALSE(Monitor->Idle);
    // Exactly 2000 ms is not yet longer than the interval; the one millisecond added below makes
    // it so.
    Clock.Advance(2000);
    Form->Events->Fire(6, nullptr);
    EXPECT_FALSE(Monitor->Idle) << "not more than the interval yet";
    Clock.Advance(1);
    Form->Events->Fire(6, nullptr);
    EXPECT_TRUE(Monitor->Idle);
}

TEST_F(MouseMonitor, WithoutAnIntervalHiddenStaysHidden)
{
    Desktop.Cursor = {200, 200};
    Monitor->SetIdle(true);  // the show's "hidden for good"
    // A move of 200 by 100 pixels would wake the cursor if an interval were set.
    MoveTo(400, 300);
    EXPECT_TRUE(Monitor->Idle);
}

TEST_F(MouseMonitor, NoMouseIgnoresMovement)
{
    Desktop.Cursor = {200, 200};
    Monitor->SetIdleInterval(3000);
    Monitor->SetIdle(true);
    Monitor->NoMouse = true;
    // With an interval set, 100 pixels would end the idleness; NoMouse alone prevents it.
    MoveTo(300, 300);
    EXPECT_TRUE(Monitor->Idle);
}

TEST_F(MouseMonitor, PollingRunsOnlyWhileThePointerIsOverTheForm)
{
    int32_t enters = 0, leaves = 0;
    Monitor->SetOnEnter([&](TMouseMonitor*) { ++enters; });
    Desktop.Cursor = {150, 150};
    // The cursor moved inside before this call, and setting the callback already finds it there.
    // Inside and Polling are true at once, without an enter being reported.
    Monitor->SetOnLeave([&](TMouseMonitor*) { ++leaves; });
    EXPECT_TRUE(Monitor->Inside);
    EXPECT_TRUE(Monitor->Polling());
    EXPECT_EQ(enters, 0) << "already inside when the leave callback came";
    Desktop.Cursor = {50, 50};
    Form->Events->Fire(6, nullptr);
    EXPECT_FALSE(Monitor->Inside);
    EXPECT_FALSE(Monitor->Polling());
    EXPECT_EQ(leaves, 1);
    // The bounds are left, top, right, bottom, so x runs from 100 to 499 and y from 100 to 399.
    Desktop.Cursor = {499, 399};  // the last pixel of the client area
    Form->Events->Fire(6, nullptr);
    EXPECT_EQ(enters, 1);
    Desktop.Cursor = {500, 399};  // right edge excluded
    Form->Events->Fire(6, nullptr);
    EXPECT_EQ(leaves, 2);
}

TEST_F(MouseMonitor, ActivationIsReported)
{
    std::vector<bool> seen;
    Monitor->OnActivate = [&](TMouseMonitor*, bool active, void*) { seen.push_back(active); };
    Form->Events->Fire(1, nullptr);
    Form->Events->Fire(2, nullptr);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(MouseMonitor, ASelfOwnedMonitorGoesWithItsForm)
{
    // The fixture's own form and monitor are already in this count, so the difference is the new
    // monitor alone.
    const size_t before = LiveObjectCount();
    // No TRef holds this one: it frees itself when the form reports its end, and the pointer must
    // not be used after that.
    auto* own = new TMouseMonitor(Form.Get(), true);
    EXPECT_EQ(LiveObjectCount(), before + 1);
    // The form itself stays alive; only its event is fired. The count falls by exactly one, so the
    // fixture's monitor, made with false, remains.
    own->Form->Events->Fire(feDestroying, nullptr);
    EXPECT_EQ(LiveObjectCount(), before);
}

}  // namespace
}  // namespace kov
