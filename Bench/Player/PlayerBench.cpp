// KovViewerX as a whole program: start to first frame against an image viewer, and the peak
// memory of long photo shows.
//
// First frame: a packed show whose first slide is one 24-megapixel JPEG, played at 1920 x 1080
// on a virtual X server (Xvfb). Rows:
// - KovViewerXWindow: the player in its window, from the program's start until the photo is on
//   the screen. The benchmark reads the screen's centre pixel from the X server (XGetImage of
//   the root window, which holds what the server shows) every 2 ms and stops the clock once
//   that pixel has the colour of the photo's centre; then it ends the player. The counter
//   first_change_ms: when that pixel first changed (the window, or whatever is drawn first).
// - FehWindow, the peer: feh showing the same JPEG full screen, timed the same way.
// - KovViewerX: the player headless, from its start until it reports its first frame rendered
//   and read back (its time to exit is a counter). That frame comes before the photo is
//   decoded (it is black here): this row times the start, not the photo; the windowed row does.
// - KovViewerXBaseline: the same row for the player named by $KOV_BENCH_BASELINE_VIEWER (an
//   earlier build), so that two builds are compared in one run.
// - Feh: feh showing the JPEG and quitting at once (--on-last-slide quit, the old
//   --cycle-once), from start to end.
// - FFmpegDecode: ffmpeg decoding the JPEG to its first frame and discarding it
//   (-frames:v 1 -f null -), from start to end: a program's start plus one decode, no window.
//
// Peak memory: a plain project of N slides of 24-megapixel photos (one second each, ten
// distinct pictures under N file names), played headless at 1920 x 1080 on the stepped clock
// one frame a second, up to its end. Its peak resident size (the child's ru_maxrss) against the
// decoded size of one photo (6000 x 4000 x 4 bytes) and against the same show cut to 10 slides.
#include "qxKovPack.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
// Last: Xlib defines macros of common words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace kov;
namespace fs = std::filesystem;

constexpr int kWidth = 6000, kHeight = 4000, kDistinctPhotos = 10;
constexpr double kDecodedMB = double(kWidth) * kHeight * 4 / (1024.0 * 1024.0);

// The benchmark's files (some 600 MB of photographs) live in a folder below $TMPDIR (or /tmp)
// that is removed when the program ends, as every other benchmark's.
const fs::path& PlayerBenchDir()
{
    // On the heap, so it outlives the static objects when the exit handler removes it.
    static const fs::path* dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovplayerbenchXXXXXX";
        if (!mkdtemp(t.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(PlayerBenchDir(), ignored);
        });
        return new fs::path(t);
    }();
    return *dir;
}

// Photo i: a smooth field with texture and noise, different per i; written once.
fs::path Photo(int i)
{
    const fs::path path = PlayerBenchDir() / ("photo" + std::to_string(i) + ".jpg");
    if (fs::exists(path))
        return path;
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 7 + uint32_t(i);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) & 15) - 8;
            const double a = std::sin(x * 0.001 + i + y * 0.0007);
            const double t = std::sin(x * 0.02) * std::sin(y * 0.017) * 12;
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            p[0] = uint8_t(std::clamp(int(128 + 90 * a + t) + noise, 0, 255));
            p[1] = uint8_t(std::clamp(int(120 + 60 * std::cos(y * 0.0005 * (i + 1))) + noise, 0,
                                      255));
            p[2] = uint8_t(std::clamp(int(110 - t * 2) + noise, 0, 255));
        }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(jpeg), std::streamsize(size));
    tjFree(jpeg);
    tjDestroy(tj);
    return path;
}

