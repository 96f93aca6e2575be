// KovViewerX in a window on a real X server (RunOnXvfb.sh): it plays a show whose slides appear on
// screenshots as time goes by, Right moves on, a typed password opens, F1 on a paused show
// shows the help, Esc ends with 0 and Enter with "-startup" with 1, a screen-saver run plays
// in the screen saver's window, a show published by KovVantorStudio plays when run bare; on
// two Xinerama heads "-display 2" plays on the second; from the start to the first slide the
// screen shows nothing but black. Keys come from xdotool, screenshots from
// ImageMagick's import. Runs only where the test command set KOV_XVFB_TEST (the CTest cases
// Xvfb.PlayerWindow and Xvfb.PlayerXinerama); every wait polls with a time limit.
#include "KovTest.h"
#include "ShowFixtures.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kov {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// A show of three solid slides without transitions: red for redMs, then green for 20 s, then
// blue for 20 s. It plays full screen in 4:3, the shape of the test screens (no bars), and goes
// on while its window is not the active one. Cases that only need the show seen keep it red
// long enough for a loaded machine.
test::TShowFixture SolidShow(const std::filesystem::path& dir, int32_t redMs = 60000)
{
    test::TShowFixture fx(dir);
    fx.Size(640, 480).Solid(kRed, redMs).Solid(kGreen, 20000).Solid(kBlue, 20000);
    fx.MainLine("opt_pausewheninactive=0");
    return fx;
}

