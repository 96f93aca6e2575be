// The transitions page's preview project rendered by the show engine with its real pieces on
// an EGL offscreen screen: the two sample pictures stand in for the project's slides, and a
// dissolve paused half way shows their mean.
#include "ControlLibTestUtil.h"
#include "GlTestUtil.h"
#include "PreviewPageFixture.h"
#include "ShowFrameRender.h"
#include "qxApplication.h"
#include "qxKovEngine2.h"
#include "qxKovEngineUtils2.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSamplePictures.h"
#include "qxImage.h"

namespace kov {
namespace {

// Checks the sample pictures on their own, then plays a page's preview document through the engine
// and compares rendered pixels. The fixture supplies the offscreen screen, the engine and a way to
// get the frame at a given time. The dissolve test takes its times from the page and the preview
// document, renders one frame before, one after and one halfway through the effect, and expects
// the middle one to be the average of the outer two.
constexpr int kPreviewW = 96, kPreviewH = 64;  // the samples' 3:2

TEST(SamplePictures, AreTheTwoPicturesOfTheStatedSizeAndNothingElse)
{
    for (int32_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        TRef<TImage> img = SamplePicture(kind);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->Params.Width, kSamplePictureWidth);
        EXPECT_EQ(img->Params.Height, kSamplePictureHeight);
    }
    for (int32_t kind : {0, 3, -1})
        EXPECT_FALSE(SamplePicture(kind)) << kind;
    EXPECT_FALSE(PreviewEffectBufferImage(3));
}

class GlTransitionPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rig = std::make_unique<test::TScreenRig>(kPreviewW, kPreviewH);
        if (!Rig->Ready())
            GTEST_SKIP() << "no EGL renderer";
        if (!Application)
            CreateApplication();
        Engine = New<TKovEngine>(Rig->Screen.Get(), true, false);
        // With the clock held at 0, real time passing between renders cannot move the show; the
        // time given to FrameAt decides the frame.
        Engine->ProgramClock = [] { return int64_t(0); };
        Engine->ScreenSize = [] { return TSize{1280, 720}; };
        Engine->DrawController->SetViewRect({0, 0, kPreviewW, kPreviewH});
    }
    void TearDown() override
    {
        // The engine was built on Rig->Screen, so it is released and pending messages are handled
        // before the rig goes. After a skip, Engine is still null.
        Engine.Reset();
        if (Application)
            Application->ProcessMessages(0, 0);
        Rig.reset();
    }
    TRef<TSysBitmap> FrameAt(int32_t ms)
    {
        return test::RenderShowFrameAt(Engine.Get(), ms, [this] { return Rig->Read(); });
    }
    std::unique_ptr<test::TScreenRig> Rig;
    TRef<TKovEngine> Engine;
};

TEST_F(GlTransitionPreview, DissolveHalfWayIsTheMeanOfTheTwoSamples)
{
    test::TFixedTree tree;
    test::TPreviewPageCase c({3000});
    TKOVProjEffectHelper* page = c.MakePage(tree.Root.Get(), false);
    page->List->SelectEffect(u"dissolve");
    ASSERT_TRUE(page->PreparePreview());
    const int32_t start = page->Preview->Doc->ReadInteger(u"Times", u"opt_synchpos1", 0);
    // The preview window is the effect with 800 ms on either side: from start - 800 to start +
    // 1000 + 800, 2600 ms in all.
    const int32_t effect = page->PreviewEnd - 800 - start;  // the slide outlasts the window
    ASSERT_EQ(effect, 1000);
    ASSERT_EQ(page->PreviewStart, start - 800);

    // Set before OpenShow, so the samples can already be supplied while the show is being opened.
    Engine->EffectResource = &PreviewEffectBufferImage;
    TRef<TFileAccessorIntf> files = DefaultFileAccessor()->CloneAccessor();
    Engine->OpenShow(files.Get(), page->Preview->Doc.Get(), false, false, 0);
    TRef<TSysBitmap> a = FrameAt(page->PreviewStart);
    // This is 400 ms after the effect ends and 400 ms before the window does, so the second
    // picture stands alone.
    TRef<TSysBitmap> b = FrameAt(start + effect + 400);
    TRef<TSysBitmap> mid = FrameAt(start + effect / 2);
    ASSERT_TRUE(a && b && mid);
    // The samples differ nearly everywhere, and the frames are pictures, not a blank screen.
    int differing = 0, checked = 0;
    for (int y = 0; y < kPreviewH; ++y) {
        for (int x = 0; x < kPreviewW; ++x) {
            const test::TPix pa = test::PixelAt(a.Get(), x, y);
            const test::TPix pb = test::PixelAt(b.Get(), x, y);
            const test::TPix pm = test::PixelAt(mid.Get(), x, y);
            if (std::abs(pa.R - pb.R) + std::abs(pa.G - pb.G) + std::abs(pa.B - pb.B) > 60)
                ++differing;
            test::TPix want;
            // Adding 1 rounds halves up: 100 and 101 give 202 / 2 = 101. The tolerance of 3 leaves
            // room for the renderer's own rounding.
            want.R = (pa.R + pb.R + 1) / 2;
            want.G = (pa.G + pb.G + 1) / 2;
            want.B = (pa.B + pb.B + 1) / 2;
            want.A = 255;
            ++checked;
            ASSERT_TRUE(test::NearPix(pm, want, 3)) << x << "," << y;
        }
    }
    // Guards the mean check, which two identical blank frames would also pass. Of the 96 * 64 =
    // 6144 pixels, more than 4608 must differ by over 60, summed across the three channels.
    EXPECT_GT(differing, checked * 3 / 4);
    // Slide A is the sky-and-meadow sample: blue above, green below.
    const test::TPix sky = test::PixelAt(a.Get(), kPreviewW / 2, 2);
    const test::TPix meadow = test::PixelAt(a.Get(), kPreviewW * 3 / 4, kPreviewH - 4);
    EXPECT_GT(sky.B, sky.R + 60);
    EXPECT_GT(meadow.G, meadow.R + 30);
    EXPECT_GT(meadow.G, meadow.B + 30);
}

}  // namespace
}  // namespace kov
