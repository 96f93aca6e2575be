// The show engine with its real pieces (the scene's slide loader and root item, the show
// overlay) on an EGL offscreen screen: a show of two solid slides with a dissolve plays through.
#include "EngineRealParts.h"
#include "EngineTestSupport.h"
#include "GlTestUtil.h"
#include "KovViewPort.h"
#include "ShowFrameRender.h"
#include <atomic>
#include "qxKovEngineUtils2.h"

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;

constexpr int kRealW = 64, kRealH = 36;

// Red, then blue dissolving in over a second from 2000 (the backgrounds are COLORREFs: red in
// the low byte).
std::string TwoSolidSlides()
{
    return test::ShowText("", "  object dissolve:dissolve\n    stdidx=2\n  end\n",
                          {{2000, "dissolve", 0, "bstyle=1\nbcolor=255\n"},
                           {4000, "dissolve", 1000, "bstyle=1\nbcolor=16711680\n"}});
}

class GlEngineRealParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rig = std::make_unique<test::TScreenRig>(kRealW, kRealH);
        if (!Rig->Ready())
            GTEST_SKIP() << "no EGL renderer";
        Rig->Screen->SetFrameClock({[this] { return FrameNow; }, [this](uint32_t ms) { FrameNow += ms; }});
        Engine = std::make_unique<test::TEngineRig>(Rig->Screen.Get());
        // The rig put its stand-ins in (and puts back what it found when it goes); its engine
        // already made the stand-in root.
        EngineParts = RealEngineParts();
        Engine->Engine->RootItem = EngineParts.CreateRoot();
        Engine->Engine->DrawController->SetViewRect({0, 0, kRealW, kRealH});
        Engine->Engine->SlideHook = [this](TKovSlide*) { ++Hooked; };  // on the loader's worker
        Engine->Open(TwoSolidSlides());
    }
    void TearDown() override
    {
        Engine.reset();
        Rig.reset();
    }
    TRef<TSysBitmap> FrameAt(int32_t ms)
    {
        return test::RenderShowFrameAt(Engine->Engine.Get(), ms, [this] { return Rig->Read(); });
    }
    uint32_t FrameNow = 0;
    std::atomic<int> Hooked{0};
    std::unique_ptr<test::TScreenRig> Rig;
    std::unique_ptr<test::TEngineRig> Engine;
};

TEST_F(GlEngineRealParts, TwoSolidSlidesAndTheirDissolvePlayThrough)
{
    const struct {
        int32_t Ms;
        test::TPix Want;
    } cases[] = {
        {500, {0, 0, 255, 255}},
        {2500, {128, 0, 128, 255}},  // half of slide 2's dissolve
        {3500, {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ms);
        TRef<TSysBitmap> f = FrameAt(c.Ms);
        ASSERT_TRUE(f);
        for (auto [x, y] : {std::pair{2, 2}, {kRealW / 2, kRealH / 2}, {kRealW - 3, kRealH - 3}})
            EXPECT_TRUE(NearPix(PixelAt(f.Get(), x, y), c.Want, 3)) << x << "," << y;
    }
    EXPECT_GE(Hooked.load(), 2) << "every slide built passes the host's hook";
}

TEST(EngineRealPartsStartup, FillsThePartsTableAndEmptiesItAgain)
{
    const TEngineParts saved = EngineParts;
    InitEngineRealPartsModule();
    EXPECT_TRUE(EngineParts.CreateLoader && EngineParts.CreateRoot && EngineParts.CreateOverlay);
    EXPECT_TRUE(EngineParts.DrawMasked) << "viewports draw through the scene drawer's pass";
    TRef<TEngineRoot> root = EngineParts.CreateRoot();
    ASSERT_TRUE(root);
    EXPECT_NE(root->Item(), nullptr);
    // Without a document the overlay has nothing to show.
    EXPECT_FALSE(EngineParts.CreateOverlay(TEngineOverlayParams{}));
    FinishEngineRealPartsModule();
    EXPECT_FALSE(EngineParts.CreateLoader);
    EXPECT_FALSE(EngineParts.DrawMasked);
    EngineParts = saved;
}

}  // namespace
}  // namespace kov
