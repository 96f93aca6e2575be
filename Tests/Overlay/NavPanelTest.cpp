// The navigation panel: loading the panel file, placing the bars, mapping the mouse, and the
// actions of the buttons.
#include "KovAnchorPositions.h"
#include "KovNavigationPanel3.h"
#include "OverlayTestSupport.h"
#include "SysLog.h"
#include "qxImage.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "VideoNavBar.h"

namespace kov::test {

namespace {

// One cell and the seven buttons, each 40 x 40.
std::string SevenButtonSkin()
{
    // The skin has one cell, which is also the cell that holds the buttons, so the bar is just the
    // buttons side by side: seven of 40 x 40 make a bitmap of 280 x 40.
    std::string s = "[Common]\nColsCount=1\nRowsCount=1\n[CellWithObjects]\nCell=1,1\n"
                    "[Cell(1:1)]\nBounds=0,0,10,40\nflnm_Texture=cells.png\n[Objects]\nCount=7\n";
    // The order of the ids fixes the numbers seen in EnabledButtons: home is 0, print is 3 and
    // exit is 6. Adding or moving an id here shifts the values the tests below expect.
    for (const char* id : {"home", "forward", "backward", "print", "pause", "help", "exit"})
        s += std::string("[Action-") + id +
             "]\nBtnTextureNormalBounds=0,0,20,20\nflnm_BtnTextureNormal=btn.png\n"
             "BgTextureNormalBounds=0,0,40,40\nflnm_BgTextureNormal=bg.png\n";
    return s;
}

// Writes into a vector owned by the test, so the lines can still be read once the default log is
// back. That vector has to outlive the time this log is set.
class TCaptureLog : public TLog {
public:
    explicit TCaptureLog(std::vector<UnicodeString>* lines) : FLines(lines) {}
    void WriteLine(const UnicodeString& text) override { FLines->push_back(text); }

private:
    std::vector<UnicodeString>* FLines;
};

// The panel's callbacks hold this fixture's address, so a fixture must stay where it was made and
// not be copied or moved.
struct TPanelFixture {
    TRef<TMemAccessor> Files = New<TMemAccessor>();
    TRef<TNavPanel> Panel = New<TNavPanel>();
    std::vector<TRect> Rects;
    int32_t NextIndex = 0;
    std::vector<double> Seeks;
    bool Playing = true;

