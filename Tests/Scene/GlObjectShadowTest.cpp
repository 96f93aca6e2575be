// Boxes, pictures, sprites and texts cast their drop shadows through the scene: a one-slide show built by the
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
#include <cmath>
#include <string>
#include <vector>

namespace kov::test {
namespace {

// A sprite sheet of two 64 x 48 cells side by side: the left half of the first cell and the
// right half of the second opaque red, the rest transparent.
std::u16string RedHalvesSheet()
{
    return MediaFixture("redhalves-sheet.png",
                        "ffmpeg -nostdin -y -f lavfi -i "
                        "'color=c=red:s=128x48:d=1,format=rgba,"
                        "geq=r=255:g=0:b=0:a=if(lt(X\\,32)+gte(X\\,96)\\,255\\,0)' "
                        "-frames:v 1 {out}");
}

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
    // Draws a one-slide show whose slide holds the object block, at time ms.
    TRef<TSysBitmap> Draw(const std::string& object, int time = 500)
    {
        const std::string text = TestShowText({{5000, 0}}) + "object Container:Root\n" + object +
                                 "ShadowColor=#FFFFFF\nShadowOpacity=100\nShadowAngle=0\n"
                                 "ShadowDistance=10\nShadowSize=2\nend\nend\n";
        Source = New<TDiskShowSource>(std::vector<TTestSlide>{{5000, 0}});
        Source->Doc = IniDocFromText(text);
        Producer = New<TSlideProducer>(Source.Get(), true);
        Clock = New<TTestClock>();
        Clock->Time = time;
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

    // The shadow (white) lights the pixels at x in lit (0: none) and leaves those in dark black,
    // along the middle row.
    static void ExpectLitAndDark(TSysBitmap* pic, const int (&lit)[2], const int (&dark)[2])
    {
        for (const int x : lit) {
            if (x) {
                EXPECT_GT(PixelAt(pic, x, H / 2).G, 128) << "lit at " << x;
            }
        }
        for (const int x : dark)
            EXPECT_LT(PixelAt(pic, x, H / 2).G, 16) << "black at " << x;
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
        ExpectLitAndDark(pic.Get(), c.lit, c.dark);
        Drop();
    }
}

// A sprite casts the silhouette of the cell it shows: its first cell (red on the left) at
// 500 ms, its second (red on the right) at 1500 ms.
TEST_F(GlObjectShadow, ASpriteCastsTheCellItShows)
{
    const std::string sprite = "object S:Image\nImageName=" + UnicodeToUTF8(RedHalvesSheet()) +
                               "\nAnimEnable=1\nAnimColumns=2\nAnimRows=1\nAnimCount=2\n"
                               "AnimInterval=1000\n";
    struct Case {
        const char* what;
        bool shadow;
        int time;
        int red[2];   // x of pixels (at mid-height) of the drawn cell
        int lit[2];   // that the shadow lights
        int dark[2];  // and that stay black
    };
    const Case cases[] = {
        {"the first cell", true, 500, {60, 120}, {136, 140}, {200, 232}},
        {"the second cell", true, 1500, {140, 220}, {232, 236}, {60, 250}},
        {"control: the second cell, shadow off", false, 1500, {140, 220}, {}, {232, 236}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRef<TSysBitmap> pic =
            Draw(sprite + "ShadowEnable=" + (c.shadow ? "1" : "0") + "\n", c.time);
        ASSERT_TRUE(pic);
        for (const int x : c.red) {
            const TPix p = PixelAt(pic.Get(), x, H / 2);
            EXPECT_TRUE(p.R > 200 && p.G < 40) << "red at " << x;
        }
        ExpectLitAndDark(pic.Get(), c.lit, c.dark);
        Drop();
    }
}

// Letters that slide in one by one each cast their own shadow, which moves with them: the lit
// pixels lie to the right of the red ones, at their height, whether the letters are on their way
// or at rest; without the shadow nothing is lit.
TEST_F(GlObjectShadow, AnimatedLettersCastShadowsThatFollowThem)
{
    struct TCentre {
        int64_t count = 0;
        double x = 0, y = 0;
        void Add(int px, int py) { ++count, x += px, y += py; }
        double X() const { return count ? x / double(count) : 0; }
        double Y() const { return count ? y / double(count) : 0; }
    };
    double restY = 0, movingY = 0;
    for (const bool shadow : {false, true})
        for (const int time : {1200, 4000}) {
            SCOPED_TRACE(std::string(shadow ? "shadow" : "control: no shadow") + " at " +
                         std::to_string(time));
            TRef<TSysBitmap> pic = Draw(
                std::string("object T:Text\nText=HI\nFontName=DejaVu Sans\nTextColor=255,0,0\n"
                            "TextTransform=1\nTextParams={mod:1,in:{ord:1,glstl:\"SlideUp\","
                            "dur:60,gl:{g1:{dir:0,time:100}}}}\nShadowEnable=") +
                    (shadow ? "1" : "0") + "\n",
                time);
            ASSERT_TRUE(pic);
            TCentre red, lit;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const TPix p = PixelAt(pic.Get(), x, y);
                    if (p.R > 100 && p.G < 40)
                        red.Add(x, y);
                    if (p.G > 128)
                        lit.Add(x, y);
                }
            ASSERT_GT(red.count, 100) << "the letters are drawn";
            (time == 4000 ? restY : movingY) = red.Y();
            if (!shadow) {
                EXPECT_EQ(lit.count, 0);
                continue;
            }
            ASSERT_GT(lit.count, 50) << "the shadow lights the slide beside the letters";
            EXPECT_GT(lit.X(), red.X() + 4) << "the shadow falls to the right";
            EXPECT_NEAR(lit.Y(), red.Y(), 4) << "at the letters' height";
        }
    EXPECT_GT(std::fabs(movingY - restY), 4) << "the letters were on their way at 1200 ms";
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
