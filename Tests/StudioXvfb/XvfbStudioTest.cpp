// KovVantorStudio's editor in a window on a real X server (RunOnXvfb.sh): the main window opens
// at least at its minimum size on a small screen, with no project and with a project path (its
// name in the title), and closing it as a window manager does (WM_DELETE_WINDOW) ends the program
// with 0; Back up driven by keys (xdotool) writes an archive that KovViewerX plays; a studio
// killed with SIGKILL while its project has changes leaves a recovery copy that the next start
// opens under the project's own name. Screenshots by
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
#include <iterator>
#include <set>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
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
    // The window whose title ends with name, waiting up to 30 s; 0 when none came.
    Window FindWindowSoon(const char* name)
    {
        Window w = 0;
        for (int i = 0; i < 600 && !(w = FindWindow(D, name)); ++i)
            std::this_thread::sleep_for(50ms);
        return w;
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

// The window's title, empty when it has none.
std::string WindowName(Display* d, Window w)
{
    char* title = nullptr;
    if (!w || !XFetchName(d, w, &title) || !title)
        return {};
    std::string name = title;
    XFree(title);
    return name;
}

// Whether another process holds path (an exclusive lock refuses ours).
bool HeldByAnother(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The files of a folder by name.
std::set<std::string> FilesOf(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

// A studio that opens a recovery copy has unsaved changes and holds a fresh copy of its own;
// killed with SIGKILL, it leaves that copy, and the next start opens it under the project's
// name (the title says it was recovered), deletes it and holds its own. The project file itself
// is never touched.
TEST_F(XvfbStudio, AKilledStudiosRecoveryCopyReopensUnderTheProjectsName)
{
    namespace fs = std::filesystem;
    const fs::path show = Dir.Path() / "show" / "Trip.kov";
    fs::create_directories(show.parent_path());
    const std::string head = "[Main]\nfiletype=Project file of KOV Vantor Studio\n"
                             "globalversion=1\nminorversion=34\ntype=save\nopt_scr_width=160\n"
                             "opt_scr_height=90\n";
    const std::string saved = head + "[Slide1]\nbstyle=1\n[times]\nopt_slidescount=1\n"
                                     "opt_synchpos1=1500\n";
    std::ofstream(show) << saved;
    // The copy an earlier crash left: the project with a second slide not yet saved.
    const fs::path recovered = Dir.Path() / "config" / "KovVantorStudio" / "RecoveredProjects";
    fs::create_directories(recovered);
    const std::string seed = "{0D0D0D0D-0000-4000-8000-000000000001}.kov";
    std::ofstream(recovered / seed)
        << head << "[Slide1]\nbstyle=1\n[Slide2]\nbstyle=1\n[times]\nopt_slidescount=2\n"
                   "opt_synchpos1=1500\nopt_synchpos2=3000\n[RecoveryData]\n"
                   "IsRecoveredProject=1\nOriginalFN="
        << show.string() << "\n";
    const std::string title = "Trip - KOV Vantor Studio Recovered project";
    std::string previousCopy = seed;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Start({});
        Window w = 0;
        for (int i = 0; i < 600 && !(w = FindWindow(D, "Recovered project")); ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_NE(w, 0u) << "the recovered project's window";
        EXPECT_EQ(WindowName(D, w), title);
        // The found copy is gone; the instance holds a fresh one of its own, with the changes
        // and the project's name.
        std::set<std::string> copies;
        for (int i = 0; i < 100; ++i) {
            copies = FilesOf(recovered);
            if (copies.size() == 1 && !copies.count(previousCopy))
                break;
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(copies.size(), 1u);
        const std::string own = *copies.begin();
        EXPECT_NE(own, previousCopy) << "the found copy is deleted";
        EXPECT_TRUE(HeldByAnother(recovered / own)) << "the running instance holds its copy";
        std::ifstream in(recovered / own);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(text.find("[Slide2]"), std::string::npos) << "the unsaved slide";
        EXPECT_NE(text.find("OriginalFN=" + show.string()), std::string::npos);
        // The project's own file is locked by the recovered project, and unchanged.
        EXPECT_TRUE(HeldByAnother(fs::path(show).replace_extension(".lock")));
        std::ifstream p(show);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(p), {}), saved);
        previousCopy = own;
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
        Pid = 0;
        for (int i = 0; i < 100 && FindWindow(D, "Recovered project"); ++i)
            std::this_thread::sleep_for(50ms);
    }
    // Ctrl+S saves the recovered project under its own name; the copy goes.
    Start({});
    ASSERT_NE(FindWindowSoon("Recovered project"), 0u);
    std::system("xdotool search --name 'Recovered project$' windowfocus --sync key ctrl+s "
                ">/dev/null 2>&1");
    ASSERT_NE(FindWindowSoon("Trip - KOV Vantor Studio"), 0u) << "the title loses the mark";
    std::ifstream p(show);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(p), {}).find("[Slide2]"),
              std::string::npos);
    for (int i = 0; i < 100 && !FilesOf(recovered).empty(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(FilesOf(recovered).empty()) << "no copy after a save";
}

// Two studios on one project: the second asks whether to open a project another one holds
// (Cancel leaves it out); once the holder is killed with SIGKILL the project opens without the
// question.
TEST_F(XvfbStudio, ASecondStudioAsksAboutTheLockUntilTheHolderIsKilled)
{
    namespace fs = std::filesystem;
    const fs::path show = Dir.Path() / "show" / "Trip.kov";
    fs::create_directories(show.parent_path());
    std::ofstream(show) << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                           "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n"
                           "[Slide1]\nbstyle=1\n[times]\nopt_slidescount=1\nopt_synchpos1=1500\n";
    const fs::path lock = fs::path(show).replace_extension(".lock");
    auto spawn = [&](pid_t& pid) {
        std::string exe = KOV_STUDIO_EXE, arg = show.string();
        char* argv[] = {exe.data(), arg.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, KOV_STUDIO_EXE, nullptr, nullptr, argv, environ), 0);
    };
    auto waitFor = [&](const char* name) {
        Window w = 0;
        for (int i = 0; i < 600 && !(w = FindWindow(D, name)); ++i)
            std::this_thread::sleep_for(50ms);
        return w;
    };
    Start({show.string()});
    ASSERT_NE(waitFor("Trip - KOV Vantor Studio"), 0u);
    for (int i = 0; i < 100 && !HeldByAnother(lock); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(HeldByAnother(lock));
    // The second one asks; Escape answers Cancel and it goes on without the project.
    pid_t second = 0;
    spawn(second);
    const Window question = waitFor("Confirm");
    EXPECT_NE(question, 0u) << "the lock question";
    std::system("xdotool search --name 'Confirm$' windowfocus --sync key Escape >/dev/null 2>&1");
    for (int i = 0; i < 200 && FindWindow(D, "Confirm"); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(FindWindow(D, "Confirm"), 0u);
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the second studio runs on";
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
    // The holder killed, a third opens the project at once and holds it.
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    Pid = 0;
    for (int i = 0; i < 100 && FindWindow(D, " - KOV Vantor Studio"); ++i)
        std::this_thread::sleep_for(50ms);
    Start({show.string()});
    ASSERT_NE(waitFor("Trip - KOV Vantor Studio"), 0u);
    EXPECT_EQ(FindWindow(D, "Confirm"), 0u) << "no question";
    for (int i = 0; i < 100 && !HeldByAnother(lock); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(HeldByAnother(lock));
}

}  // namespace
}  // namespace kov
