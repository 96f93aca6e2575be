// KovVantorStudio's media in its editors, on a real X server with a window manager (openbox,
// started by the case), the program started as a user starts it and driven from outside by keys
// and clicks (xdotool); what it shows read from the screen (Xlib):
// - the objects editor (Ctrl+B) shows a video object's picture, the clip's own pixels, in a box
//   of the clip's shape (16:9 on a 4:3 slide); a file that is no video shows the grey plate
//   and the program says why it does not decode;
// - the objects editor's audio strip, shown (Ctrl+T), shows the project's music as a wave, also
//   when the editor opens again with it shown;
// - the sound library of the project options' Music page lists every shipped sound with its
//   name and its duration, the Effects group its three, and a click below the rows chooses
//   nothing (Add stays as it was) while a click on a row enables Add.
// Runs only where the test command set KOV_XVFB_TEST (the CTest case Xvfb.EditorMedia); every
// wait polls with a time limit. Screenshots land in $KOV_SCREENSHOT_DIR when set.
#include "KovTest.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kov {
namespace {

using namespace std::chrono_literals;
using TMediaClock = std::chrono::steady_clock;

int IgnoreMediaXErrors(Display*, XErrorEvent*)
{
    return 0;  // a window gone between two requests only means "not that one"
}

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

int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// The bounds of the pixels of one colour (within a tolerance per channel) in a picture.
struct TColourBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom past the last pixel
    int64_t Count = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

TColourBox FindColour(XImage* image, unsigned long rgb, int tolerance)
{
    TColourBox b{image->width, image->height, 0, 0, 0};
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), bl = int(rgb & 0xFF);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            if (std::abs(int(p >> 16 & 0xFF) - r) > tolerance ||
                std::abs(int(p >> 8 & 0xFF) - g) > tolerance ||
                std::abs(int(p & 0xFF) - bl) > tolerance)
                continue;
            b.Left = std::min(b.Left, x);
            b.Top = std::min(b.Top, y);
            b.Right = std::max(b.Right, x + 1);
            b.Bottom = std::max(b.Bottom, y + 1);
            ++b.Count;
        }
    if (!b.Count)
        b = {};
    return b;
}

