// The button-strip bar on a small skin: names, counts, rectangles, states, clicks, painting of
// the dirty area only, gray copies and the hue shift.
#include "NavBar2.h"
#include "OverlayTestSupport.h"
#include "qxKovTypes2.h"
#include "qxUTF8.h"

namespace kov::test {

namespace {

const char* const kSkin = kStripSkin;

struct TStripFixture {
    TPictureShelf Shelf;
    TRef<TNavBar> Bar = New<TNavBar>();
    std::vector<TRect> Paints;
    std::vector<int32_t> Clicks;
    bool Playing = true;

    explicit TStripFixture(const char* skin = kSkin, bool background = true)
    {
        Shelf.Pictures[u"skin/cells.png"] = Solid(30, 40, 0xFF0000FF);
        Shelf.Pictures[u"skin/bg.png"] = Solid(40, 50, 0xFF202020);
        Shelf.Pictures[u"skin/btn.png"] = Solid(60, 80, 0xFFFF0000);
        Shelf.Pictures[u"skin/hover.png"] = Solid(60, 80, 0xFF00FF00);
        Shelf.Pictures[u"skin/play.png"] = Solid(60, 80, 0xFFFFFF00);
        Bar->OnLoadImage = Shelf.Loader();
        Bar->OnPaint = [this](TCustomNavBar*, const TRect& r) { Paints.push_back(r); };
        Bar->OnClick = [this](TCustomNavBar*, int32_t i) { Clicks.push_back(i); };
        Bar->IsPlaying = [this](TCustomNavBar*) { return Playing; };
        Bar->ShowBackground = background;
        Bar->Load(IniDocFromText(skin).Get(), u"skin/");
    }
    void Enable(std::vector<int32_t> v) { Bar->SetButtons(v); }
    // The centre of object i.
    TPoint Centre(int32_t i) const
    {
        const TNavBar::TNavObject& o = Bar->Objects[size_t(i)];
        return {o.Left + o.Width / 2, o.Top + o.Height / 2};
    }
};

}  // namespace

TEST(NavBar, OffersTheKnownActionSectionsInFileOrder)
{
    TStripFixture f;
    // "Action-Foo" is not a button and "Action-Home" is not the lower-case name.
    EXPECT_EQ(f.Bar->ButtonNames, (std::vector<UnicodeString>{u"home", u"pause", u"forward"}));
    EXPECT_FLOAT_EQ(f.Bar->RecommendedScale, 6);
}

TEST(NavBar, ShowsAtMostTheObjectCountAndLaysOutCellsAroundThem)
{
    TStripFixture f;
    f.Enable({0, 1, 2, 0, 1});  // five wanted, "Count" 3
    ASSERT_EQ(f.Bar->Objects.size(), 3u);
    // The buttons' cell: offsets 2 + 4 and (40 + 1) + 40 + 40 wide, 3 + 5 + 50 high.
    EXPECT_EQ(f.Bar->Width, 10 + 127 + 10);
    EXPECT_EQ(f.Bar->Height, 58);
    EXPECT_EQ(f.Bar->Objects[0].Left, 12);
    EXPECT_EQ(f.Bar->Objects[1].Left, 53);
    EXPECT_EQ(f.Bar->Objects[2].Left, 93);
    EXPECT_EQ(f.Bar->Objects[2].Top, 3);
    ASSERT_TRUE(f.Bar->Bitmap);
    EXPECT_EQ(f.Bar->Bitmap->Width(), 147);
}

TEST(NavBar, BoundsAreOriginAndSizeAndStatesDefaultToTheNormalRectangle)
{
    TStripFixture f;
    f.Enable({0});
    const TNavBar::TNavObject& o = f.Bar->Objects[0];
    const TRect n = o.Button[0].Rect;
    EXPECT_EQ(n.Left, 10);
    EXPECT_EQ(n.Top, 20);
    EXPECT_EQ(n.Right, 40);
    EXPECT_EQ(n.Bottom, 60);
    // Hover has its own file but no rectangle: the normal one, not the pressed one.
    EXPECT_EQ(o.Button[1].Rect.Left, 10);
    EXPECT_EQ(o.Button[1].Rect.Bottom, 60);
    EXPECT_EQ(o.Button[2].Rect.Left, 0);
    EXPECT_EQ(o.Button[3].Bitmap, o.Button[0].Bitmap);  // disabled defaults to normal's file
}

TEST(NavBar, LoadsEachPictureOnceAndMakesGrayCopiesOnce)
{
    TStripFixture f;
    f.Enable({0, 2, 2});
    f.Enable({0, 2, 2});
    for (const auto& [path, asks] : f.Shelf.Asked) {
        SCOPED_TRACE(UnicodeToUTF8(path));
        EXPECT_EQ(asks, 1);
    }
    EXPECT_EQ(f.Shelf.Asked.size(), 4u);  // cells, btn, hover, bg
    // Objects 2 and 3 show btn.png's rectangle in gray: one copy for both, kept across rebuilds.
    EXPECT_EQ(f.Bar->GrayCopies(), 1);
    const TPoint c = f.Centre(1);
    const uint32_t gray = Pixel(f.Bar->Bitmap.Get(), c.X, c.Y);
    EXPECT_EQ(gray, 0xFF555555u);  // (255 + 0 + 0) div 3
}

TEST(NavBar, ClicksOnlyWhenReleasedInsideThePressedButton)
{
    TStripFixture f;
    f.Enable({0, 1, 2});
    const TPoint a = f.Centre(0), b = f.Centre(2);
    struct TPress {
        TPoint Down, Up;
        std::vector<int32_t> Clicks;
        const char* Why;
    } presses[] = {
        {a, a, {0}, "press and release on the first"},
        {b, b, {2}, "the third reports its position"},
        {a, b, {}, "released over another button"},
        {a, {500, 500}, {}, "released outside the bar"},
        {{1, 1}, {1, 1}, {}, "on a cell, no button"},
    };
    for (const TPress& p : presses) {
        SCOPED_TRACE(p.Why);
        f.Clicks.clear();
        f.Bar->MouseEvent(1, 0, p.Down.X, p.Down.Y, 1);
        f.Bar->MouseEvent(1, 16, p.Up.X, p.Up.Y, 0);
        f.Bar->MouseEvent(1, 0, p.Up.X, p.Up.Y, 2);
        EXPECT_EQ(f.Clicks, p.Clicks);
        EXPECT_EQ(f.Bar->Pressing, 0);
    }
    f.Bar->MouseEvent(4, 0, a.X, a.Y, 1);  // the right button does not press
    EXPECT_EQ(f.Bar->Pressing, 0);
}

TEST(NavBar, HoverRepaintsOnlyTheButtonThatChanged)
{
    TStripFixture f;
    f.Enable({0, 1, 2});
    TSysBitmap* bmp = f.Bar->Bitmap.Get();
    bmp->Row32(0)[0].b = 77;  // a mark in a cell that no hover touches
    f.Paints.clear();
    const TPoint a = f.Centre(0);
    f.Bar->MouseEvent(1, 0, a.X, a.Y, 0);
    ASSERT_EQ(f.Paints.size(), 1u);
    const TRect& r = f.Paints[0];
    EXPECT_EQ(r.Left, 12);
    EXPECT_EQ(r.Right, 52);
    EXPECT_EQ(r.Top, 3);
    EXPECT_EQ(r.Bottom, 53);
    EXPECT_EQ(bmp->Row32(0)[0].b, 77);
    EXPECT_EQ(Pixel(bmp, a.X, a.Y), 0xFF00FF00u);  // the hover picture
    // Pressing moves the picture by ShiftPressed and widens the repaint by it.
    f.Paints.clear();
    f.Bar->MouseEvent(1, 0, a.X, a.Y, 1);
    ASSERT_EQ(f.Paints.size(), 1u);
    EXPECT_EQ(f.Paints[0].Right, 54);
    EXPECT_EQ(f.Paints[0].Bottom, 55);
}

TEST(NavBar, WithoutBackgroundOnlyButtonsAreDrawnOnTransparency)
{
    for (bool background : {true, false}) {
        SCOPED_TRACE(background);
        TStripFixture f(kSkin, background);
        f.Enable({0});
        const uint32_t cell = Pixel(f.Bar->Bitmap.Get(), 1, 1);
        if (background)
            EXPECT_EQ(cell, 0xFF0000FFu);
        else
            EXPECT_EQ(cell >> 24, 0u);
        EXPECT_EQ(Pixel(f.Bar->Bitmap.Get(), 14, 5), 0xFF202020u);  // the button's background
    }
}

TEST(NavBar, PlayPicturesShowWhileTheShowIsPausedAndHueShifts)
{
    TStripFixture f;
    f.Enable({1});
    const TPoint c = f.Centre(0);
    EXPECT_EQ(Pixel(f.Bar->Bitmap.Get(), c.X, c.Y), 0xFFFF0000u);
    f.Playing = false;
    f.Bar->SetTime(10);
    EXPECT_EQ(Pixel(f.Bar->Bitmap.Get(), c.X, c.Y), 0xFFFFFF00u);
    // A hue of 120 degrees turns red into green.
    f.Bar->Hue = 120;
    f.Playing = true;
    f.Bar->SetTime(20);
    const uint32_t p = Pixel(f.Bar->Bitmap.Get(), c.X, c.Y);
    EXPECT_LT((p >> 16) & 0xFF, 8u);
    EXPECT_GT((p >> 8) & 0xFF, 240u);
}

TEST(NavBar, SkinsWithWrongCountsOrHugeGridsAreRefused)
{
    const char* const bad[] = {
        "[Common]\nColsCount=1\nRowsCount=1\n[CellWithObjects]\nCell=1,1,1\n",
        "[Common]\nColsCount=1\nRowsCount=1\n[Cell(1:1)]\nBounds=0,0,10\n",
        "[Common]\nColsCount=100000\nRowsCount=100000\n",
    };
    for (const char* skin : bad) {
        SCOPED_TRACE(skin);
        TPictureShelf shelf;
        TRef<TNavBar> bar = New<TNavBar>();
        bar->OnLoadImage = shelf.Loader();
        EXPECT_THROW(bar->Load(IniDocFromText(skin).Get(), u""), ENavSkinError);
    }
    // A button rectangle of three values stops the buttons, with the count in the message.
    TStripFixture f(R"([Common]
ColsCount=1
RowsCount=1
[Objects]
Count=1
[Action-home]
BtnTextureNormalBounds=1,2,3
)");
    try {
        f.Enable({0});
        FAIL();
    } catch (const ENavSkinError& e) {
        EXPECT_NE(std::string(e.what()).find("only 3 values"), std::string::npos);
    }
}

}  // namespace kov::test
