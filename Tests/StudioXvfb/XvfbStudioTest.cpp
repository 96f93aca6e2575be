// KovVantorStudio's editor in a window on a real X server (RunOnXvfb.sh): the main window opens
// at least at its minimum size on a small screen, with no project and with a project path (its
// name in the title), and closing it as a window manager does (WM_DELETE_WINDOW) ends the program
// with 0; Back up driven by keys (xdotool) writes an archive with every file the project names
// (a slide's own sound too) that KovViewerX plays, and a note names it; a studio killed with
// SIGKILL while its project has changes leaves a recovery copy that the next start opens under
// the project's own name, and the start after a save opens the last project; a planted
// temporary root stops the start with a box that says why; a second user (run as nobody when
// the test runs as root) starts the editor while the first has it open. Screenshots by
// ImageMagick's import. Runs only where the test command set KOV_XVFB_TEST (the CTest cases
// Xvfb.StudioWindow and Xvfb.StudioCrashAndUsers); every wait polls with a time limit.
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
#include <sys/stat.h>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The titles of the mapped top-level windows, for a failure's message.
std::string MappedWindowTitles(Display* d)
{
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned n = 0;
    std::string out;
    if (!XQueryTree(d, root, &root, &parent, &children, &n))
        return out;
    for (unsigned i = 0; i < n; ++i) {
        char* title = nullptr;
        XWindowAttributes a{};
        if (XFetchName(d, children[i], &title) && title) {
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                out += std::string(out.empty() ? "" : ", ") + "\"" + title + "\"";
            XFree(title);
        }
    }
    if (children)
        XFree(children);
    return out.empty() ? "none" : out;
}

// A window's _NET_WM_NAME (UTF-8), which SDL's own message box sets alone; empty when none.
std::string NetWmName(Display* d, Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return name;
}

// The mapped top-level window named exactly name (WM_NAME or _NET_WM_NAME); 0 when none.
Window FindWindowNamed(Display* d, const char* name)
{
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char* title = nullptr;
        std::string text;
        if (XFetchName(d, children[i], &title) && title) {
            text = title;
            XFree(title);
        }
        if (text.empty())
            text = NetWmName(d, children[i]);
        XWindowAttributes a{};
        if (text == name && XGetWindowAttributes(d, children[i], &a) &&
            a.map_state == IsViewable && a.width > 1)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// Gives window the keyboard focus and types key into it.
void KeyInto(unsigned long window, const char* key)
{
    const std::string id = std::to_string(window);
    std::system(("xdotool windowfocus " + id + " >/dev/null 2>&1; xdotool key --window " + id +
                 " " + key + " >/dev/null 2>&1")
                    .c_str());
}

// A short silent PCM sound: a slide's own sound in the fixtures.
void WriteWav(const std::filesystem::path& path)
{
    const uint32_t rate = 8000, samples = 800;
    std::string b = "RIFF";
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&b](uint16_t v) {
        b += char(v & 0xFF);
        b += char(v >> 8);
    };
    u32(36 + samples * 2);
    b += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    b += "data";
    u32(samples * 2);
    b += std::string(samples * 2, '\0');
    std::ofstream(path, std::ios::binary) << b;
}

