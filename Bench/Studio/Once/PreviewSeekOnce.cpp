// Starts the modules as the editor does, opens the main window on a show of 30 photo slides
// (4000 x 3000 JPEGs, 4 s each with a 1 s dissolve, written once into a cache folder) and seeks
// its embedded preview COUNT times, each until the frame shows (the show's slides ready at the
// new time and the next present of the window done). The positions are i * 7919 ms modulo the
// show's length, i from 1.
//   slider: the preview's slider dragged there (a pushed press on it, then one move per
//           position, the button held), through the controller, the project's play cursor and
//           back to the viewer, as the user's drag goes;
//   viewer: the same positions (those the slider reached) sent straight to the show viewer.
// A first pass of the viewer over the positions fills the caches; then ROUNDS rounds of the
// slider pass and the viewer pass alternate. Each line printed is "slider US" or "viewer US".
//   kov_preview_seek_once COUNT ROUNDS
// With KOV_ONCE_SCREENSHOT set to a PNG file, the screen after the last seek is saved there.
#include "OncePictures.h"
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "FileAccessStartup.h"
#include "KovPreviewHelper.h"
#include "MediaStartup.h"
#include "ObjectsStartup.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "SceneStartup.h"
#include "ShowStartup.h"
#include "StudioStartup.h"
#include "TransitionsStartup.h"
#include "UnitMain.h"
#include "qxFrameMediaControls.h"
#include "qxFrameShowViewer.h"
#include "qxKovEngine2.h"
#include "qxDrawFormServices.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <SDL2/SDL.h>
#include <jpeglib.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using namespace kov;
using TSeekClock = std::chrono::steady_clock;

constexpr int kSeekSlides = 30;
constexpr int kSeekPhotoW = 4000, kSeekPhotoH = 3000;
constexpr int kSeekSlideMs = 4000;

bool GSeekArmed = false, GSeekPresented = false;

}  // namespace

// Every present of a form ends in one of these.
extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects,
                                            int count)
{
    using TUpdate = int (*)(SDL_Window*, const SDL_Rect*, int);
    static const auto update =
        reinterpret_cast<TUpdate>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    const int result = update(window, rects, count);
    if (GSeekArmed)
        GSeekPresented = true;
    return result;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using TSwap = void (*)(SDL_Window*);
    static const auto swap = reinterpret_cast<TSwap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    swap(window);
    if (GSeekArmed)
        GSeekPresented = true;
}

namespace {

// A photo-like picture: a diagonal gradient in the slide's own hue with a fine texture, so the
// codec works as on a photograph.
bool WriteSeekPhoto(const std::string& path, int index)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = kSeekPhotoW;
    info.image_height = kSeekPhotoH;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(kSeekPhotoW) * 3);
    const int r0 = (index * 97) % 200, g0 = (index * 53) % 200, b0 = (index * 31) % 200;
    uint32_t noise = 2166136261u + uint32_t(index);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < kSeekPhotoW; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28) - 8;
            const int t = (x + y) * 55 / (kSeekPhotoW + kSeekPhotoH);
            row[size_t(x) * 3] = uint8_t(std::min(255, std::max(0, r0 + t + n)));
            row[size_t(x) * 3 + 1] = uint8_t(std::min(255, std::max(0, g0 + t / 2 + n)));
            row[size_t(x) * 3 + 2] = uint8_t(std::min(255, std::max(0, b0 + 55 - t + n)));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(f) == 0;
}

// The photos, made once per machine: $TMPDIR/kov-bench-seek-photos/photoNN.jpg.
std::vector<std::string> SeekPhotos()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir =
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "kov-bench-seek-photos";
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    for (int i = 1; i <= kSeekSlides; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo%02d.jpg", i);
        const std::string p = (dir / name).string();
        if (!std::filesystem::exists(p)) {
            const std::string part = p + ".part";
            if (!WriteSeekPhoto(part, i))
                return {};
            std::filesystem::rename(part, p);
        }
        files.push_back(p);
    }
    return files;
}