    TPanelFixture()
    {
        // Both skin folders get the same pictures, since a skin names its pictures relative to the
        // folder of its own file.
        for (const char* dir : {"nav/", "vid/"}) {
            const UnicodeString d = UTF8ToUnicode(dir);
            Files->Files[d + u"cells.png"] = SolidPng(30, 40, 0xFF0000FF);
            Files->Files[d + u"bg.png"] = SolidPng(40, 50, 0xFF202020);
            Files->Files[d + u"btn.png"] = SolidPng(60, 80, 0xFFFF0000);
            Files->Files[d + u"back.png"] = SolidPng(64, 40, 0xFF303030);
            Files->Files[d + u"line.png"] = SolidPng(16, 6, 0xFF808080);
            Files->Files[d + u"knob.png"] = SolidPng(12, 12, 0xFFFFFFFF);
            for (const char* strip : {"normal.png", "hover.png", "click.png"})
                Files->Files[d + UTF8ToUnicode(strip)] = SolidPng(224, 32, 0xFF0000C0);
        }
        Files->Put(u"nav/seven.ini", SevenButtonSkin());
        Files->Put(u"vid/video.ini", kVideoSkinText);
        Panel->FileAccessor = Files.Get();
        // A negative index means that the picture has no slot yet. The callback gives it the next
        // number and writes it back through the reference, so a later paint of the same picture
        // keeps its slot.
        Panel->OnMainImage = [this](TImage*, const TBitmapDrawParams&, const TRect& r,
                                    int32_t& index) {
            if (index < 0)
                index = NextIndex++;
            Rects.push_back(r);
        };
        // The second picture shares the callback and with it the counter, so the two pictures
        // cannot get the same index. Their rectangles go into one list in the order of painting.
        Panel->OnSecondImage = Panel->OnMainImage;
        Panel->IsPlaying = [this] { return Playing; };
        // A toggle, not a setter: whoever pauses the show must call it a second time to set it
        // playing again. The drag test relies on this.
        Panel->OnPlayPause = [this] { Playing = !Playing; };
        Panel->OnSeek = [this](double t) { Seeks.push_back(t); };
    }
    // Sets the buttons and the placement before the file is loaded, so that the bar is laid out
    // for this container at once. The bar is anchored at the bottom, with viewScale as a
    // percentage of the container's height where it applies.
    void Load(const UnicodeString& file, std::vector<UnicodeString> buttons,
              const TRect& container, float viewScale = 10, bool videoScale = false)
    {
        Panel->Buttons = std::move(buttons);
        TPointF p, d;
        GetAnchorOffsets(kapBottom, 0, p, d);
        Panel->SetPlacement(viewScale, p, d, container);
        Panel->Load(file, 60000, 0.5, videoScale, true);
    }
    // The window point over bar pixel (bx, by) of the main bitmap.
    TPoint At(int32_t bx, int32_t by) const
    {
        // Needs a loaded bar. Scales by the shown size over the bitmap size, in whole numbers:
        // with the strip at 582, 972 and 756 x 108 in size, bar pixel (60, 20) gives 582 + 60 *
        // 756 / 280 = 744 and 972 + 20 * 108 / 40 = 1026.
        const TRect& r = Panel->MainRect;
        const TSysBitmap* b = Panel->Bar->Bitmap.Get();
        return {r.Left + bx * r.Width() / b->Width(), r.Top + by * r.Height() / b->Height()};
    }
};

const std::vector<UnicodeString> kAllSeven = {u"home", u"forward", u"backward", u"print",
                                              u"pause", u"help", u"exit"};

}  // namespace

TEST(NavPanel, AStripIsTheViewScaleOfTheContainerHighAndFollowsItsAspect)
{
    TPanelFixture f;
    f.Load(u"nav/seven.ini", kAllSeven, {0, 0, 1920, 1080});
    ASSERT_TRUE(f.Panel->Bar);
    const TRect& r = f.Panel->MainRect;
    EXPECT_EQ(r.Bottom - r.Top, 108);
    EXPECT_EQ(r.Right - r.Left, 756);  // 280 x 40 at 108 high
    // The strip is centred: (1920 - 756) / 2 = 582.
    EXPECT_EQ(r.Left, 582);
    EXPECT_EQ(r.Bottom, 1080);
    // The left and top edges belong to the panel and the right edge does not: 582 + 756 = 1338 is
    // the first column outside.
    EXPECT_TRUE(f.Panel->HitTest(582, 972));
    EXPECT_FALSE(f.Panel->HitTest(1338, 972));
}

TEST(NavPanel, ButtonClicksBecomeTheirActions)
{
    TPanelFixture f;
    f.Load(u"nav/seven.ini", kAllSeven, {0, 0, 1920, 1080});
    std::vector<int32_t> kinds;
    for (int32_t i = 0; i < 7; ++i) {
        // Buttons are 40 bar pixels wide, so i * 40 + 20 is the middle of button i. Press and
        // release share the point and the action, because a click needs both inside the same
        // button.
        const TPoint p = f.At(i * 40 + 20, 20);
        ObjectAction a;
        f.Panel->MouseDown(1, 0, p.X, p.Y, a);
        f.Panel->MouseUp(1, 0, p.X, p.Y, a);
        kinds.push_back(a.Command);
    }
    EXPECT_EQ(kinds, (std::vector<int32_t>{7, 3, 2, 6, 5, 4, 1}));
}

TEST(NavPanel, UnknownIdsAreSkippedWithoutGaps)
{
    TPanelFixture f;
    f.Load(u"nav/seven.ini", {u"foo", u"exit", u"print"}, {0, 0, 1920, 1080});
    // The result follows the order asked for, not the order in the file, and "foo" leaves no empty
    // place between the two.
    EXPECT_EQ(f.Panel->Bar->EnabledButtons, (std::vector<int32_t>{6, 3}));
    TPanelFixture g;
    g.Load(u"vid/video.ini", {u"print", u"forward"}, {0, 0, 1280, 720});
    EXPECT_EQ(g.Panel->Bar->EnabledButtons, (std::vector<int32_t>{1}));
}

TEST(NavPanel, AVideoBarSitsCentredOnTheBottomAtItsPixelSize)
{
    TPanelFixture f;
    // The view scale of 50 has no effect on a bar kept at its pixel size: half of 480 would be 240
    // high, yet the bar stays 40 high and 640 wide.
    f.Load(u"vid/video.ini", {}, {100, 0, 740, 480}, 50);
    const TRect& r = f.Panel->MainRect;
    EXPECT_EQ(r.Left, 100);
    EXPECT_EQ(r.Right, 740);
    EXPECT_EQ(r.Top, 440);
    EXPECT_EQ(r.Bottom, 480);
    // The exit button's square in the container's top-right corner.
    EXPECT_EQ(f.Panel->SecondRect.Right, 740);
    EXPECT_EQ(f.Panel->SecondRect.Top, 0);
    EXPECT_EQ(f.Panel->SecondRect.Left, 700);
}

TEST(NavPanel, ANewContainerLaysTheBarsOutAgain)
{
    // The window grows from 1280 x 720 to 1920 x 1080, then shrinks to 640 x 360: the pictures
    // are handed again at the places a panel loaded at that size has.
    struct Case {
        const char* what;
        UnicodeString file;
        float viewScale;
        bool videoScale;
    };
    const Case cases[] = {
        {"a strip, a tenth of the height", u"nav/seven.ini", 10, false},
        {"a video bar at its pixel size", u"vid/video.ini", 50, false},
        {"a video bar following the height", u"vid/video.ini", 8, true},
    };
    const TRect sizes[] = {{0, 0, 1920, 1080}, {0, 0, 640, 360}};
    // The expected places come from a second panel loaded at the new size. For the strip they work
    // out as 108 high in the large window and, in the small one, 36 high, 252 wide and 194 from
    // the left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPanelFixture f;
        f.Load(c.file, kAllSeven, {0, 0, 1280, 720}, c.viewScale, c.videoScale);
        ASSERT_TRUE(f.Panel->Bar);
        // Paints once at the first size, and the list is cleared before each resize, so what it
        // holds afterwards was painted by SetContainer alone.
        f.Panel->Update(1000);
        for (const TRect& size : sizes) {
            f.Rects.clear();
            f.Panel->SetContainer(size);
            TPanelFixture fresh;
            fresh.Load(c.file, kAllSeven, size, c.viewScale, c.videoScale);
            fresh.Panel->Update(1000);
            ASSERT_FALSE(f.Rects.empty()) << "painted again at " << size.Right;
            const TRect& r = f.Panel->MainRect;
            const TRect& want = fresh.Panel->MainRect;
            EXPECT_EQ(f.Rects.front().Left, r.Left) << "the picture handed is at the new place";
            EXPECT_EQ(r.Left, want.Left) << size.Right;
            EXPECT_EQ(r.Top, want.Top) << size.Right;
            EXPECT_EQ(r.Right, want.Right) << size.Right;
            EXPECT_EQ(r.Bottom, want.Bottom) << size.Right;
            EXPECT_EQ(f.Panel->SecondRect.Left, fresh.Panel->SecondRect.Left);
            // The bottom edge lies outside the panel, so the last row that can be hit is Bottom -
            // 1.
            EXPECT_TRUE(f.Panel->HitTest((r.Left + r.Right) / 2, r.Bottom - 1));
        }
        f.Rects.clear();
        // The loop ended with this same size, so nothing has changed for the panel.
        f.Panel->SetContainer(sizes[1]);
        EXPECT_TRUE(f.Rects.empty()) << "the same size paints nothing";
    }
}

