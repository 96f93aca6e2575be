// Cold start of the studio to its first painted main window, against a minimal GTK 4 program
// opening a window of the same size, and against the floor: a bare SDL window cleared once
// through OpenGL. Each iteration starts the program under a watcher that polls the window's
// pixels from outside until it shows a painted face, then ends the program; all three pay
// the same polling. The studio gets a fresh, empty HOME and XDG folders every run. Run on an
// Xvfb server with a black root and the screen the studio sizes its window from:
//   Tests/RunOnXvfb.sh "-screen 0 1920x1080x24 -br" kov_bench_gui --benchmark_filter=StudioStart
// The studio draws its forms on the GL drawer, so GTK runs its GL renderer.
//
// With a project: the studio opening a project of 12 slides made from camera-sized JPEGs, to
// the main window showing the pictures of the slides its slide list shows whole (the watcher
// waits for their colours), against a GTK 4 window of the studio's first size (1024 x 768)
// showing the same 12 files as 168 x 112 thumbnails in a GtkFlowBox, watched for the same
// colours.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace kov_bench_form_start {
bool RunProgram(const std::vector<const char*>& args, const char* renderer,
                std::initializer_list<const char*> extraEnv);
}

namespace {

// The studio's main window on a 1920 x 1080 screen.
constexpr const char* kStudioWidth = "1440";
constexpr const char* kStudioHeight = "810";

// The project's pictures: 4032 x 3024 (12 megapixels), each a field of its own colour inside a
// band of noise a fifth of the picture wide (work for the decoder where a thumbnail shows
// least). Hues 30 degrees apart, off the window's own blues.
constexpr int kProjectSlides = 12;
constexpr int kPhotoWidth = 4032, kPhotoHeight = 3024;
// The slide list of the studio's first window (1024 x 768) shows this many slides whole.
constexpr int kThumbnailsWatched = 5;

struct TRgb {
    unsigned char R, G, B;
};

TRgb SlideColour(int i)
{
    const double h = std::fmod(15.0 + 30.0 * i, 360.0) / 60.0, v = 230.0;
    const double x = v * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    const int sector = int(h);
    const double rgb[6][3] = {{v, x, 0}, {x, v, 0}, {0, v, x}, {0, x, v}, {x, 0, v}, {v, 0, x}};
    return {static_cast<unsigned char>(rgb[sector][0]), static_cast<unsigned char>(rgb[sector][1]),
            static_cast<unsigned char>(rgb[sector][2])};
}

bool WritePhoto(const std::string& file, TRgb colour, unsigned seed)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct ci;
    jpeg_error_mgr err;
    ci.err = jpeg_std_error(&err);
    jpeg_create_compress(&ci);
    jpeg_stdio_dest(&ci, out);
    ci.image_width = kPhotoWidth;
    ci.image_height = kPhotoHeight;
    ci.input_components = 3;
    ci.in_color_space = JCS_RGB;
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, 90, TRUE);
    jpeg_start_compress(&ci, TRUE);
    std::vector<unsigned char> row(size_t(kPhotoWidth) * 3);
    const int bandX = kPhotoWidth / 5, bandY = kPhotoHeight / 5;
    for (int y = 0; y < kPhotoHeight; ++y) {
        for (int x = 0; x < kPhotoWidth; ++x) {
            unsigned char* p = &row[size_t(x) * 3];
            const bool band = x < bandX || x >= kPhotoWidth - bandX || y < bandY ||
                              y >= kPhotoHeight - bandY;
            if (band) {
                seed = seed * 1664525u + 1013904223u;
                p[0] = static_cast<unsigned char>(colour.R / 2 + (seed >> 25));
                p[1] = static_cast<unsigned char>(colour.G / 2 + (seed >> 18 & 127));
                p[2] = static_cast<unsigned char>(colour.B / 2 + (seed >> 11 & 127));
            } else {
                p[0] = colour.R;
                p[1] = colour.G;
                p[2] = colour.B;
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&ci, &r, 1);
    }
    jpeg_finish_compress(&ci);
    jpeg_destroy_compress(&ci);
    return std::fclose(out) == 0;
}

// The pictures and the project, made once a run in a folder of their own.
struct TProjectFixture {
    std::string Folder, Project, Colours;
    std::vector<std::string> Photos;
};

