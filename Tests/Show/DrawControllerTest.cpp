// The draw controller: redraw requests, the view rectangle and a lost device coming back.
#include "Dev3DApp2.h"
#include "DrawManager3D3.h"
#include "GlTestUtil.h"
#include "KovTest.h"
#include "qxKovEngineUtils2.h"
#include <thread>

namespace kov {
namespace {

TEST(DrawController, WithoutDrawerOnlyTheRedrawRequestShows)
{
    for (bool withScreen : {false, true}) {
        SCOPED_TRACE(withScreen ? "inactive screen" : "no screen");
        TRef<T3DScreen> screen;
        if (withScreen)
            screen = TRef<T3DScreen>::Adopt(new T3DScreen);
        auto c = New<TKovDrawController>(screen.Get());
        EXPECT_EQ(c->GetState(), 0);
        c->ForceRedraw();
        EXPECT_EQ(c->GetState(), kDrawStateRedraw);
        EXPECT_EQ(c->GetState(), 0) << "one request, one frame";
        // A loss reported while there is no drawer waits for one.
        c->RndLost(screen.Get(), 2, 0);
        EXPECT_EQ(c->GetState(), 0) << "other codes are no loss";
        c->RndLost(screen.Get(), 1, 0);
        EXPECT_EQ(c->GetState(), kDrawStateLost);
        EXPECT_FALSE(c->Present(nullptr, {}));
    }
}

TEST(DrawController, ViewRectangleCrossesThreadsWhole)
{
    auto c = New<TKovDrawController>(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const TRect r = c->GetViewRect();
            // Every rectangle written is (n, n, 2n, 2n).
            if (r.Top != r.Left || r.Right != 2 * r.Left || r.Bottom != 2 * r.Left)
                ++torn;
        }
    });
    for (int32_t n = 0; n < 20000; ++n)
        c->SetViewRect({n, n, 2 * n, 2 * n});
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(c->GetViewRect().Right, 2 * 19999);
}

// A drawer on an offscreen screen of the 3D layer.
class GlDrawController : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rig = std::make_unique<test::TScreenRig>(32, 32);
        if (!Rig->Ready())
            GTEST_SKIP() << "no EGL renderer";
    }
    std::unique_ptr<test::TScreenRig> Rig;
};

TEST_F(GlDrawController, ActiveScreenBeforeTheFirstShow)
{
    auto c = New<TKovDrawController>(Rig->Screen.Get());
    EXPECT_EQ(c->GetState(), kDrawStateActive);
    c->ForceRedraw();
    EXPECT_EQ(c->GetState(), kDrawStateActive | kDrawStateRedraw);
    EXPECT_EQ(c->GetState(), kDrawStateActive);
}

TEST_F(GlDrawController, LostDeviceIsReportedUntilItIsBack)
{
    auto c = New<TKovDrawController>(Rig->Screen.Get());
    c->InitDrawer();
    ASSERT_NE(c->Drawer(), nullptr);
    const int32_t steady = kDrawStateActive | kDrawStateRedraw | kDrawStateReady;
    EXPECT_EQ(c->GetState(), steady);
    Rig->Screen->ReleaseRenderer();  // the device goes: event 1
    EXPECT_EQ(c->GetState(), kDrawStateRedraw | kDrawStateLost);
    EXPECT_EQ(c->GetState(), kDrawStateRedraw | kDrawStateLost) << "until the device is back";
    TRef<TRendererDevice> other = GetEngine()->CreateOffscreenDevice(32, 32);
    Rig->Screen->SetDevice(other.Get());
    ASSERT_TRUE(Rig->Screen->IsActive());
    EXPECT_EQ(c->GetState(), steady | kDrawStateLost) << "lost and ready again: once";
    EXPECT_EQ(c->GetState(), steady);
    // A loss fired by hand on a screen that stays active is back at the next frame.
    Rig->Screen->FireEvent(1, 0);
    EXPECT_EQ(c->GetState(), steady | kDrawStateLost);
    EXPECT_EQ(c->GetState(), steady);
    c.Reset();
    Rig->Screen->FireEvent(1, 0);  // the controller's listener left with it
}

}  // namespace
}  // namespace kov