// 30 slides of one photo each, slowly zooming, joined by 1 s dissolves.
std::string SeekProject(const std::vector<std::string>& photos)
{
    std::string s = "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=1920\n"
                    "opt_scr_height=1080\nopt_repeat=close\n"
                    "filetype=Project file of KOV Vantor Studio\ntype=save\n"
                    "object TheEffect:AnEffect\n  time=1000\n  object dissolve:dissolve\n"
                    "    stdidx=2\n  end\nend\n";
    std::string times = "[Times]\nopt_slidescount=" + std::to_string(photos.size()) + "\n";
    for (size_t i = 0; i < photos.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        s += "[Slide" + n + "]\nbstyle=1\nbcolor=0\n";
        if (i > 0)
            s += "object TheEffect:AnEffect\n  ref=dissolve\n  time=1000\nend\n";
        s += "object Container:Root\n  object Photo:Image\n    ImageName=" + photos[i] +
             "\n    FitMode=Cover\n"
             "    object KeyPoint1:KeyPoint\n      grps=128\n      Origin=SlideBegin\n"
             "      Time=0\n      Zoom=100\n    end\n"
             "    object KeyPoint2:KeyPoint\n      grps=128\n      Origin=SlideEnd\n"
             "      Time=0\n      Zoom=115\n    end\n  end\nend\n";
        times += "opt_synchpos" + n + "=" + std::to_string(kSeekSlideMs * int(i + 1)) + "\n";
    }
    return s + times;
}

void SeekPump()
{
    if (Application->ProcessMessages(0, 0) == 0)
        SDL_WaitEventTimeout(nullptr, 1);
}

// Runs the messages until the viewer shows the show at its new time: the slides prepared, then a
// present of the window after that. False after 30 s.
bool WaitForFrame(TFrameShowViewer* viewer, const std::function<bool()>& applied)
{
    const auto start = TSeekClock::now();
    bool ready = false;
    GSeekPresented = false;
    GSeekArmed = false;
    while (TSeekClock::now() - start < std::chrono::seconds(30)) {
        SeekPump();
        if (!ready && applied() && viewer->Engine()->SlidesPrepared() &&
            !viewer->WaitingForSlides) {
            ready = true;
            GSeekPresented = false;
            GSeekArmed = true;
            viewer->Invalidate();
        }
        if (ready && GSeekPresented) {
            GSeekArmed = false;
            return true;
        }
    }
    GSeekArmed = false;
    return false;
}

long long MicrosecondsSince(TSeekClock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(TSeekClock::now() - t).count();
}

const std::string GSeekFolder = "/tmp/kov_preview_seek_once_" + std::to_string(getpid());

