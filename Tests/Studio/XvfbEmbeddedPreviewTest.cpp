// The main window's embedded preview under Xvfb: a three-slide project of solid colours opened
// from the command line, the preview's play button clicked with a pushed SDL click, the centre
// of the viewer seen turning to slide 1's colour and then slide 2's on screenshots; paused, the
// play cursor moved as the timeline's drag moves it, and the viewer showing that slide. A left
// double click on the viewer (SDL's second click of a run) asks for the full preview, as the
// right press does; single left clicks do not.
#include "KovPreviewHelper.h"
#include "KovProject.h"
#include "UnitMain.h"
#include "XvfbStudioSupport.h"
#include "qxFrameMediaControls.h"
#include "qxFrame3DPanel.h"
#include "qxDrawFormServices.h"
#include "qxFrameShowViewer.h"
#include "qxIni.h"
#include <string>

namespace kov {
namespace {

class XvfbStudioPreview : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 400;
        DrawFormsWith3D = true;  // the viewer draws through the GL drawer, as in the program
    }
    // The colour at the viewer's centre on a fresh screenshot.
    test::TXvfbRgb ViewerCentre(TFrameShowViewer* viewer, const std::string& name)
    {
        const TPoint c = viewer->ClientToScreen(viewer->Width() / 2, viewer->Height() / 2);
        return test::XvfbScreenshot(name).At(c.X, c.Y);
    }
    bool CentreBecomes(TFrameShowViewer* viewer, test::TXvfbRgb colour, const std::string& name)
    {
        for (int i = 0; i < 150; ++i) {
            PumpAWhile(2);
            if (test::Distance(ViewerCentre(viewer, name), colour) <= 24)
                return true;
        }
        return false;
    }
};

TEST_F(XvfbStudioPreview, ThePlayButtonPlaysTheProjectAndTheCursorPicksTheSlideShown)
{
    const test::TXvfbRgb red{220, 40, 40}, green{40, 200, 40}, blue{40, 40, 220};
    const std::string show = Env->U("shows/Preview.kov");
    Env->Write("shows/Preview.kov", test::SolidSlidesProject({red, green, blue}, 1500));
    OpenProjectShown(show);
    ASSERT_NE(Frame->EmbeddedPreview, nullptr);
    TFrameKovPreview* preview = Frame->EmbeddedPreview->Preview;
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return preview->HasSource() && preview->Viewer->GetVisible(); }))
        << "the project is shown in the preview pane";
    EXPECT_TRUE(preview->IsPaused());
    EXPECT_TRUE(preview->PlayButton->IsEnabled());
    // Playing from the start: the caption's click takes the cursor to 0.
    preview->GoToStart();
    PumpAWhile(5);
    TPlayAnimator* animator = preview->Viewer->Animator();
    ASSERT_NE(animator, nullptr);
    // A playing show runs the animator's loop, which pumps the messages itself: the steps run
    // from its ticks, and the last one pauses the show, which ends the loop.
    test::TXvfbSteps steps;
    bool sawRed = false, sawGreen = false, playing = false;
    steps.push_back({[&] { return Distance(ViewerCentre(preview->Viewer, "preview_slide1"), red) <= 24; },
                     [&] {
                         sawRed = true;
                         playing = Frame->IsPreviewPlaying();
                     }});
    steps.push_back(
        {[&] { return Distance(ViewerCentre(preview->Viewer, "preview_slide2"), green) <= 24; },
         [&] {
             sawGreen = true;
             // A loaded machine may see slide 2 first after the show ended, paused at its
             // end: a toggle there would play it again from the start.
             if (Frame->IsPreviewPlaying())
                 Frame->TogglePreview();
         }});
    auto tick = animator->OnTick;
    animator->OnTick = [&, tick](double time, bool paused) {
        tick(time, paused);
        steps.RunNext("the slides' colours never showed", [&] { Frame->TogglePreview(); });
    };
    const TPoint play = InWindow(preview->PlayButton->ClientToScreen(
        preview->PlayButton->Width() / 2, preview->PlayButton->Height() / 2));
    Click(play);
    ASSERT_TRUE(PumpUntil([&] { return steps.empty(); }));
    animator->OnTick = tick;
    EXPECT_TRUE(playing) << "the click played the show";
    EXPECT_TRUE(sawRed) << "slide 1 showed";
    EXPECT_TRUE(sawGreen) << "then slide 2";
    EXPECT_TRUE(preview->IsPaused());
    EXPECT_FALSE(Frame->IsPreviewPlaying());
    EXPECT_GT(preview->Position(), 1000) << "the play cursor followed the show";
    // The timeline's cursor drag moves the play cursor with the flag clear.
    Frame->GetProject()->Slides->SetCurrentTime(3700, false);
    EXPECT_TRUE(CentreBecomes(preview->Viewer, blue, "preview_cursor")) << "slide 3 shows";
    EXPECT_TRUE(preview->IsPaused()) << "a paused preview stays paused";
    test::XvfbScreenshot("preview_window");
}

