// The slide commands in the main window on a real X server (RunOnXvfb.sh), input pushed as SDL
// events: a click selects the third thumbnail of a generated five-slide project, Del removes
// it, Ctrl+Z brings it back and Ctrl+Y removes it again; each time the project and the
// thumbnails' pixels on the screen agree. Slides copied in this studio are pasted in a second
// one (a process of its own on the same server). Runs only where the test command set
// KOV_XVFB_TEST.
#include "StudioTestSupport.h"
#include "KovProject.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qxUTF8.h"
#include "qyStudioCommandLine.h"
#include "qxClipbrd.h"
#include "qxIniUndo.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kov {
namespace {

struct TCmdRgb {
    int R, G, B;
};
const TCmdRgb kCmdColours[5] = {
    {220, 30, 30}, {30, 200, 40}, {40, 60, 220}, {230, 200, 20}, {150, 40, 180}};

std::string ColouredProject()
{
    std::string t = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                    "minorversion=34\ntype=save\nopt_scr_width=720\nopt_scr_height=720\n"
                    "[Times]\nopt_slidescount=5\n";
    for (int i = 1; i <= 5; ++i)
        t += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(3000 * i) + "\n";
    for (int i = 0; i < 5; ++i) {
        const TCmdRgb c = kCmdColours[i];
        t += "[Slide" + std::to_string(i + 1) + "]\nSlideID=S" + std::to_string(i + 1) +
             "\nbstyle=1\nbcolor=" + std::to_string(c.R | c.G << 8 | c.B << 16) + "\n";
    }
    return t;
}

class XvfbSlideCommands : public test::MainWindowTest {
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
    void PumpAWhile(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
    }
    uint32_t WindowId() const
    {
        return uint32_t(Services->ServiceForm->Controller->ExistingHandle());
    }
    TPoint InWindow(TPoint p)
    {
        const TPoint origin = Services->ServiceForm->ClientToScreen({0, 0});
        return {p.X - origin.X, p.Y - origin.Y};
    }
    void Click(TPoint p)
    {
        for (uint32_t type : {uint32_t(SDL_MOUSEMOTION), uint32_t(SDL_MOUSEBUTTONDOWN),
                              uint32_t(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.windowID = WindowId();
                e.motion.x = p.X;
                e.motion.y = p.Y;
            } else {
                e.button.windowID = WindowId();
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = p.X;
                e.button.y = p.Y;
            }
            SDL_PushEvent(&e);
            PumpAWhile(3);
        }
    }
    // A key pressed and released, with Ctrl held around it when asked.
    void PressKey(SDL_Keycode sym, SDL_Scancode code, bool ctrl)
    {
        auto push = [&](uint32_t type, SDL_Keycode k, SDL_Scancode c, uint16_t mod) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = WindowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = k;
            e.key.keysym.scancode = c;
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
            PumpAWhile(2);
        };
        const uint16_t mod = ctrl ? KMOD_LCTRL : KMOD_NONE;
        if (ctrl)
            push(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
        push(SDL_KEYDOWN, sym, code, mod);
        push(SDL_KEYUP, sym, code, mod);
        if (ctrl)
            push(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_NONE);
    }
    void PressAltKey(SDL_Keycode sym, SDL_Scancode code)
    {
        auto push = [&](uint32_t type, SDL_Keycode k, SDL_Scancode c, uint16_t mod) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = WindowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = k;
            e.key.keysym.scancode = c;
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
            PumpAWhile(2);
        };
        push(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT);
        push(SDL_KEYDOWN, sym, code, KMOD_LALT);
        push(SDL_KEYUP, sym, code, KMOD_LALT);
        push(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE);
    }
    std::vector<uint8_t> Screenshot(const std::string& name)
    {
        const std::string file = "/tmp/kov_cmd_shot_" + name + "_" + std::to_string(getpid()) +
                                 ".rgb";
        std::vector<uint8_t> rgb;
        if (std::system(("import -silent -window root -depth 8 rgb:" + file).c_str()) != 0)
            return rgb;
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name + ".png")
                            .c_str());
        std::ifstream in(file, std::ios::binary);
        rgb.assign(std::istreambuf_iterator<char>(in), {});
        std::remove(file.c_str());
        return rgb;
    }
    // Waits until the view shows one settled item per slide, then compares each item's
    // picture centre on the screen with the colour of the slide it should show.
    void ExpectScreen(const std::vector<int>& order, const char* name)
    {
        TKovSlideView* view = Frame->SlidePanel->SlideView;
        auto settled = [&] {
            if (view->ItemCount() != int32_t(order.size()) || view->IsAnimating())
                return false;
            for (auto& r : view->Renderers)
                if (r->IsBusy())
                    return false;
            for (int32_t i = 0; i < view->ItemCount(); ++i)
                if (!view->GetThumbnail(i))
                    return false;
            return true;
        };
        ASSERT_TRUE(PumpUntil(settled, 3000)) << name << ": the thumbnails settle";
        Services->FlushUpdates();
        const std::vector<uint8_t> shot = Screenshot(name);
        ASSERT_GE(shot.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
        for (size_t i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " item " + std::to_string(i));
            TKovSlideItem* item = view->SlideItem(int32_t(i));
            const TPoint c = item->Picture->ClientToScreen(item->Picture->Width() / 2,
                                                           item->Picture->Height() / 2);
            const size_t at = size_t((c.Y * 1280 + c.X) * 3);
            ASSERT_LT(at + 2, shot.size());
            const TCmdRgb want = kCmdColours[order[i]];
            EXPECT_NEAR(shot[at], want.R, 3);
            EXPECT_NEAR(shot[at + 1], want.G, 3);
            EXPECT_NEAR(shot[at + 2], want.B, 3);
        }
    }
    void OpenColours()
    {
        const std::string file = Env->U("shows/Colours.kov");
        Env->Write("shows/Colours.kov", ColouredProject());
        qyCommandLine::SetProgramArguments({u"KovVantorStudio", UTF8ToUnicode(file)});
        ASSERT_NE(Open(), nullptr);
        ASSERT_TRUE(PumpUntil([&] {
            SDL_Window* w = SDL_GetWindowFromID(WindowId());
            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
        }));
        ASSERT_TRUE(PumpUntil(
            [&] { return GetKovProgram()->CurrentProjectFile == UTF8ToUnicode(file); }));
        qyCommandLine::FreeProgramArguments();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> n;
        TSlides* s = Frame->GetProject()->Slides;
        for (int32_t i = 0; i < s->GetCount(); ++i)
            n.push_back(UnicodeToUTF8(s->GetItem(i)->GetSlideID()));
        return n;
    }
};

