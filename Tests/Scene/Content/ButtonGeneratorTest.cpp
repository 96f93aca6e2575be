// Theme buttons: a 120 x 40 theme made here, stretched by repeating columns, nine-patch
// drawing, names with colons, wrong pictures, unloaded producers and hostile themes.
#include "ButtonGenerator2.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include "qxStream.h"
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>

namespace kov {
namespace {

// Column x in red, row y in green.
TRef<TImage> ThemePicture(int w, int h)
{
    // Every pixel carries its own source coordinates, so a test can tell where a drawn pixel came
    // from. This works for sizes up to 256, beyond which a coordinate no longer fits its byte.
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, A8R8G8B8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->Row32(y)[x] = {7, uint8_t(y), uint8_t(x), 255};
    return CreateImageFromBitmap(b.Get(), true, u"pic.png");
}

// Rectangles are left, top, right, bottom and tile the 120 x 40 picture: side columns 20 wide, top
// and bottom rows 10 high. The name pic is looked up inside the theme's folder, which is why the
// fixture answers to Themes\Glass\pic.
const char* kTheme =
    "[NormalState]\r\nLeftTop=pic,0,0,20,10\r\nTop=pic,20,0,100,10\r\n"
    "RightTop=pic,100,0,120,10\r\nRight=pic,100,10,120,30\r\nRightBottom=pic,100,30,120,40\r\n"
    "Bottom=pic,20,30,100,40\r\nLeftBottom=pic,0,30,20,40\r\nLeft=pic,0,10,20,30\r\n"
    "Center=pic,20,10,100,30\r\n[TextParams]\r\nColor=10,20,30\r\nBtnOffset=4.5\r\n";

class Buttons : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must come before any rendering: without the picture cache a rendering yields only
        // an image named FileOpenError.
        InitButtonGenerator();
        Host = New<TButtonProducerHost>();
        // The callback reads Picture when it is called, so a test can swap the picture after the
        // theme is loaded. Loads counts the requests, including those answered with null.
        Host->LoadImage = [this](const UnicodeString& name) {
            ++Loads;
            return name == u"Themes\\Glass\\pic" ? Picture : nullptr;
        };
    }
    void TearDown() override { FinishButtonGenerator(); }
    TButtonProducer* Load(const std::string& ini, const UnicodeString& name = u"Themes\\Glass")
    {
        // The host keeps the producer under this name, and RenderByName later finds the same one
        // through the last field of a button name.
        TButtonProducer* p = Host->GetProducer(name);
        auto stream = New<TStringStream>(ini);
        EXPECT_TRUE(p->LoadFromStream(stream.Get(), name));
        return p;
    }
    static TFColorA At(TImage* image, int x, int y)
    {
        // Works only for images whose bitmap is a TSysBitmap; x and y are not checked.
        return dynamic_cast<TSysBitmap*>(image->GetBitmap())->Row32(y)[x];
    }

    TRef<TButtonProducerHost> Host;
    TRef<TImage> Picture = ThemePicture(120, 40);
    int Loads = 0;
};

TEST_F(Buttons, WideButtonsRepeatOneColumnAcrossTheBand)
{
    TButtonProducer* p = Load(kTheme);
    EXPECT_EQ(p->NaturalWidth, 120);
    EXPECT_EQ(p->NaturalHeight, 40);
    EXPECT_EQ(p->TextColor[0], 10);
    EXPECT_EQ(p->BtnOffset, 4.5f);
    EXPECT_EQ(p->Filtering, 2);  // no "Filtering": Default
    // The fields are state, width, hue, one more colour number, lightness and the producer's name.
    TRef<TImage> b = Host->RenderByName(u"Button: 0:300:0:0:0:Themes\\Glass");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Params.FileName, u"Button: 0:300:0:0:0:Themes\\Glass");
    EXPECT_EQ(b->Params.Width, 300);
    EXPECT_EQ(b->Params.Height, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) {
            // The left 20 columns map to themselves and the right 20 shift by 300 - 120 = 180, so
            // 280 shows column 100 and 299 shows 119. Everything between repeats column 20.
            const int want = x < 20 ? x : x < 280 ? 20 : x - 180;
            const TFColorA c = At(b.Get(), x, y);
            ASSERT_TRUE(c.r == want && c.g == y && c.a == 255) << x << "," << y;
        }
    // The picture was loaded once and is shared by later renderings.
    EXPECT_TRUE(Host->RenderByName(u"Button: 0:200:0:0:0:Themes\\Glass"));
    EXPECT_EQ(Loads, 1);
    // A shift of hue changes the colours.
    TRef<TImage> shifted = Host->RenderByName(u"Button: 0:300:120:0:0:Themes\\Glass");
    ASSERT_TRUE(shifted);
    const TFColorA a = At(b.Get(), 50, 20), s = At(shifted.Get(), 50, 20);
    EXPECT_FALSE(a.r == s.r && a.g == s.g && a.b == s.b);
}