struct TShot {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    // 0xRRGGBB; 0xFFFFFFFF outside the picture.
    uint32_t At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= Width || y >= Height)
            return 0xFFFFFFFF;
        const uint8_t* p = &Rgb[(size_t(y) * Width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

bool Near(uint32_t got, uint32_t want)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

class XvfbPlayer : public testing::Test {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
    }
    void TearDown() override
    {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }

    // Starts the player on the show (a plain project) with the extra arguments.
    void Start(const std::filesystem::path& show, std::vector<std::string> args = {},
               const std::string& environment = {})
    {
        args.insert(args.begin(), {"-filename", show.string()});
        Spawn(KOV_VIEWER_EXE, std::move(args), environment);
    }
    // Starts program with the arguments, its output going to player.log.
    void Spawn(const std::string& program, std::vector<std::string> args,
               const std::string& environment = {})
    {
        args.insert(args.begin(), program);
        std::vector<char*> env(environ, environ + std::distance(environ, EnvEnd()));
        std::string extra = environment;
        if (!extra.empty())
            env.push_back(extra.data());
        env.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        const std::string log = (Dir.Path() / "player.log").string();
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        ASSERT_EQ(posix_spawn(&Pid, program.c_str(), &files, nullptr, argv.data(), env.data()),
                  0);
        posix_spawn_file_actions_destroy(&files);
    }
    static char** EnvEnd()
    {
        char** e = environ;
        while (*e)
            ++e;
        return e;
    }
    std::string PlayerOutput()
    {
        std::ifstream in(Dir.Path() / "player.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The player's exit code once it ended within the limit; none otherwise.
    std::optional<int> WaitExit(std::chrono::milliseconds limit = 15s)
    {
        const auto until = TClock::now() + limit;
        while (TClock::now() < until) {
            int status = 0;
            const pid_t r = waitpid(Pid, &status, WNOHANG);
            if (r == Pid) {
                Pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    static int Run(const std::string& command) { return std::system(command.c_str()); }
    TShot Screenshot()
    {
        TShot shot;
        const std::string file = (Dir.Path() / "shot.ppm").string();
        if (Run("import -silent -window root -depth 8 ppm:'" + file + "'") != 0)
            return shot;
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int maxValue = 0;
        in >> magic >> shot.Width >> shot.Height >> maxValue;
        in.get();
        if (magic != "P6" || maxValue != 255)
            return {};
        shot.Rgb.assign(std::istreambuf_iterator<char>(in), {});
        if (shot.Rgb.size() < size_t(shot.Width) * shot.Height * 3)
            return {};
        return shot;
    }
    // Takes screenshots until the pixel (x, y) has the colour; false when the limit passed.
    bool WaitForColour(int x, int y, uint32_t colour, std::chrono::milliseconds limit = 20s)
    {
        const auto until = TClock::now() + limit;
        do {
            Last = Screenshot();
            if (Near(Last.At(x, y), colour))
                return true;
            std::this_thread::sleep_for(50ms);
        } while (TClock::now() < until);
        return false;
    }
    // Gives the player's window (by its caption) the keyboard (there is no window manager to do
    // it), once it is mapped: focus on a window not yet viewable fails.
    void FocusPlayer(const std::string& caption = "KOV Vantor Player")
    {
        ASSERT_EQ(Run("timeout 20 xdotool search --sync --onlyvisible --name '" + caption +
                      "' windowfocus --sync"),
                  0);
    }
    std::string Colour() const
    {
        char text[16];
        std::snprintf(text, sizeof text, "%06X", Last.At(Last.Width / 2, Last.Height / 2));
        return text;
    }

    test::TTempFolder Dir;
    pid_t Pid = -1;
    TShot Last;
};

TEST_F(XvfbPlayer, PlaysTheShowRightMovesOnAndEscEndsWithZero)
{
    auto fx = SolidShow(Dir.Path(), 4000);
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "solid.kov");
    Start(show);
    ASSERT_TRUE(WaitForColour(160, 120, kRed)) << "first slide: " << Colour() << "\n"
                                               << PlayerOutput();
    EXPECT_TRUE(Near(Last.At(2, 2), kRed)) << "full screen";
    EXPECT_TRUE(Near(Last.At(317, 237), kRed));
    ASSERT_TRUE(WaitForColour(160, 120, kGreen, 20s)) << "at 4 s the second: " << Colour();
    // Blue would come by itself only at 24 s of show time.
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Right"), 0);
    EXPECT_TRUE(WaitForColour(160, 120, kBlue, 8s)) << "Right: " << Colour();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << PlayerOutput();
}

// From the player's start to its first slide the screen is sampled as fast as the server gives
// pictures: the window, when it maps, shows black (the stage) or the slide, never the forms'
// white.
TEST_F(XvfbPlayer, TheStartShowsOnlyBlackBeforeTheFirstSlide)
{
    auto fx = SolidShow(Dir.Path());
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "solid.kov");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    Start(show);
    const std::pair<int, int> points[] = {{160, 120}, {2, 2}, {317, 237}, {40, 200}, {280, 30}};
    std::vector<uint32_t> strange;
    int samples = 0;
    bool reached = false;
    const auto until = TClock::now() + 30s;
    while (!reached && TClock::now() < until) {
        XImage* image = XGetImage(display, root, 0, 0, 320, 240, AllPlanes, ZPixmap);
        if (!image)
            break;
        ++samples;
        for (const auto& [x, y] : points) {
            const uint32_t pixel = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
            if (!Near(pixel, 0) && !Near(pixel, kRed) && strange.size() < 8)
                strange.push_back(pixel);
        }
        reached = Near(uint32_t(XGetPixel(image, 160, 120)) & 0xFFFFFF, kRed);
        XDestroyImage(image);
        std::this_thread::sleep_for(2ms);
    }
    XCloseDisplay(display);
    ASSERT_TRUE(reached) << PlayerOutput();
    std::string colours;
    for (uint32_t c : strange) {
        char text[16];
        std::snprintf(text, sizeof text, " %06X", c);
        colours += text;
    }
    EXPECT_TRUE(strange.empty()) << "seen before the first slide:" << colours << " ("
                                 << samples << " samples)";
}

TEST_F(XvfbPlayer, SigtermEndsThePlayerAtOnce)
{
    auto fx = SolidShow(Dir.Path(), 4000);
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "solid.kov");
    Start(show);
    ASSERT_TRUE(WaitForColour(160, 120, kRed)) << "first slide: " << Colour() << "\n"
                                               << PlayerOutput();
    kill(Pid, SIGTERM);
    EXPECT_EQ(WaitExit(2s), std::optional<int>(128 + SIGTERM)) << PlayerOutput();
}

// A red slide turning over (the "flip" transition, 1 s) into a slide with a video clip
// (testsrc, 320 x 240, as long as the slide); the player closes at the show's end. Halfway
// through the turn the drawer waits for the clip's first frame, whose worker writes its planes
// under the renderer lock that the window's paint holds too. VideoShow makes the clip and the
// fixture; FlipIntoTheVideo puts the flip into the written show's catalogue and turns the
// video slide's dissolve into it.
void FlipIntoTheVideo(const std::filesystem::path& show)
{
    std::ifstream in(show, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    in.close();
    const std::string catalogue = "  object dissolve:dissolve\r\n";
    const size_t entry = text.find(catalogue);
    ASSERT_NE(entry, std::string::npos);
    text.insert(entry, "  object flip:flip\r\n    stdidx=12\r\n    direction=1000\r\n  end\r\n");
    const size_t at = text.find("ref=dissolve");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "ref=flip");
    std::ofstream(show, std::ios::binary | std::ios::trunc) << text;
}

test::TShowFixture VideoShow(const std::filesystem::path& dir, int32_t videoMs, std::string& error)
{
    test::TShowFixture fx(dir);
    std::filesystem::create_directories(dir);
    const std::string clip = (dir / "clip.mp4").string();
    const std::string log = (dir / "ffmpeg.txt").string();
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", videoMs / 1000.0);
    if (std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                     "testsrc=size=320x240:rate=25:duration=" + std::string(seconds) +
                     " -c:v libx264 -pix_fmt yuv420p '" + clip + "' >'" + log + "' 2>&1")
                        .c_str()) != 0)
        error = "ffmpeg could not make the clip";
    fx.Size(640, 480).Solid(kRed, 1500).Dissolve(1000).Solid(0, videoMs);
    fx.Line("object Container:Root").Line(" object Clip:Video").Line("  FileName=clip.mp4");
    fx.Line("  FitMode=Cover").Line("  Duration=" + std::to_string(videoMs));
    fx.Line(" end").Line("end");
    fx.Repeat("close").MainLine("opt_pausewheninactive=0");
    return fx;
}

// The video slide of a show played in a window: the show goes on through it to its end, where
// the player closes with 0.
TEST_F(XvfbPlayer, AVideoSlidePlaysThroughAndTheShowEnds)
{
    std::string error;
    auto fx = VideoShow(Dir.Path(), 4000, error);
    ASSERT_TRUE(error.empty()) << error;
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "video.kov");
    FlipIntoTheVideo(show);
    Start(show);
    ASSERT_TRUE(WaitForColour(160, 120, kRed)) << "first slide: " << Colour() << "\n"
                                               << PlayerOutput();
    // The clip shows (neither the red slide nor the black stage), then the player closes.
    bool clipSeen = false;
    std::optional<int> code;
    const auto until = TClock::now() + 40s;
    while (!code && TClock::now() < until) {
        Last = Screenshot();
        const uint32_t centre = Last.At(160, 120);
        clipSeen = clipSeen || (centre != 0xFFFFFFFF && !Near(centre, kRed) && !Near(centre, 0));
        code = WaitExit(200ms);
    }
    EXPECT_TRUE(clipSeen) << "the clip never showed";
    EXPECT_EQ(code, std::optional<int>(0))
        << "still at " << Colour() << " after 40 s\n" << PlayerOutput();
}

