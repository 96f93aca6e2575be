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
// the main window showing the pictures of its first slides in the slide list (the watcher
// waits for their colours), against a GTK 4 window showing the same 12 files as 168 x 112
// thumbnails in a GtkFlowBox, watched for the same colours.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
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
// The slide list of a 1440 x 810 window shows at least this many slides whole.
constexpr int kThumbnailsWatched = 6;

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
    std::vector<const char*> program{KOV_GTK_FLOWBOX_ONCE, kStudioWidth, kStudioHeight};
    for (const std::string& photo : f.Photos)
        program.push_back(photo.c_str());
    StudioRows(state, program, "gl", f.Colours.c_str());
}
BENCHMARK(BM_StudioStartProject12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStartProject12GtkFlowBoxGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStartGtkGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_StudioStartFloorSdlGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