class XvfbEditorMedia : public testing::Test {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        if (Shell("command -v openbox >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "openbox is not installed (Debian package openbox)";
        D = XOpenDisplay(nullptr);
        ASSERT_NE(D, nullptr);
        XSetErrorHandler(&IgnoreMediaXErrors);
        const std::string root = Dir.Path().string();
        for (const char* sub : {"/config", "/data", "/cache", "/home"})
            std::filesystem::create_directories(root + sub);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        WindowManager = Spawn({"openbox", "--sm-disable"}, "openbox.log");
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
    // Starts a program found on the path (or by its path), its output going to log.
    pid_t Spawn(std::vector<std::string> args, const std::string& log)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        const std::string path = (Dir.Path() / log).string();
        posix_spawn_file_actions_addopen(&files, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }
    // A one-slide show of width x height whose slide holds one video object on file (none
    // when file is empty).
    // With music, the show's sound track plays that file from its start.
    void WriteShow(const std::string& name, int width, int height, const std::string& file,
                   const std::string& music = {})
    {
        const std::string track =
            music.empty() ? std::string()
                          : "object Music:Music\n  object Track0:TMusicTrack\n"
                            "    object Item0:TMusicItem\n"
                            "      GUID={5A3E0000-0000-4000-8000-0000000000B1}\n"
                            "      FileName=" + music + "\n      Duration=10000\n    end\n"
                            "  end\nend\n";
        if (file.empty()) {
            std::ofstream(Dir.Path() / (name + ".kov"))
                << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                   "minorversion=34\ntype=save\nopt_scr_width="
                << width << "\nopt_scr_height=" << height << "\n" << track
                << "[Slide1]\nbstyle=1\nbcolor=0\n[times]\nopt_slidescount=1\n"
                   "opt_synchpos1=4000\n";
            return;
        }
        std::ofstream(Dir.Path() / (name + ".kov"))
            << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width="
            << width << "\nopt_scr_height=" << height << "\n" << track
            << "[Slide1]\nbstyle=1\nbcolor=0\nobject Container:Root\n"
               "  object Clip:Video\n    GUID={5A3E0000-0000-4000-8000-0000000000A1}\n"
               "    FileName="
            << file
            << "\n    Duration=4000\n  end\nend\n[times]\nopt_slidescount=1\n"
               "opt_synchpos1=4000\n";
    }
    // Starts the studio on the show and waits for its main window, active.
    Window StartOn(const std::string& name)
    {
        Studio = Spawn({KOV_STUDIO_EXE, (Dir.Path() / (name + ".kov")).string()}, "studio.log");
        if (Studio <= 0)
            return 0;
        const std::string id = WindowNamed("^" + name + " - KOV Vantor Studio$", 60s);
        if (id.empty())
            return 0;
        const Window w = Window(std::stoul(id));
        Shell("xdotool windowactivate --sync " + id + " >/dev/null 2>&1");
        // The window manager may still be placing and maximizing it: wait until its size holds
        // for three reads, so what follows is laid out for the size it keeps.
        int same = 0, width = -1, height = -1;
        for (int i = 0; i < 40 && same < 3; ++i) {
            std::this_thread::sleep_for(250ms);
            XWindowAttributes a{};
            XGetWindowAttributes(D, w, &a);
            same = a.width == width && a.height == height ? same + 1 : 0;
            width = a.width;
            height = a.height;
        }
        return w;
    }
    // The id of the first visible window whose name matches, polled until limit. (A search that
    // meets a window closing under it ends with an X error, so one --sync search is not enough.)
    static std::string WindowNamed(const std::string& pattern, std::chrono::seconds limit)
    {
        const auto until = TMediaClock::now() + limit;
        for (;;) {
            std::string id = FirstLineOf("xdotool search --onlyvisible --name '" + pattern + "'");
            if (!id.empty() || TMediaClock::now() >= until)
                return id;
            std::this_thread::sleep_for(200ms);
        }
    }
    // The client area's top-left corner on the screen.
    std::pair<int, int> ClientOrigin(Window w)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(D, w, DefaultRootWindow(D), 0, 0, &x, &y, &child);
        return {x, y};
    }
    // The screen's pixels of a rectangle.
    XImage* GrabRect(int x, int y, int w, int h)
    {
        return XGetImage(D, DefaultRootWindow(D), x, y, unsigned(w), unsigned(h), AllPlanes,
                         ZPixmap);
    }
    // The runs of rows of a screen rectangle that hold text (light pixels): one a line of text.
    int TextLines(int x, int y, int w, int h)
    {
        XImage* image = GrabRect(x, y, w, h);
        if (!image)
            return -1;
        int lines = 0;
        bool inLine = false;
        for (int row = 0; row < h; ++row) {
            int light = 0;
            for (int col = 0; col < w; ++col) {
                const unsigned long p = XGetPixel(image, col, row);
                if ((p >> 16 & 0xFF) > 170 && (p >> 8 & 0xFF) > 170 && (p & 0xFF) > 170)
                    ++light;
            }
            if (light >= 2 && !inLine)
                ++lines;
            inLine = light >= 2;
        }
        XDestroyImage(image);
        return lines;
    }
    // The pixels of a screen rectangle, to compare.
    std::vector<unsigned long> Pixels(int x, int y, int w, int h)
    {
        std::vector<unsigned long> v;
        if (XImage* image = GrabRect(x, y, w, h)) {
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col)
                    v.push_back(XGetPixel(image, col, row));
            XDestroyImage(image);
        }
        return v;
    }
    void ClickAt(int x, int y)
    {
        Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
            " >/dev/null 2>&1");
        std::this_thread::sleep_for(300ms);
        Shell("xdotool click 1 >/dev/null 2>&1");
        std::this_thread::sleep_for(800ms);
    }
    // The window's client area as it is on the screen now.
    XImage* Grab(Window w)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(D, w, &a))
            return nullptr;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(D, w, DefaultRootWindow(D), 0, 0, &x, &y, &child);
        return XGetImage(D, DefaultRootWindow(D), x, y, unsigned(a.width), unsigned(a.height),
                         AllPlanes, ZPixmap);
    }
    // Polls the window until the colour covers at least minCount pixels and its box has stayed
    // the same for three reads (most of a second: a busy machine repaints late); the last box
    // found.
    TColourBox WaitForColour(Window w, unsigned long rgb, int tolerance, int64_t minCount,
                             std::chrono::seconds limit)
    {
        TColourBox last{}, now{};
        int same = 0;
        const auto until = TMediaClock::now() + limit;
        while (TMediaClock::now() < until) {
            if (XImage* image = Grab(w)) {
                now = FindColour(image, rgb, tolerance);
                XDestroyImage(image);
            }
            const bool held = now.Left == last.Left && now.Top == last.Top &&
                              now.Right == last.Right && now.Bottom == last.Bottom;
            same = held ? same + 1 : 0;
            if (now.Count >= minCount && same >= 2)
                return now;
            last = now;
            std::this_thread::sleep_for(300ms);
        }
        return now;
    }
    std::string StudioLog()
    {
        std::ifstream in(Dir.Path() / "studio.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Shot(const std::string& name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            Shell("import -silent -window root " + std::string(dir) + "/" + name + ".png");
    }

    test::TTempFolder Dir;
    Display* D = nullptr;
    pid_t WindowManager = 0, Studio = 0;
};