// Esc during the video slide ends the player at once.
TEST_F(XvfbPlayer, EscDuringAVideoSlideEndsThePlayer)
{
    std::string error;
    auto fx = VideoShow(Dir.Path(), 30000, error);
    ASSERT_TRUE(error.empty()) << error;
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "video.kov");
    FlipIntoTheVideo(show);
    Start(show);
    ASSERT_TRUE(WaitForColour(160, 120, kRed)) << "first slide: " << Colour() << "\n"
                                               << PlayerOutput();
    // The dissolve starts at 1.5 s: once the red has gone the clip is on the screen.
    const auto until = TClock::now() + 20s;
    do {
        Last = Screenshot();
        std::this_thread::sleep_for(100ms);
    } while (Near(Last.At(160, 120), kRed) && TClock::now() < until);
    std::this_thread::sleep_for(2s);
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(5s), std::optional<int>(0)) << PlayerOutput();
}

// The sample project, the README's main job, in a window from its start to its end (55 s; the
// player closes when it ends): its video slide at 34 s once stopped the picture for good. A
// suite of its own: the CTest case Xvfb.PlayerSample.
class XvfbPlayerSample : public XvfbPlayer {};

TEST_F(XvfbPlayerSample, PlaysToItsEndInAWindow)
{
    const std::filesystem::path sample =
        std::filesystem::path(KOV_SAMPLE_PROJECT_FOLDER) / "Sample Project.kov";
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    const auto started = TClock::now();
    Start(sample);
    const std::optional<int> code = WaitExit(150s);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(TClock::now() - started).count();
    if (!code)
        Last = Screenshot();
    EXPECT_EQ(code, std::optional<int>(0))
        << "still playing after " << seconds << " s, showing " << Colour() << "\n"
        << PlayerOutput();
    EXPECT_GE(seconds, 50) << "the whole show, not an early end";
}

