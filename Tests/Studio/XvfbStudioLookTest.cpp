// The main window with a project on a real X server (RunOnXvfb.sh, a server per case), light and
// dark, checked on a screenshot by regions: the menu bar's titles are drawn, the tool bar and
// status bar take the theme's shade, the thumbnails are the slides' colours; then F5 pushed as
// an SDL key event while the slide panel has the focus starts the preview. Runs only where the
// test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "UnitMainPublish.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qyStudioCommandLine.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace kov {
namespace {

using TLookRgb = test::TXvfbRgb;
const std::vector<TLookRgb> kLookColours = {{200, 40, 40}, {40, 180, 60}, {50, 70, 210}};

class XvfbStudioLook : public test::XvfbMainWindowTest, public testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        if (test::OnXvfb())
            Env->Write("stop", "");
        test::XvfbMainWindowTest::TearDown();
    }
};

TEST_P(XvfbStudioLook, RegionsFollowTheThemeAndF5StartsThePreview)
{
    const bool dark = GetParam();
    const std::string look = dark ? "dark" : "light";
    GetKovProgram()->DarkAppearance = dark;
    for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
        Env->Write(std::string("bin/") + f,
                   ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    const std::string file = Env->U("shows/Three.kov");
    Env->Write("shows/Three.kov", test::SolidSlidesProject(kLookColours, 2000));
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(file));
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    ASSERT_TRUE(PumpUntil([&] { return ThumbnailsReady(view, 3); }, 3000))
        << "the thumbnails arrive";
    Services->FlushUpdates();
    const test::TXvfbShot shot = test::XvfbScreenshot("studio_look_" + look);
    ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
    const TPoint o = Origin();
    const int w = Services->ServiceForm->Width();

    // The menu bar: its titles stand out from its background.
    const int menuY = o.Y + 11;
    const TLookRgb menuBack = shot.Background(o.X, o.X + w, menuY);
    int textPixels = 0;
    for (int y = o.Y + 4; y < o.Y + 19; ++y)
        for (int x = o.X; x < o.X + 250; ++x)
            textPixels += test::Distance(shot.At(x, y), menuBack) > 60;
    EXPECT_GT(textPixels, 40) << "the menu titles are drawn";

    // The tool bar and the status bar take the theme's shade.
    TFrameControl* top = Frame->HorzPanel->TopStrip;
    TFrameControl* status = Frame->HorzPanel->StatusStrip;
    const TPoint t = top->ClientToScreen(0, top->Height() / 2);
    const TPoint s = status->ClientToScreen(0, status->Height() / 2);
    const TLookRgb toolBack = shot.Background(t.X, t.X + top->Width(), t.Y);
    const TLookRgb statusBack = shot.Background(s.X, s.X + status->Width(), s.Y);
    int toolPixels = 0;
    for (int x = t.X; x < t.X + top->Width(); ++x)
        toolPixels += test::Distance(shot.At(x, t.Y), toolBack) > 60;
    EXPECT_GT(toolPixels, 20) << "the tool bar's items are drawn";
    for (const TLookRgb& c : {menuBack, toolBack, statusBack}) {
        SCOPED_TRACE(std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B));
        if (dark)
            EXPECT_LT(c.Luma(), 90);
        else
            EXPECT_GT(c.Luma(), 170);
    }

    // The thumbnails are the slides' colours.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TKovSlideItem* item = view->SlideItem(i);
        const TPoint c = PictureCentre(item);
        EXPECT_LE(test::Distance(shot.At(c.X, c.Y), kLookColours[i]), 3);
    }

    // F5 as the keyboard sends it, the slide panel focused: the preview starts.
    const std::string player = Env->U("bin/player.sh");
    Env->Write("bin/player.sh", "#!/bin/sh\necho \"$@\" > '" + Env->U("args.txt") +
                                    "'\nwhile [ ! -e '" + Env->U("stop") +
                                    "' ]; do sleep 0.02; done\n");
    chmod(player.c_str(), 0755);
    Frame->Publishing->PlayerExe = UTF8ToUnicode(player);
    Frame->SlidePanel->SetFocus();
    for (bool down : {true, false})
        PushKey(WindowId(), SDLK_F5, down, 0);
    ASSERT_TRUE(PumpUntil([&] { return !Env->Read("args.txt").empty(); }));
    EXPECT_NE(Env->Read("args.txt").find("-filename "), std::string::npos);
    EXPECT_FALSE(Services->Enabled);
    Env->Write("stop", "");
    ASSERT_TRUE(PumpUntil([&] { return !Frame->PreviewRunning(); }));
    EXPECT_TRUE(Services->Enabled);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, XvfbStudioLook, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace kov
