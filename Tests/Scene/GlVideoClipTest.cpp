// A video object on a slide plays its clip through the scene: a clip made by ffmpeg (red for a
// second, then blue) on a slide built by the producer and drawn through the root item shows
// the colour of the show time, whether the slides are built for an export (exact frames) or
// a paused show draws them (the drawer waits for the frame).
#include "KovRootItem.h"
#include "MediaFixtures.h"
#include "SceneTestUtil.h"
#include "SlideTestSource.h"
#include "qxKovSlide.h"
#include "qxKovSlideUtils3.h"
#include "qxKovVideo.h"
#include "qxUTF8.h"
#include "qxVideoFrameUtils.h"
#include <vector>

namespace kov::test {
namespace {

// Red for a second, then blue, in BT.709 limited range as the frames are drawn.
std::u16string RedThenBlueClip()
{
    return MediaFixture("redblue.mp4",
                        "ffmpeg -nostdin -y -f lavfi -i color=c=red:s=64x48:r=25:d=1 "
                        "-f lavfi -i color=c=blue:s=64x48:r=25:d=1 "
                        "-filter_complex '[0:v][1:v]concat=n=2:v=1,format=rgb24,"
                        "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p' "
                        "-c:v mpeg4 -q:v 2 {out}");
}

class GlVideoClip : public SceneGl {
protected:
    void SetUp() override
    {
        SceneGl::SetUp();
        if (!Drawer)
            return;
        Factory = New<TVideoFrameFactory3D>(Rig->Screen.Get(), true);
    }
    void TearDown() override
    {
        // The slides' clips go before the factory, the factory before the screen.
        Root.Reset();
        Container.Reset();
        Producer.Reset();
        Factory.Reset();
        SceneGl::TearDown();
    }
    // A one-slide show of 5 s whose slide holds a video object of the clip.
    void BuildShow(const std::u16string& clip, bool renderMode, const std::string& keys = {})
    {
        const std::string slide = TestShowText({{5000, 0}}) +
                                  "object Container:Root\nobject V:Video\nFileName=" +
                                  UnicodeToUTF8(clip) + "\nDuration=2000\n" + keys + "end\nend\n";
        Source = New<TTestSource>(std::vector<TTestSlide>{{5000, 0}});
        Source->Doc = IniDocFromText(slide);
        Producer = New<TSlideProducer>(Source.Get(), renderMode);
        TVideoFrameFactory* f = Factory.Get();
        Producer->Host->GetFrameFactory = [f]() -> TRefObject* { return f; };
        Clock = New<TTestClock>();
        Producer->CurrentTiming = Clock;
        Producer->SetViewSize({W, H}, 100, 100, false);
        Container = Producer->CreateContainer(0);
        Root = New<TRootItem>(true);
        Root->View = FullView(W, H);
    }
    TPix PixelOf(double ms, int x, int y)
    {
        Clock->Time = ms;
        TDrawContainer* list[1] = {Container.Get()};
        EXPECT_TRUE(Root->SetSlides(list, 1, nullptr, false));
        TRef<TSysBitmap> pic = Render(Root.Get(), Root->View);
        return pic ? PixelAt(pic.Get(), x, y) : TPix{};
    }
    TPix CentreAt(double ms) { return PixelOf(ms, W / 2, H / 2); }

    TRef<TVideoFrameFactory3D> Factory;
    TRef<TTestSource> Source;
    TRef<TSlideProducer> Producer;
    TRef<TTestClock> Clock;
    TRef<TDrawContainer> Container;
    TRef<TRootItem> Root;
};

TEST_F(GlVideoClip, TheSlideShowsTheClipsFrameOfTheShowTime)
{
    const std::u16string clip = RedThenBlueClip();
    for (const bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "built for an export: exact frames" : "drawn paused: waits");
        BuildShow(clip, exact);
        ASSERT_TRUE(Container && Container->Item);
        auto* video = dynamic_cast<TKovVideo*>(Container->Item->GetChild(0));
        ASSERT_TRUE(video && video->Wrapper);
        ASSERT_TRUE(video->Wrapper->Extractor) << "the clip opens";
        EXPECT_EQ(video->GetContentSize().Width, 64);
        Drawer->VideoFrameMode = exact ? 0 : 1;
        const TPix red{0, 0, 255, 255}, blue{255, 0, 0, 255};
        EXPECT_TRUE(NearPix(CentreAt(500), red, 12)) << "the first second is red";
        EXPECT_TRUE(NearPix(CentreAt(1500), blue, 12)) << "the second one blue";
        EXPECT_TRUE(NearPix(CentreAt(400), red, 12)) << "and back";
        Drawer->VideoFrameMode = 0;
        Root.Reset();
        Container.Reset();
        Producer.Reset();
    }
}

TEST_F(GlVideoClip, AMissingClipShowsItsPlaceholder)
{
    BuildShow(u"/nowhere/clip.mp4", true);
    ASSERT_TRUE(Container && Container->Item);
    auto* video = dynamic_cast<TKovVideo*>(Container->Item->GetChild(0));
    ASSERT_TRUE(video && video->Wrapper);
    EXPECT_EQ(video->Wrapper->State, 2);
    EXPECT_TRUE(video->Placeholder) << "the missing-media picture";
    EXPECT_TRUE(video->IsReadyAt(0));
}

TEST_F(GlVideoClip, AShadowFallsBesideTheClip)
{
    // The 4:3 clip fills the slide's height: x 32..224 of 256. A white shadow a tenth of the
    // mean side to the right lights the black beyond its right edge.
    const std::u16string clip = RedThenBlueClip();
    for (const bool shadow : {false, true}) {
        SCOPED_TRACE(shadow ? "shadow" : "control: no shadow");
        BuildShow(clip, true,
                  std::string("ShadowEnable=") + (shadow ? "1" : "0") +
                      "\nShadowColor=#FFFFFF\nShadowOpacity=100\nShadowAngle=0\n"
                      "ShadowDistance=10\nShadowSize=2\n");
        ASSERT_TRUE(Container && Container->Item);
        const TPix beside = PixelOf(500, 232, H / 2);
        EXPECT_TRUE(NearPix(CentreAt(500), {0, 0, 255, 255}, 12)) << "the clip over it";
        // The shadow is the clip's size moved right by about 17: it ends near 241.
        const TPix beyond = PixelOf(500, 250, H / 2);
        const TPix below = PixelOf(500, 232, H - 4);
        EXPECT_LT(beyond.R, 16) << "nothing past the shadow";
        if (shadow) {
            EXPECT_GT(beside.R, 128) << "lit by the shadow";
            EXPECT_GT(below.R, 128) << "down to the slide's bottom, as the clip";
        } else {
            EXPECT_LT(beside.R, 16);
        }
        Root.Reset();
        Container.Reset();
        Producer.Reset();
    }
}

}  // namespace
}  // namespace kov::test