// The clip: 640 x 360 of one colour that nothing else of the window has, as a camera's H.264.
constexpr unsigned long kClipColour = 0xC83CA0;  // red 200, green 60, blue 160
// The letters of the plate of a video that does not decode.
constexpr unsigned long kPlateText = 0xE6E6E6;

TEST_F(XvfbEditorMedia, TheObjectsEditorShowsAVideosPictureInTheClipsShape)
{
    if (Shell("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg)";
    const std::string clip = (Dir.Path() / "clip.mp4").string();
    ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i color=c=0xC83CA0:size=640x360:rate=25:"
                  "duration=4 -c:v libx264 -pix_fmt yuv420p '" + clip + "'"),
              0);
    // A 4:3 show: a box of the slide's shape would not tell the clip's.
    WriteShow("Clip", 1024, 768, "clip.mp4");
    const Window main = StartOn("Clip");
    ASSERT_NE(main, 0u) << "no main window";
    Shell("xdotool key ctrl+b");
    // The editor's view shows the clip: its colour over a box of 16:9.
    const TColourBox box = WaitForColour(main, kClipColour, 24, 20000, 30s);
    Shot("editor-video");
    ASSERT_GE(box.Count, 20000) << "no picture of the clip in the objects editor";
    const double aspect = double(box.Width()) / box.Height();
    EXPECT_NEAR(aspect, 16.0 / 9.0, 0.05) << box.Width() << " x " << box.Height();
    // Filled: the clip's pixels, not an outline of its colour.
    EXPECT_GE(box.Count, int64_t(box.Width()) * box.Height() * 9 / 10);
    EXPECT_EQ(StudioLog().find("does not decode"), std::string::npos) << StudioLog();
}

TEST_F(XvfbEditorMedia, AVideoThatDoesNotDecodeShowsThePlateAndWhy)
{
    std::ofstream(Dir.Path() / "broken.mp4") << std::string(4096, 'x');
    WriteShow("Broken", 1024, 768, "broken.mp4");
    const Window main = StartOn("Broken");
    ASSERT_NE(main, 0u) << "no main window";
    Shell("xdotool key ctrl+b");
    // The plate's light letters ("Video load error:" over the file's name) on the slide.
    const TColourBox letters = WaitForColour(main, kPlateText, 2, 3000, 30s);
    Shot("editor-video-broken");
    ASSERT_GE(letters.Count, 3000) << "no plate in the objects editor";
    EXPECT_GT(letters.Width(), letters.Height()) << "two lines of text";
    const std::string log = StudioLog();
    EXPECT_NE(log.find("broken.mp4\" does not decode (no video decoder takes it)"),
              std::string::npos)
        << log;
}