// A published show is the player followed by the show: run bare, with its project gone, it
// plays the show in its window.
TEST_F(XvfbPlayer, APublishedShowRunBarePlaysWithItsProjectGone)
{
    auto fx = SolidShow(Dir.Path() / "project");
    KOV_SHOW_FIXTURE_OR_SKIP(project, fx, "solid.kov");
    const std::filesystem::path target = Dir.Path() / "out" / "MyShow";
    std::filesystem::create_directories(target.parent_path());
    const std::string quiet = (Dir.Path() / "publish.txt").string();
    const int published = Run("XDG_CONFIG_HOME='" + (Dir.Path() / "config").string() +
                              "' XDG_DATA_HOME='" + (Dir.Path() / "data").string() +
                              "' timeout 120 '" KOV_STUDIO_EXE "' --publish '" + project.string() +
                              "' '" + target.string() + "' </dev/null >'" + quiet + "' 2>&1");
    std::ifstream publishLog(quiet, std::ios::binary);
    ASSERT_EQ(published, 0) << std::string(std::istreambuf_iterator<char>(publishLog), {});
    std::filesystem::remove_all(Dir.Path() / "project");
    Spawn(target.string(), {});
    ASSERT_TRUE(WaitForColour(160, 120, kRed)) << "first slide: " << Colour() << "\n"
                                               << PlayerOutput();
    EXPECT_TRUE(Near(Last.At(2, 2), kRed)) << "full screen";
    FocusPlayer("MyShow");  // a published show's window is named after its program
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << PlayerOutput();
}

TEST_F(XvfbPlayer, ATypedPasswordOpensTheShow)
{
    auto fx = SolidShow(Dir.Path());
    fx.MainLine("opt_usepass=1").MainLine("opt_pass=sesame");
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "locked.kov");
    Start(show);
    ASSERT_EQ(Run("timeout 20 xdotool search --sync --onlyvisible --name 'password' "
                  "windowfocus --sync"),
              0)
        << PlayerOutput();
    ASSERT_EQ(Run("xdotool type --delay 20 sesame && xdotool key Return"), 0);
    EXPECT_TRUE(WaitForColour(160, 120, kRed)) << Colour() << "\n" << PlayerOutput();
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << PlayerOutput();
}

// A paused show takes the help request in (the engine does so in its frame step) and keeps
// drawing the dialog; Esc closes it, the next Esc ends the player.
TEST_F(XvfbPlayer, F1OnAPausedShowOpensTheHelpDialog)
{
    constexpr uint32_t kBox = 0x202020;
    auto fx = SolidShow(Dir.Path());
    fx.HelpDialog("Help", 0xFFFFFF, kBox);
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "help.kov");
    Start(show);
    ASSERT_TRUE(WaitForColour(40, 40, kRed)) << Colour() << "\n" << PlayerOutput();
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key space"), 0);
    ASSERT_EQ(Run("xdotool key F1"), 0);
    EXPECT_TRUE(WaitForColour(40, 40, kBox, 8s)) << "the dialog's box: " << Colour();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_TRUE(WaitForColour(40, 40, kRed, 8s)) << "closed again: " << Colour();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << PlayerOutput();
}