TEST_F(XvfbStudioPreview, ADoubleClickOnTheViewerAsksForTheFullPreview)
{
    const test::TXvfbRgb red{220, 40, 40}, green{40, 200, 40};
    const std::string show = Env->U("shows/Preview.kov");
    Env->Write("shows/Preview.kov", test::SolidSlidesProject({red, green}, 1500));
    OpenProjectShown(show);
    ASSERT_NE(Frame->EmbeddedPreview, nullptr);
    TFrameKovPreview* preview = Frame->EmbeddedPreview->Preview;
    ASSERT_TRUE(PumpUntil([&] { return preview->HasSource() && preview->Viewer->GetVisible(); }));
    // A click on the viewer plays, and a playing show runs the animator's loop: each tick
    // pauses it again at once.
    TPlayAnimator* animator = preview->Viewer->Animator();
    ASSERT_NE(animator, nullptr);
    auto tick = animator->OnTick;
    animator->OnTick = [&, tick](double time, bool paused) {
        tick(time, paused);
        if (Frame->IsPreviewPlaying())
            Frame->TogglePreview();
    };
    int32_t requests = 0;
    Frame->EmbeddedPreview->OnShowFullPreview = [&](TKovPreview*, TIniFile* doc, int32_t) {
        ++requests;
        if (doc)
            Free(doc);
    };
    const TPoint centre = InWindow(preview->Viewer->ClientToScreen(preview->Viewer->Width() / 2,
                                                                   preview->Viewer->Height() / 2));
    // SDL counts the clicks of a run: press 1, release, press 2 (the double click), release.
    const auto press = [&](uint8_t button, uint8_t clicks, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = centre.X;
        e.button.y = centre.Y;
        SDL_PushEvent(&e);
        PumpAWhile(3);
    };
    PushMouse(SDL_MOUSEMOTION, centre, false);
    press(SDL_BUTTON_LEFT, 1, true);
    press(SDL_BUTTON_LEFT, 1, false);
    PumpAWhile(20);
    EXPECT_EQ(requests, 0) << "a single click only plays or pauses";
    press(SDL_BUTTON_LEFT, 1, true);
    press(SDL_BUTTON_LEFT, 1, false);
    press(SDL_BUTTON_LEFT, 2, true);
    press(SDL_BUTTON_LEFT, 2, false);
    ASSERT_TRUE(PumpUntil([&] { return requests > 0; })) << "the double click asked for nothing";
    EXPECT_EQ(requests, 1);
    // The right press still asks too.
    press(SDL_BUTTON_RIGHT, 1, true);
    press(SDL_BUTTON_RIGHT, 1, false);
    EXPECT_TRUE(PumpUntil([&] { return requests == 2; }));
    animator->OnTick = tick;
}

}  // namespace
}  // namespace kov
