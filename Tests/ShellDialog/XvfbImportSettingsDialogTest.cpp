// The import settings dialog on a real X server (RunOnXvfb.sh): the drop-down shows the newest
// folder's name on the screen, a click on OK hands that folder to the completion once the form
// went, and the window's close box hands an empty one. Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps a PNG copy of the screenshot.
#include "GuiTestUtil.h"
#include "KovImportSettingsFrame.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "qxDrawFormServices.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace kov {
namespace {

constexpr int kImportShotWidth = 640;  // "-screen 0 640x480x24"

class XvfbImportSettings : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        FreeKovImportSettingsDialog();
        Pump();
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    TKovImportSettingsFrame* Show()
    {
        TKovImportSettingsFrame* d = ShowKovImportSettingsDialog(
            Folders, [this](const UnicodeString& chosen) { Chosen.push_back(chosen); });
        Services = static_cast<TDrawFormServices*>(FormServicesOf(d));
        EXPECT_TRUE(PumpUntil([&] {
            SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(Services));
            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
                   Services->ServiceForm->RepaintCount > 0;
        }));
        return d;
    }
    // The control's rectangle in the window's client pixels.
    TRect InWindow(TFrameControl* c)
    {
        const TPoint s = c->ClientToScreen(0, 0);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y, s.X - o.X + c->Width(), s.Y - o.Y + c->Height()};
    }
    std::vector<uint8_t> Shot(const char* name)
    {
        Services->FlushUpdates();
        Pump();
        const std::string file = "/tmp/kov_import_shot_" + std::to_string(getpid()) + ".rgb";
        EXPECT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        return rgb;
    }
    // The dark (text) pixels of the screen rectangle r and the columns they span.
    static int DarkPixels(const std::vector<uint8_t>& rgb, const TRect& r, int& left, int& right)
    {
        int n = 0;
        left = INT32_MAX;
        right = -1;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const size_t i = size_t((y * kImportShotWidth + x) * 3);
                if (i + 2 < rgb.size() && rgb[i] + rgb[i + 1] + rgb[i + 2] < 3 * 96) {
                    ++n;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        return n;
    }

    std::vector<UnicodeString> Folders = {u"/c/KovVantorStudio 10.5",
                                          u"/c/KovVantorStudio 11.0 Beta 3",
                                          u"/c/KovVantorStudio 11.0"};
    std::vector<UnicodeString> Chosen;
    TDrawFormServices* Services = nullptr;
};

TEST_F(XvfbImportSettings, TheDropDownShowsTheNewestFolderAndOkHandsItOver)
{
    TKovImportSettingsFrame* d = Show();
    TFrameCaption* caption = d->Choice->GetCaption();
    ASSERT_EQ(caption->GetText(), u"KovVantorStudio 11.0");
    const TRect b = TFormServices::GetBoundsRect(Services);
    const TRect choice = InWindow(d->Choice);
    const TRect onScreen{b.Left + choice.Left, b.Top + choice.Top, b.Left + choice.Right,
                         b.Top + choice.Bottom};
    std::vector<uint8_t> rgb = Shot("import-settings.png");
    int left = 0, right = 0;
    const int newest = DarkPixels(rgb, onScreen, left, right);
    EXPECT_GT(newest, 40) << "the name's text on the drop-down";
    const int newestSpan = right - left;
    // The longer beta name spans more of the drop-down than the newest one.
    caption->SetText(u"KovVantorStudio 11.0 Beta 3");
    rgb = Shot("import-settings-beta.png");
    DarkPixels(rgb, onScreen, left, right);
    EXPECT_GT(right - left, newestSpan + 20);
    caption->SetText(u"KovVantorStudio 11.0");

    const TRect ok = InWindow(d->ButtonsPanel()->GetButton(0));
    test::TUiDriver::Click(test::TUiDriver::WindowOf(Services), (ok.Left + ok.Right) / 2,
                           (ok.Top + ok.Bottom) / 2);
    ASSERT_TRUE(PumpUntil([&] { return !Chosen.empty(); })) << "the form went";
    EXPECT_EQ(Chosen, std::vector<UnicodeString>{Folders[2]});
}

TEST_F(XvfbImportSettings, TheCloseBoxHandsOverNoFolder)
{
    Show();
    test::TUiDriver::CloseBox(test::TUiDriver::WindowOf(Services));
    ASSERT_TRUE(PumpUntil([&] { return !Chosen.empty(); })) << "the form went";
    EXPECT_EQ(Chosen, std::vector<UnicodeString>{u""});
}

}  // namespace
}  // namespace kov
