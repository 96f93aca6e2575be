// KovViewerX in a window on a real X server (xvfb-run): it plays a show whose slides appear on
// screenshots as time goes by, Right moves on, a typed password opens, Esc ends with 0 and
// Enter with "-startup" with 1; on two Xinerama heads "-display 2" plays on the second. Keys
// come from xdotool, screenshots from ImageMagick's import. Runs only where the test command
// set KOV_XVFB_TEST (the CTest cases Xvfb.PlayerWindow and Xvfb.PlayerXinerama); every wait
// polls with a time limit.
#include "KovTest.h"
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

// A show of three solid slides without transitions: red until 3 s, green until 20 s, blue
// until 40 s (backgrounds are COLORREFs: red in the low byte). It plays full screen in 4:3, the
// shape of the test screens (no bars), unless mainLines say otherwise, and goes on while its
// window is not the active one.
std::string SolidShow(const std::string& mainLines = "")
{
    return "[Main]\nminorversion=34\nopt_pausewheninactive=0\nopt_scr_width=640\n"
           "opt_scr_height=480\n" + mainLines +
           "[Times]\nopt_slidescount=3\nopt_synchpos1=3000\nopt_synchpos2=20000\n"
           "opt_synchpos3=40000\n"
           "[Slide1]\nbstyle=1\nbcolor=255\n[Slide2]\nbstyle=1\nbcolor=65280\n"
           "[Slide3]\nbstyle=1\nbcolor=16711680\n";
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
        if (!std::getenv("KOV_XVFB_TEST"))
            GTEST_SKIP() << "needs the X server of xvfb-run";
    }
    void TearDown() override
    {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }

    std::string WriteShow(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = Dir.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Starts the player on the show (a plain project) with the extra arguments.
    void Start(const std::string& show, std::vector<std::string> args = {})
    {
        args.insert(args.begin(), {KOV_VIEWER_EXE, "-filename", show});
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
        ASSERT_EQ(posix_spawn(&Pid, KOV_VIEWER_EXE, &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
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
    // Gives the player's window the keyboard (there is no window manager to do it).
    void FocusPlayer()
    {
        ASSERT_EQ(Run("timeout 20 xdotool search --sync --name 'KOV Vantor Player' windowfocus"
                      " --sync"),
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
    Start(WriteShow("solid.kov", SolidShow()));
    ASSERT_TRUE(WaitForColour(160, 120, kRed)) << "first slide: " << Colour() << "\n"
                                               << PlayerOutput();
    EXPECT_TRUE(Near(Last.At(2, 2), kRed)) << "full screen";
    EXPECT_TRUE(Near(Last.At(317, 237), kRed));
    ASSERT_TRUE(WaitForColour(160, 120, kGreen, 15s)) << "at 3 s the second: " << Colour();
    // Blue would come by itself only at 20 s of show time.
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Right"), 0);
    EXPECT_TRUE(WaitForColour(160, 120, kBlue, 8s)) << "Right: " << Colour();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << PlayerOutput();
}

TEST_F(XvfbPlayer, ATypedPasswordOpensTheShow)
{
    Start(WriteShow("locked.kov", SolidShow("opt_usepass=1\nopt_pass=sesame\n")));
    ASSERT_EQ(Run("timeout 20 xdotool search --sync --name 'password' windowfocus --sync"), 0)
        << PlayerOutput();
    ASSERT_EQ(Run("xdotool type --delay 20 sesame && xdotool key Return"), 0);
    EXPECT_TRUE(WaitForColour(160, 120, kRed)) << Colour() << "\n" << PlayerOutput();
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Escape"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(0)) << PlayerOutput();
}

TEST_F(XvfbPlayer, EnterInStartupModeEndsWithOne)
{
    Start(WriteShow("solid.kov", SolidShow()), {"-startup"});
    ASSERT_TRUE(WaitForColour(160, 120, kRed)) << Colour() << "\n" << PlayerOutput();
    FocusPlayer();
    ASSERT_EQ(Run("xdotool key Return"), 0);
    EXPECT_EQ(WaitExit(), std::optional<int>(1)) << PlayerOutput();
}

// Without a display SDL would fall back to its offscreen driver: the show would play unseen.
TEST_F(XvfbPlayer, WithoutADisplayThePlayerSaysSoAndEndsWithOne)
{
    const std::string show = WriteShow("solid.kov", SolidShow());
    const std::string out = (Dir.Path() / "out.txt").string();
    const int status = Run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 '"
                           KOV_VIEWER_EXE "' -filename '" + show + "' </dev/null >'" + out +
                           "' 2>&1");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(out, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("no display to play in"), std::string::npos) << text;
}

// xvfb-run -s "+xinerama -screen 0 320x240x24 -screen 1 480x360x24": Xvfb lays both heads at
// the origin, so the second is told by its size.
TEST_F(XvfbPlayer, XineramaDisplayTwoPlaysOnTheSecondHead)
{
    const std::string show = WriteShow("solid.kov", SolidShow());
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