TEST_F(XvfbSlideCommands, DelRemovesTheSelectedThumbnailCtrlZBringsItBackCtrlYAgain)
{
    const std::string file = Env->U("shows/Colours.kov");
    Env->Write("shows/Colours.kov", ColouredProject());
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
    ExpectScreen({0, 1, 2, 3, 4}, "commands_opened");

    // The third thumbnail clicked: selected, and the slide list has the keys.
    TKovSlideItem* third = view->SlideItem(2);
    Click(InWindow(third->Picture->ClientToScreen(third->Picture->Width() / 2,
                                                 third->Picture->Height() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidePanelFocused; }))
        << "the click gives the slide list the focus";
    ASSERT_TRUE(PumpUntil([&] {
        TSlides* s = Frame->GetProject()->Slides;
        return s->GetSelectedCount() == 1 && s->GetItem(2)->IsSelected();
    }));

    PressKey(SDLK_DELETE, SDL_SCANCODE_DELETE, false);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 4; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S4", "S5"}));
    ExpectScreen({0, 1, 3, 4}, "commands_deleted");

    PressKey(SDLK_z, SDL_SCANCODE_Z, true);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 5; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5"}));
    ExpectScreen({0, 1, 2, 3, 4}, "commands_undone");

    PressKey(SDLK_y, SDL_SCANCODE_Y, true);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 4; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S4", "S5"}));
    ExpectScreen({0, 1, 3, 4}, "commands_redone");

    // Alt+S is the blank slide's key while the slides have the focus, not the Slide menu's.
    PressAltKey(SDLK_s, SDL_SCANCODE_S);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 5; }));
    EXPECT_EQ(Names().size(), 5u);
    PressKey(SDLK_z, SDL_SCANCODE_Z, true);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 4; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S4", "S5"}));

    // Ctrl+C and Ctrl+V on the clicked thumbnail: its copy goes before it.
    TKovSlideItem* second = view->SlideItem(1);
    Click(InWindow(second->Picture->ClientToScreen(second->Picture->Width() / 2,
                                                  second->Picture->Height() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetItem(1)->IsSelected(); }));
    PressKey(SDLK_c, SDL_SCANCODE_C, true);
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidesOnClipboard; }));
    PressKey(SDLK_v, SDL_SCANCODE_V, true);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 5; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S2", "S4", "S5"}));
    ExpectScreen({0, 1, 1, 3, 4}, "commands_pasted");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// The second studio: pastes what the clipboard holds into a new project and writes the slide
// names to KOV_PASTE_OUT. Started only by the copying test below.
TEST_F(XvfbSlideCommands, PasteInASecondStudio)
{
    const char* out = std::getenv("KOV_PASTE_OUT");
    if (!out)
        GTEST_SKIP() << "started by SlidesCopiedInOneStudioPasteInAnother";
    ASSERT_NE(Open(), nullptr);
    Frame->Dialogs.NewProject = [](bool, int32_t&, int32_t&, UnicodeString&) { return true; };
    Frame->NewProject();
    Clipbrd()->CheckChanged();
    Frame->ClipboardChanged();
    std::ofstream names(out);
    names << (Frame->State.SlidesOnClipboard ? "clipboard" : "empty") << "\n";
    Frame->State.SlidePanelFocused = true;
    Frame->RunCommand(2, 3002, nullptr);
    for (const std::string& n : Names())
        names << n << "\n";
    names << (Frame->GetProject()->Undo->CanUndo() ? "undoable" : "final") << "\n";
}

TEST_F(XvfbSlideCommands, SlidesCopiedInOneStudioPasteInAnother)
{
    if (std::getenv("KOV_PASTE_OUT"))
        GTEST_SKIP() << "the second studio copies nothing";
    OpenColours();
    TSlides* slides = Frame->GetProject()->Slides;
    slides->SetAllSelected(false);
    slides->GetItem(1)->SetSelected(true);
    slides->GetItem(3)->SetSelected(true);
    Frame->State.SlidePanelFocused = true;
    Frame->RunCommand(2, 3001, nullptr);
    ASSERT_TRUE(Frame->State.SlidesOnClipboard);

    // The second studio runs while this one keeps answering for the clipboard it owns.
    const std::string out = Env->U("pasted.txt");
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=XvfbSlideCommands.PasteInASecondStudio";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("KOV_PASTE_OUT=" + out);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exeArg = exe, filterArg = filter;
    char* argv[] = {exeArg.data(), filterArg.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    bool ended = false;
    PumpUntil([&] { return ended = ended || waitpid(child, &status, WNOHANG) == child; }, 3000);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the second studio ends";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"clipboard", "S2", "S4", "undoable"}));
}

}  // namespace
}  // namespace kov
