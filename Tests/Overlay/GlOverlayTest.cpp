// The overlay drawn by the scene drawer on an offscreen screen: the logo and the panel at
// their rectangles, the letterbox bars painted once, and the panel left out while HidePanel.
#include "KovThirdSlide3.h"
#include "qxKovEngineParts.h"
#include "OverlayTestSupport.h"
#include "SceneTestUtil.h"
#include "qxIni.h"

namespace kov::test {

namespace {

int32_t gBars = 0;

// Bars of the test: a grey band over the top 4 rows of the current view.
void PaintTestBars(TDrawItem*, TDrawer& drawer)
{
    ++gBars;
    SolidBox(drawer, 0, 0, 256, 4, 0xFF808080);
}

class GlOverlay : public SceneGl {
protected:
    TThirdSlide* Make()
    {
        Files = New<TMemAccessor>();
        Files->Files[u"logo.png"] = SolidPng(64, 32, 0xFF00FF00);
        Files->Put(u"nav/strip.ini", kStripSkin);
        Files->Files[u"nav/cells.png"] = SolidPng(30, 40, 0xFF0000FF);
        Files->Files[u"nav/bg.png"] = SolidPng(40, 50, 0xFF202020);
        Files->Files[u"nav/btn.png"] = SolidPng(60, 80, 0xFFFF0000);
        Doc = IniDocFromText("[Main]\nopt_scr_width=256\nopt_scr_height=144\nopt_logo=1\n"
                             "opt_logo_fn=logo.png\nopt_logo_pos=5\nopt_logo_size=25\n"
                             "opt_fcp=1\nopt_nav_inifile=nav/strip.ini\nopt_nav_showbg=1\n"
                             "opt_nav_viewscale=20\nopt_cp=Bottom\n"
                             "opt_newnavbuttons_count=1\nopt_newnavbutton1=home\n");
        TShowOverlayParams p;
        p.FileAccessor = Files.Get();
        p.Ini = Doc.Get();
        p.WindowSize = {W, H};
        p.RootItem = Root.Get();
        Overlay = CreateShowOverlay(p);
        return Overlay.Get();
    }
    void SetUp() override
    {
        SceneGl::SetUp();
        FSavedParts = EngineParts;
        EngineParts = {.PaintLetterbox = &PaintTestBars};
        gBars = 0;
    }
    void TearDown() override
    {
        EngineParts = FSavedParts;
        Overlay.Reset();
        SceneGl::TearDown();
    }
    struct TRoot : TDrawItem {
        bool Draw(TDrawer&) override { return false; }
    };
    TRef<TRoot> Root = New<TRoot>();
    TEngineParts FSavedParts;  // the start-up's, given back
    TRef<TMemAccessor> Files;
    TRef<TIniFile> Doc;
    TRef<TThirdSlide> Overlay;
};

TEST_F(GlOverlay, ImagesAtTheirRectanglesBarsOnceAndTheHiddenPanelLeftOut)
{
    TThirdSlide* o = Make();
    ASSERT_TRUE(o->NavPanel && o->NavPanel->Bar);
    const TRect panel = o->NavPanel->MainRect;  // 29 pixels high on the bottom edge
    EXPECT_EQ(panel.Bottom, H);
    EXPECT_EQ(panel.Bottom - panel.Top, 29);
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        gBars = 0;
        o->HidePanel = hide;
        TRef<TSysBitmap> pic = Render(o);
        ASSERT_TRUE(pic);
        EXPECT_EQ(gBars, 1);
        // The logo: 72 x 36 at the top-left corner (the bars over its top rows).
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 36, 20), {0, 255, 0, 255}));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 74, 20), {0, 0, 0, 0}));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), 100, 1), {128, 128, 128, 255}));
        // The panel's first cell (blue) just inside its left edge, nothing outside it.
        const TPix inside = PixelAt(pic.Get(), panel.Left + 2, panel.Top + 2);
        if (hide)
            EXPECT_TRUE(NearPix(inside, {0, 0, 0, 0}));
        else
            EXPECT_TRUE(NearPix(inside, {255, 0, 0, 255}));
        EXPECT_TRUE(NearPix(PixelAt(pic.Get(), panel.Left - 3, panel.Top + 2), {0, 0, 0, 0}));
    }
}

}  // namespace
}  // namespace kov::test