void SeekStartProgram()
{
    const std::string& folder = GSeekFolder;
    for (const char* sub : {"/home", "/config", "/data", "/cache"})
        std::filesystem::create_directories(folder + sub);
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    std::ofstream(folder + "/Settings.ini")
        << "[Params]\nConfigCommon=" << folder << "/config/common\nConfig=" << folder
        << "/config/user\n";
    std::error_code error;
    std::filesystem::create_symlink(KOV_DATA_FOLDER "/English.ini", folder + "/English.ini",
                                    error);
    ExeName = UTF8ToUnicode(folder + "/KovVantorStudio");
    GetKovProgram();
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const std::vector<std::string> photos = SeekPhotos();
    if (photos.empty())
        return 2;
    once::StartGuiModules();
    once::InstallProgramImagingSeam();
    StartModules(MediaModuleSteps());
    StartModules(FileAccessModuleSteps());
    StartModules(ObjectsModuleSteps());
    StartModules(TransitionsModuleSteps());
    StartModules(ProjectModuleSteps());
    StartModules(ControlLibModuleSteps());
    StartModules(SceneModuleSteps());
    StartModules(ShowModuleSteps());
    StartModules(StudioModuleSteps());
    CreateApplication();
    SeekStartProgram();
    const std::string project = GSeekFolder + "/Photos.kov";
    std::ofstream(project) << SeekProject(photos);
    CreateStudioMainWindow();
    TMainFrame* frame = CurrentMainFrame();
    int status = 1;
    if (frame && frame->OpenProject(UTF8ToUnicode(project), nullptr, false)) {
        const auto settle = TSeekClock::now();
        auto shown = [frame] {
            TKovPreview* holder = frame->EmbeddedPreview;
            TFrameKovPreview* p = holder ? holder->Preview : nullptr;
            return p && p->HasSource() && p->Viewer->GetVisible() && p->Viewer->Engine() &&
                   p->Slider->Width() > 100;
        };
        while (!shown() && TSeekClock::now() - settle < std::chrono::seconds(30))
            SeekPump();
        if (shown()) {
            TFrameKovPreview* preview = frame->EmbeddedPreview->Preview;
            TFrameShowViewer* viewer = preview->Viewer;
            TFrameMediaTracker* slider = preview->Slider;
            TKovPreviewController* controller = preview->Controller;
            const int32_t length = controller->Duration();
            auto* services = static_cast<TDrawFormServices*>(frame->FormServices);
            const uint32_t window = uint32_t(services->ServiceForm->Controller->ExistingHandle());
            const TPoint origin = services->ServiceForm->ClientToScreen({0, 0});
            auto pushMouse = [&](uint32_t type, int x, int y, bool held = true) {
                SDL_Event e{};
                e.type = type;
                if (type == SDL_MOUSEMOTION) {
                    e.motion.windowID = window;
                    e.motion.x = x;
                    e.motion.y = y;
                    e.motion.state = held ? SDL_BUTTON_LMASK : 0;
                } else {
                    e.button.windowID = window;
                    e.button.button = SDL_BUTTON_LEFT;
                    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                    e.button.clicks = 1;
                    e.button.x = x;
                    e.button.y = y;
                }
                SDL_PushEvent(&e);
            };
            // The window's x of the slider's thumb centre at fraction f, and the track's y.
            auto sliderPoint = [&](double f) {
                const TPoint p = slider->ClientToScreen(int32_t(slider->XFromPosition(f)),
                                                        slider->Height() / 2);
                return TPoint{p.X - origin.X, p.Y - origin.Y};
            };
            std::vector<int32_t> reached;  // the positions the slider sought, for the viewer
            bool failed = false;
            // The viewer pass: the positions straight to the viewer, paused as the drag leaves it.
            auto viewerPass = [&](bool print) {
                for (int32_t ms : reached) {
                    const auto t0 = TSeekClock::now();
                    viewer->SetPositionEx(ms, true);
                    if (!WaitForFrame(viewer, [] { return true; })) {
                        failed = true;
                        return;
                    }
                    if (print)
                        std::printf("viewer %lld\n", MicrosecondsSince(t0));
                }
            };
            auto sliderPass = [&](bool record, bool print) {
                int lastX = -1;
                for (int i = 1; i <= count && !failed; ++i) {
                    const double f = double((int64_t(i) * 7919) % length) / double(length);
                    TPoint p = sliderPoint(f);
                    if (p.X == lastX)
                        ++p.X;  // a move the slider feels
                    lastX = p.X;
                    const int32_t before = controller->LastSeek();
                    if (i == 1) {  // the pointer comes to the slider first
                        pushMouse(SDL_MOUSEMOTION, p.X, p.Y, false);
                        for (int k = 0; k < 5; ++k)
                            SeekPump();
                    }
                    const auto t0 = TSeekClock::now();
                    pushMouse(i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEMOTION, p.X, p.Y);
                    if (!WaitForFrame(viewer, [&] { return controller->LastSeek() != before; })) {
                        std::fprintf(stderr,
                                     "preview seek: the slider's move %d (x %d) sought nothing "
                                     "or its frame never showed\n",
                                     i, p.X);
                        failed = true;
                        break;
                    }
                    if (print)
                        std::printf("slider %lld\n", MicrosecondsSince(t0));
                    if (record)
                        reached.push_back(controller->LastSeek());
                }
                // Let go where the drag ended, and let the show settle.
                pushMouse(SDL_MOUSEBUTTONUP, lastX, sliderPoint(0).Y);
                for (int i = 0; i < 50; ++i)
                    SeekPump();
            };
            // The first drag finds the positions the slider reaches (cold caches: no figures);
            // the viewer's pass over them warms the caches for both.
            sliderPass(true, false);
            viewerPass(false);
            for (int r = 0; r < rounds && !failed; ++r) {
                sliderPass(false, true);
                std::fflush(stdout);
                viewerPass(true);
                std::fflush(stdout);
            }
            if (const char* shot = std::getenv("KOV_ONCE_SCREENSHOT"))
                std::system((std::string("import -window root '") + shot + "'").c_str());
            status = failed || reached.size() != size_t(count) ? 1 : 0;
            if (failed)
                std::fprintf(stderr, "preview seek: a frame never showed\n");
        } else {
            std::fprintf(stderr, "preview seek: the preview never showed the project\n");
        }
        frame->Questions.SaveChanges = [] { return 1; };
        static_cast<TDrawFormServices*>(frame->FormServices)->ServiceForm->Close();
        for (int i = 0; i < 50 && CurrentMainFrame(); ++i)
            SeekPump();
    } else {
        std::fprintf(stderr, "preview seek: no main window with the project\n");
    }
    std::error_code ignored;
    std::filesystem::remove_all(GSeekFolder, ignored);
    std::fflush(nullptr);
    _exit(status);
}