TEST(NavPanel, ADragStartedOnTheKnobGoesOnOutsideThePanel)
{
    TPanelFixture f;
    f.Load(u"vid/video.ini", {}, {0, 0, 640, 480});
    auto* bar = dynamic_cast<TVideoNavBar*>(f.Panel->Bar.Get());
    ASSERT_TRUE(bar);
    ObjectAction a;
    // The bar covers the rows 440 to 480, and 460 is its middle. It starts at x 0 and is 640 wide
    // in a window of 640, so the bar's x positions are window positions too.
    const int32_t y = 460;
    f.Panel->MouseDown(1, 0, bar->KnobCenterX(), y, a);
    f.Panel->MouseMove(16, 300, 470, a);  // inside: the knob follows
    f.Panel->MouseMove(16, 350, 100, a);  // far above the panel: still dragging
    // The press and the two moves make two seeks. The second is later because x went from 300 to
    // 350; the height of the pointer plays no part once the drag runs.
    ASSERT_EQ(f.Seeks.size(), 2u);
    EXPECT_GT(f.Seeks[1], f.Seeks[0]);
    f.Panel->MouseUp(1, 0, 350, 100, a);
    EXPECT_EQ(f.Panel->Pressed, 0);
    EXPECT_TRUE(f.Playing);  // paused for the drag, playing again after it
}