// A show document of the given picture names, one second each.
std::string PhotoShowIni(const std::vector<std::string>& names)
{
    std::string t = "[Main]\r\nminorversion=34\r\nopt_scr_width=1920\r\nopt_scr_height=1080\r\n"
                    "opt_repeat=stop\r\n[Times]\r\nopt_slidescount=" +
                    std::to_string(names.size()) + "\r\n";
    for (size_t i = 0; i < names.size(); ++i)
        t += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string((i + 1) * 1000) +
             "\r\n";
    for (size_t i = 0; i < names.size(); ++i)
        t += "[Slide" + std::to_string(i + 1) + "]\r\nobject Container:Root\r\n" +
             "  object P:Image\r\n    ImageName=" + names[i] + "\r\n  end\r\nend\r\n";
    return t;
}

// A packed show of one slide showing photo 0, stored as the entry "photo.jpg".
fs::path PackedPhotoShow()
{
    const fs::path path = PlayerBenchDir() / "first.kovshow";
    if (fs::exists(path))
        return path;
    auto pack = New<TKovPack>(path.u16string(), u"34");
    auto ini = New<TMemoryStream>();
    ini->WriteAnsiString(PhotoShowIni({"photo.jpg"}));
    ini->SetPosition(0);
    pack->AddStream(*ini, u"Project.kov", kPackMethodDeflate);
    pack->AddFile(Photo(0).u16string(), u"photo.jpg", kPackMethodStore);
    pack->Finish();
    return path;
}

// A plain project of n slides beside its pictures (n file names over the distinct photos).
fs::path PhotoProject(int n)
{
    const fs::path path = PlayerBenchDir() / ("show" + std::to_string(n) + ".kov");
    if (fs::exists(path))
        return path;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        const std::string name = "slide" + std::to_string(i) + ".jpg";
        const fs::path file = PlayerBenchDir() / name;
        if (!fs::exists(file))
            fs::copy_file(Photo(i % kDistinctPhotos), file);
        names.push_back(name);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << PhotoShowIni(names);
    return path;
}

// A program's run: wall time to its end and to a marker line on its standard error, and its
// peak resident size.
struct TChildRun {
    bool Ok = false;
    double WallMs = 0;
    double MarkerMs = -1;  // -1: the marker never came
    double PeakMB = 0;
};