TEST_F(Buttons, NinePatchDrawingKeepsTheCorners)
{
    TButtonProducer* p = Load(kTheme);
    TRef<TImage> b = p->RenderButton(0, true, 200, 0, 0, 0);
    ASSERT_TRUE(b);
    for (int y : {0, 9, 35})
        for (int x : {0, 19}) {
            const TFColorA c = At(b.Get(), x, y);
            EXPECT_TRUE(c.r == x && c.g == y);
            // The right corner is checked from its outer edge inwards: 199 must show column 119
            // and 180 column 100. Rows map to themselves because the height stays 40.
            const TFColorA r = At(b.Get(), 199 - x, y);
            EXPECT_EQ(r.r, 119 - x);
        }
}

TEST_F(Buttons, WrongPicturesAndProducersGiveTheirAnswers)
{
    Load(kTheme);
    // The swap takes effect although the theme is already loaded, because the picture is fetched
    // only when a button is rendered.
    Picture = ThemePicture(100, 40);  // not the theme's size
    TRef<TImage> wrong = Host->RenderByName(u"Button: 0:240:0:0:0:Themes\\Glass");
    ASSERT_TRUE(wrong);
    // A wrong size gives an image, not null; the failure is told only by its file name, so a
    // caller that tests for null alone misses it.
    EXPECT_EQ(wrong->Params.FileName, u"Incorrect Image: Themes\\Glass\\pic");
    // Not loaded, unknown, or hostile: no image.
    Host->GetProducer(u"folder");
    const UnicodeString none[] = {
        u"Button: 0:200:0:0:0:folder",           u"Button: 0:200:0:0:0:nobody",
        u"Button: 0:0:0:0:0:Themes\\Glass",      u"Button: 0:-7:0:0:0:Themes\\Glass",
        u"Button: 0:2000000000:0:0:0:Themes\\Glass", u"Button: 3:100:0:0:0:Themes\\Glass",
        u"Button: ",
    };
    for (const UnicodeString& n : none) {
        SCOPED_TRACE(std::string(n.begin(), n.end()));
        EXPECT_FALSE(Host->RenderByName(n));
    }
    // Without the cache of pictures every button says so.
    FinishButtonGenerator();
    TRef<TImage> noCache = Host->RenderByName(u"Button: 0:200:0:0:0:Themes\\Glass");
    ASSERT_TRUE(noCache);
    EXPECT_EQ(noCache->Params.FileName, u"FileOpenError");
}

TEST_F(Buttons, NamesKeepTheirColons)
{
    EXPECT_EQ(MakeButtonName(1, 240, 0, 0, 0, u"Themes\\Glass"),
              u"Button: 1:240:0:0:0:Themes\\Glass");
    // Only the first five numbers are split off; the rest is the producer's name with its own
    // colons, here CustomBtn:x:y.
    const TButtonName n = ParseButtonName(MakeButtonName(2, 90, -30, 5, 7, u"CustomBtn:x:y"));
    EXPECT_EQ(n.State, 2);
    EXPECT_EQ(n.Width, 90);
    EXPECT_EQ(n.Hue, -30);
    EXPECT_EQ(n.Lightness, 7);
    EXPECT_EQ(n.Producer, u"CustomBtn:x:y");
    // A field that is no number reads as 0 and does not stop the parsing, so the producer is still
    // found.
    const TButtonName bad = ParseButtonName(u"Button: a:b:c:d:e:f");
    EXPECT_EQ(bad.Width, 0);
    EXPECT_EQ(bad.Producer, u"f");
    // Starting at -1 shows that the parser really wrote the state.
    int32_t state = -1;
    UnicodeString name;
    ParseCustomButtonName(u"CustomBtn:2:my:button", state, name);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(name, u"my:button");
    // Without the wizard's generator a custom button stays unloaded.
    TButtonProducer* custom = Host->GetProducer(u"CustomBtn:mine");
    custom->LoadCustomButton(u"mine", nullptr);
    EXPECT_FALSE(custom->Loaded);
    EXPECT_FALSE(Host->RenderByName(u"Button: 0:100:0:0:0:CustomBtn:mine"));
}

TEST_F(Buttons, ThemeEntriesOutsideThePictureAreCutNotRead)
{
    // The entries cover negative origins, a right edge left of the left one, a height of 2^32 - 1
    // that overflows 32 bits, and text in place of a number, which reads as 0. Only getting an
    // image is required, not how it looks.
    const std::string hostile =
        "[NormalState]\r\nLeftTop=pic,-50,-50,900,900\r\nTop=pic,2000000000,0,100,10\r\n"
        "RightTop=pic,100,0,-120,99999\r\nRight=pic,100,10,120,30\r\n"
        "RightBottom=pic,100,30,120,40\r\nBottom=pic,20,30,100,40\r\n"
        "LeftBottom=pic,0,-2147483648,20,2147483647\r\nLeft=pic,x,10,20,30\r\n"
        "Center=pic,500,10,100,30\r\n[TextParams]\r\nFiltering=NEAREST\r\n";
    TButtonProducer* p = Load(hostile);
    EXPECT_EQ(p->Filtering, 0);
    EXPECT_EQ(p->Parts[bpLeft].Left, 0);
    // Widths 1 and 7 are smaller than a 20-pixel side column, 130 and 400 wider than the picture.
    for (int w : {1, 7, 130, 400})
        EXPECT_TRUE(p->RenderButton(0, false, w, 0, 0, 0)) << w;
    EXPECT_TRUE(p->RenderButton(0, true, 50, 0, 0, 0));
}

