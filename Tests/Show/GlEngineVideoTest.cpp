// A video clip on a slide played by the show engine with its real pieces on an EGL offscreen
// screen: the slide loader hands the engine's frame factory to the slides it builds, and the
// paused engine's frames show the clip's picture of their time (red for a second, then blue).
#include "EngineRealParts.h"
#include "EngineTestSupport.h"
#include "GlTestUtil.h"
#include "MediaFixtures.h"
#include "MediaStartup.h"
#include "ShowFrameRender.h"
#include "qxKovEngineUtils2.h"
#include "qxUTF8.h"

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;

constexpr int kVideoW = 64, kVideoH = 36;

class GlEngineVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartModules(MediaModuleSteps()); }
    void SetUp() override
    {
        Rig = std::make_unique<test::TScreenRig>(kVideoW, kVideoH);
        if (!Rig->Ready())
            GTEST_SKIP() << "no EGL renderer";
        Engine = std::make_unique<test::TEngineRig>(Rig->Screen.Get());
        EngineParts = RealEngineParts();
        Engine->Engine->RootItem = EngineParts.CreateRoot();
        Engine->Engine->DrawController->SetViewRect({0, 0, kVideoW, kVideoH});
    }
    void TearDown() override
    {
        Engine.reset();
        Rig.reset();
    }
    std::unique_ptr<test::TScreenRig> Rig;
    std::unique_ptr<test::TEngineRig> Engine;
};

TEST_F(GlEngineVideo, AClipOnASlideShowsThePictureOfTheShowTime)
{
    const std::u16string clip = test::MediaFixture(
        "redblue.mp4", "ffmpeg -nostdin -y -f lavfi -i color=c=red:s=64x48:r=25:d=1 "
                       "-f lavfi -i color=c=blue:s=64x48:r=25:d=1 "
                       "-filter_complex '[0:v][1:v]concat=n=2:v=1,format=rgb24,"
                       "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p' "
                       "-c:v mpeg4 -q:v 2 {out}");
    // The clip covers the whole 16:9 slide (Cover), so every pixel is the clip's.
    const std::string video = "object Container:Root\nobject V:Video\nFitMode=Cover\nFileName=" +
                              UnicodeToUTF8(clip) + "\nDuration=2000\nend\nend\n";
    Engine->Open(test::ShowText("", "", {{4000, "dissolve", 0, video}}));
    const struct {
        int32_t Ms;
        test::TPix Want;
    } cases[] = {
        {500, {0, 0, 255, 255}},
        {1500, {255, 0, 0, 255}},
        {300, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ms);
        TRef<TSysBitmap> f = test::RenderShowFrameAt(Engine->Engine.Get(), c.Ms,
                                                     [this] { return Rig->Read(); });
        ASSERT_TRUE(f);
        EXPECT_TRUE(NearPix(PixelAt(f.Get(), kVideoW / 2, kVideoH / 2), c.Want, 12));
    }
}

}  // namespace
}  // namespace kov