const TProjectFixture& ProjectFixture()
{
    static const TProjectFixture fixture = [] {
        TProjectFixture f;
        f.Folder = (std::filesystem::temp_directory_path() / "kov_studio_project.XXXXXX").string();
        if (!mkdtemp(f.Folder.data()))
            return f;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ProjectFixture().Folder, ec);
        });
        std::string text =
            "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
            "minorversion=34\ntype=save\nopt_scr_width=1920\nopt_scr_height=1080\n"
            "object TheEffect:AnEffect\n  time=1000\nend\n";
        std::string times = "[times]\nopt_slidescount=" + std::to_string(kProjectSlides) + "\n";
        for (int i = 0; i < kProjectSlides; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/photo%02d.jpg", i + 1);
            const std::string photo = f.Folder + name;
            const TRgb c = SlideColour(i);
            if (!WritePhoto(photo, c, 7u + unsigned(i)))
                return TProjectFixture{};
            f.Photos.push_back(photo);
            char guid[64];
            std::snprintf(guid, sizeof guid, "{5A1E0000-0000-4000-8000-%012d}", i + 1);
            text += "[Slide" + std::to_string(i + 1) +
                    "]\nbstyle=1\nbcolor=0\nobject TheEffect:AnEffect\n  ref=dissolve\nend\n"
                    "object Container:Root\n  object Image1:Image\n    GUID=" + guid +
                    "\n    ImageName=" + photo +
                    "\n    ImageIndex=1\n    object KeyPoint1:keypoint\n    end\n  end\nend\n";
            times += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(3000 * (i + 1)) +
                     "\n";
            if (i < kThumbnailsWatched) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02X%02X%02X", c.R, c.G, c.B);
                f.Colours += (f.Colours.empty() ? "--colours=" : ",") + std::string(hex);
            }
        }
        f.Project = f.Folder + "/twelve.kov";
        std::ofstream(f.Project) << text << times;
        return f;
    }();
    return fixture;
}

bool RunWatched(std::vector<const char*> program, const char* renderer,
                const char* colours = nullptr)
{
    std::string home = (std::filesystem::temp_directory_path() / "kov_studio_start.XXXXXX").string();
    if (!mkdtemp(home.data()))
        return false;
    const std::string runtime = home + "/run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string vars[] = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                "XDG_CACHE_HOME=" + home + "/.cache",
                                "XDG_DATA_HOME=" + home + "/.local/share",
                                "XDG_STATE_HOME=" + home + "/.local/state",
                                "XDG_RUNTIME_DIR=" + runtime};
    std::vector<const char*> args{KOV_FIRST_PAINT_WATCH};
    if (colours)
        args.push_back(colours);
    args.push_back("300");
    args.insert(args.end(), program.begin(), program.end());
    const bool ok = kov_bench_form_start::RunProgram(
        args, renderer,
        {vars[0].c_str(), vars[1].c_str(), vars[2].c_str(), vars[3].c_str(), vars[4].c_str(),
         vars[5].c_str()});
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return ok;
}

void StudioRows(benchmark::State& state, std::vector<const char*> program, const char* renderer,
                const char* colours = nullptr)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X server (DISPLAY)");
        return;
    }
    static std::set<std::string> warmed;  // the file cache, warmed once a row
    if (warmed.insert(std::string(program.front()) + (renderer ? renderer : "") +
                      (colours ? colours : ""))
            .second)
        RunWatched(program, renderer, colours);
    for (auto _ : state)
        if (!RunWatched(program, renderer, colours))
            state.SkipWithError("the program failed or never painted");
}

