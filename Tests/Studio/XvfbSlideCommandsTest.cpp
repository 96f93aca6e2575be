// The slide commands in the main window on a real X server (RunOnXvfb.sh), input pushed as SDL
// events: a click selects the third thumbnail of a generated five-slide project, Del removes
// it, Ctrl+Z brings it back and Ctrl+Y removes it again; each time the project and the
// thumbnails' pixels on the screen agree. Slides copied in this studio are pasted in a second
// one (a process of its own on the same server). Runs only where the test command set
// KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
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

const std::vector<test::TXvfbRgb> kCmdColours = {
    {220, 30, 30}, {30, 200, 40}, {40, 60, 220}, {230, 200, 20}, {150, 40, 180}};

class XvfbSlideCommands : public test::XvfbMainWindowTest {
protected:
    // Waits until the view shows one settled item per slide, then compares each item's
    // picture centre on the screen with the colour of the slide it should show.
    void ExpectScreen(const std::vector<int>& order, const char* name)
    {
        TKovSlideView* view = Frame->SlidePanel->SlideView;
        auto settled = [&] {
            return !view->IsAnimating() && ThumbnailsReady(view, int32_t(order.size()));
        };
        ASSERT_TRUE(PumpUntil(settled, 3000)) << name << ": the thumbnails settle";
        Services->FlushUpdates();
        const test::TXvfbShot shot = test::XvfbScreenshot(name);
        ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
        for (size_t i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " item " + std::to_string(i));
            const TPoint c = PictureCentre(view->SlideItem(int32_t(i)));
            const test::TXvfbRgb got = shot.At(c.X, c.Y);
            ASSERT_GE(got.R, 0) << "on the screen";
            const test::TXvfbRgb want = kCmdColours[order[i]];
            EXPECT_NEAR(got.R, want.R, 3);
            EXPECT_NEAR(got.G, want.G, 3);
            EXPECT_NEAR(got.B, want.B, 3);
        }
    }
    void OpenColours()
    {
        const std::string file = Env->U("shows/Colours.kov");
        Env->Write("shows/Colours.kov", test::SolidSlidesProject(kCmdColours, 3000, true));
        OpenProjectShown(file);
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
    ASSERT_NO_FATAL_FAILURE(OpenColours());
    ASSERT_NE(Frame->SlidePanel, nullptr);
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    ExpectScreen({0, 1, 2, 3, 4}, "commands_opened");

    // The third thumbnail clicked: selected, and the slide list has the keys.
    TKovSlideItem* third = view->SlideItem(2);
    Click(InWindow(PictureCentre(third)));
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidePanelFocused; }))
        << "the click gives the slide list the focus";
    ASSERT_TRUE(PumpUntil([&] {
        TSlides* s = Frame->GetProject()->Slides;
        return s->GetSelectedCount() == 1 && s->GetItem(2)->IsSelected();
    }));

    PressKey(SDLK_DELETE, SDL_SCANCODE_DELETE);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 4; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S4", "S5"}));
    ExpectScreen({0, 1, 3, 4}, "commands_deleted");

    PressKey(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 5; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5"}));
    ExpectScreen({0, 1, 2, 3, 4}, "commands_undone");

    PressKey(SDLK_y, SDL_SCANCODE_Y, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 4; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S4", "S5"}));
    ExpectScreen({0, 1, 3, 4}, "commands_redone");

    // Ins inserts a blank slide while the slides have the focus.
    PressKey(SDLK_INSERT, SDL_SCANCODE_INSERT);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 5; }));
    EXPECT_EQ(Names().size(), 5u);
    PressKey(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetCount() == 4; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"S1", "S2", "S4", "S5"}));

    // Ctrl+C and Ctrl+V on the clicked thumbnail: its copy goes before it.
    TKovSlideItem* second = view->SlideItem(1);
    Click(InWindow(PictureCentre(second)));
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetItem(1)->IsSelected(); }));
    PressKey(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidesOnClipboard; }));
    PressKey(SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL);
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