// Project Options (Ctrl+P), Music, Sound library: the popup lists the shipped sounds (the places
// below are the dialog's layout, measured from its client area).
TEST_F(XvfbEditorMedia, TheSoundLibraryListsEverySoundWithItsNameAndDuration)
{
    WriteShow("Sounds", 1024, 768, "");
    const Window main = StartOn("Sounds");
    ASSERT_NE(main, 0u) << "no main window";
    Shell("xdotool key ctrl+p");
    const std::string id =
        WindowNamed("^Project Options$", 30s);
    ASSERT_FALSE(id.empty()) << "no project options";
    std::this_thread::sleep_for(500ms);
    const auto origin = ClientOrigin(Window(std::stoul(id)));
    const int cx = origin.first, cy = origin.second;  // lambdas below capture them (clang 14)
    ClickAt(cx + 33, cy + 58);    // the Music page
    ClickAt(cx + 543, cy + 26);   // its Sound library button
    // The sound list right of the groups: names from x 585, durations from x 820, rows from
    // y 40 down to the player's line.
    const auto names = [&] { return TextLines(cx + 585, cy + 40, 180, 200); };
    const auto durations = [&] { return TextLines(cx + 820, cy + 40, 90, 200); };
    int shown = 0;
    for (int i = 0; i < 30 && (shown = names()) < 5; ++i)
        std::this_thread::sleep_for(200ms);
    Shot("sound-library-all");
    EXPECT_EQ(shown, 5) << "Chime, Whoosh, Click, Calm Pad and Pulse";
    EXPECT_EQ(durations(), 5);
    ClickAt(cx + 525, cy + 76);   // the Effects group
    Shot("sound-library-effects");
    EXPECT_EQ(names(), 3) << "Chime, Whoosh and Click";
    EXPECT_EQ(durations(), 3);
    // Add, as it is with no sound chosen; a click below the rows leaves it so, one on a row
    // enables it.
    const auto add = [&] { return Pixels(cx + 740, cy + 258, 70, 14); };
    const std::vector<unsigned long> before = add();
    ClickAt(cx + 690, cy + 190);
    EXPECT_EQ(add(), before) << "a click on no sound enabled Add";
    ClickAt(cx + 650, cy + 52);
    Shot("sound-library-chosen");
    EXPECT_NE(add(), before) << "a click on Chime did not enable Add";
}

// The audio strip under the objects editor's timeline: Ctrl+T shows it with the music's wave
// (its line colour); closed and opened again, the editor shows it at once with the wave (it
// opened empty until hidden and shown again).
TEST_F(XvfbEditorMedia, TheAudioStripShowsTheMusicsWaveEachTimeTheEditorOpens)
{
    if (Shell("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg)";
    ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=10 -b:a 128k '" +
                    (Dir.Path() / "music.mp3").string() + "'"),
              0);
    // An object on the slide, so the editor opens with the tree (and its keys) focused.
    ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i color=c=black:size=320x180:rate=25:"
                    "duration=1 -c:v libx264 -pix_fmt yuv420p '" +
                    (Dir.Path() / "clip.mp4").string() + "'"),
              0);
    WriteShow("Strip", 1024, 768, "clip.mp4", "music.mp3");
    const Window main = StartOn("Strip");
    ASSERT_NE(main, 0u) << "no main window";
    constexpr unsigned long kWave = 0x59BE87;
    Shell("xdotool key ctrl+b");
    std::this_thread::sleep_for(3s);
    Shell("xdotool key ctrl+t");
    TColourBox wave = WaitForColour(main, kWave, 3, 300, 20s);
    Shot("strip-shown");
    EXPECT_GE(wave.Count, 300) << "no wave in the strip";
    EXPECT_GT(wave.Width(), 300);
    // Closed (its Close button at the top bar's right end) and opened again.
    XWindowAttributes a{};
    XGetWindowAttributes(D, main, &a);
    const auto [cx, cy] = ClientOrigin(main);
    ClickAt(cx + a.width - 47, cy + 41);
    std::this_thread::sleep_for(2s);
    Shell("xdotool key ctrl+b");
    wave = WaitForColour(main, kWave, 3, 300, 20s);
    Shot("strip-reopened");
    EXPECT_GE(wave.Count, 300) << "the strip opened empty";
    EXPECT_GT(wave.Width(), 300);
}

}  // namespace
}  // namespace kov
