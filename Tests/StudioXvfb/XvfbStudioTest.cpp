// KovVantorStudio's editor in a window on a real X server (RunOnXvfb.sh): the main window opens
// at least at its minimum size on a small screen, with no project and with a project path (its
// name in the title), and closing it as a window manager does (WM_DELETE_WINDOW) ends the program
// with 0; Back up driven by keys (xdotool) writes an archive that KovViewerX plays. Screenshots by
// ImageMagick's import. Runs only where the test command set KOV_XVFB_TEST (the CTest case
// Xvfb.StudioWindow); every wait polls with a time limit.
#include "KovTest.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kov {
namespace {

using namespace std::chrono_literals;

// Windows of the program come and go while the tree is walked (a window listed by XQueryTree
// can be gone by the time its name is asked): such a failed request only means "not this one".
// The test only reads, so no other error can arise from its own requests.
int IgnoreVanishedWindows(Display*, XErrorEvent*)
{
    return 0;
}

// The mapped top-level window whose name ends with name; 0 when none.
Window FindWindow(Display* d, const char* name)
{
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes a{};
        if (XFetchName(d, children[i], &title) && title) {
            const size_t len = std::strlen(title), want = std::strlen(name);
            if (len >= want && std::strcmp(title + len - want, name) == 0 &&
                XGetWindowAttributes(d, children[i], &a) &&
                a.map_state == IsViewable && a.width > 1)
                found = children[i];
            XFree(title);
        }
    }
    if (children)
        XFree(children);
    return found;
}

