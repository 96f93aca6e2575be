// The main window with a project on a real X server (RunOnXvfb.sh, a server per case), light and
// dark, checked on a screenshot by regions: the menu bar's titles are drawn, the tool bar and
// status bar take the theme's shade, the thumbnails are the slides' colours; then F5 pushed as
// an SDL key event while the slide panel has the focus starts the preview. Runs only where the
// test command set KOV_XVFB_TEST.
#include "StudioTestSupport.h"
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

struct TLookRgb {
    int R = -1, G = -1, B = -1;
    int Luma() const { return (R * 299 + G * 587 + B * 114) / 1000; }
    bool operator<(const TLookRgb& o) const
    {
        return std::tie(R, G, B) < std::tie(o.R, o.G, o.B);
    }
};
const TLookRgb kLookColours[3] = {{200, 40, 40}, {40, 180, 60}, {50, 70, 210}};

std::string ThreeColourProject()
{
    std::string t = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                    "minorversion=34\ntype=save\nopt_scr_width=720\nopt_scr_height=720\n"
                    "[Times]\nopt_slidescount=3\n";
    for (int i = 1; i <= 3; ++i)
        t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(2000 * i) + "\n";
    for (int i = 0; i < 3; ++i) {
        const TLookRgb c = kLookColours[i];
        t += "[Slide" + std::to_string(i + 1) + "]\nbstyle=1\nbcolor=" +
             std::to_string(c.R | c.G << 8 | c.B << 16) + "\n";
    }
    return t;
}

struct TLookShot {
    std::vector<uint8_t> Rgb;
    int Width = 1280;
    TLookRgb At(int x, int y) const
    {
        const size_t i = size_t((y * Width + x) * 3);
        if (x < 0 || y < 0 || i + 2 >= Rgb.size())
            return {};
        return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
    }
    // The commonest colour of a row segment: the background under whatever is drawn there.
    TLookRgb Background(int x0, int x1, int y) const
    {
        std::map<TLookRgb, int> count;
        for (int x = x0; x < x1; ++x)
            ++count[At(x, y)];
        TLookRgb best;
        int most = 0;
        for (const auto& [c, n] : count)
            if (n > most) {
                most = n;
                best = c;
            }
        return best;
    }
};

TLookShot LookScreenshot(const std::string& name)
{
    const std::string file = "/tmp/kov_look_shot_" + name + "_" + std::to_string(getpid()) +
                             ".rgb";
    TLookShot s;
    if (std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()) != 0)
        return s;
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/" + name + ".png")
                        .c_str());
    std::ifstream in(file, std::ios::binary);
    s.Rgb.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(file.c_str());
    return s;
}

int Distance(TLookRgb a, TLookRgb b)
{
    return std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
}

class XvfbStudioLook : public test::MainWindowTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            GTEST_SKIP() << "needs the Xvfb server of RunOnXvfb.sh";
        test::MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            return;
        Env->Write("stop", "");
        if (Frame) {
            GetKovProgram()->ProjectModified = false;
            Frame->Questions.SaveChanges = [] { return 1; };
        }
        test::MainWindowTest::TearDown();
    }
    template <class F>
    bool PumpUntil(F done, int rounds = 500)
    {
        for (int i = 0; i < rounds && !done(); ++i) {
            SDL_WaitEventTimeout(nullptr, 20);
            Pump();
        }
        return done();
    }
    uint32_t WindowId() const
    {
        return uint32_t(Services->ServiceForm->Controller->ExistingHandle());
    }
    TPoint Origin() const { return Services->ServiceForm->ClientToScreen({0, 0}); }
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
    Env->Write("shows/Three.kov", ThreeColourProject());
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
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (view->ItemCount() != 3)
                return false;
            for (auto& r : view->Renderers)
                if (r->IsBusy())
                    return false;
            for (int i = 0; i < 3; ++i)
                if (!view->GetThumbnail(i))
                    return false;
            return true;
        },
        3000))
        << "the thumbnails arrive";
    Services->FlushUpdates();
    const TLookShot shot = LookScreenshot("studio_look_" + look);
    ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
    const TPoint o = Origin();
    const int w = Services->ServiceForm->Width();

    // The menu bar: its titles stand out from its background.
    const int menuY = o.Y + 11;
    const TLookRgb menuBack = shot.Background(o.X, o.X + w, menuY);
    int textPixels = 0;
    for (int y = o.Y + 4; y < o.Y + 19; ++y)
        for (int x = o.X; x < o.X + 250; ++x)
            textPixels += Distance(shot.At(x, y), menuBack) > 60;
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
        toolPixels += Distance(shot.At(x, t.Y), toolBack) > 60;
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
        const TPoint c =
            item->Picture->ClientToScreen(item->Picture->Width() / 2, item->Picture->Height() / 2);
        EXPECT_LE(Distance(shot.At(c.X, c.Y), kLookColours[i]), 3);
    }

    // F5 as the keyboard sends it, the slide panel focused: the preview starts.
    const std::string player = Env->U("bin/player.sh");
    Env->Write("bin/player.sh", "#!/bin/sh\necho \"$@\" > '" + Env->U("args.txt") +
                                    "'\nwhile [ ! -e '" + Env->U("stop") +
                                    "' ]; do sleep 0.02; done\n");
    chmod(player.c_str(), 0755);
    Frame->Publishing->PlayerExe = UTF8ToUnicode(player);
    Frame->SlidePanel->SetFocus();
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = SDLK_F5;
        e.key.keysym.scancode = SDL_SCANCODE_F5;
        SDL_PushEvent(&e);
    }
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
