// KovVantorStudio's windows under a window manager (openbox, started by the case on the Xvfb
// server of RunOnXvfb.sh): the project options and the preferences are dialogs that belong to
// the main window (WM_TRANSIENT_FOR, the dialog type) without minimise and maximise functions,
// and the main window and the preferences open where they were at the last start, not a title
// bar lower; the preview's picture stays inside its pane, under the tool bar, when the window
// manager re-sizes or maximises the main window; letters the keyboard's layout lacks, typed by
// xdotool at its default pace into the objects editor's text box, reach the saved title.
// Driven by keys (xdotool) as a user does; properties read with Xlib. Runs only where the test
// command set KOV_XVFB_TEST (the CTest case Xvfb.StudioUnderAWindowManager).
#include "KovTest.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <array>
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
#include <vector>

extern char** environ;

namespace kov {
namespace {

using namespace std::chrono_literals;

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// The motif functions the program may ask for (see SDLX11Window).
constexpr unsigned long kMwmFunctions = 1, kMwmFuncMinimize = 8, kMwmFuncMaximize = 16;

class XvfbStudioWm : public testing::Test {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        D = XOpenDisplay(nullptr);
        ASSERT_NE(D, nullptr);
        XSetErrorHandler(&IgnoreXErrors);
        const std::string root = Dir.Path().string();
        for (const char* sub : {"/config", "/data", "/cache", "/home"})
            std::filesystem::create_directories(root + sub);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        const char* argv[] = {"openbox", "--sm-disable", nullptr};
        ASSERT_EQ(posix_spawnp(&Wm, "openbox", nullptr, nullptr, const_cast<char**>(argv),
                               environ),
                  0)
            << "openbox (scripts/packages.txt)";
        const Atom check = XInternAtom(D, "_NET_SUPPORTING_WM_CHECK", False);
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            up = !Cardinals(DefaultRootWindow(D), check, XA_WINDOW).empty();
            if (!up)
                std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(up) << "openbox did not start";
        std::ofstream(Dir.Path() / "Show.kov")
            << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n[Slide1]\n"
               "bstyle=1\n[Slide2]\nbstyle=1\n[times]\nopt_slidescount=2\nopt_synchpos1=1500\n"
               "opt_synchpos2=3000\n";
    }
    void TearDown() override
    {
        for (pid_t* p : {&Pid, &Wm})
            if (*p > 0) {
                kill(*p, SIGKILL);
                waitpid(*p, nullptr, 0);
            }
        if (D)
            XCloseDisplay(D);
    }
    void Start(const char* project = "Show.kov")
    {
        std::string exe = KOV_STUDIO_EXE, arg = (Dir.Path() / project).string();
        char* argv[] = {exe.data(), arg.data(), nullptr};
        ASSERT_EQ(posix_spawn(&Pid, KOV_STUDIO_EXE, nullptr, nullptr, argv, environ), 0);
    }
    // The client window of the program whose title is name exactly, waiting up to 30 s.
    Window Find(const std::string& name)
    {
        for (int i = 0; i < 300; ++i) {
            FILE* p = popen(("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null")
                                .c_str(),
                            "r");
            unsigned long id = 0;
            const bool found = p && std::fscanf(p, "%lu", &id) == 1;
            if (p)
                pclose(p);
            if (found && id)
                return Window(id);
            std::this_thread::sleep_for(100ms);
        }
        return 0;
    }
    bool Gone(const std::string& name)
    {
        for (int i = 0; i < 100; ++i) {
            if (std::system(("xdotool search --onlyvisible --name '^" + name +
                             "$' >/dev/null 2>&1")
                                .c_str()) != 0)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    std::vector<unsigned long> Cardinals(Window w, Atom property, Atom type)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(D, w, property, 0, 64, False, type, &actual, &format, &n, &after,
                               &data) == Success &&
            data && format == 32) {
            auto* v = reinterpret_cast<unsigned long*>(data);
            out.assign(v, v + n);
        }
        if (data)
            XFree(data);
        return out;
    }
    Atom A(const char* name) { return XInternAtom(D, name, False); }
    // The client area's top-left corner on the screen.
    std::pair<int, int> ClientOrigin(Window w)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(D, w, DefaultRootWindow(D), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // What a dialog of main must be: transient for it, of the dialog type, without minimise and
    // maximise.
    void ExpectDialogOf(Window dialog, Window main, bool resizable)
    {
        Window owner = 0;
        EXPECT_TRUE(XGetTransientForHint(D, dialog, &owner));
        EXPECT_EQ(owner, main) << "WM_TRANSIENT_FOR";
        EXPECT_EQ(Cardinals(dialog, A("_NET_WM_WINDOW_TYPE"), XA_ATOM),
                  std::vector<unsigned long>{A("_NET_WM_WINDOW_TYPE_DIALOG")});
        const auto mwm = Cardinals(dialog, A("_MOTIF_WM_HINTS"), A("_MOTIF_WM_HINTS"));
        ASSERT_GE(mwm.size(), 3u) << "_MOTIF_WM_HINTS";
        EXPECT_TRUE(mwm[0] & kMwmFunctions);
        EXPECT_FALSE(mwm[1] & kMwmFuncMinimize) << "no minimise";
        EXPECT_FALSE(mwm[1] & kMwmFuncMaximize) << "no maximise";
        // What the manager made of it: a fixed dialog cannot be maximised there either.
        if (!resizable) {
            std::vector<unsigned long> actions;
            for (int i = 0; i < 20 && actions.empty(); ++i) {
                actions = Cardinals(dialog, A("_NET_WM_ALLOWED_ACTIONS"), XA_ATOM);
                if (actions.empty())
                    std::this_thread::sleep_for(50ms);
            }
            EXPECT_FALSE(actions.empty());
            for (unsigned long a : actions)
                EXPECT_NE(a, A("_NET_WM_ACTION_MAXIMIZE_VERT"));
        }
    }
    void Shot(const char* name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -window root " + std::string(dir) + "/" + name + ".png").c_str());
    }

    test::TTempFolder Dir;
    Display* D = nullptr;
    pid_t Pid = 0;
    pid_t Wm = 0;
};

TEST_F(XvfbStudioWm, DialogsBelongToTheMainWindowAndWindowsReopenWhereTheyWere)
{
    const std::string title = "Show - KOV Vantor Studio";
    std::pair<int, int> mainAt, prefsAt;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Start();
        const Window main = Find(title);
        ASSERT_NE(main, 0u);
        std::system(("xdotool windowactivate --sync " + std::to_string(main) +
                     " >/dev/null 2>&1")
                        .c_str());
        std::this_thread::sleep_for(300ms);
        const auto at = ClientOrigin(main);
        if (start == 1)
            mainAt = at;
        else
            EXPECT_EQ(at, mainAt) << "the main window opens where it was";
        EXPECT_EQ(Cardinals(main, A("_NET_WM_WINDOW_TYPE"), XA_ATOM),
                  std::vector<unsigned long>{A("_NET_WM_WINDOW_TYPE_NORMAL")});
        // Ctrl+P: the project options, a dialog of the main window; Escape closes it.
        std::system("xdotool key ctrl+p");
        const Window box = Find("Project Options");
        ASSERT_NE(box, 0u) << "the project options";
        Shot(start == 1 ? "wm_project_options" : "wm_project_options2");
        ExpectDialogOf(box, main, false);
        std::system(("xdotool windowactivate --sync " + std::to_string(box) +
                     " key Escape >/dev/null 2>&1")
                        .c_str());
        ASSERT_TRUE(Gone("Project Options"));
        // Shift+Ctrl+P: the preferences.
        std::system(("xdotool windowactivate --sync " + std::to_string(main) +
                     " key shift+ctrl+p >/dev/null 2>&1")
                        .c_str());
        const Window prefs = Find("Preferences");
        ASSERT_NE(prefs, 0u);
        std::this_thread::sleep_for(300ms);
        ExpectDialogOf(prefs, main, true);
        const auto p = ClientOrigin(prefs);
        if (start == 1)
            prefsAt = p;
        else
            EXPECT_EQ(p, prefsAt) << "the preferences open where they were";
        Shot(start == 1 ? "wm_preferences" : "wm_preferences2");
        std::system(("xdotool windowactivate --sync " + std::to_string(prefs) +
                     " key Escape >/dev/null 2>&1")
                        .c_str());
        ASSERT_TRUE(Gone("Preferences"));
        // Closed as a window manager closes it: the placement is stored.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = main;
        e.xclient.message_type = A("WM_PROTOCOLS");
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(A("WM_DELETE_WINDOW"));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(D, main, False, NoEventMask, &e);
        XFlush(D);
        int status = -1;
        for (int i = 0; i < 200 && status < 0; ++i) {
            int s = 0;
            if (waitpid(Pid, &s, WNOHANG) == Pid)
                status = WIFEXITED(s) ? WEXITSTATUS(s) : 128;
            else
                std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(status, 0);
        Pid = 0;
    }
}

// Ctrl+N: the new project's name field shows the focus and takes the typing at once, no click
// needed; Return confirms, and the title names the new project.
TEST_F(XvfbStudioWm, TheFocusedFieldOfANewDialogTakesTheKeys)
{
    Start();
    const Window main = Find("Show - KOV Vantor Studio");
    ASSERT_NE(main, 0u);
    std::system(("xdotool windowactivate --sync " + std::to_string(main) +
                 " key ctrl+n >/dev/null 2>&1")
                    .c_str());
    // The dialog is up when its window shows, however loaded the machine.
    ASSERT_NE(Find("New Project"), 0u) << "Ctrl+N opened no New Project dialog";
    Shot("wm_new_project");
    std::system("xdotool type --delay 30 Holiday; xdotool key Return");
    EXPECT_NE(Find("Holiday - KOV Vantor Studio"), 0u) << "the typed name";
}

// Letters the keyboard's layout lacks, typed by xdotool at its default 12 ms into the text box of
// the objects editor's Properties tab: xdotool maps a spare key to each letter for its press and
// maps it at once to the next, while the editor lays out every letter anew and reads the
// presses late. The saved title holds each letter as typed.
TEST_F(XvfbStudioWm, LettersTypedThroughASpareKeyReachTheSavedTitle)
{
    std::ofstream(Dir.Path() / "Title.kov")
        << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
           "minorversion=34\ntype=save\nopt_scr_width=1920\nopt_scr_height=1080\n[Slide1]\n"
           "bstyle=1\nobject Container:Root\n  object Title:Text\n"
           "    GUID={2A4BD8BD-2420-42A5-9F06-4EBA6924BE95}\n    Text=Title\n"
           "    TextColor=255,255,255\n    FontName=Arial\n    object KeyPoint1:KeyPoint\n"
           "      Origin=SlideBegin\n      Opacity=100\n      ScaleX=15\n      ScaleY=15\n"
           "    end\n  end\nend\n[Slide2]\nbstyle=1\n[times]\nopt_slidescount=2\n"
           "opt_synchpos1=5000\nopt_synchpos2=10000\n";
    Start("Title.kov");
    const Window main = Find("Title - KOV Vantor Studio");
    ASSERT_NE(main, 0u);
    std::system(("xdotool windowactivate --sync " + std::to_string(main) + " >/dev/null 2>&1")
                    .c_str());
    const auto [x, y] = ClientOrigin(main);
    auto click = [x = x, y = y](int cx, int cy) {
        std::system(("xdotool mousemove " + std::to_string(x + cx) + " " +
                     std::to_string(y + cy) + " click 1")
                        .c_str());
        std::this_thread::sleep_for(500ms);
    };
    // Slide > Objects and Animation... (Ctrl+B) on slide 1: its only object, the title, is
    // selected; the Properties tab shows its text box.
    std::system("xdotool key ctrl+b");
    ASSERT_NE(Find("Title - KOV Vantor Studio - Slide 1 of 2"), 0u);
    std::this_thread::sleep_for(1s);
    click(1055, 71);
    click(1127, 407);
    std::system("xdotool key ctrl+a");
    const std::string typed =
        "Herbst über Søby – Ελληνικά 日本 Ελληνικά–øüΑλφάβητοøΩμέγα–üψχφυτσρπξνμλκ";
    ASSERT_EQ(std::system(("xdotool type '" + typed + "'").c_str()), 0);
    Shot("wm_typed_title");
    // Saved (Ctrl+S) once the last letter is in: the title's line holds them all.
    const std::string want = "Text=" + typed;
    std::string line;
    for (int i = 0; i < 40 && line != want; ++i) {
        std::this_thread::sleep_for(250ms);
        std::system("xdotool key ctrl+s");
        std::this_thread::sleep_for(250ms);
        std::ifstream in(Dir.Path() / "Title.kov");
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();  // the project file's lines end in CR LF
            const size_t at = l.find("Text=");
            if (at != std::string::npos && l.find_first_not_of(' ') == at)
                line = l.substr(at);
        }
    }
    EXPECT_EQ(line, want);
}

// The program's message boxes are dialogs of the window they stand over and carry the program's
// name: the overwrite question of Save As (over the file dialog) and the save question when the
// changed project's window is closed (over the main window).
TEST_F(XvfbStudioWm, MessageBoxesAreDialogsNamedAfterTheProgram)
{
    const std::string program = "KOV Vantor Studio";
    Start();
    const Window main = Find("Show - " + program);
    ASSERT_NE(main, 0u);
    std::system(("xdotool windowactivate --sync " + std::to_string(main) +
                 " key shift+ctrl+s >/dev/null 2>&1")
                    .c_str());
    const Window saveAs = Find("Save As");
    ASSERT_NE(saveAs, 0u);
    std::this_thread::sleep_for(500ms);
    // The project's own name, which is there: the overwrite question.
    std::system("xdotool key ctrl+a; xdotool type --delay 30 Show; xdotool key Return");
    Window box = Find(program);
    Shot("wm_overwrite_question");
    ASSERT_NE(box, 0u) << "the overwrite question, named after the program";
    ExpectDialogOf(box, saveAs, false);
    std::system(("xdotool windowactivate --sync " + std::to_string(box) +
                 " key Escape >/dev/null 2>&1")
                    .c_str());
    ASSERT_TRUE(Gone(program));
    std::system(("xdotool windowactivate --sync " + std::to_string(saveAs) +
                 " key Escape >/dev/null 2>&1")
                    .c_str());
    ASSERT_TRUE(Gone("Save As"));
    // A blank slide (Ins) makes a change; the window closed as the manager closes it asks to
    // save.
    std::system(("xdotool windowactivate --sync " + std::to_string(main) +
                 " key Insert >/dev/null 2>&1")
                    .c_str());
    std::this_thread::sleep_for(500ms);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = main;
    e.xclient.message_type = A("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(A("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(D, main, False, NoEventMask, &e);
    XFlush(D);
    box = Find(program);
    Shot("wm_save_question");
    ASSERT_NE(box, 0u) << "the save question";
    ExpectDialogOf(box, main, false);
}

// A click on a control of a window that does not have the focus acts at once, as everywhere on a
// Linux desktop: with another window active, one click on the tool bar's Project Options opens
// them (SDL drops that first click unless told otherwise).
TEST_F(XvfbStudioWm, TheFirstClickIntoAnInactiveWindowActs)
{
    Start();
    const Window main = Find("Show - KOV Vantor Studio");
    ASSERT_NE(main, 0u);
    std::system(("xdotool windowactivate --sync " + std::to_string(main) + " >/dev/null 2>&1")
                    .c_str());
    std::this_thread::sleep_for(500ms);
    const auto [mx, my] = ClientOrigin(main);
    // Another window, away from the tool bar, takes the focus.
    const Window other = XCreateSimpleWindow(D, DefaultRootWindow(D), mx + 500, my + 300, 300,
                                             200, 0, 0, 0xFFFFFF);
    XStoreName(D, other, "Other window");
    XMapRaised(D, other);
    XFlush(D);
    ASSERT_NE(Find("Other window"), 0u);
    std::system(("xdotool windowmove --sync " + std::to_string(other) + " " +
                 std::to_string(mx + 500) + " " + std::to_string(my + 300) +
                 " windowactivate --sync " + std::to_string(other) + " >/dev/null 2>&1")
                    .c_str());
    std::this_thread::sleep_for(300ms);
    const auto active = Cardinals(DefaultRootWindow(D), A("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    ASSERT_EQ(active, std::vector<unsigned long>{other}) << "the other window has the focus";
    // The tool bar's Project Options button: its middle, below the menu bar.
    std::system(("xdotool mousemove " + std::to_string(mx + 239) + " " + std::to_string(my + 41) +
                 " click 1")
                    .c_str());
    const Window box = Find("Project Options");
    ASSERT_NE(box, 0u) << "the first click was dropped";
    Shot("wm_first_click");
    // The same in a dialog: the other window active again, one click on Cancel closes it.
    std::system(("xdotool windowactivate --sync " + std::to_string(other) + " >/dev/null 2>&1")
                    .c_str());
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(Cardinals(DefaultRootWindow(D), A("_NET_ACTIVE_WINDOW"), XA_WINDOW),
              std::vector<unsigned long>{other});
    const auto [bx, by] = ClientOrigin(box);
    XWindowAttributes a{};
    XGetWindowAttributes(D, box, &a);
    // Cancel: the right one of the two buttons at the dialog's bottom right.
    std::system(("xdotool mousemove " + std::to_string(bx + a.width - 53) + " " +
                 std::to_string(by + a.height - 28) + " click 1")
                    .c_str());
    EXPECT_TRUE(Gone("Project Options")) << "the dialog's first click was dropped";
    XDestroyWindow(D, other);
    XFlush(D);
}

// The preview pane shows a magenta slide of a portrait show, so the picture takes the pane's
// whole height. Re-sized and maximised as a window manager does it, the window keeps the picture
// in the pane: the band of the menu and tool bar (Preview and Publish at its right end) holds no
// magenta, and the pane holds the picture, a tall one.
TEST_F(XvfbStudioWm, ThePreviewStaysInItsPaneWhenTheWindowManagerResizesTheWindow)
{
    constexpr unsigned long kMagenta = 0xFF00FF;  // the same in RGB and BGR
    std::ofstream(Dir.Path() / "Magenta.kov")
        << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
           "minorversion=34\ntype=save\nopt_scr_width=900\nopt_scr_height=1600\n[Slide1]\n"
           "bstyle=1\nbcolor="
        << kMagenta << "\n[times]\nopt_slidescount=1\nopt_synchpos1=3000\n";
    Start("Magenta.kov");
    const Window main = Find("Magenta - KOV Vantor Studio");
    ASSERT_NE(main, 0u);
    // The menu bar and the tool bar take the client area's first rows, this many at least (the
    // Publish button reaches this far down).
    constexpr int kToolBarBottom = 50;
    struct TCase {
        const char* name;
        bool maximise;
    } cases[] = {{"resized", false}, {"maximised", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        XEvent e{};
        if (c.maximise) {
            e.xclient.type = ClientMessage;
            e.xclient.window = main;
            e.xclient.message_type = A("_NET_WM_STATE");
            e.xclient.format = 32;
            e.xclient.data.l[0] = 1;  // add
            e.xclient.data.l[1] = long(A("_NET_WM_STATE_MAXIMIZED_VERT"));
            e.xclient.data.l[2] = long(A("_NET_WM_STATE_MAXIMIZED_HORZ"));
            e.xclient.data.l[3] = 1;
            XSendEvent(D, DefaultRootWindow(D), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XFlush(D);
        } else {
            // Openbox may have maximised it: made normal first, then given a size.
            e.xclient.type = ClientMessage;
            e.xclient.window = main;
            e.xclient.message_type = A("_NET_WM_STATE");
            e.xclient.format = 32;
            e.xclient.data.l[0] = 0;  // remove
            e.xclient.data.l[1] = long(A("_NET_WM_STATE_MAXIMIZED_VERT"));
            e.xclient.data.l[2] = long(A("_NET_WM_STATE_MAXIMIZED_HORZ"));
            e.xclient.data.l[3] = 1;
            XSendEvent(D, DefaultRootWindow(D), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XFlush(D);
            std::this_thread::sleep_for(300ms);
            std::system(("xdotool windowsize --sync " + std::to_string(main) +
                         " 1000 700 >/dev/null 2>&1")
                            .c_str());
        }
        // The picture of the re-sized window: the top band, and the magenta's bounds in the
        // window's right two thirds (the pane; the slide list's thumbnail is at the left).
        // Read until two reads half a second apart agree: the window paints after the re-size.
        int top = -1, left = 0, right = 0, bottom = 0, bandHits = 0, height = 0;
        bool centre = false;
        std::array<int, 6> last{};
        for (int attempt = 0; attempt < 60; ++attempt) {
            std::this_thread::sleep_for(500ms);
            XWindowAttributes a{};
            XGetWindowAttributes(D, main, &a);
            const auto [ox, oy] = ClientOrigin(main);
            XImage* img = XGetImage(D, DefaultRootWindow(D), ox, oy, unsigned(a.width),
                                    unsigned(a.height), AllPlanes, ZPixmap);
            if (!img)
                continue;
            top = -1;
            bandHits = 0;
            left = a.width;
            right = bottom = 0;
            for (int y = 0; y < a.height; ++y)
                for (int x = a.width / 3; x < a.width; ++x)
                    if ((XGetPixel(img, x, y) & 0xFFFFFF) == kMagenta) {
                        if (top < 0)
                            top = y;
                        if (y < kToolBarBottom)
                            ++bandHits;
                        left = std::min(left, x);
                        right = std::max(right, x + 1);
                        bottom = y + 1;
                    }
            centre = top >= 0 && (XGetPixel(img, (left + right) / 2, (top + bottom) / 2) &
                                  0xFFFFFF) == kMagenta;
            XDestroyImage(img);
            height = a.height;
            const std::array<int, 6> now{top, left, right, bottom, bandHits, a.height};
            if (top >= 0 && bottom - top > a.height / 3 && now == last)
                break;
            last = now;
        }
        Shot(c.maximise ? "wm_preview_maximised" : "wm_preview_resized");
        ASSERT_GE(top, 0) << "no magenta preview";
        EXPECT_GT(bottom - top, height / 3) << "the preview's picture, tall";
        EXPECT_GT(right - left, 50);
        EXPECT_TRUE(centre) << "the picture's middle";
        EXPECT_EQ(bandHits, 0) << "the picture over the tool bar; its top at row " << top;
        EXPECT_GE(top, kToolBarBottom);
    }
}

}  // namespace
}  // namespace kov