TEST(NavPanel, MovesOverThePanelAreHandledAndRightPressesIgnored)
{
    TPanelFixture f;
    f.Load(u"nav/seven.ini", kAllSeven, {0, 0, 1920, 1080});
    ObjectAction a;
    f.Panel->MouseMove(0, 600, 1000, a);
    EXPECT_EQ(a.Command, kacOverNavPanel);
    ObjectAction untouched;
    // 99 is a marker that shows whether the panel wrote to the action: a press it ignores must
    // leave the marker in place.
    untouched.Command = 99;
    f.Panel->MouseDown(4, 0, 600, 1000, untouched);
    EXPECT_EQ(untouched.Command, 99);
    EXPECT_EQ(f.Panel->Pressed, 0);
    ObjectAction away;
    away.Command = 99;
    f.Panel->MouseMove(0, 10, 10, away);  // leaving: handled once more, then ignored
    f.Panel->MouseMove(0, 12, 10, away);
    EXPECT_EQ(away.Command, 0);
}

TEST(NavPanel, MissingOrRefusedPanelFilesLeaveNoBarAndOneLogLine)
{
    std::vector<UnicodeString> lines;
    SetLog(new TCaptureLog(&lines));
    TPanelFixture f;
    f.Files->Put(u"nav/bad.ini", "[Common]\nColsCount=1\nRowsCount=1\n[Cell(1:1)]\nBounds=1,2\n");
    // An empty name and a file that is not there give no bar and no message; a file that is there
    // but refused is the one that is logged.
    for (const char16_t* name : {u"", u"nav/none.ini", u"nav/bad.ini"}) {
        SCOPED_TRACE(UnicodeToUTF8(name));
        f.Load(name, kAllSeven, {0, 0, 1920, 1080});
        EXPECT_FALSE(f.Panel->Bar);
        EXPECT_FALSE(f.Panel->HitTest(960, 1070));
        ObjectAction a;
        // This point lies on the strip when a good file is loaded for the same container, so a 0
        // here shows that no bar is left to answer.
        f.Panel->MouseMove(0, 960, 1070, a);
        EXPECT_EQ(a.Command, 0);
    }
    // Put back before the first ASSERT, which would leave the test at once on failure and keep a
    // log that writes into a vector already gone.
    SetDefaultLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"nav/bad.ini"), UnicodeString::npos);
    EXPECT_NE(lines[0].find(u"Bounds"), UnicodeString::npos);
}

TEST(NavPanel, ABareFileNameReadsBarePictureNames)
{
    TPanelFixture f;
    f.Files->Put(u"seven.ini", SevenButtonSkin());
    f.Files->Files[u"btn.png"] = f.Files->Files[u"nav/btn.png"];
    f.Files->Files[u"bg.png"] = f.Files->Files[u"nav/bg.png"];
    f.Files->Files[u"cells.png"] = f.Files->Files[u"nav/cells.png"];
    f.Load(u"seven.ini", kAllSeven, {0, 0, 1920, 1080});
    ASSERT_TRUE(f.Panel->Bar);
    // Seven buttons use this picture and it is still read once.
    EXPECT_EQ(f.Files->Opened[u"btn.png"], 1);
    f.Files->Put(u"vid.ini", kVideoSkinText);
    f.Load(u"vid.ini", {}, {0, 0, 1280, 720});  // the video bar takes an empty folder too
    EXPECT_TRUE(f.Panel->Bar);
}

}  // namespace kov::test
