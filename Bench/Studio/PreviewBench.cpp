// F5 to the player's first frame: the editor's show preview of a 10-slide project (the preview
// document written, KovViewerX started on it by the watcher thread) until the first slide's
// colour is at the centre of the screen, against the peer: KovViewerX started directly on a saved
// copy of the same project, timed the same way. The floor is the peer's first change of that
// pixel (the player's window mapped, before any slide is drawn). Runs on the X server of
// $DISPLAY (Tests/RunOnXvfb.sh "-screen 0 1280x1024x24"); the screen's centre pixel is read from
// the server every 2 ms. Counters: first_frame_ms (the mean), first_change_ms.
#include "ProgramTypes.h"
#include "StudioStartup.h"
#include "UnitMain.h"
#include "UnitMainPublish.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace kov;
using TPreviewClock = std::chrono::steady_clock;

// As 0xRRGGBB. TenSlideProject writes this colour into the project, while IsFirstSlide compares
// against the same three channels spelled out as 0x20, 0xC0 and 0x40, so a change here has to be
// made there too.
constexpr uint32_t kFirstSlide = 0x20C040;  // 0xRRGGBB

// The folder is made on the first call and kept for the life of the process, so both benchmarks
// put their projects in the same one.
std::string PreviewBenchFolder()
{
    static std::string root;
    if (root.empty()) {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/kov_bench_preview_XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        for (const char* sub : {"/home", "/config", "/data", "/cache"})
            std::filesystem::create_directories(root + sub);
    }
    return root;
}

// Ten flat slides of two seconds, the first green, the others grey.
std::string TenSlideProject()
{
    std::string s = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                    "minorversion=34\ntype=save\nopt_scr_width=640\nopt_scr_height=360\n";
    std::string times = "[times]\nopt_slidescount=10\n";
    for (int i = 1; i <= 10; ++i) {
        // The greys run from 0x707070 for slide 2 to 0xB0B0B0 for slide 10: no channel overflows,
        // and their red is far from the green's 0x20, so a later slide can't pass for the first.
        const uint32_t rgb = i == 1 ? kFirstSlide : 0x606060 + 0x080808 * uint32_t(i);
        // bcolor is stored with red in the low byte, so red and blue change places: 0x20C040
        // becomes 0x40C020, written in decimal as 4243488.
        const uint32_t bgr = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
        s += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + std::to_string(bgr) + "\n";
        // Positions accumulate along the show: slide 1 gets 2000 and slide 10 gets 20000.
        times += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(2000 * i) + "\n";
    }
    return s + times;
}

// Holds its own connection to the X server, apart from the one SDL uses. Ok must be checked before
// Centre, which uses the display without testing it.
class TPreviewScreen {
public:
    TPreviewScreen() : D(XOpenDisplay(nullptr)) {}
    ~TPreviewScreen()
    {
        if (D)
            XCloseDisplay(D);
    }
    bool Ok() const { return D != nullptr; }
    uint32_t Centre()
    {
        // Reading the root window returns whatever is visible at that point, whichever process
        // owns the window there. A 1 x 1 image keeps each poll cheap.
        const int s = DefaultScreen(D);
        XImage* image = XGetImage(D, RootWindow(D, s), DisplayWidth(D, s) / 2,
                                  DisplayHeight(D, s) / 2, 1, 1, AllPlanes, ZPixmap);
        // Real pixels are masked to 24 bits, so this value can't equal one, and IsFirstSlide
        // rejects it.
        if (!image)
            return 0xFFFFFFFF;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return uint32_t(pixel & 0xFFFFFF);
    }

private:
    Display* D;
};

bool IsFirstSlide(uint32_t rgb)
{
    // Allows 6 steps of difference per channel: a red of 0x26 still matches 0x20, 0x27 does not.
    auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
    return near(int(rgb >> 16 & 0xFF), 0x20) && near(int(rgb >> 8 & 0xFF), 0xC0) &&
           near(int(rgb & 0xFF), 0x40);
}

