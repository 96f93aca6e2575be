// The welcome window on a real X server (RunOnXvfb.sh), input pushed as SDL events: the sample
// project plays in its 16:9 frame (the screenshot shows a picture there, not the white
// background, and the show time moves on) and Escape closes the window; without the sample the
// window closes at once. Runs only where the test command set KOV_XVFB_TEST;
// KOV_SCREENSHOT_DIR keeps a PNG copy.
#include "GuiTestUtil.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "UnitWelcome2.h"
#include "XvfbStudioSupport.h"
#include "qxDrawFormServices.h"
#include "qxFrameShowViewer.h"
#include "qxKovEngine2.h"
#include "qxKovEngineUtils2.h"
#include "qxKovMusicPlayer2.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace kov {
namespace {

class XvfbWelcome : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        Pump();
        test::GuiAppTest::TearDown();
    }
    // How many pixels of the rectangle (screen coordinates) differ from white, from a
    // screenshot of the root window.
    static int32_t NonWhitePixels(const TRect& r)
    {
        const std::vector<uint8_t> rgb =
            test::RootWindowRgb("/tmp/kov_welcome_shot_" + std::to_string(getpid()) + ".rgb");
        if (rgb.empty())
            return -1;
        int32_t n = 0;
        for (int32_t y = r.Top; y < r.Bottom; y += 4)
            for (int32_t x = r.Left; x < r.Right; x += 4) {
                const size_t i = size_t((y * kScreenWidth + x) * 3);
                if (i + 2 < rgb.size() && (rgb[i] < 0xF0 || rgb[i + 1] < 0xF0 || rgb[i + 2] < 0xF0))
                    ++n;
            }
        return n;
    }
    // What decides whether the show runs, for a failure's message.
    static std::string EngineState(TFrameShowViewer* v)
    {
        std::string r;
        if (TPlayAnimator* a = v->Animator())
            r += "animator passes " + std::to_string(a->Passes) + (a->Parked ? " parked" : "") +
                 (a->Scheduled ? " scheduled" : "") + (a->Paused ? " paused" : "") + "; ";
        TKovEngine* e = v->Engine();
        if (!e)
            return r + "no engine";
        r += std::string("engine ") + (e->Active ? "active" : "inactive") +
             (e->Paused ? " paused" : "") + (e->Ended ? " ended" : "") +
             (e->Presented ? " presented" : " never presented") + ", steps " +
             std::to_string(e->StepsBeforeFirstPresent) + ", slides " +
             std::to_string(e->Slides ? e->Slides->Count() : -1) + ", slides prepared " +
             (e->SlidesPrepared() ? "yes" : "no") + ", music " +
             (!e->MusicPlayer                ? "none"
              : e->MusicPlayer->Ready.load() ? "ready"
                                             : "not ready") +
             ", draw state " +
             std::to_string(e->DrawController ? e->DrawController->GetState() : -1);
        return r;
    }
    static constexpr int32_t kScreenWidth = 1280;  // "-screen 0 1280x1024x24"
};

TEST_F(XvfbWelcome, TheSamplePlaysInASixteenByNineFrameAndEscapeClosesIt)
{
    const std::string sample = std::string(KOV_SAMPLE_PROJECT_FOLDER) + "/Sample Project.kov";
    ASSERT_TRUE(std::ifstream(sample).good()) << sample;
    TKovWelcomeFrame* w = CreateWelcomeWindow(nullptr, UTF8ToUnicode(sample));
    auto* s = static_cast<TDrawFormServices*>(FormServicesOf(w));
    s->SetCaption(u"KovWelcome");
    EXPECT_EQ(w->ShowWidth, 800);
    EXPECT_EQ(w->ShowHeight, 450);
    int32_t nonWhite = -1, showTime = 0;
    uint64_t deadline = 0, nextLook = 0;
    TSize viewerSize{};
    std::string seen;  // what the window and its show had done, for a failure
    test::TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script({
        [&] {
            SDL_Window* win = SDL_GetWindowFromID(test::TUiDriver::WindowOf(s));
            return win && (SDL_GetWindowFlags(win) & SDL_WINDOW_SHOWN) && w->Viewer &&
                   s->ServiceForm->RepaintCount > 0;
        },
        [&] {
            std::system("xdotool search --sync --name KovWelcome windowfocus --sync");
            return true;
        },
        [&] {
            // The show's first slide takes a moment to load, then the show runs: look again
            // every 100 ms, for up to 18 s, until a picture is there and the time has moved on.
            const uint64_t now = SDL_GetTicks64();
            if (deadline == 0)
                deadline = now + 18000;
            if (now < nextLook)
                return false;
            nextLook = now + 100;
            const TPoint o = w->Viewer->ClientToScreen(0, 0);
            const TRect r{o.X + 8, o.Y + 8, o.X + w->Viewer->Width() - 8,
                          o.Y + w->Viewer->Height() - 8};
            nonWhite = NonWhitePixels(r);
            showTime = w->Viewer->Position;
            if ((nonWhite < 500 || showTime <= 0) && now < deadline)
                return false;
            viewerSize = {w->Viewer->Width(), w->Viewer->Height()};
            seen = "viewer at " + std::to_string(o.X) + "," + std::to_string(o.Y) +
                   ", show time " + std::to_string(w->Viewer->Position) + " ms, " +
                   (w->Viewer->Paused ? "paused" : "playing") + ", window repaints " +
                   std::to_string(s->ServiceForm->RepaintCount) + ", " +
                   EngineState(w->Viewer.Get());
            if (nonWhite < 500 || showTime <= 0)
                std::system(("import -silent -window root /tmp/kov_welcome_failed_" +
                             std::to_string(getpid()) + ".png")
                                .c_str());
            if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
                std::system(
                    ("import -silent -window root " + std::string(dir) + "/welcome.png").c_str());
            test::TUiDriver::Escape(test::TUiDriver::WindowOf(s));
            return true;
        },
    }, 100000);
    const bool result = s->ShowModal(nullptr);
    EXPECT_TRUE(result) << "Escape closes it with a true result";
    EXPECT_GE(nonWhite, 500) << "a picture of the show fills the frame (" << seen
                             << "; the screen: /tmp/kov_welcome_failed_" << getpid() << ".png)";
    EXPECT_GT(showTime, 0) << "the show plays on (" << seen << ")";
    EXPECT_EQ(viewerSize.Width, 800);
    EXPECT_EQ(viewerSize.Height, 450);
    Free(s);
}

TEST_F(XvfbWelcome, WithoutTheSampleTheWindowClosesAtOnce)
{
    TKovWelcomeFrame* w = CreateWelcomeWindow(nullptr, u"/nonexistent/Sample Project.kov");
    TFormServices* s = FormServicesOf(w);
    EXPECT_TRUE(s->ShowModal(nullptr)) << "closed by its own start call, nothing played";
    Free(s);
}

}  // namespace
}  // namespace kov