TEST_F(Buttons, TwoThreadsRenderTwoThemesEachWithItsOwnPictures)
{
    // Each theme's picture comes only from its own producer: a shared "current producer" would
    // let one thread's lookup load through the other's callback and miss.
    auto other = New<TButtonProducerHost>();
    TRef<TImage> otherPicture = ThemePicture(120, 40);
    other->LoadImage = [&](const UnicodeString& name) {
        return name == u"Themes\\Other\\pic" ? otherPicture : nullptr;
    };
    Load(kTheme);
    TButtonProducer* second = other->GetProducer(u"Themes\\Other");
    auto stream = New<TStringStream>(std::string(kTheme));
    ASSERT_TRUE(second->LoadFromStream(stream.Get(), u"Themes\\Other"));
    std::atomic<int> misses{0};
    auto render = [&](TButtonProducerHost* host, const UnicodeString& theme) {
        for (int i = 0; i < 100; ++i) {
            // Emptying the picture cache makes each pass load through its producer's callback
            // again; otherwise only the first pass would exercise the lookup. It also happens
            // while the other thread may be rendering, so pictures in use must survive it.
            GetHashBitmaps()->Clear();
            const UnicodeString name = u"Button: 0:" + IntToStr(130 + i) + u":0:0:0:" + theme;
            TRef<TImage> b = host->RenderByName(name);
            // Error images are not null, so the name must also begin with "Button: " for the
            // rendering to count.
            if (!b || b->Params.FileName.rfind(u"Button: ", 0) != 0)
                ++misses;
        }
    };
    std::thread a(render, Host.Get(), u"Themes\\Glass");
    std::thread b(render, other.Get(), u"Themes\\Other");
    // Both threads must end before the test returns, since they use other, otherPicture and misses
    // on its stack. Loads needs no atomic because only the thread rendering with Host adds to it.
    a.join();
    b.join();
    EXPECT_EQ(misses, 0);
}

TEST(NinePatch, CornersStayAndTheCentreStretches)
{
    TRef<TSysBitmap> src = CreateSysBitmap(30, 30, A8R8G8B8);
    // Outside the centre, blue holds the column and green the row; the centre is one plain red,
    // which is what sets the flag checked below.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            src->Row32(y)[x] = x >= 10 && x < 20 && y >= 10 && y < 20
                                   ? TFColorA{0, 0, 200, 255}
                                   : TFColorA{uint8_t(x), uint8_t(y), 0, 255};
    TNinePatch rec;
    EXPECT_TRUE(NinePatchLoad(rec, src.Get(), 10, 10, 10, 10));  // one-colour centre
    EXPECT_EQ(rec.Flags & 1, 1);
    TRef<TSysBitmap> dst = CreateSysBitmap(100, 50, A8R8G8B8);
    NinePatchDraw(dst.Get(), {0, 0, 100, 50}, rec);
    for (int y : {0, 5, 9})
        for (int x : {0, 9}) {
            EXPECT_EQ(dst->Row32(y)[x].b, x);
            // The opposite corner is counted from the far edge: column 99 must show source column
            // 29, and 90 must show 20.
            EXPECT_EQ(dst->Row32(49 - y)[99 - x].b, 29 - x);
        }
    EXPECT_EQ(dst->Row32(25)[50].r, 200);
    // Overlapping margins leave no centre.
    TNinePatch narrow;
    // Two margins of 20 exceed the source width of 30, yet loading still succeeds.
    EXPECT_TRUE(NinePatchLoad(narrow, src.Get(), 20, 0, 20, 0));
    // A destination one row high takes the first source row of each cell.
    TRef<TSysBitmap> line = CreateSysBitmap(100, 1, A8R8G8B8);
    NinePatchDraw(line.Get(), {0, 0, 100, 1}, narrow);
    EXPECT_EQ(line->Row32(0)[0].g, 0);
    NinePatchFree(rec);
    // Freeing clears the bitmap, and a record without one may still be passed to the drawing or
    // loaded again, as below.
    EXPECT_FALSE(rec.Bitmap);
    NinePatchDraw(dst.Get(), {0, 0, 100, 50}, rec);  // nothing to draw
    // A huge destination is clipped, not allocated.
    NinePatchLoad(rec, src.Get(), 10, 10, 10, 10);
    // The width of 2,000,000,000 still fits in 32 bits, but only the 100 x 50 pixels of dst can be
    // touched.
    NinePatchDraw(dst.Get(), {-1000000000, -1000000000, 1000000000, 1000000000}, rec);
}

}  // namespace
}  // namespace kov
