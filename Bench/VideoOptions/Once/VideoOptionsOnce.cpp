// Starts the modules as the editor does and opens the video output options dialog (HD) COUNT
// times one after the other over a hidden main form; for each it prints the microseconds from
// the call that opens the dialog (reading its preset files included) to the end of its first
// present to the window, then closes it. The video options benchmark runs it on the X server it
// runs under.
//   kov_video_options_once COUNT PRESETS_FOLDER [cpu]
// cpu: the CPU surface, not the GL drawer. With KOV_ONCE_SCREENSHOT set to a PNG file, the
// screen under the first dialog is saved there (ImageMagick's import) before it closes.
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "FileAccessStartup.h"
#include "ObjectsStartup.h"
#include "ProjectStartup.h"
#include "KovEncoderJob.h"
#include "KovEncoderOptionsFrame.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <SDL2/SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;

struct TVoWatch {
    std::chrono::steady_clock::time_point PaintedAt;
    bool Armed = false, Done = false;
};

TVoWatch GVoWatch;
TFormServicesAllocator GVoMakeForm = nullptr;
TFormServices* GVoDialog = nullptr;

void VoPresented()
{
    if (GVoWatch.Armed && !GVoWatch.Done && GVoDialog) {
        GVoWatch.PaintedAt = std::chrono::steady_clock::now();
        GVoWatch.Done = true;
    }
}

}  // namespace

// Every present of a form ends in one of these: the first one after the call is the dialog's
// first frame on the screen.
extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects,
                                            int count)
{
    using TUpdate = int (*)(SDL_Window*, const SDL_Rect*, int);
    static const auto update =
        reinterpret_cast<TUpdate>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    const int result = update(window, rects, count);
    VoPresented();
    return result;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using TSwap = void (*)(SDL_Window*);
    static const auto swap = reinterpret_cast<TSwap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    swap(window);
    VoPresented();
}

namespace {

void VoWatchPaint(void*, int32_t, TRefObject*);
auto GVoWatchPaint = &VoWatchPaint;

// Posted again on every turn of the dialog's modal loop until its first paint; then it closes
// the dialog.
void VoWatchPaint(void*, int32_t, TRefObject*)
{
    if (GVoWatch.Done && GVoDialog) {
        static const char* shot = std::getenv("KOV_ONCE_SCREENSHOT");
        if (shot) {
            const std::string command = std::string("import -window root '") + shot + "'";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "no screenshot: %s\n", command.c_str());
            shot = nullptr;
        }
        GVoDialog->Close(false);
        return;
    }
    Application->PostCall(TCallMethod::Of(GVoWatchPaint), nullptr, 0, nullptr);
}

const std::string GVoProgramFolder = "/tmp/kov_video_options_once_" + std::to_string(getpid());

// The program object over a scratch folder holding the English texts.
void VoStartProgram()
{
    const std::string& folder = GVoProgramFolder;
    const std::string config = folder + "/config";
    ForceDirectories(UTF8ToUnicode(folder));
    std::ofstream(folder + "/Settings.ini")
        << "[Params]\nConfigCommon=" << config << "/common\nConfig=" << config << "/user\n";
    std::error_code error;
    std::filesystem::create_symlink(KOV_DATA_FOLDER "/English.ini", folder + "/English.ini",
                                    error);
    ExeName = UTF8ToUnicode(folder + "/KovVantorStudio");
    GetKovProgram();
}

}  // namespace

int main(int argc, char** argv)
{
    once::StartGuiModules();
    StartModules(FileAccessModuleSteps());
    StartModules(ObjectsModuleSteps());
    StartModules(ProjectModuleSteps());
    StartModules(ControlLibModuleSteps());
    CreateApplicationProc();
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    const UnicodeString presets = UTF8ToUnicode(argc > 2 ? argv[2] : KOV_DATA_FOLDER "/Presets");
    if (argc > 3 && std::string(argv[3]) == "cpu")
        DrawFormsWith3D = false;
    VoStartProgram();
    TFormServices* main = CreateFormServices(1, true);
    GVoMakeForm = FormServicesAllocator;
    FormServicesAllocator = [](uint8_t kind, TColor32 color) {
        GVoDialog = GVoMakeForm(kind, color);
        return GVoDialog;
    };
    auto settings = New<TIniFile>();
    auto project = New<TIniFile>();
    project->WriteString(u"Main", u"projectname", u"Project1");
    const UnicodeString folder = UTF8ToUnicode(GVoProgramFolder);
    const UnicodeString temp = ConcatPath(folder, u"show.kov");
    int status = 0;
    for (int i = 0; i < count; ++i) {
        GVoWatch = {};
        GVoDialog = nullptr;
        GVoWatch.Armed = true;
        Application->PostCall(TCallMethod::Of(GVoWatchPaint), nullptr, 0, nullptr);
        const auto start = std::chrono::steady_clock::now();
        UnicodeString job;
        try {
            ShowEncoderOptions(main, kExportHD, temp, folder, presets, u"", u"Bench",
                               project.Get(), settings.Get(), nullptr, job);
        } catch (const EEncoderJob&) {
            status = 2;
            break;
        }
        GVoWatch.Armed = false;
        if (!GVoWatch.Done) {
            status = 1;
            break;
        }
        std::printf("%lld\n", static_cast<long long>(
                                  std::chrono::duration_cast<std::chrono::microseconds>(
                                      GVoWatch.PaintedAt - start)
                                      .count()));
        std::fflush(stdout);
        while (Application->ProcessMessages(0, 0) > 0) {
        }
    }
    Free(main);
    DeleteFolder(UTF8ToUnicode(GVoProgramFolder));
    std::fflush(nullptr);
    _exit(status);
}
