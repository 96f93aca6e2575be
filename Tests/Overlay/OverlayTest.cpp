// The show overlay with a recording drawer: the logo's place and size, dialogs and their fades,
// the panel's auto-hide on an injected clock, the options that make or refuse the panel, and
// what Draw paints in which view.
#include "KovThirdSlide3.h"
#include "qxKovEngineParts.h"
#include "ObjectTestDoubles.h"
#include "OverlayTestSupport.h"
#include "qxIni.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"

namespace kov::test {

namespace {

// Members are destroyed in reverse order, so the overlay goes before the options and files it was
// given as plain pointers. The clock callback holds the world's address, so a world must not be
// copied or moved.
struct TOverlayWorld {
    TRef<TMemAccessor> Files = New<TMemAccessor>();
    TRef<TIniFile> Doc;
    // Time stands still until a test adds to it, which makes the opacity at each step of a fade
    // exact.
    uint32_t Clock = 100000;
    TRef<TThirdSlide> Overlay;
    TRef<TKovSlideHost> Host;

    TOverlayWorld()
    {
        Files->Files[u"logo.png"] = SolidPng(200, 100, 0xFF00FF00);
        Files->Put(u"nav/strip.ini", kStripSkin);
        Files->Files[u"nav/cells.png"] = SolidPng(30, 40, 0xFF0000FF);
        Files->Files[u"nav/bg.png"] = SolidPng(40, 50, 0xFF202020);
        Files->Files[u"nav/btn.png"] = SolidPng(60, 80, 0xFFFF0000);
        Files->Files[u"nav/hover.png"] = SolidPng(60, 80, 0xFF00FF00);
        Files->Files[u"nav/play.png"] = SolidPng(60, 80, 0xFFFFFF00);
        Host = New<TKovSlideHost>(
            Files.Get(), u"", [] { return TSize{1920, 1080}; },
            [](const UnicodeString&) -> TIniList* { return nullptr; }, nullptr);
    }
    TThirdSlide* Make(const std::string& mainLines, bool noPanel = false)
    {
        // Empty lines give a document without any [Main] section, not one with an empty section.
        // Doc keeps the document alive, as the parameters take a plain pointer.
        Doc = IniDocFromText(mainLines.empty() ? "[Other]\n" : "[Main]\n" + mainLines);
        TShowOverlayParams p;
        p.FileAccessor = Files.Get();
        p.Ini = Doc.Get();
        p.Duration = 60000;
        p.WindowSize = {1920, 1080};
        p.NoPanel = noPanel;
        p.Clock = [this] { return Clock; };
        Overlay = CreateShowOverlay(p);
        // The world keeps the reference; the pointer returned is good until the next Make or the
        // end of the world.
        return Overlay.Get();
    }
    // Detach gives the new reference to the caller, and the tests pass it straight on to
    // ShowDialog. The dialog starts at opacity 0 so that its fade-in can be measured, and pause
    // decides whether it makes the overlay modal.
    TKovDialog* Dialog(const char16_t* name, bool pause = true)
    {
        auto d = New<TKovDialog>(Host.Get(), 1, nullptr);
        d->DialogName = name;
        d->DialogPause = pause;
        d->NativeSize = {800, 600};
        d->Opacity = 0;
        return d.Detach();
    }
    // Draws and runs one frame at the current clock.
    void Frame()
    {
        // Draw comes before Update because a dialog's fade starts from its first drawing. Update
        // gets 0 since the fades run on Clock.
        TRecordingDrawer drawer;
        Overlay->Draw(drawer);
        Overlay->Update(0);
    }
    void Move(int32_t x, int32_t y)
    {
        ObjectAction a;
        TKovObject* hit = nullptr;
        bool handled = false;
        Overlay->MouseEvent(0, x, y, 0, 0, a, hit, handled);
    }
    // Needs a panel whose main picture already has its place in Images; a negative index turned
    // into size_t would be far out of range.
    float PanelOpacity() const
    {
        return Overlay->Images[size_t(Overlay->NavPanel->MainIndex)].Params.Opacity;
    }
};

// The last line ends with a line break, so that a test can append its own options. The position is
// left out, which puts the panel in the centre.
const std::string kPanelOptions = "opt_fcp=1\nopt_nav_inifile=nav/strip.ini\n"
                                  "opt_newnavbuttons_count=2\nopt_newnavbutton1=home\n"
                                  "opt_newnavbutton2=pause\n";

}  // namespace

TEST(ShowOverlay, LogoPositionsOutsideTheTableAreCentredAtTheirSize)
{
    for (int32_t pos : {4, -1, 12}) {
        SCOPED_TRACE(pos);
        TOverlayWorld w;
        TThirdSlide* o = w.Make("opt_logo=1\nopt_logo_fn=logo.png\nopt_logo_size=10\n"
                                "opt_logo_opacity=40\nopt_logo_pos=" + std::to_string(pos) + "\n");
        ASSERT_EQ(o->LogoIndex, 0);
        const TBmpData& d = o->Images[0];
        // X and Y are the top-left corner. A size of 10 is a tenth of the height, 108, and the 200
        // x 100 picture then is 216 wide, so half of each is taken from the window's centre.
        EXPECT_FLOAT_EQ(d.X, 960 - 108);
        EXPECT_FLOAT_EQ(d.Y, 540 - 54);
        // Axis length times the stored picture's size is the size on screen. It stays right even
        // where the stored picture was made smaller than its file.
        EXPECT_FLOAT_EQ(d.AxisY.Y * float(d.Image->Params.Height), 108);
        EXPECT_FLOAT_EQ(d.AxisX.X * float(d.Image->Params.Width), 216);
        EXPECT_FLOAT_EQ(d.Params.Opacity, 40);
    }
    TOverlayWorld corner;
    // Without a size option the logo has the same 216 x 108, so the default equals a size of 10.
    TThirdSlide* o = corner.Make("opt_logo=1\nopt_logo_fn=logo.png\nopt_logo_pos=7\n");
    EXPECT_FLOAT_EQ(o->Images[0].X, 1920 - 216);  // 7: right-bottom
    EXPECT_FLOAT_EQ(o->Images[0].Y, 1080 - 108);
}

TEST(ShowOverlay, ALargeLogoIsHalvedWhileTwiceItsShownSize)
{
    TOverlayWorld w;
    w.Files->Images[u"big.png"] =
        CreateImageFromBitmap(CreateSysBitmap(4000, 2000, A8R8G8B8).Get(), true, u"big.png");
    TThirdSlide* o = w.Make("opt_logo=1\nopt_logo_fn=big.png\nopt_logo_size=10\n");
    ASSERT_TRUE(o->LogoImage);
    // Shown at 216 x 108, the picture is halved while it is at least 432 wide: 4000, 2000, 1000,
    // 500, 250. At 250 it stops, since one more step would leave fewer pixels than are shown.
    EXPECT_EQ(o->LogoImage->Params.Width, 250);
    EXPECT_EQ(o->LogoImage->Params.Height, 125);
    // A size of 0 or a picture that cannot be had gives no logo and no endless halving.
    for (const char* lines : {"opt_logo=1\nopt_logo_fn=big.png\nopt_logo_size=0\n",
                              "opt_logo=1\nopt_logo_fn=none.png\n",
                              "opt_logo=1\nopt_logo_fn=big.png\nopt_logo_size=-5\n"}) {
        TOverlayWorld v;
        // The picture is handed on so that in the cases with a bad size the size alone is the
        // reason for having no logo.
        v.Files->Images = w.Files->Images;
        EXPECT_EQ(v.Make(lines)->LogoIndex, -1) << lines;
    }
}

TEST(ShowOverlay, AskingForAnOpenDialogClosesItAndNoneOpensWhileOneFades)
{
    TOverlayWorld w;
    TThirdSlide* o = w.Make("opt_scr_width=1920\n");
    o->ShowDialog(w.Dialog(u"a"));
    EXPECT_TRUE(o->IsModal());
    w.Frame();  // drawn: the fade starts now
    w.Clock += 100;
    o->Update(0);
    // The fade-in takes 200 ms, so 100 ms give half and the next 100 ms complete it.
    EXPECT_NEAR(o->TopDialog()->Opacity, 50, 0.01);
    w.Clock += 100;
    o->Update(0);
    EXPECT_FLOAT_EQ(o->TopDialog()->Opacity, 100);
    o->ShowDialog(w.Dialog(u"a"));  // again: closes
    // A closing dialog stays in the list while it fades; Closing tells that it is on its way out.
    EXPECT_EQ(o->Dialogs.size(), 1u);
    EXPECT_EQ(o->Closing, 1);
    o->ShowDialog(w.Dialog(u"b"));  // refused while one fades out
    EXPECT_EQ(o->Dialogs.size(), 1u);
    // The first update starts the fade-out, the one 200 ms later ends it, and a third removes the
    // dialog.
    o->Update(0);
    w.Clock += 200;
    o->Update(0);
    EXPECT_TRUE(o->IsModal());  // faded out, removed at the next frame
    o->Update(0);
    EXPECT_TRUE(o->Dialogs.empty());
    EXPECT_FALSE(o->IsModal());
}

TEST(ShowOverlay, NavigationRemovesLowerPausingDialogsAndFadesTheTopOne)
{
    TOverlayWorld w;
    TThirdSlide* o = w.Make("opt_scr_width=1920\n");
    o->ShowDialog(w.Dialog(u"a"));
    // The dialog in the middle does not pause the show. Navigation leaves it open, and it does not
    // keep the overlay modal.
    o->ShowDialog(w.Dialog(u"keep", false));
    o->ShowDialog(w.Dialog(u"b"));
    w.Frame();
    // More than the 200 ms of the fade-in, so the dialogs are fully shown before navigation closes
    // them.
    w.Clock += 300;
    o->Update(0);
    o->CloseDialogsForNavigation();
    ASSERT_EQ(o->Dialogs.size(), 2u);
    EXPECT_EQ(o->Dialogs[0]->DialogName, u"keep");
    EXPECT_EQ(o->Dialogs[1]->DialogName, u"b");
    EXPECT_EQ(o->Closing, 1);
    // The fading dialog was third and is now at index 1, because the lowest one was removed at
    // once.
    EXPECT_EQ(o->CurrentDialog, 1);
    int32_t frames = 0;
    // The limit of 10 keeps a fade that does not end from hanging the test. Passes are counted
    // while the overlay is still modal.
    while (o->IsModal() && frames++ < 10) {
        w.Clock += 100;
        o->Update(0);
    }
    EXPECT_FALSE(o->IsModal());
    EXPECT_GE(frames, 2);  // held until the fade ended
    EXPECT_EQ(o->Dialogs.size(), 1u);
}

TEST(ShowOverlay, TheAutoHiddenPanelFadesInOnMovesAndOutAfterTheInterval)
{
    TOverlayWorld w;
    TThirdSlide* o = w.Make(kPanelOptions + "opt_hidenavbar=1\nopt_nav_hideinterval=3\n");
    ASSERT_TRUE(o->NavPanel && o->NavPanel->Bar);
    w.Frame();
    EXPECT_FLOAT_EQ(w.PanelOpacity(), 0);  // starts hidden
    // The first position is only remembered, so it takes a second, distant one to count as a move
    // and show the panel.
    w.Move(10, 10);
    w.Clock += 10;
    w.Move(100, 100);  // more than 5 pixels
    w.Frame();
    w.Clock += 250;
    w.Frame();
    EXPECT_NEAR(w.PanelOpacity(), 50, 0.5);  // half of the 500 ms fade-in
    w.Clock += 250;
    w.Frame();
    EXPECT_FLOAT_EQ(w.PanelOpacity(), 100);
    w.Clock += 2500;  // 3000 ms after the move: not yet idle
    w.Frame();
    EXPECT_FLOAT_EQ(w.PanelOpacity(), 100);
    // Idle means more than the interval: at exactly 3000 ms the panel still stands, at 3001 ms the
    // fade-out begins.
    w.Clock += 1;
    w.Frame();  // idle: the fade-out starts
    w.Clock += 500;
    w.Frame();
    // Half gone after 500 ms, so the fade-out takes 1000 ms, twice as long as the fade-in.
    EXPECT_NEAR(w.PanelOpacity(), 50, 0.5);
    // A move now reverses the fade from the opacity reached.
    w.Move(300, 300);
    w.Frame();
    EXPECT_NEAR(w.PanelOpacity(), 50, 0.5);
    w.Clock += 125;
    w.Frame();
    // The fade-in keeps its speed of 100 in 500 ms: 125 ms add 25 to the 50 it started from.
    EXPECT_NEAR(w.PanelOpacity(), 75, 0.5);
    // Resting on the panel keeps it shown.
    const TRect r = o->NavPanel->MainRect;
    w.Move((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(o->GetCursorState(), 2);
    // Ten seconds without a move, well past the three of the interval.
    for (int32_t i = 0; i < 10; ++i) {
        w.Clock += 1000;
        w.Frame();
    }
    EXPECT_FLOAT_EQ(w.PanelOpacity(), 100);
}

TEST(ShowOverlay, PanelOptionsChooseThePositionOrRefuseThePanel)
{
    // Position runs from -100 to 100 on each axis with 0, 0 as the centre. It is not read in the
    // cases that expect no panel.
    struct TCase {
        std::string Lines;
        bool Panel;
        TPointF Position;
        const char* Why;
    } cases[] = {
        {kPanelOptions + "opt_cp=bottom\n", true, {0, 100}, "lower case"},
        {kPanelOptions + "opt_cp=BOTTOM\n", true, {0, 100}, "upper case"},
        {kPanelOptions + "opt_cp=Left-Top\n", true, {-100, -100}, "a corner"},
        {kPanelOptions + "opt_cp=Somewhere\n", true, {0, 0}, "unknown: the centre"},
        {kPanelOptions, true, {0, 0}, "missing: the centre"},
        {kPanelOptions + "opt_hidecursor=1\n", false, {}, "a hidden cursor has no panel"},
        {"opt_nav_inifile=nav/strip.ini\n", false, {}, "opt_fcp off"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TOverlayWorld w;
        TThirdSlide* o = w.Make(c.Lines);
        ASSERT_EQ(bool(o->NavPanel), c.Panel);
        if (!c.Panel)
            continue;
        EXPECT_FLOAT_EQ(o->NavPanel->Position.X, c.Position.X);
        EXPECT_FLOAT_EQ(o->NavPanel->Position.Y, c.Position.Y);
    }
    TOverlayWorld exported;
    // The same options make a panel in the table above, so it is NoPanel alone that refuses it
    // here.
    EXPECT_FALSE(exported.Make(kPanelOptions, true)->NavPanel);
}

TEST(ShowOverlay, AShowWithoutOptionsHasNeitherLogoNorPanel)
{
    TOverlayWorld w;
    TThirdSlide* o = w.Make("");
    EXPECT_TRUE(o->Images.empty());
    EXPECT_FALSE(o->NavPanel);
    EXPECT_EQ(o->GetCursorState(), 0);
    w.Frame();  // draws nothing and does not fail
}

TEST(ShowOverlay, DrawPaintsLogoInTheDesignViewThenBarsThenThePanelInWindowPixels)
{
    // Static because a lambda used as a plain function pointer cannot capture a local variable.
    static int32_t bars = 0;
    const TEngineParts saved = EngineParts;
    // Replaces the whole shared set of parts, not just this member, so the old set is saved first
    // and put back at the end.
    EngineParts = {.PaintLetterbox = [](TDrawItem*, TDrawer&) { ++bars; }};
    struct TRoot : TDrawItem {
        bool Draw(TDrawer&) override { return false; }
    };
    TOverlayWorld w;
    TRef<TRoot> root = New<TRoot>();
    TThirdSlide* o = w.Make(kPanelOptions + "opt_logo=1\nopt_logo_fn=logo.png\n");
    // Make sets no root item, so it is given here before the first Draw.
    o->RootItem = root.Get();
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        bars = 0;
        o->HidePanel = hide;
        TRecordingDrawer drawer;
        o->Draw(drawer);
        EXPECT_EQ(bars, 1);
        const std::vector<TDrawCall> images = drawer.Of("bitmap");
        // The recorded calls keep their order: the logo is first in both passes, and hiding the
        // panel drops the second picture without touching the bars.
        ASSERT_EQ(images.size(), hide ? 1u : 2u);
        EXPECT_EQ(images[0].Image, o->LogoImage.Get());
        if (!hide) {
            const TRect r = o->NavPanel->MainRect;
            EXPECT_FLOAT_EQ(images[1].Origin.X, float(r.Left));
            EXPECT_FLOAT_EQ(images[1].Origin.Y, float(r.Top));
            const std::vector<TDrawCall> views = drawer.Of("draw");
            ASSERT_EQ(views.size(), 2u);
            EXPECT_FLOAT_EQ(views[1].View.SceneSize.Width, 1920);  // the window's pixels
        }
    }
    EngineParts = saved;
}

}  // namespace kov::test