class XvfbStudio : public testing::Test {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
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
    // The window whose title ends with name, waiting up to 60 s (a start on a machine busy with
    // other tests can take long); 0 when none came, with the windows there were in the log.
    Window FindWindowSoon(const char* name)
    {
        Window w = 0;
        for (int i = 0; i < 1200 && !(w = FindWindow(D, name)); ++i)
            std::this_thread::sleep_for(50ms);
        if (!w)
            ADD_FAILURE() << "no window \"" << name << "\"; mapped: " << MappedWindowTitles(D);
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


// Back up as a user does it: Alt+B, Enter on the proposed archive name. A note names the archive
// when it is written. The archive holds every file the project names, the second slide's own
// sound too, and, unpacked in another folder with the original files gone, plays in the player
// with every picture.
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
        << "\n    ImageIndex=1\n  end\nend\nobject Music:Music\n  object C:TSoundComment\n"
           "    FileName="
        << (show / "Chime.wav").string()
        << "\n    Duration=100\n  end\nend\n[times]\nopt_slidescount=2\nopt_synchpos1=2000\n"
           "opt_synchpos2=4000\n";
    WriteWav(show / "Chime.wav");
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
    // The finished job says so in a note of the program's: Enter closes it.
    Window note = 0;
    for (int i = 0; i < 200 && !(note = FindWindowNamed(D, "KOV Vantor Studio")); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(note, 0u) << "no note when the backup was done";
    std::system("import -window root backup_note.png >/dev/null 2>&1");
    KeyInto(note, "Return");
    for (int i = 0; i < 200 && FindWindowNamed(D, "KOV Vantor Studio"); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(FindWindowNamed(D, "KOV Vantor Studio"), 0u) << "Enter closes the note";
    CloseWindow(FindWindow(D, "Trip - KOV Vantor Studio"));
    EXPECT_EQ(WaitForExit(), 0);
    // Every file the project names is in the archive.
    const std::string list = (Dir.Path() / "list.txt").string();
    ASSERT_EQ(std::system(("unzip -Z1 '" + zip.string() + "' >'" + list + "'").c_str()), 0);
    std::ifstream listed(list);
    std::set<std::string> entries;
    for (std::string line; std::getline(listed, line);)
        entries.insert(line.substr(line.find_last_of("/\\") + 1));
    for (const char* f : {"red.png", "blue.png", "Chime.wav", "Trip.kov"})
        EXPECT_TRUE(entries.count(f)) << f << " is not in the archive";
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

// The recovery copies of folder that are written to their end: a copy is written under a
// ".partial" name first and renamed when whole, and a partial one is never offered.
std::set<std::string> CompleteCopiesOf(const std::filesystem::path& folder)
{
    std::set<std::string> names = FilesOf(folder);
    std::erase_if(names, [](const std::string& n) { return n.ends_with(".partial"); });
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
            copies = CompleteCopiesOf(recovered);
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

// Unsaved work survives a crash: a project opened from the command line is changed (a copy of its
// slide pasted) and, with no save, a recovery copy holding the change appears within seconds;
// the studio is killed with SIGKILL; the next start, with no argument, offers the recovered
// project with the change. Saved there and killed again, the start after that opens the last
// project ("Open the last project at start" is on by default) although no studio ever closed.
TEST_F(XvfbStudio, AKilledStudiosUnsavedChangesAreRecoveredAndTheLastProjectReopens)
{
    namespace fs = std::filesystem;
    const fs::path show = Dir.Path() / "show" / "Trip.kov";
    fs::create_directories(show.parent_path());
    std::ofstream(show) << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                           "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n"
                           "[Slide1]\nbstyle=1\n[times]\nopt_slidescount=1\nopt_synchpos1=1500\n";
    const fs::path recovered = Dir.Path() / "config" / "KovVantorStudio" / "RecoveredProjects";
    auto killStudio = [&] {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
        Pid = 0;
        for (int i = 0; i < 100 && FindWindow(D, " - KOV Vantor Studio"); ++i)
            std::this_thread::sleep_for(50ms);
    };
    auto readAll = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Start({show.string()});
    ASSERT_NE(FindWindowSoon("Trip - KOV Vantor Studio"), 0u);
    std::this_thread::sleep_for(500ms);  // the start project's notifications are over
    EXPECT_TRUE(FilesOf(recovered).empty()) << "no copy of a project without changes";
    // The first slide's tile takes the focus; Ctrl+C and Ctrl+V add a copy of the slide.
    {
        const Window main = FindWindow(D, "Trip - KOV Vantor Studio");
        XWindowAttributes a{};
        XGetWindowAttributes(D, main, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(D, main, DefaultRootWindow(D), 0, 0, &x, &y, &child);
        const std::string click = "xdotool search --name 'Trip - KOV Vantor Studio$' windowfocus "
                                  "--sync mousemove " + std::to_string(x + 90) + " " +
                                  std::to_string(y + a.height - 170) +
                                  " click 1 sleep 0.5 key ctrl+c sleep 0.5 key ctrl+v "
                                  ">/dev/null 2>&1";
        std::system(click.c_str());
    }
    std::string copy;
    // Killed while the copy is still being written, the studio would leave nothing to offer.
    for (int i = 0; i < 200 && copy.empty(); ++i) {
        for (const std::string& f : CompleteCopiesOf(recovered))
            if (readAll(recovered / f).find("[Slide2]") != std::string::npos)
                copy = f;
        if (copy.empty())
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(copy.empty()) << "no recovery copy with the new slide";
    EXPECT_TRUE(HeldByAnother(recovered / copy));
    EXPECT_EQ(readAll(show).find("[Slide2]"), std::string::npos) << "the project is not saved";
    killStudio();

    Start({});
    const Window w = FindWindowSoon("Recovered project");
    ASSERT_NE(w, 0u) << "the next start offers the recovered project";
    EXPECT_EQ(WindowName(D, w), "Trip - KOV Vantor Studio Recovered project");
    std::system("xdotool search --name 'Recovered project$' windowfocus --sync key ctrl+s "
                ">/dev/null 2>&1");
    ASSERT_NE(FindWindowSoon("Trip - KOV Vantor Studio"), 0u) << "saved under its own name";
    for (int i = 0; i < 100 && readAll(show).find("[Slide2]") == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(readAll(show).find("[Slide2]"), std::string::npos) << "the change came back";
    killStudio();

    Start({});
    ASSERT_NE(WaitForWindow(), 0u);
    std::string name;
    for (int i = 0; i < 200 && name != "Trip - KOV Vantor Studio"; ++i) {
        name = WindowName(D, FindWindow(D, " - KOV Vantor Studio"));
        if (name != "Trip - KOV Vantor Studio")
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(name, "Trip - KOV Vantor Studio") << "the last project opens";
    CloseWindow(FindWindow(D, " - KOV Vantor Studio"));
    EXPECT_EQ(WaitForExit(), 0);
}

// The recovery copy never holds a state the user went back from: a deleted slide is copied at
// once (the first change), Ctrl+Z brings the project back to its file and the copy goes; the
// next edit (a paste) is copied at once again. With the project changed before, an undo writes
// the copy anew and the edit after it is copied at once too (not seven minutes later). Killed
// then, the next start recovers the slide that was brought back and the later edit.
TEST_F(XvfbStudio, AnUndoneEditLeavesTheRecoveryCopyAndTheNextEditIsCopied)
{
    namespace fs = std::filesystem;
    const fs::path show = Dir.Path() / "show" / "Trip.kov";
    fs::create_directories(show.parent_path());
    std::ofstream(show) << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                           "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n"
                           "[Slide1]\nbstyle=1\n[Slide2]\nbstyle=1\n[Slide3]\nbstyle=1\n"
                           "[times]\nopt_slidescount=3\nopt_synchpos1=1500\nopt_synchpos2=3000\n"
                           "opt_synchpos3=4500\n";
    const fs::path recovered = Dir.Path() / "config" / "KovVantorStudio" / "RecoveredProjects";
    // The slide counts of the complete copies there are.
    auto copiedCounts = [&] {
        std::vector<int> counts;
        for (const std::string& f : CompleteCopiesOf(recovered)) {
            std::ifstream in(recovered / f);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            const size_t at = text.find("opt_slidescount=");
            counts.push_back(at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 16));
        }
        return counts;
    };
    auto waitForCopyOf = [&](int slides) {
        for (int i = 0; i < 100; ++i) {
            if (copiedCounts() == std::vector<int>{slides})
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    auto keys = [&](const std::string& keys) {
        std::system(("xdotool search --name 'Trip - KOV Vantor Studio' windowfocus --sync key " +
                     keys + " >/dev/null 2>&1")
                        .c_str());
    };
    Start({show.string()});
    const Window main = FindWindowSoon("Trip - KOV Vantor Studio");
    ASSERT_NE(main, 0u);
    std::this_thread::sleep_for(500ms);  // the start project's notifications are over
    {
        // The first slide's tile takes the focus; Ctrl+C keeps a copy of the slide to paste.
        XWindowAttributes a{};
        XGetWindowAttributes(D, main, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(D, main, DefaultRootWindow(D), 0, 0, &x, &y, &child);
        std::system(("xdotool search --name 'Trip - KOV Vantor Studio$' windowfocus --sync "
                     "mousemove " + std::to_string(x + 90) + " " +
                     std::to_string(y + a.height - 170) +
                     " click 1 sleep 0.5 key ctrl+c >/dev/null 2>&1")
                        .c_str());
    }
    keys("Delete");
    ASSERT_TRUE(waitForCopyOf(2)) << "the deletion is copied at once";
    keys("ctrl+z");
    // The copy of the deletion goes at once: the project is its file again.
    for (int i = 0; i < 40 && !copiedCounts().empty(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(copiedCounts().empty()) << "a copy is left after the undo";
    keys("ctrl+v");
    ASSERT_TRUE(waitForCopyOf(4)) << "the edit after the undo is copied at once";
    keys("ctrl+v");  // within the interval: not copied yet
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(copiedCounts(), std::vector<int>{4});
    keys("ctrl+z");
    ASSERT_TRUE(waitForCopyOf(4));
    keys("ctrl+v");
    ASSERT_TRUE(waitForCopyOf(5)) << "the edit after an undo is copied at once";
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    Pid = 0;
    for (int i = 0; i < 100 && FindWindow(D, " - KOV Vantor Studio"); ++i)
        std::this_thread::sleep_for(50ms);

    Start({});
    ASSERT_NE(FindWindowSoon("Recovered project"), 0u) << "the next start offers the copy";
    for (int i = 0; i < 100 && copiedCounts() != std::vector<int>{5}; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(copiedCounts(), std::vector<int>{5}) << "the recovered project holds every slide";
}

// A second user on the machine starts the editor while the first one has it open: each user
// has a temporary root of their own, private to them. The second user runs as another user id
// (nobody), which only a test run by root can do.
TEST_F(XvfbStudio, ASecondUserStartsTheEditorWhileTheFirstHasItOpen)
{
    namespace fs = std::filesystem;
    if (geteuid() != 0)
        GTEST_SKIP() << "running a program as another user needs root";
    const uid_t other = 65534;
    Start({});
    ASSERT_NE(WaitForWindow(), 0u) << "the first user's editor";
    // The second user's own folders, in a folder the first user's test folder does not hide.
    char templ[] = "/tmp/kovseconduserXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const fs::path home = templ;
    struct TRemove {
        fs::path P;
        ~TRemove()
        {
            std::error_code ec;
            fs::remove_all(P, ec);
        }
    } removeHome{home};
    ASSERT_EQ(chown(home.c_str(), other, other), 0);
    // The program's own folder must be readable to the other user, as an installed one is.
    for (fs::path p = fs::path(KOV_STUDIO_EXE).parent_path(); p != p.root_path(); p = p.parent_path())
        if (::access(p.c_str(), F_OK) == 0) {
            struct stat st {};
            if (stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH))
                GTEST_SKIP() << p << " is closed to other users";
        }
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string log = (home / "stderr.txt").string();
    std::fflush(nullptr);
    const pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0)
            dup2(err, 2);
        if (setgroups(0, nullptr) != 0 || setgid(other) != 0 || setuid(other) != 0)
            _exit(120);
        const std::string h = home.string();
        std::vector<std::string> env = {
            "HOME=" + h, "XDG_CONFIG_HOME=" + h + "/config", "XDG_DATA_HOME=" + h + "/data",
            "XDG_CACHE_HOME=" + h + "/cache", "DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
            "SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2", "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = KOV_STUDIO_EXE;
        char* argv[] = {exe.data(), nullptr};
        execve(exe.c_str(), argv, envp.data());
        _exit(121);
    }
    // Both editors' windows: the second user's is the second one of the program.
    int windows = 0;
    for (int i = 0; i < 600 && windows < 2; ++i) {
        windows = 0;
        Window root = DefaultRootWindow(D), parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(D, root, &root, &parent, &children, &n)) {
            for (unsigned k = 0; k < n; ++k) {
                char* title = nullptr;
                XWindowAttributes a{};
                if (XFetchName(D, children[k], &title) && title) {
                    const std::string t = title;
                    if (t.size() > 20 && t.substr(t.size() - 20) == " - KOV Vantor Studio" &&
                        XGetWindowAttributes(D, children[k], &a) && a.map_state == IsViewable)
                        ++windows;
                    XFree(title);
                }
            }
            if (children)
                XFree(children);
        }
        int status = 0;
        if (waitpid(second, &status, WNOHANG) == second) {
            std::ifstream in(log);
            FAIL() << "the second user's editor ended with "
                   << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) << ": "
                   << std::string(std::istreambuf_iterator<char>(in), {});
        }
        if (windows < 2)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(windows, 2) << "both users' editors are open";
    // The second user's root is their own and private (the first user's may lie elsewhere: in
    // the runtime folder or under TMPDIR).
    const fs::path root = fs::path("/tmp") / ("HARBEL_TEMP_ROOT1-" + std::to_string(other));
    struct stat st {};
    ASSERT_EQ(lstat(root.c_str(), &st), 0) << root;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, other);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << root;
    kill(second, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(second, &status, WNOHANG) != second; ++i)
        std::this_thread::sleep_for(50ms);
    kill(second, SIGKILL);
    waitpid(second, nullptr, WNOHANG);
    CloseWindow(FindWindow(D, " - KOV Vantor Studio"));
}

// A temporary root that somebody planted (here a link where the root goes) stops the start: a
// box says what and where, Enter closes it, the program ends with 217 after the same line on
// standard error, and nothing was written through the link.
TEST_F(XvfbStudio, APlantedTempRootStopsTheStartWithAMessageAndIsNotUsed)
{
    namespace fs = std::filesystem;
    const fs::path runtime = Dir.Path() / "run", target = Dir.Path() / "target";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(target);
    fs::create_directory_symlink(target, runtime / "HARBEL_TEMP_ROOT1");
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string err = (Dir.Path() / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::string exe = KOV_STUDIO_EXE;
    char* argv[] = {exe.data(), nullptr};
    const int spawned = posix_spawn(&Pid, KOV_STUDIO_EXE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(spawned, 0);
    Window box = 0;
    for (int i = 0; i < 600 && !(box = FindWindowNamed(D, "KOV Vantor Studio")); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(box, 0u) << "no box says why the editor did not start";
    std::system("import -window root planted_root_box.png >/dev/null 2>&1");
    KeyInto(box, "Return");
    EXPECT_EQ(WaitForExit(), 217);
    std::ifstream in(err);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("The temporary folder \"" + (runtime / "HARBEL_TEMP_ROOT1").string() +
                        "\" cannot be used: it is a link"),
              std::string::npos)
        << text;
    EXPECT_TRUE(fs::is_empty(target)) << "nothing is written through the link";
    EXPECT_EQ(FindWindow(D, " - KOV Vantor Studio"), 0u) << "no main window";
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