void BM_StudioStart(benchmark::State& state) { StudioRows(state, {KOV_STUDIO}, nullptr); }
void BM_StudioStartGtkGl(benchmark::State& state)
{
    StudioRows(state, {KOV_GTK_WINDOW_ONCE, kStudioWidth, kStudioHeight}, "gl");
}
void BM_StudioStartFloorSdlGl(benchmark::State& state)
{
    StudioRows(state, {KOV_SDL_CLEAR_ONCE, kStudioWidth, kStudioHeight}, nullptr);
}
void BM_StudioStartProject12(benchmark::State& state)
{
    const TProjectFixture& f = ProjectFixture();
    if (f.Project.empty()) {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    StudioRows(state, {KOV_STUDIO, f.Project.c_str()}, nullptr, f.Colours.c_str());
}
void BM_StudioStartProject12GtkFlowBoxGl(benchmark::State& state)
{
    const TProjectFixture& f = ProjectFixture();
    if (f.Project.empty()) {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    std::vector<const char*> program{KOV_GTK_FLOWBOX_ONCE, "1024", "768"};
    for (const std::string& photo : f.Photos)
        program.push_back(photo.c_str());
    StudioRows(state, program, "gl", f.Colours.c_str());
}
// The window's latency over a walk through the editor with the 12-slide project: each input
// timed to the first frame that shows its result (kov_input_latency_watch), the studio
// maximised by openbox on a 1920 x 1080 screen as on a desktop (the coordinates below are the
// main window's there). Counters: the 50th and 95th percentile and the longest step in ms;
// the steps' own times are printed. Run:
//   Tests/RunOnXvfb.sh "-screen 0 1920x1080x24 -br" kov_bench_gui --benchmark_filter=WindowLatency
constexpr const char* kWalkScript = R"(# name action arguments @ probe x y w h
slide2-click click 294 898 @ 800 150 1000 550
next-slide-key key Right @ 800 150 1000 550
prev-slide-key key Left @ 800 150 1000 550
file-menu-open click 16 12 @ 0 30 300 300
file-menu-close key Escape @ 0 30 300 300
timeline-tab click 1851 1009 @ 10 830 1800 150
slides-tab click 1745 1009 @ 10 830 1800 150
duration-click click 398 960 @ 383 950 35 20
duration-type type 4.5 @ 383 950 35 20
duration-enter key Return @ 1825 787 70 22
undo key ctrl+z @ 1825 787 70 22
redo key ctrl+y @ 1825 787 70 22
play click 707 797 @ 750 787 90 22
stop click 729 797 @ 750 787 90 22
project-options-open click 239 41 @ 560 240 800 500
project-options-close key Escape @ 560 240 800 500
show-f5 key F5 @ 800 150 1000 550
show-escape key Escape @ 800 150 1000 550
)";

void BM_WindowLatency(benchmark::State& state)
{
    const TProjectFixture& f = ProjectFixture();
    if (!std::getenv("DISPLAY") || f.Project.empty()) {
        state.SkipWithError("needs an X server (DISPLAY) and the project's pictures");
        return;
    }
    std::vector<double> all;
    std::vector<std::pair<std::string, std::string>> steps;
    // The window manager of the desktop; the studio is maximised under it.
    const pid_t wm = fork();
    if (wm == 0) {
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(500000);
    for (auto _ : state) {
        // A fresh home each walk: a recovery copy of the last walk's edits would reopen.
        std::string home = (std::filesystem::temp_directory_path() / "kov_latency.XXXXXX").string();
        if (!mkdtemp(home.data())) {
            state.SkipWithError("no private folder");
            break;
        }
        std::filesystem::create_directory(home + "/run");
        std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
        const std::string script = home + "/walk.txt";
        std::ofstream(script) << kWalkScript;
        const std::string command =
            "cd '" + home + "' && HOME='" + home + "' XDG_CONFIG_HOME='" + home +
            "/.config' XDG_DATA_HOME='" + home + "/data' XDG_CACHE_HOME='" + home +
            "/cache' XDG_RUNTIME_DIR='" + home +
            "/run' SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled: '" +
            KOV_INPUT_LATENCY_WATCH + "' '" + script + "' " + f.Colours + " 1900 '" + KOV_STUDIO +
            "' '" + f.Project + "'";
        FILE* out = popen(command.c_str(), "r");
        if (!out) {
            state.SkipWithError("the watcher did not start");
            break;
        }
        char line[256];
        while (std::fgets(line, sizeof line, out)) {
            char name[64], value[32];
            if (std::sscanf(line, "%63s %31s", name, value) != 2)
                continue;
            steps.emplace_back(name, value);
            if (std::string(value) != "timeout")
                all.push_back(std::atof(value));
        }
        if (pclose(out) != 0)
            state.SkipWithError("the window never painted");
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    if (wm > 0) {
        kill(wm, SIGTERM);
        waitpid(wm, nullptr, 0);
    }
    if (all.empty())
        return;
    std::sort(all.begin(), all.end());
    auto percentile = [&](double p) {
        return all[std::min(all.size() - 1, size_t(std::ceil(p * double(all.size())) - 1))];
    };
    size_t timeouts = 0;
    for (const auto& [name, value] : steps) {
        std::fprintf(stderr, "  %-24s %s ms\n", name.c_str(), value.c_str());
        timeouts += value == "timeout";
    }
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p95_ms"] = percentile(0.95);
    state.counters["max_ms"] = all.back();
    state.counters["steps"] = double(steps.size());
    state.counters["timeouts"] = double(timeouts);
}
BENCHMARK(BM_WindowLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK(BM_StudioStartProject12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStartProject12GtkFlowBoxGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStartGtkGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStartFloorSdlGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
