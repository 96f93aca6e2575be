// The welcome window on a real X server (RunOnXvfb.sh): the sample project plays in its frame
// (a screenshot shows the show, not the white background) and Escape closes it; without a
// sample project it closes at once. Runs only where the test command set KOV_XVFB_TEST.
#include "StudioTestSupport.h"
#include "UnitWelcome2.h"
#include "qxForms.h"
#include <cstdlib>
#include <fstream>
#include <functional>

namespace kov {
namespace {

std::function<void()> GWelcomeStep;
void (*GWelcomeSavedWait)() = nullptr;

void WelcomeModalWait()
{
    if (GWelcomeStep)
        GWelcomeStep();
    if (GWelcomeSavedWait)
        GWelcomeSavedWait();
    else
        SDL_WaitEventTimeout(nullptr, 20);
}

class XvfbWelcome : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            GTEST_SKIP() << "needs the Xvfb server of RunOnXvfb.sh";
        test::MainWindowTest::SetUp();
        DrawFormsWith3D = true;  // the show viewer draws on the form's 3D screen
        GWelcomeSavedWait = ModalWaitProc;
        ModalWaitProc = &WelcomeModalWait;
    }
    void TearDown() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            return;
        ModalWaitProc = GWelcomeSavedWait;
        GWelcomeStep = nullptr;
        WelcomeStartedHook = nullptr;
        test::MainWindowTest::TearDown();
    }
    static uint32_t WelcomeWindowId(TKovWelcomeFrame* frame)
    {
        auto* s = static_cast<TDrawFormServices*>(frame->Services);
        return uint32_t(s->ServiceForm->Controller->ExistingHandle());
    }
};

TEST_F(XvfbWelcome, TheSamplePlaysAndEscapeClosesTheWindow)
{
    std::filesystem::create_directories(Env->Root / "bin/All/Examples");
    std::filesystem::create_directory_symlink(KOV_SAMPLE_PROJECT_FOLDER,
                                              Env->Root / "bin/All/Examples/Sample Project");
    TKovWelcomeFrame* frame = nullptr;
    uint32_t startedAt = 0;
    bool looked = false;
    int64_t shown = 0, area = 0;
    GWelcomeStep = [&] {
        // Two seconds into the show its first slide stands in the frame.
        if (looked || !frame || !frame->Viewer || SDL_GetTicks() - startedAt < 2500)
            return;
        looked = true;
        SDL_Window* w = SDL_GetWindowFromID(WelcomeWindowId(frame));
        ASSERT_NE(w, nullptr);
        int x = 0, y = 0;
        SDL_GetWindowPosition(w, &x, &y);
        const std::string file = "/tmp/kov_welcome_" + std::to_string(getpid()) + ".rgb";
        ASSERT_EQ(std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()), 0);
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/welcome.png").c_str());
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), {}};
        std::remove(file.c_str());
        const int screenWidth = 1280;
        const int m = frame->Margin;
        for (int py = y + m; py < y + m + frame->ShowHeight; py += 4)
            for (int px = x + m; px < x + m + frame->ShowWidth; px += 4) {
                const size_t i = size_t((py * screenWidth + px) * 3);
                if (i + 2 >= rgb.size())
                    continue;
                ++area;
                if (rgb[i] < 235 || rgb[i + 1] < 235 || rgb[i + 2] < 235)
                    ++shown;
            }
        SDL_Event e{};
        for (uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
            e.type = type;
            e.key.windowID = WelcomeWindowId(frame);
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = SDLK_ESCAPE;
            e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            SDL_PushEvent(&e);
        }
    };
    // A playing viewer runs its own loop: the look is taken from its position reports.
    WelcomeStartedHook = [&](TKovWelcomeFrame* f) {
        frame = f;
        startedAt = SDL_GetTicks();
        if (f->Viewer)
            f->Viewer->OnPositionChanged = [&](TRefObject*) { GWelcomeStep(); };
    };
    ShowWelcomeWindow(nullptr);  // returns once the window closed
    EXPECT_TRUE(looked) << "the show never started";
    ASSERT_GT(area, 0);
    EXPECT_GT(shown * 4, area) << "most of the frame shows the show, not the white background ("
                               << shown << " of " << area << ")";
}

TEST_F(XvfbWelcome, WithoutASampleProjectTheWindowClosesAtOnce)
{
    TKovWelcomeFrame* frame = nullptr;
    bool hadViewer = true;
    WelcomeStartedHook = [&](TKovWelcomeFrame* f) {
        frame = f;
        hadViewer = bool(f->Viewer);
    };
    ShowWelcomeWindow(nullptr);
    EXPECT_NE(frame, nullptr);
    EXPECT_FALSE(hadViewer);
}

}  // namespace
}  // namespace kov