// "/s" plays inside the window the screen-saver daemon names, filling it.
TEST_F(XvfbPlayer, AScreenSaverRunPlaysInsideXscreensaverWindow)
{
    auto fx = SolidShow(Dir.Path());
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "solid.kov");
    pid_t host = -1;
    const char* hostArgs[] = {"xmessage", "-geometry", "200x150+40+30", "-title", "KovHost",
                              "host", nullptr};
    ASSERT_EQ(posix_spawnp(&host, "xmessage", nullptr, nullptr, const_cast<char**>(hostArgs),
                           environ),
              0);
    const std::string idFile = (Dir.Path() / "host.id").string();
    const int found = Run("timeout 20 xdotool search --sync --name KovHost > '" + idFile + "'");
    std::ifstream in(idFile);
    unsigned long id = 0;
    in >> id;
    if (found == 0 && id != 0)
        Start(show, {"/s"}, "XSCREENSAVER_WINDOW=" + std::to_string(id));
    const bool red = found == 0 && id != 0 && WaitForColour(140, 105, kRed);
    EXPECT_TRUE(red) << Colour() << "\n" << PlayerOutput();
    if (red) {
        EXPECT_TRUE(Near(Last.At(43, 33), kRed)) << "the host's whole window";
        EXPECT_TRUE(Near(Last.At(238, 178), kRed));
        EXPECT_FALSE(Near(Last.At(20, 20), kRed)) << "nothing outside it";
        EXPECT_FALSE(Near(Last.At(300, 220), kRed));
    }
    kill(host, SIGTERM);
    waitpid(host, nullptr, 0);
}

// A show asking for a 160 x 90 window (centred at 80, 75) gets no less than 320 x 180.
TEST_F(XvfbPlayer, ATinyWindowRequestGetsTheMinimumSize)
{
    test::TShowFixture fx(Dir.Path());
    fx.Size(160, 90).Solid(kRed, 60000).MainLine("opt_pausewheninactive=0");
    fx.MainLine("opt_scr_full=0").MainLine("opt_withoutborder=1");
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "tiny.kov");
    Start(show);
    ASSERT_TRUE(WaitForColour(120, 100, kRed)) << Colour() << "\n" << PlayerOutput();
    EXPECT_TRUE(WaitForColour(310, 230, kRed, 5s)) << "beyond 160 x 90";
    EXPECT_FALSE(Near(Last.At(40, 40), kRed)) << "still a window";
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << PlayerOutput();
}

TEST_F(XvfbPlayer, EnterInStartupModeEndsWithOne)
{
    auto fx = SolidShow(Dir.Path());
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "solid.kov");
    Start(show, {"-startup"});
    ASSERT_TRUE(WaitForColour(160, 120, kRed)) << Colour() << "\n" << PlayerOutput();
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Return"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(1)) << PlayerOutput();
}

// Without a display SDL would fall back to its offscreen driver: the show would play unseen.
TEST_F(XvfbPlayer, WithoutADisplayThePlayerSaysSoAndEndsWithOne)
{
    auto fx = SolidShow(Dir.Path());
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "solid.kov");
    const std::string out = (Dir.Path() / "out.txt").string();
    const int status = Run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 '"
                           KOV_VIEWER_EXE "' -filename '" + show.string() + "' </dev/null >'" + out +
                           "' 2>&1");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(out, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("no display to play in"), std::string::npos) << text;
}

// RunOnXvfb.sh "+xinerama -screen 0 320x240x24 -screen 1 480x360x24": Xvfb lays both heads at
// the origin, so the second is told by its size.
TEST_F(XvfbPlayer, XineramaDisplayTwoPlaysOnTheSecondHead)
{
    auto fx = SolidShow(Dir.Path());
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "solid.kov");
    Start(show, {"-display", "2"});
    ASSERT_TRUE(WaitForColour(400, 300, kRed)) << Colour() << "\n" << PlayerOutput();
    EXPECT_TRUE(Near(Last.At(477, 357), kRed)) << "all of the second head";
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    ASSERT_EQ(WaitExit(), std::optional<int>(0)) << PlayerOutput();

    Start(show, {"-display", "1"});
    ASSERT_TRUE(WaitForColour(160, 120, kRed)) << Colour() << "\n" << PlayerOutput();
    EXPECT_FALSE(Near(Last.At(400, 300), kRed)) << "the first head only";
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << PlayerOutput();
}

}  // namespace
}  // namespace kov
