// Starts the modules as the editor does, opens the clip times dialog on a video clip without a
// project (the segment strip) over a hidden main form, and drags the strip's marker COUNT times
// to the positions of the seek list (i * 7919 ms modulo the clip, i from 1): for each it prints
// the microseconds from the move until the preview shows the frame (the show's slides ready at
// the dragged time and the next present to the window done). Then it closes the dialog.
//   kov_segment_drag_once CLIP COUNT
// With KOV_ONCE_SCREENSHOT set to a PNG file, the screen after the last drag is saved there.
#include "OncePictures.h"
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "FileAccessStartup.h"
#include "KovVideoTimesFrame.h"
#include "MediaStartup.h"
#include "ObjectsStartup.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "SceneStartup.h"
#include "ShowStartup.h"
#include "qxFrameSegmentEditor.h"
#include "qxFrameShowViewer.h"
#include "qxIni.h"
#include "qxKovEngine2.h"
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
using TSdClock = std::chrono::steady_clock;

struct TSdState {
    int Count = 0, Done = 0;
    bool Moving = false, Ready = false, Presented = false;
    TSdClock::time_point MovedAt;
    int Failed = 0;
};
TSdState GSd;

}  // namespace

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects,
                                            int count)
{
    using TUpdate = int (*)(SDL_Window*, const SDL_Rect*, int);
    static const auto update =
        reinterpret_cast<TUpdate>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    const int result = update(window, rects, count);
    if (GSd.Ready)
        GSd.Presented = true;
    return result;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using TSwap = void (*)(SDL_Window*);
    static const auto swap = reinterpret_cast<TSwap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    swap(window);
    if (GSd.Ready)
        GSd.Presented = true;
}

namespace {

void SdStep(void*, int32_t, TRefObject*);
auto GSdStep = &SdStep;

// Posted again on every turn of the dialog's modal loop: moves the marker, waits for its frame,
// prints the time, and closes the dialog after the last.
void SdStep(void*, int32_t, TRefObject*)
{
    TVideoTimesComponent* t = RunningVideoTimes();
    auto again = [] { Application->PostCall(TCallMethod::Of(GSdStep), nullptr, 0, nullptr); };
    if (!t || !t->SegmentEditor || !t->Viewer || !t->Viewer->Engine()) {
        if (++GSd.Failed > 200000 && t)
            t->FormServices->Close(false);
        again();
        return;
    }
    TKovEngine* engine = t->Viewer->Engine();
    if (GSd.Moving) {
        if (!GSd.Ready && engine->SlidesPrepared() && !t->Viewer->WaitingForSlides) {
            GSd.Ready = true;
            GSd.Presented = false;
            t->Viewer->Invalidate();
        }
        if (GSd.Ready && GSd.Presented) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                                TSdClock::now() - GSd.MovedAt)
                                .count();
            std::printf("%lld\n", static_cast<long long>(us));
            std::fflush(stdout);
            GSd.Moving = false;
            ++GSd.Done;
        }
        again();
        return;
    }
    if (GSd.Done >= GSd.Count) {
        if (const char* shot = std::getenv("KOV_ONCE_SCREENSHOT"))
            std::system((std::string("import -window root '") + shot + "'").c_str());
        t->FormServices->Close(false);
        return;
    }
    const int32_t max = t->SegmentEditor->Max;
    const int32_t at = max > 0 ? int32_t((int64_t(GSd.Done + 1) * 7919) % max) : 0;
    GSd.Moving = true;
    GSd.Ready = false;
    GSd.Presented = false;
    GSd.MovedAt = TSdClock::now();
    // What a drag of the marker does on each move.
    t->SegmentEditor->SetPosition(at);
    t->SegmentEditor->OnChange(t->SegmentEditor);
    again();
}

const std::string GSdProgramFolder = "/tmp/kov_segment_drag_once_" + std::to_string(getpid());

void SdStartProgram()
{
    const std::string& folder = GSdProgramFolder;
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
    if (argc < 3)
        return 2;
    once::StartGuiModules();
    once::InstallProgramImagingSeam();
    StartModules(FileAccessModuleSteps());
    StartModules(MediaModuleSteps());
    StartModules(ObjectsModuleSteps());
    StartModules(ProjectModuleSteps());
    StartModules(SceneModuleSteps());
    StartModules(ShowModuleSteps());
    StartModules(ControlLibModuleSteps());
    CreateApplication();
    GSd.Count = std::atoi(argv[2]);
    SdStartProgram();
    TFormServices* main = CreateFormServices(1, true);
    auto doc = New<TIniFile>();
    TIniList* block = TIniObject::Create(doc->ForceSection(u"Slide1"), u"Video1", u"Video");
    TIniList::WriteString(block, u"FileName", UTF8ToUnicode(argv[1]));
    TIniList::WriteString(block, u"StartVideoTime", u"0");
    TIniList::WriteString(block, u"Duration", u"20000");
    Application->PostCall(TCallMethod::Of(GSdStep), nullptr, 0, nullptr);
    ShowVideoTimes(main, block, nullptr, nullptr, nullptr);
    Free(main);
    DeleteFolder(UTF8ToUnicode(GSdProgramFolder));
    std::fflush(nullptr);
    _exit(GSd.Done == GSd.Count ? 0 : 1);
}
