// The show engine on an EGL offscreen screen: first-frame events, a device that comes back,
// computed frames, capture, and the last covered frame while new slides load.
#include "EngineTestSupport.h"
#include "GlTestUtil.h"
#include "ShowFrameRender.h"
#include "qxImage.h"
#include "qxKovEngineUtils2.h"

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::TPix;

constexpr int kEngineW = 64, kEngineH = 36;
// Alpha is in the top byte, then red, green and blue.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF;

// The first number of each slide is its end time, the third its dissolve length. Slide 2 thus runs
// from 1000 to 2000 and dissolves in until 1400; slide 4 covers 3000 to 4000.
std::string GlShowText()
{
    return test::ShowText("opt_repeat=repeat\n", "  object dissolve:dissolve\n    stdidx=2\n  end\n",
                          {{1000, "dissolve", 0}, {2000, "dissolve", 400}, {3000}, {4000}});
}

class GlEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made before the engine, which draws on this rig's screen.
        Rig = std::make_unique<test::TScreenRig>(kEngineW, kEngineH);
        if (!Rig->Ready())
            GTEST_SKIP() << "no EGL renderer";
        // Presents never wait for the display here.
        Rig->Screen->SetFrameClock({[this] { return FrameNow; }, [this](uint32_t ms) { FrameNow += ms; }});
        // One colour for each slide, in order: red, green, blue, white.
        Engine = std::make_unique<test::TEngineRig>(Rig->Screen.Get(),
                                                    std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite});
        Engine->Engine->DrawController->SetViewRect({0, 0, kEngineW, kEngineH});
        Engine->Open(GlShowText());
    }
    void TearDown() override
    {
        // The engine goes first, while the screen it was given still exists. After a skipped
        // SetUp() it is null and the reset does nothing.
        Engine.reset();
        Rig.reset();
    }
    TRef<TSysBitmap> FrameAt(int32_t ms)
    {
        return test::RenderShowFrameAt(Engine->Engine.Get(), ms, [this] { return Rig->Read(); });
    }
    static TPix Opaque(uint32_t c)
    {
        // Pixels are compared blue first, so kRed becomes {0, 0, 255, 255}. The alpha of c is
        // ignored and taken as opaque.
        return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), 255};
    }
    uint32_t FrameNow = 0;
    std::unique_ptr<test::TScreenRig> Rig;
    std::unique_ptr<test::TEngineRig> Engine;
};

TEST_F(GlEngine, SolidSlidesAreTheirColourAndMidDissolveTheAverage)
{
    TRef<TSysBitmap> f = FrameAt(500);
    ASSERT_TRUE(f);
    EXPECT_TRUE(NearPix(PixelAt(f.Get(), kEngineW / 2, kEngineH / 2), Opaque(kRed)));
    f = FrameAt(2500);
    ASSERT_TRUE(f);
    EXPECT_TRUE(NearPix(PixelAt(f.Get(), 3, 3), Opaque(kBlue)));
    // Goes back from 2500 to 1200, so a frame must follow from its own time and not from the one
    // drawn before.
    f = FrameAt(1200);  // half of slide 2's 400 ms dissolve
    ASSERT_TRUE(f);
    // 200 of 400 ms is an even mix of red and green, 127.5 in each channel; the tolerance takes up
    // the rounding.
    EXPECT_TRUE(NearPix(PixelAt(f.Get(), kEngineW / 2, kEngineH / 2), {0, 128, 128, 255}, 3));
}

TEST_F(GlEngine, FirstFrameOncePerOpenAndAgainAfterTheDeviceCameBack)
{
    ASSERT_TRUE(FrameAt(500));
    ASSERT_TRUE(FrameAt(700));
    // Two frames were drawn since the open, but the event came with the first alone.
    EXPECT_EQ(Engine->FirstFrames, 1);
    // The screen reports its device lost; it is ready again at the next frame.
    Engine->Engine->DrawController->RndLost(Rig->Screen.Get(), 1, 0);
    ASSERT_TRUE(FrameAt(800));
    EXPECT_EQ(Engine->FirstFrames, 2);
    ASSERT_TRUE(FrameAt(900));
    // The count rises once for the returned device, not for each frame after it.
    EXPECT_EQ(Engine->FirstFrames, 2);
    // A new open posts it again.
    Engine->Open(GlShowText());
    Engine->Engine->DrawController->SetViewRect({0, 0, kEngineW, kEngineH});
    ASSERT_TRUE(FrameAt(300));
    EXPECT_EQ(Engine->FirstFrames, 3);
}

TEST_F(GlEngine, CaptureAnswersWithTheFrameOfTheCurrentTime)
{
    ASSERT_TRUE(FrameAt(2500));
    Engine->Engine->Events->Post(kEngineMsgCapture, nullptr);
    // A step of 0 ms handles the queued message without moving the show time, so the capture still
    // belongs to 2500, inside the blue slide.
    Engine->Frame(0);
    ASSERT_EQ(Engine->CountEvents(kEngineCapture), 1);
    auto* image = dynamic_cast<TImage*>(Engine->Captured.Get());
    ASSERT_NE(image, nullptr);
    TSysBitmap* b = GetImageSysBitmap(image, true, false, false);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(NearPix(PixelAt(b, kEngineW / 2, kEngineH / 2), Opaque(kBlue)));
    EXPECT_FALSE(Engine->Overlay->HidePanel) << "the panel shows again after the capture";
}

TEST_F(GlEngine, LastCoveredFrameStaysWhileTheSlidesOfANewTimeLoad)
{
    ASSERT_TRUE(FrameAt(400));
    Engine->Engine->SetPauseEvent(false);
    ASSERT_TRUE(Engine->Run());
    // Brings the show from 400 to about 500, still inside the red slide.
    Engine->Play(100);
    // Held before the seek, so that the loader cannot deliver the new slides before the waiting
    // state is checked.
    Engine->LastLoader->Held = true;
    Engine->Engine->SetPosition(3600);  // past the three slides loaded around 500
    // Several frames, because the old picture must survive repeated drawing and not just the first
    // frame after the seek.
    for (int i = 0; i < 5; ++i)
        Engine->Frame(10);
    EXPECT_FALSE(Engine->Engine->Active) << "waiting for the slides of 3600";
    TRef<TSysBitmap> f = Rig->Read();
    EXPECT_TRUE(NearPix(PixelAt(f.Get(), kEngineW / 2, kEngineH / 2), Opaque(kRed)))
        << "the last covered frame";
    Engine->LastLoader->Release();
    // Once the loader is let go, the engine must become active again by itself, without a second
    // seek.
    ASSERT_TRUE(Engine->Run());
    Engine->Frame(10);
    f = Rig->Read();
    // 3600 lies in slide 4, so white shows that the requested position was kept through the wait.
    EXPECT_TRUE(NearPix(PixelAt(f.Get(), kEngineW / 2, kEngineH / 2), Opaque(kWhite)));
}

}  // namespace
}  // namespace kov
