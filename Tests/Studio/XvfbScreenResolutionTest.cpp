// The main window on an X server of 144 dots per inch (RunOnXvfb.sh with "-dpi 144"): the
// program's start-up gives points the screen's resolution, so a 12-point text is drawn 24 pixels
// to the em, as tall against the controls as it is at 96 dpi. Runs only where the test command
// set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "FTFaces.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"
#include "qxTextServices.h"
#include "qyScreen.h"
#include <string>

namespace kov {
namespace {

class XvfbScreenResolution : public test::XvfbMainWindowTest {};

TEST_F(XvfbScreenResolution, ATwelvePointTextIsTwentyFourPixelsToTheEmAt144Dpi)
{
    Env->Write("shows/One.kov", test::SolidSlidesProject({{200, 200, 200}}, 3000));
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(Env->U("shows/One.kov")));
    ASSERT_EQ(GetScreen()->GetPixelsPerInch().Y, 144) << "the server's resolution";
    EXPECT_EQ(ftfaces::ScreenDpi(), 144);
    EXPECT_EQ(ftfaces::PointsToPixels(12, ftfaces::ScreenDpi()), 24);

    // Drawn: a caption of "H"s in DejaVu Sans 12 pt (the dark look's light text) on black; the
    // capital is 0.73 em tall.
    TFrameControl* root = Services->RootControl;
    TFramePanel* ground = CreateFramePanel(root->CreateChildFrame(), u"Ground");
    ground->SetColor(0xFF000000u);
    ground->SetBoundsRect({20, 20, 420, 120});
    TFrameCaption* caption = CreateFrameCaption(ground->CreateChildFrame(), u"Twelve");
    TFontParams font;
    caption->GetFont(font);
    font.FontName = u"DejaVu Sans";
    font.Size = 12;
    font.Style = 0;
    caption->SetFont(font, 0);
    caption->SetText(u"HHHH");
    caption->SetBoundsRect({10, 10, 390, 90});
    Services->FlushUpdates();
    PumpAWhile(10);
    Services->FlushUpdates();
    const test::TXvfbShot shot = test::XvfbScreenshot("twelve_points_at_144_dpi");
    const TPoint a = ground->ClientToScreen(0, 0);
    int32_t top = -1, bottom = -1;
    for (int32_t y = a.Y; y < a.Y + ground->Height(); ++y)
        for (int32_t x = a.X; x < a.X + ground->Width(); ++x)
            if (shot.At(x, y).Luma() > 96) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    ASSERT_GE(top, 0) << "no text drawn";
    const int32_t capital = bottom - top + 1;
    EXPECT_GE(capital, 16) << "24 px to the em: a capital of about 17.5 px";
    EXPECT_LE(capital, 19);
}

}  // namespace
}  // namespace kov
