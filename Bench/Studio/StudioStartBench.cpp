// The studio's start to its first painted window: KovVantorStudio started with empty settings
// until the screen under its window changes from the bare server's picture to the program's
// own, against the same for another build of the studio named by $KOV_BENCH_BASELINE_STUDIO (an
// earlier commit's, for a before-and-after in one run; the row is skipped without it). Each
// start gets fresh settings folders, so every run is a first start. Runs on the X server of
// $DISPLAY (Tests/RunOnXvfb.sh "-screen 0 1600x1000x24"); a grid of the screen's pixels is read
// from the server every 2 ms. Counter: first_paint_ms (the mean).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using TStartClock = std::chrono::steady_clock;

class TStartScreen {
public:
    TStartScreen() : D(XOpenDisplay(nullptr)) {}
    ~TStartScreen()
    {
        if (D)
            XCloseDisplay(D);
    }
    bool Ok() const { return D != nullptr; }
    // A 16 x 16 grid of the screen's pixels.
    std::vector<uint32_t> Grid()
    {
        const int s = DefaultScreen(D);
        const int w = DisplayWidth(D, s), h = DisplayHeight(D, s);
        XImage* image = XGetImage(D, RootWindow(D, s), 0, 0, w, h, AllPlanes, ZPixmap);
        std::vector<uint32_t> grid;
        if (!image)
            return grid;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                grid.push_back(uint32_t(XGetPixel(image, (2 * x + 1) * w / 32,
                                                  (2 * y + 1) * h / 32) & 0xFFFFFF));
        XDestroyImage(image);
        return grid;
    }

private:
    Display* D;
};

// The program's own picture: a quarter of the grid changed and at least three colours among the
// changed points (a window mapped but not yet painted is one colour).
bool Painted(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now)
{
    if (now.size() != before.size())
        return false;
    size_t changed = 0;
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] == before[i])
            continue;
        ++changed;
        if (colours.size() < 3 && std::find(colours.begin(), colours.end(), now[i]) == colours.end())
            colours.push_back(now[i]);
    }
    return changed >= now.size() / 4 && colours.size() >= 3;
}

void StartToFirstPaint(benchmark::State& state, const char* exe)
{
    TStartScreen screen;
    if (!screen.Ok()) {
        state.SkipWithError("no X server ($DISPLAY)");
        return;
    }
    char pattern[] = "/tmp/kov_bench_start_XXXXXX";
    const std::string root = mkdtemp(pattern) ? pattern : "/tmp/kov_bench_start";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    double total = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(root + "/run");
        for (const char* sub : {"/home", "/config", "/data", "/cache"})
            std::filesystem::create_directories(root + "/run" + sub);
        setenv("HOME", (root + "/run/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/run/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/run/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/run/cache").c_str(), 1);
        const std::vector<uint32_t> before = screen.Grid();
        const char* argv[] = {exe, nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const auto start = TStartClock::now();
        pid_t pid = 0;
        const int rc =
            posix_spawn(&pid, exe, &quiet, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (rc != 0) {
            state.SkipWithError("the studio did not start");
            break;
        }
        double ms = -1;
        while (TStartClock::now() - start < std::chrono::seconds(60)) {
            if (Painted(before, screen.Grid())) {
                ms = std::chrono::duration<double, std::milli>(TStartClock::now() - start)
                         .count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // The window gone from the screen before the next start reads its "before".
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (ms < 0) {
            state.SkipWithError("the studio never painted its window");
            break;
        }
        state.SetIterationTime(ms / 1000);
        total += ms;
        ++rounds;
    }
    std::filesystem::remove_all(root);
    if (rounds)
        state.counters["first_paint_ms"] = total / double(rounds);
}

void BM_StudioStart_KovVantorStudio(benchmark::State& state)
{
    StartToFirstPaint(state, KOV_STUDIO_EXE);
}

void BM_StudioStart_KovVantorStudioBaseline(benchmark::State& state)
{
    const char* exe = std::getenv("KOV_BENCH_BASELINE_STUDIO");
    if (!exe || !*exe) {
        state.SkipWithError("no baseline studio named ($KOV_BENCH_BASELINE_STUDIO)");
        return;
    }
    StartToFirstPaint(state, exe);
}

}  // namespace

BENCHMARK(BM_StudioStart_KovVantorStudio)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioStart_KovVantorStudioBaseline)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