// Polls the centre until the first slide shows (or 30 s pass); ms since start, -1 if never.
double WaitForFirstSlide(TPreviewScreen& screen, TPreviewClock::time_point start,
                         uint32_t before, double& changeMs)
{
    changeMs = -1;
    while (TPreviewClock::now() - start < std::chrono::seconds(30)) {
        const uint32_t now = screen.Centre();
        // Taken after the pixel has arrived, so the server round trip counts in the result,
        // equally for both benchmarks.
        const double ms =
            std::chrono::duration<double, std::milli>(TPreviewClock::now() - start).count();
        // Tested before the slide check, so that when the first changed pixel is already the
        // slide, both times are set and equal.
        if (changeMs < 0 && now != before)
            changeMs = ms;
        if (IsFirstSlide(now))
            return ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

// A green pixel left from the previous round would end the next wait at once with a time near
// zero. Gives up after 5000 polls and returns either way.
void WaitUntilGone(TPreviewScreen& screen)
{
    for (int i = 0; i < 5000 && IsFirstSlide(screen.Centre()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BM_PreviewF5ToFirstFrame(benchmark::State& state)
{
    TPreviewScreen screen;
    if (!screen.Ok()) {
        state.SkipWithError("no X server ($DISPLAY)");
        return;
    }
    const std::string root = PreviewBenchFolder();
    // The environment is set before the application is created, since SDL picks its video driver
    // at initialisation and child processes inherit these values.
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const std::string project = root + "/Ten.kov";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // OpenProject reads it.
    std::ofstream(project) << TenSlideProject();
    CreateApplication();
    CreateStudioMainWindow();
    TMainFrame* frame = CurrentMainFrame();
    if (!frame || !frame->OpenProject(UTF8ToUnicode(project), nullptr, false)) {
        state.SkipWithError("no main window with the project");
        return;
    }
    frame->Publishing->PlayerExe = UTF8ToUnicode(KOV_VIEWER_EXE);
    frame->Publishing->Dialogs.MonitorCount = [] { return 1; };
    // Lets events left over from start-up and loading be handled before the first timed round.
    for (int i = 0; i < 20; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Application->ProcessMessages(0, 0);
    }
    double total = 0, change = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        WaitUntilGone(screen);
        const uint32_t before = screen.Centre();
        const auto start = TPreviewClock::now();
        frame->RunCommand(4, 11014, nullptr);  // what F5 runs
        double changeMs = 0;
        // This wait handles no application messages; those queued meanwhile are left for the loop
        // at the end of the round.
        const double ms = WaitForFirstSlide(screen, start, before, changeMs);
        if (ms < 0) {
            state.SkipWithError("the preview never showed the first slide");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        change += changeMs;
        ++rounds;
        // The test matters because kill with 0 signals the caller's own process group, and with -1
        // nearly every process it may signal.
        if (const int32_t pid = frame->Publishing->PreviewWorker->RunningPid(); pid > 0)
            ::kill(pid, SIGTERM);
        // Handles messages until the editor no longer reports a running preview, so the next round
        // starts from idle; bounded at 1000 passes of up to 5 ms waiting each.
        for (int i = 0; i < 1000 && frame->PreviewRunning(); ++i) {
            SDL_WaitEventTimeout(nullptr, 5);
            Application->ProcessMessages(0, 0);
        }
    }
    // Zero when the first round failed, and then there is no mean to divide for.
    if (rounds) {
        state.counters["first_frame_ms"] = total / double(rounds);
        state.counters["first_change_ms"] = change / double(rounds);
    }
    // Installed before Close so that a question about saving gets a fixed answer instead of
    // waiting for a person.
    frame->Questions.SaveChanges = [] { return 1; };
    static_cast<TDrawFormServices*>(frame->FormServices)->ServiceForm->Close();
    // The main window goes away while messages are handled, so this runs until it is gone, at most
    // 20 passes, before the application is freed.
    for (int i = 0; i < 20 && CurrentMainFrame(); ++i)
        Application->ProcessMessages(0, 0);
    Free(Application);
    FreeKovProgram();
}

void BM_PreviewPeerViewerDirect(benchmark::State& state)
{
    TPreviewScreen screen;
    if (!screen.Ok()) {
        state.SkipWithError("no X server ($DISPLAY)");
        return;
    }
    const std::string project = PreviewBenchFolder() + "/TenCopy.kov";
    std::ofstream(project) << TenSlideProject();
    double total = 0, change = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        WaitUntilGone(screen);
        const uint32_t before = screen.Centre();
        const char* argv[] = {KOV_VIEWER_EXE, "-display", "1", "-filename", project.c_str(),
                              nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        // Started after the redirections are prepared, so only the spawn and the player's own work
        // are timed.
        const auto start = TPreviewClock::now();
        pid_t pid = 0;
        // posix_spawn returns the error number itself; on failure there is no child to stop, so
        // the loop ends before the kill.
        const int rc = posix_spawn(&pid, argv[0], &quiet, nullptr, const_cast<char**>(argv),
                                   environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (rc != 0) {
            state.SkipWithError("KovViewerX did not start");
            break;
        }
        double changeMs = 0;
        const double ms = WaitForFirstSlide(screen, start, before, changeMs);
        ::kill(pid, SIGTERM);
        // Reaps the child before ms is checked, so a timed-out round leaves no player or zombie
        // behind either.
        waitpid(pid, nullptr, 0);
        if (ms < 0) {
            state.SkipWithError("the player never showed the first slide");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        change += changeMs;
        ++rounds;
    }
    if (rounds) {
        state.counters["first_frame_ms"] = total / double(rounds);
        state.counters["first_change_ms"] = change / double(rounds);
    }
}

}  // namespace

// With UseManualTime the reported time is what SetIterationTime received, in seconds, so waiting
// for the old player to go is not counted.
BENCHMARK(BM_PreviewF5ToFirstFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPeerViewerDirect)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
