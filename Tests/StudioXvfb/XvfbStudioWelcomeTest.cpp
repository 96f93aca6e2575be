// Help > Welcome Window of KovVantorStudio on a real X server with a window manager (openbox,
// started by the test), driven from outside by xdotool as a user does: the menu opens it over
// the editor, the sample project plays in it (a picture, not the white background, fills its
// frame), and each of Escape, Enter, a click on the show and the frame's close button closes it,
// after which the editor takes the menu again. Runs only where the test command set
// KOV_XVFB_TEST (the CTest case Xvfb.StudioWelcomeWindow); every wait polls with a time limit.
#include "KovTest.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kov {
namespace {

using namespace std::chrono_literals;
using TWelcomeClock = std::chrono::steady_clock;

int IgnoreWelcomeXErrors(Display*, XErrorEvent*)
{
    return 0;  // a window gone between two requests only means "not that one"
}

// What a command printed (its first line), or empty when it failed.
std::string FirstLineOf(const std::string& command)
{
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        if (fgets(buf, sizeof buf, p))
            out = buf;
        if (pclose(p) != 0)
            out.clear();
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class XvfbStudioWelcome : public testing::Test {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        if (std::system("command -v openbox >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "openbox is not installed (Debian package openbox)";
        D = XOpenDisplay(nullptr);
        ASSERT_NE(D, nullptr);
        XSetErrorHandler(&IgnoreWelcomeXErrors);
        const std::string root = Dir.Path().string();
        for (const char* sub : {"/config", "/data", "/cache", "/home"})
            std::filesystem::create_directories(root + sub);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        WindowManager = Spawn({"openbox", "--sm-disable"});
        ASSERT_GT(WindowManager, 0);
        const Atom check = XInternAtom(D, "_NET_SUPPORTING_WM_CHECK", False);
        bool managed = false;
        for (int i = 0; i < 200 && !managed; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, left = 0;
            unsigned char* data = nullptr;
            managed = XGetWindowProperty(D, DefaultRootWindow(D), check, 0, 1, False,
                                         XA_WINDOW, &type, &format, &n, &left, &data) ==
                          Success &&
                      n == 1;
            if (data)
                XFree(data);
            if (!managed)
                std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(managed) << "openbox did not start";
    }
    void TearDown() override
    {
        for (pid_t* p : {&Studio, &WindowManager})
            if (*p > 0) {
                kill(*p, SIGKILL);
                waitpid(*p, nullptr, 0);
                *p = 0;
            }
        if (D)
            XCloseDisplay(D);
    }
    // Starts a program found on the path (or by its path), its output going to a log file.
    pid_t Spawn(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        const std::string log = (Dir.Path() / (std::filesystem::path(args[0]).filename().string() +
                                               ".log")).string();
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }
    // The visible window whose name matches the pattern (xdotool's), waiting up to limit.
    static Window WaitForWindow(const std::string& pattern, int seconds)
    {
        const std::string id = FirstLineOf("timeout " + std::to_string(seconds) +
                                           " xdotool search --sync --onlyvisible --name '" +
                                           pattern + "'");
        return id.empty() ? 0 : Window(std::stoul(id));
    }
    static bool Visible(const std::string& pattern)
    {
        return !FirstLineOf("xdotool search --onlyvisible --name '" + pattern + "'").empty();
    }
    // The client area in screen coordinates.
    XRectangle ClientRect(Window w)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(D, w, &a))
            return {};
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(D, w, DefaultRootWindow(D), 0, 0, &x, &y, &child);
        return {short(x), short(y), static_cast<unsigned short>(a.width),
                static_cast<unsigned short>(a.height)};
    }
    // The frame's extents the window manager reports: left, right, top, bottom.
    std::vector<long> FrameExtents(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char* data = nullptr;
        std::vector<long> e;
        if (XGetWindowProperty(D, w, XInternAtom(D, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                               XA_CARDINAL, &type, &format, &n, &left, &data) == Success &&
            n == 4)
            e.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + 4);
        if (data)
            XFree(data);
        return e;
    }
    // Pixels of the rectangle (every 8th of each row and column) that are not near white.
    int32_t NonWhitePixels(const XRectangle& r)
    {
        XImage* image = XGetImage(D, DefaultRootWindow(D), r.x, r.y, r.width, r.height,
                                  AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int32_t n = 0;
        for (int y = 0; y < r.height; y += 8)
            for (int x = 0; x < r.width; x += 8) {
                const unsigned long p = XGetPixel(image, x, y);
                if (((p >> 16) & 0xFF) < 0xF0 || ((p >> 8) & 0xFF) < 0xF0 || (p & 0xFF) < 0xF0)
                    ++n;
            }
        XDestroyImage(image);
        return n;
    }
    static int Run(const std::string& command) { return std::system(command.c_str()); }

    test::TTempFolder Dir;
    Display* D = nullptr;
    pid_t WindowManager = 0, Studio = 0;
};

struct TWelcomeClose {
    const char* Way;
    const char* Why;
};
constexpr TWelcomeClose kWelcomeCloses[] = {
    {"Escape", "the Escape key"},
    {"Return", "the Enter key"},
    {"click", "a left click on the show"},
    {"close", "the close button of the window manager's frame"},
};

TEST_F(XvfbStudioWelcome, TheSamplePlaysAndEachWayClosesIt)
{
    Studio = Spawn({KOV_STUDIO_EXE});
    ASSERT_GT(Studio, 0);
    const Window main = WaitForWindow("KOV Vantor Studio$", 60);
    ASSERT_NE(main, 0u) << "no main window";
    for (const TWelcomeClose& c : kWelcomeCloses) {
        SCOPED_TRACE(c.Why);
        // Help > Welcome Window from the keyboard: W is the mnemonic of two items of the menu,
        // the second press reaches the welcome window's. On a loaded machine a key can come
        // before the menu is up: then the menu is closed and the keys typed again.
        Window w = 0;
        for (int attempt = 0; attempt < 3 && !w; ++attempt) {
            if (attempt > 0 && !(w = WaitForWindow("^Welcome Window$", 1)))
                Run("xdotool key Escape");
            if (!w) {
                ASSERT_EQ(Run("xdotool windowactivate --sync " + std::to_string(main) +
                              " && xdotool key --delay 600 alt+h w w Return"),
                          0);
                w = WaitForWindow("^Welcome Window$", 10);
            }
        }
        ASSERT_NE(w, 0u) << "the welcome window did not open";
        const std::vector<long> frame = FrameExtents(w);
        ASSERT_EQ(frame.size(), 4u) << "the window manager gave it no frame";
        EXPECT_GT(frame[2], frame[3]) << "a title bar (with the close button) above it";
        XRectangle r = ClientRect(w);
        // The show's first slide takes a moment to load.
        const XRectangle inner{short(r.x + 16), short(r.y + 16),
                               static_cast<unsigned short>(r.width - 32),
                               static_cast<unsigned short>(r.height - 32)};
        int32_t nonWhite = 0;
        const auto until = TWelcomeClock::now() + 20s;
        while ((nonWhite = NonWhitePixels(inner)) < 500 && TWelcomeClock::now() < until)
            std::this_thread::sleep_for(100ms);
        EXPECT_GE(nonWhite, 500) << "a picture of the show fills the frame";
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            Run("import -silent -window root " + std::string(dir) + "/welcome-" + c.Way + ".png");
        const std::string way = c.Way;
        if (way == "Escape" || way == "Return") {
            // Typed as a user types: to whichever window the window manager gave the focus.
            ASSERT_EQ(Run("xdotool key " + way), 0);
        } else if (way == "click") {
            ASSERT_EQ(Run("xdotool mousemove " + std::to_string(r.x + r.width / 2) + " " +
                          std::to_string(r.y + r.height / 2) + " click 1"),
                      0);
        } else {
            // openbox's close button: the last of the title bar's buttons, at its right end.
            const long right = r.x + r.width + frame[1];
            const long title = r.y - frame[2] / 2;
            ASSERT_EQ(Run("xdotool mousemove " + std::to_string(right - frame[2] / 2 - 1) + " " +
                          std::to_string(title) + " click 1"),
                      0);
        }
        bool closed = false;
        for (int i = 0; i < 100 && !(closed = !Visible("^Welcome Window$")); ++i)
            std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(closed) << "still open";
        if (!closed)
            return;
    }
    int status = 0;
    EXPECT_EQ(waitpid(Studio, &status, WNOHANG), 0) << "the editor is still running";
}

}  // namespace
}  // namespace kov