// Runs args with env added; marker: text of a standard-error line whose arrival is timed.
TChildRun RunChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& marker = {})
{
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    for (const std::string& e : env)
        envText.push_back(e);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envText)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    TChildRun run;
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&quiet, err[1], 2);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    close(err[1]);
    if (rc != 0) {
        close(err[0]);
        return run;
    }
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(err[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, size_t(got));
        if (run.MarkerMs < 0 && !marker.empty() && text.find(marker) != std::string::npos)
            run.MarkerMs = std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    }
    close(err[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.WallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    run.PeakMB = double(usage.ru_maxrss) / 1024.0;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A virtual X server of 1920 x 1080 for the whole program; its DISPLAY value, empty when none
// could start.
const std::string& VirtualDisplay()
{
    static pid_t server = 0;
    static const std::string display = []() -> std::string {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
                              "-nolisten", "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&quiet, fds[0]);
        const int rc = posix_spawnp(&server, "Xvfb", &quiet, nullptr,
                                    const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return {};
        std::atexit([] {
            if (server > 0) {
                kill(server, SIGTERM);
                waitpid(server, nullptr, 0);
            }
        });
        return ":" + number;
    }();
    return display;
}

// Whether the colour (0xRRGGBB) is the centre of photo 0, as any scaling shows it: the field's
// colour there, give or take its texture (red +-12, blue +-24), its noise (+-8) and a margin.
bool PhotoCentre(uint32_t rgb)
{
    const int x = kWidth / 2, y = kHeight / 2;
    const double a = std::sin(x * 0.001 + y * 0.0007);
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    return std::abs(r - int(128 + 90 * a)) <= 30 &&
           std::abs(g - int(120 + 60 * std::cos(y * 0.0005))) <= 20 && std::abs(b - 110) <= 42;
}

// The centre pixel of the virtual display's screen as 0xRRGGBB; 0xFFFFFFFF when unreadable.
class TScreenCentre {
public:
    explicit TScreenCentre(const std::string& display) : D(XOpenDisplay(display.c_str())) {}
    ~TScreenCentre()
    {
        if (D)
            XCloseDisplay(D);
    }
    TScreenCentre(const TScreenCentre&) = delete;
    TScreenCentre& operator=(const TScreenCentre&) = delete;
    bool Ok() const { return D != nullptr; }
    uint32_t Read()
    {
        const int screen = DefaultScreen(D);
        XImage* image = XGetImage(D, RootWindow(D, screen), DisplayWidth(D, screen) / 2,
                                  DisplayHeight(D, screen) / 2, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xFFFFFFFF;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Xvfb's 24-bit TrueColor visual: 0xRRGGBB.
        return uint32_t(pixel & 0xFFFFFF);
    }

private:
    Display* D;
};

// A run timed on the screen: to the first change of the centre pixel (the program's window or
// anything it draws first) and to the photo there; -1 for what never came.
struct TScreenRun {
    double ChangeMs = -1;
    double PhotoMs = -1;
};

// Starts args with env added on the virtual display and times until the screen's centre shows
// the photo; the program is ended then. PhotoMs is -1 when it never did within a minute or the
// program ended first.
TScreenRun TimeToPhotoOnScreen(TScreenCentre& screen, const std::vector<std::string>& args,
                               const std::vector<std::string>& env)
{
    TScreenRun run;
    // The screen shows no photo before the run starts (the last run's window is gone).
    for (int i = 0; i < 5000 && PhotoCentre(screen.Read()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint32_t before = screen.Read();
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : envText)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0)
        return run;
    // Polled every 2 ms: the reads cost the X server, which the program needs too, little.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        const uint32_t now = screen.Read();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (run.ChangeMs < 0 && now != before)
            run.ChangeMs = ms;
        if (PhotoCentre(now)) {
            run.PhotoMs = ms;
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 5000; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return run;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return run;
}

// The player in its window: start to the photo on the screen.
void BM_FirstFrame_KovViewerXWindow(benchmark::State& state)
{
    const std::string display = VirtualDisplay();
    if (display.empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    // One connection for the whole program, opened once.
    static TScreenCentre screen(display);
    if (!screen.Ok()) {
        state.SkipWithError("the virtual display could not be read");
        return;
    }
    const std::string show = PackedPhotoShow().string();
    double changeMs = 0;
    for (auto _ : state) {
        const TScreenRun run = TimeToPhotoOnScreen(
            screen, {KOV_VIEWER_EXE, show},
            {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
             "LP_NUM_THREADS=2"});
        if (run.PhotoMs < 0) {
            state.SkipWithError("KovViewerX did not show the photo");
            return;
        }
        state.SetIterationTime(run.PhotoMs / 1000.0);
        changeMs += run.ChangeMs;
    }
    state.counters["first_change_ms"] = changeMs / double(state.iterations());
}
BENCHMARK(BM_FirstFrame_KovViewerXWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// feh full screen on the same photo: start to the photo on the screen.
void BM_FirstFrame_FehWindow(benchmark::State& state)
{
    const std::string display = VirtualDisplay();
    if (display.empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    // One connection for the whole program, opened once.
    static TScreenCentre screen(display);
    if (!screen.Ok()) {
        state.SkipWithError("the virtual display could not be read");
        return;
    }
    const std::string photo = Photo(0).string();
    double changeMs = 0;
    for (auto _ : state) {
        const TScreenRun run =
            TimeToPhotoOnScreen(screen, {"feh", "--fullscreen", photo}, {"DISPLAY=" + display});
        if (run.PhotoMs < 0) {
            state.SkipWithError("feh did not show the photo (is it installed?)");
            return;
        }
        state.SetIterationTime(run.PhotoMs / 1000.0);
        changeMs += run.ChangeMs;
    }
    state.counters["first_change_ms"] = changeMs / double(state.iterations());
}
BENCHMARK(BM_FirstFrame_FehWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The headless row for the player program at exe.
void FirstFrameOf(benchmark::State& state, const std::string& exe)
{
    const std::string display = VirtualDisplay();
    if (display.empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::string show = PackedPhotoShow().string();
    double exitMs = 0;
    for (auto _ : state) {
        // The player says "1 frames" once its frame is rendered and read back.
        const TChildRun run =
            RunChild({exe, show, "--headless", "--frames", "1", "--size", "1920x1080"},
                     {"DISPLAY=" + display, "LP_NUM_THREADS=2"}, "KovViewerX: 1 frames");
        if (!run.Ok || run.MarkerMs < 0) {
            state.SkipWithError("KovViewerX did not render the frame");
            return;
        }
        state.SetIterationTime(run.MarkerMs / 1000.0);
        exitMs += run.WallMs;
    }
    state.counters["to_exit_ms"] = exitMs / double(state.iterations());
}

void BM_FirstFrame_KovViewerX(benchmark::State& state) { FirstFrameOf(state, KOV_VIEWER_EXE); }
BENCHMARK(BM_FirstFrame_KovViewerX)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The same row for another build of the player named by $KOV_BENCH_BASELINE_VIEWER (an earlier
// one, to compare in one run); skipped without it.
void BM_FirstFrame_KovViewerXBaseline(benchmark::State& state)
{
    const char* exe = std::getenv("KOV_BENCH_BASELINE_VIEWER");
    if (!exe || !*exe) {
        state.SkipWithError("no baseline player named ($KOV_BENCH_BASELINE_VIEWER)");
        return;
    }
    FirstFrameOf(state, exe);
}
BENCHMARK(BM_FirstFrame_KovViewerXBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_FirstFrame_Feh(benchmark::State& state)
{
    const std::string display = VirtualDisplay();
    if (display.empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const std::string photo = Photo(0).string();
    for (auto _ : state) {
        const TChildRun run =
            RunChild({"feh", "--fullscreen", "--on-last-slide", "quit", "--slideshow-delay",
                      "0.001", photo},
                     {"DISPLAY=" + display});
        if (!run.Ok) {
            state.SkipWithError("feh did not run (is it installed?)");
            return;
        }
        state.SetIterationTime(run.WallMs / 1000.0);
    }
}
BENCHMARK(BM_FirstFrame_Feh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The same photo decoded by ffmpeg to its first frame and thrown away: a decoder's whole start.
void BM_FirstFrame_FFmpegDecode(benchmark::State& state)
{
    const std::string photo = Photo(0).string();
    for (auto _ : state) {
        const TChildRun run = RunChild(
            {"ffmpeg", "-nostdin", "-v", "error", "-i", photo, "-frames:v", "1", "-f", "null", "-"},
            {});
        if (!run.Ok) {
            state.SkipWithError("ffmpeg did not decode the photo");
            return;
        }
        state.SetIterationTime(run.WallMs / 1000.0);
    }
}
BENCHMARK(BM_FirstFrame_FFmpegDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Peak memory of the show of state.range(0) slides.
void BM_PeakMemory_KovViewerX(benchmark::State& state)
{
    const int slides = int(state.range(0));
    const std::string project = PhotoProject(slides).string();
    TChildRun run;
    for (auto _ : state) {
        // One frame a second up to the show's end: every slide is shown.
        run = RunChild({KOV_VIEWER_EXE, "-filename", project, "--headless", "--fps", "1",
                        "--frames", std::to_string(slides + 1), "--size", "1920x1080"},
                       {"LP_NUM_THREADS=2"});
        if (!run.Ok) {
            state.SkipWithError("KovViewerX did not play the show through");
            return;
        }
        state.SetIterationTime(run.WallMs / 1000.0);
    }
    state.counters["peak_rss_MB"] = run.PeakMB;
    state.counters["photo_decoded_MB"] = kDecodedMB;
    state.counters["peak_over_photo"] = run.PeakMB / kDecodedMB;
}
BENCHMARK(BM_PeakMemory_KovViewerX)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
