// Boxes, pictures and texts cast their drop shadows through the scene: a one-slide show built by the
// producer and drawn through the root item. A white shadow falls to the right of an object that
// fills the slide's height (x 32..224 of 256), a tenth of its mean side (about 17 pixels) away;
// the pixels probed are in the strip the shadow alone can light, or in a picture's
// transparent part.
#include "KovRootItem.h"
#include "MediaFixtures.h"
#include "SceneTestUtil.h"
#include "SlideTestSource.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSlideUtils3.h"
#include "qxUTF8.h"
#include <vector>

namespace kov::test {
namespace {

// 64 x 48, its left half opaque red; the right half transparent (with alpha) or black.
std::u16string HalfRedPicture(bool alpha)
{
    return alpha ? MediaFixture("halfred-alpha.png",
                                "ffmpeg -nostdin -y -f lavfi -i "
                                "'color=c=red:s=32x48:d=1,format=rgba,"
                                "pad=64:48:0:0:color=0x00000000' -frames:v 1 {out}")
                 : MediaFixture("halfred.png",
                                "ffmpeg -nostdin -y -f lavfi -i "
                                "'color=c=red:s=32x48:d=1,format=rgb24,pad=64:48:0:0:color=black' "
                                "-frames:v 1 {out}");
}

// A show whose pictures come from the disk.
class TDiskShowSource : public TTestSource {
public:
    using TTestSource::TTestSource;
    TFileAccessorIntf* GetAccessor() override { return Disk.Get(); }
    TRef<TFileAccessor> Disk = New<TFileAccessor>(New<TRealFileSource>().Get());
};

class GlObjectShadow : public SceneGl {
protected:
    void TearDown() override
    {
        Drop();
        SceneGl::TearDown();
    }
    void Drop()
    {
        Root.Reset();
        Container.Reset();
        Producer.Reset();
    }
    // Draws a one-slide show whose slide holds the object block, at 500 ms.
    TRef<TSysBitmap> Draw(const std::string& object)
    {
        const std::string text = TestShowText({{5000, 0}}) + "object Container:Root\n" + object +
                                 "ShadowColor=#FFFFFF\nShadowOpacity=100\nShadowAngle=0\n"
                                 "ShadowDistance=10\nShadowSize=2\nend\nend\n";
        Source = New<TDiskShowSource>(std::vector<TTestSlide>{{5000, 0}});
        Source->Doc = IniDocFromText(text);
        Producer = New<TSlideProducer>(Source.Get(), true);
        Clock = New<TTestClock>();
        Clock->Time = 500;
        Producer->CurrentTiming = Clock;
        Producer->SetViewSize({W, H}, 100, 100, false);
        Container = Producer->CreateContainer(0);
        Root = New<TRootItem>(true);
        Root->View = FullView(W, H);
        EXPECT_TRUE(Container && Container->Item);
        TDrawContainer* list[1] = {Container.Get()};
        EXPECT_TRUE(Root->SetSlides(list, 1, nullptr, false));
        return Render(Root.Get(), Root->View);
    }

    TRef<TDiskShowSource> Source;
    TRef<TSlideProducer> Producer;
    TRef<TTestClock> Clock;
    TRef<TDrawContainer> Container;
    TRef<TRootItem> Root;
};

TEST_F(GlObjectShadow, BoxesAndPicturesCastTheirShadows)
{
    const std::string box = "object B:Box\nSize=64,48\nColor1=255,255,255\nColor2=255,255,255\n";
    const std::string alphaPicture =
        "object P:Image\nImageName=" + UnicodeToUTF8(HalfRedPicture(true)) + "\n";
    const std::string plainPicture =
        "object P:Image\nImageName=" + UnicodeToUTF8(HalfRedPicture(false)) + "\n";
    struct Case {
        const char* what;
        std::string object;
        int lit[2];   // x of pixels (at mid-height) the shadow lights
        int dark[2];  // and of pixels it leaves black
    };
    const std::vector<Case> cases = {
        {"a box", box + "ShadowEnable=1\n", {232, 236}, {250, 250}},
        {"control: a box with its shadow off", box + "ShadowEnable=0\n", {}, {232, 250}},
        // The ramp's shadow is as strong as the box where it is cast from (x ~215).
        {"a box fading in from the left", box + "FillMode=HGradient\nAlpha1=0\nShadowEnable=1\n",
         {232, 232}, {250, 250}},
        {"a box fading out to the right",
         box + "FillMode=HGradient\nAlpha2=0\nShadowEnable=1\n", {}, {232, 250}},
        // The transparent half lets the shadow of the red half through (x 128..145), and
        // nothing beyond it: the silhouette, not the box.
        {"a picture with alpha", alphaPicture + "ShadowEnable=1\n", {136, 140}, {200, 232}},
        {"control: a picture with alpha, shadow off", alphaPicture + "ShadowEnable=0\n", {},
         {136, 232}},
        {"a picture without alpha casts its box", plainPicture + "ShadowEnable=1\n", {232, 236},
         {250, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRef<TSysBitmap> pic = Draw(c.object);
        ASSERT_TRUE(pic);
        for (const int x : c.lit) {
            if (x) {
                EXPECT_GT(PixelAt(pic.Get(), x, H / 2).G, 128) << "lit at " << x;
            }
        }
        for (const int x : c.dark)
            EXPECT_LT(PixelAt(pic.Get(), x, H / 2).G, 16) << "black at " << x;
        Drop();
    }
}

// A text casts the silhouette of its letters: a red text with a white shadow has white-lit
// pixels (green above half) only with the shadow on.
TEST_F(GlObjectShadow, ATextCastsItsLetters)
{
    int lit[2] = {0, 0};
    for (const bool shadow : {false, true}) {
        SCOPED_TRACE(shadow ? "shadow" : "control: no shadow");
        TRef<TSysBitmap> pic = Draw(std::string("object T:Text\nText=HI\nFontName=DejaVu Sans\n"
                                                "TextColor=255,0,0\nShadowEnable=") +
                                    (shadow ? "1" : "0") + "\n");
        ASSERT_TRUE(pic);
        int red = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const TPix p = PixelAt(pic.Get(), x, y);
                red += p.R > 200 && p.G < 40 ? 1 : 0;
                lit[shadow] += p.G > 128 ? 1 : 0;
            }
        EXPECT_GT(red, 100) << "the letters are drawn";
        Drop();
    }
    EXPECT_EQ(lit[0], 0);
    EXPECT_GT(lit[1], 100) << "the shadow lights the slide beside the letters";
}

}  // namespace
}  // namespace kov::test
