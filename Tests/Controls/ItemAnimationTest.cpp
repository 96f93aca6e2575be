// Item move helpers and clock-driven move helpers stepped on the manual clock: landing at once
// and going away, halfway points, runs that are ignored, stopped or rewound, and moved controls
// that go in the middle of a run.
#include "ControlLibTestUtil.h"
#include "SysLock.h"
#include "qxAnimationHelper.h"
#include "qxCommFrameControls.h"
#include "qxSlideAnimation.h"

namespace kov {
namespace {

struct TAnimCase {
    TAnimCase() { SetManualTime(true); }
    ~TAnimCase() { SetManualTime(false); }
    test::TFixedTree T;
    TFramePanel* Item = Panel({10, 20, 60, 40});
    TFramePanel* Panel(const TRect& r)
    {
        TFramePanel* p = CreateFramePanel(T.Root->CreateChildFrame(), u"");
        p->SetBoundsRect(r);
        return p;
    }
    void Step(uint32_t ms)
    {
        AdvanceManualTime(ms);
        T.Device->ProcessUpdates();
    }
    int32_t X() const { return Item->GetPosition().X; }
};

TEST(ItemMoveHelper, DurationZeroWithFreeWhenDoneLandsAndGoes)
{
    TAnimCase a;
    const int32_t children = a.Item->ChildCount();
    TItemMoveHelper* h = GetItemMoveAnimationHelper(a.Item);
    EXPECT_EQ(FindItemMoveAnimationHelper(a.Item), h);
    EXPECT_EQ(h->Home.X, 10);
    h->MoveTo(0, true, {110, 20});
    EXPECT_EQ(a.X(), 110);
    EXPECT_EQ(FindItemMoveAnimationHelper(a.Item), nullptr);
    EXPECT_EQ(a.Item->ChildCount(), children);
}

TEST(ItemMoveHelper, GlidesLinearlyAndRewindsOverTheTimeRun)
{
    TAnimCase a;
    TItemMoveHelper* h = GetItemMoveAnimationHelper(a.Item);
    h->MoveTo(200, false, {110, 20});
    a.Step(100);
    EXPECT_EQ(a.X(), 60) << "halfway";
    h->MoveTo(200, false, {110, 20});
    a.Step(20);
    EXPECT_EQ(a.X(), 70) << "the same target again changes nothing";
    h->Rewind(false, -1);  // 120 ms run so far: back home in 120 ms
    EXPECT_EQ(h->Duration, 120);
    a.Step(60);
    EXPECT_EQ(a.X(), 40);
    a.Step(60);
    EXPECT_EQ(a.X(), 10);
    EXPECT_EQ(FindItemMoveAnimationHelper(a.Item), h) << "kept without free-when-done";
    h->Rewind(false, -1);
    a.Step(50);
    EXPECT_EQ(a.X(), 10) << "at home already: no rewind";

    h->MoveTo(100, true, {210, 20});
    a.Step(30);
    h->TItemAnimationHelper::Rewind(true, 5000);  // the base: as long as it has run
    EXPECT_EQ(h->Duration, 30);
    a.Step(30);
    EXPECT_EQ(FindItemMoveAnimationHelper(a.Item), nullptr) << "freed when done";
}

TEST(ItemMoveHelper, GoesWithItsItem)
{
    TAnimCase a;
    GetItemMoveAnimationHelper(a.Item)->MoveTo(200, false, {110, 20});
    a.Step(50);
    Free(a.Item);
    a.Step(200);  // nothing queued is left to run
    SUCCEED();
}

TEST(ClockMoveHelper, IgnoresASecondMoveAndStopsWhereItIs)
{
    TAnimCase a;
    TFramePanel* owner = a.Panel({0, 100, 300, 200});
    qxAnimationHelper::TMoveHelper* h = AnimateMove(owner, a.Item, {110, 20}, 200);
    EXPECT_EQ(FindMoveHelper(owner), h);
    EXPECT_EQ(h->Clock, a.T.Root.Get());
    EXPECT_TRUE(h->Running);
    a.Step(100);
    EXPECT_EQ(a.X(), 60);
    h->MoveTo(300, 20, 10);
    EXPECT_EQ(h->To.X, 110) << "ignored while running";
    AdvanceManualTime(50);
    StopMoveAnimation(h);
    EXPECT_EQ(a.X(), 85) << "placed for the time run";
    EXPECT_FALSE(h->Running);
    a.Step(100);
    EXPECT_EQ(a.X(), 85) << "and left there";

    h->ReturnHome(-1);  // 250 ms since the run began, at most its 200
    EXPECT_EQ(h->Duration, 200);
    a.Step(100);
    EXPECT_EQ(a.X(), 48);
    a.Step(100);
    EXPECT_EQ(a.X(), 10);
    EXPECT_FALSE(h->Running);
}

TEST(ClockMoveHelper, AMovedControlThatGoesStopsTheRun)
{
    TAnimCase a;
    TFramePanel* owner = a.Panel({0, 100, 300, 200});
    qxAnimationHelper::TMoveHelper* h = AnimateMove(owner, a.Item, {110, 20}, 200);
    a.Step(50);
    Free(a.Item);
    EXPECT_EQ(h->Moved, nullptr);
    EXPECT_FALSE(h->Running);
    a.Step(100);
    Free(owner);  // the helper goes with its owner
    a.Step(100);
    SUCCEED();
}

}  // namespace
}  // namespace kov
