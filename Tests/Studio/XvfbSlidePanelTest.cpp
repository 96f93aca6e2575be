// The slide panel in the main window on a real X server (RunOnXvfb.sh, a server per case), input
// pushed as SDL events: a generated project of five solid slides opens, the thumbnails' pixels
// on the screen are the slides' colours, and dragging slide 5 onto the front of the list puts
// it first in the project and on the screen. Runs only where the test command set
// KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "qyStudioCommandLine.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qxUTF8.h"
#include "KovProject.h"
#include "qxIni.h"
#include "qxDragDrop.h"
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kov {
namespace {

const std::vector<test::TXvfbRgb> kPanelColours = {
    {220, 30, 30}, {30, 200, 40}, {40, 60, 220}, {230, 200, 20}, {150, 40, 180}};

std::string FiveSlideProject() { return test::SolidSlidesProject(kPanelColours, 3000); }

class XvfbSlidePanel : public test::XvfbMainWindowTest {
protected:
    // Every slide's thumbnail is there and the colours of the shown ones are on the screen.
    void ExpectThumbnailColours(TKovSlideView* view, const int (&order)[5], const char* name)
    {
        Services->FlushUpdates();
        const test::TXvfbShot shot = test::XvfbScreenshot(name);
        ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            TKovSlideItem* item = view->SlideItem(i);
            const TPoint c = PictureCentre(item);
            const test::TXvfbRgb got = shot.At(c.X, c.Y);
            const test::TXvfbRgb want = kPanelColours[order[i]];
            EXPECT_LE(test::Distance(got, want), 3)
                << "got " << got.R << "," << got.G << "," << got.B << " want " << want.R << ","
                << want.G << "," << want.B;
        }
    }
};

class XvfbSlidePanelLook : public XvfbSlidePanel, public testing::WithParamInterface<bool> {};

TEST_P(XvfbSlidePanelLook, ThumbnailsShowTheSlidesAndFollowADrag)
{
    const bool dark = GetParam();
    GetKovProgram()->DarkAppearance = dark;
    const std::string shotOpened = dark ? "slide_panel_dark_opened" : "slide_panel_light_opened";
    const std::string shotDragged = dark ? "slide_panel_dark_dragged" : "slide_panel_light_dragged";
    const std::string file = Env->U("shows/Five.kov");
    Env->Write("shows/Five.kov", FiveSlideProject());
    qyCommandLine::SetProgramArguments({u"KovVantorStudio", UTF8ToUnicode(file)});
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        SDL_Window* w = SDL_GetWindowFromID(WindowId());
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }));
    std::system(("xdotool search --sync --name '" + UnicodeToUTF8(GetKovProgram()->ProductTitle) +
                 "' windowfocus --sync >/dev/null 2>&1")
                    .c_str());
    ASSERT_TRUE(PumpUntil(
        [&] { return GetKovProgram()->CurrentProjectFile == UTF8ToUnicode(file); }));
    qyCommandLine::FreeProgramArguments();
    ASSERT_NE(Frame->SlidePanel, nullptr);
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    auto allShown = [&] {
        if (view->ItemCount() != 5)
            return false;
        for (auto& r : view->Renderers)
            if (r->IsBusy())
                return false;
        for (int i = 0; i < 5; ++i)
            if (!view->GetThumbnail(i))
                return false;
        return true;
    };
    ASSERT_TRUE(PumpUntil(allShown, 3000)) << "the thumbnails arrive";
    const TPoint last = InWindow(PictureCentre(view->SlideItem(4)));
    ASSERT_LT(last.X, Services->ServiceForm->Width()) << "all five items are in the window";
    ExpectThumbnailColours(view, {0, 1, 2, 3, 4}, shotOpened.c_str());

    // Slide 5 dragged as a user drags it onto the left part of slide 1.
    TKovProject* project = Frame->GetProject();
    const UnicodeString fifth =
        TIniList::ReadString(project->Slides->GetItem(4)->GetSection(), u"$slideid", u"");
    const TPoint to =
        InWindow(PictureCentre(view->SlideItem(0), -view->SlideItem(0)->Picture->Width() / 2 + 3));
    PushMouse(SDL_MOUSEMOTION, last, false);
    PushMouse(SDL_MOUSEBUTTONDOWN, last, true);
    for (int step = 1; step <= 10; ++step)
        PushMouse(SDL_MOUSEMOTION, {last.X + (to.X - last.X) * step / 10, last.Y}, true);
    EXPECT_EQ(view->DropIndex, 0) << "the gap before slide 1";
    PushMouse(SDL_MOUSEBUTTONUP, to, false);
    ASSERT_TRUE(PumpUntil([&] { return view->MovesDone == 1; }));
    EXPECT_EQ(TIniList::ReadString(project->Slides->GetItem(0)->GetSection(), u"$slideid", u""),
              fifth);
    // The items glide to their places (300 ms), then the screen shows the new order.
    PumpUntil([&] { return !view->IsAnimating(); });
    ExpectThumbnailColours(view, {4, 0, 1, 2, 3}, shotDragged.c_str());
}

INSTANTIATE_TEST_SUITE_P(Xvfb, XvfbSlidePanelLook, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace kov