class XvfbStudio : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("KOV_XVFB_TEST"))
            GTEST_SKIP() << "needs the Xvfb server of RunOnXvfb.sh";
        D = XOpenDisplay(nullptr);
        ASSERT_NE(D, nullptr);
        XSetErrorHandler(&IgnoreVanishedWindows);
        const std::string root = Dir.Path().string();
        for (const char* sub : {"/config", "/data", "/cache", "/home"})
            std::filesystem::create_directories(root + sub);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    }
    void TearDown() override
    {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (D)
            XCloseDisplay(D);
    }
    void Start(std::vector<std::string> args)
    {
        args.insert(args.begin(), KOV_STUDIO_EXE);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&Pid, KOV_STUDIO_EXE, nullptr, nullptr, argv.data(), environ), 0);
    }
    Window WaitForWindow()
    {
        for (int i = 0; i < 600; ++i) {
            if (Window w = FindWindow(D, " - KOV Vantor Studio"))
                return w;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }
    // Asks the window to close as a window manager does.
    void CloseWindow(Window w)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(D, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(D, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(D, w, False, NoEventMask, &e);
        XFlush(D);
    }
    // The exit status, or -1 when the program is still running after 20 s.
    int WaitForExit()
    {
        for (int i = 0; i < 400; ++i) {
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                Pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }
    // The colour of pixel (x, y) of a screenshot of the whole screen.
    uint32_t ShotPixel(int x, int y)
    {
        const std::string shot = (Dir.Path() / "shot.png").string();
        const std::string cmd = "import -window root " + shot + " && convert " + shot +
                                " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                                " -depth 8 rgb:" + (Dir.Path() / "px.rgb").string();
        if (std::system(cmd.c_str()) != 0)
            return 0xFFFFFFFF;
        std::ifstream in(Dir.Path() / "px.rgb", std::ios::binary);
        unsigned char p[3] = {};
        in.read(reinterpret_cast<char*>(p), 3);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    test::TTempFolder Dir;
    Display* D = nullptr;
    pid_t Pid = 0;
};

TEST_F(XvfbStudio, TheMainWindowOpensAtItsMinimumAndClosesWithZero)
{
    // A project of two blank slides.
    std::ofstream(Dir.Path() / "Show.kov")
        << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
           "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n[Slide1]\n"
           "bstyle=1\n[Slide2]\nbstyle=1\n[times]\nopt_slidescount=2\nopt_synchpos1=1500\n"
           "opt_synchpos2=3000\n";
    for (const bool withProject : {false, true}) {
        SCOPED_TRACE(withProject ? "with a project path" : "no project");
        Start(withProject ? std::vector<std::string>{(Dir.Path() / "Show.kov").string()}
                          : std::vector<std::string>{});
        const Window w = WaitForWindow();
        ASSERT_NE(w, 0u) << "no main window";
        if (withProject) {
            // The project opens once the message loop runs.
            std::string name;
            for (int i = 0; i < 200 && name != "Show - KOV Vantor Studio"; ++i) {
                char* title = nullptr;
                XFetchName(D, w, &title);
                name = title ? title : "";
                if (title)
                    XFree(title);
                if (name != "Show - KOV Vantor Studio")
                    std::this_thread::sleep_for(50ms);
            }
            EXPECT_EQ(name, "Show - KOV Vantor Studio") << "the title names the project";
        }
        XWindowAttributes a{};
        // The first size may be the default bounds (smaller than the screen): wait for the
        // minimum to apply.
        for (int i = 0; i < 100; ++i) {
            XGetWindowAttributes(D, w, &a);
            if (a.width >= 600 && a.height >= 500)
                break;
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_GE(a.width, 600);
        EXPECT_GE(a.height, 500);
        // The dark style set's dialog colour fills the empty window: not black, not white.
        // The window may be mapped a little before its first paint.
        uint32_t px = 0;
        for (int i = 0; i < 40 && (px == 0 || px == 0xFFFFFFFF); ++i) {
            px = ShotPixel(a.x + a.width / 2, a.y + a.height / 2);
            if (px == 0 || px == 0xFFFFFFFF)
                std::this_thread::sleep_for(250ms);
        }
        EXPECT_NE(px, 0u);
        EXPECT_NE(px, 0xFFFFFFu);
        EXPECT_LT(px & 0xFF, 0x80u) << std::hex << px << ": dark appearance by default";
        CloseWindow(w);
        EXPECT_EQ(WaitForExit(), 0);
    }
}


// Back up as a user does it: Alt+B, Enter on the proposed archive name. The archive, unpacked in
// another folder with the original pictures gone, plays in the player with every picture.
TEST_F(XvfbStudio, BackUpWritesAnArchiveThatPlaysWithItsPictures)
{
    namespace fs = std::filesystem;
    const fs::path show = Dir.Path() / "show";
    fs::create_directories(show);
    for (const char* colour : {"red", "blue"})
        ASSERT_EQ(std::system(("convert -size 160x90 xc:" + std::string(colour) + " '" +
                               (show / (std::string(colour) + ".png")).string() + "'")
                                  .c_str()),
                  0);
    std::ofstream(show / "Trip.kov")
        << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
           "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n"
           "[Slide1]\nbstyle=1\nobject Container:Root\n  object Image1:Image\n    ImageName="
        << (show / "red.png").string()
        << "\n    ImageIndex=1\n  end\nend\n[Slide2]\nbstyle=1\nobject Container:Root\n"
           "  object Image1:Image\n    ImageName="
        << (show / "blue.png").string()
        << "\n    ImageIndex=1\n  end\nend\n[times]\nopt_slidescount=2\nopt_synchpos1=2000\n"
           "opt_synchpos2=4000\n";
    Start({(show / "Trip.kov").string()});
    const Window w = WaitForWindow();
    ASSERT_NE(w, 0u);
    for (int i = 0; i < 200 && !FindWindow(D, "Trip - KOV Vantor Studio"); ++i)
        std::this_thread::sleep_for(50ms);
    const std::string focus =
        "xdotool search --name 'Trip - KOV' windowfocus --sync >/dev/null 2>&1";
    std::system(focus.c_str());
    std::system("xdotool key alt+b");
    // The save dialog proposes a name in the project's folder; Enter takes it.
    fs::path zip;
    for (int i = 0; i < 200 && zip.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        if (i % 20 == 10)
            std::system("xdotool key Return");
        for (const auto& e : fs::directory_iterator(show))
            if (e.path().extension() == ".zip")
                zip = e.path();
    }
    ASSERT_FALSE(zip.empty()) << "no archive written";
    std::this_thread::sleep_for(500ms);  // the rename ends the job; the archive is whole now
    CloseWindow(FindWindow(D, "Trip - KOV Vantor Studio"));
    EXPECT_EQ(WaitForExit(), 0);
    const fs::path unpacked = Dir.Path() / "unpacked";
    fs::create_directories(unpacked);
    ASSERT_EQ(std::system(("cd '" + unpacked.string() + "' && unzip -q '" + zip.string() + "'")
                              .c_str()),
              0);
    fs::rename(show, Dir.Path() / "gone");
    const fs::path out = Dir.Path() / "frames";
    const std::string play = std::string("SDL_AUDIODRIVER=dummy '") + KOV_VIEWER_EXE +
                             "' -filename '" + (unpacked / "Trip.kov").string() +
                             "' --headless --frames 100 --size 160x90 --out '" + out.string() +
                             "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(play.c_str()), 0);
    auto centre = [&](int frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.bmp", frame);
        const std::string cmd = "convert '" + (out / name).string() +
                                "' -crop 1x1+80+45 -depth 8 rgb:'" +
                                (Dir.Path() / "c.rgb").string() + "'";
        if (std::system(cmd.c_str()) != 0)
            return 0xFFFFFFFFu;
        std::ifstream in(Dir.Path() / "c.rgb", std::ios::binary);
        unsigned char p[3] = {};
        in.read(reinterpret_cast<char*>(p), 3);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(centre(10), 0xFF0000u) << "the first picture, from the archive";
    EXPECT_EQ(centre(80), 0x0000FFu) << "the second picture, from the archive";
}

}  // namespace
}  // namespace kov
