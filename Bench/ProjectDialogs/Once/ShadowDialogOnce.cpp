// Starts the modules as the editor does and opens the drop-shadow dialog COUNT times one after
// the other over a hidden main form, its preset list holding 50 presets; for each it prints the
// microseconds from the call that opens the dialog to the end of its first present to the
// window, then closes it. The shadow dialog benchmark runs it on the X server it runs under.
//   kov_shadow_dialog_once COUNT PRESETS_FILE [cpu]   (cpu: the CPU surface, not the GL drawer)
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "KovShadowFrame.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

using namespace kov;

struct TWatch {
    std::chrono::steady_clock::time_point PaintedAt;
    bool Armed = false, Done = false;
};

TWatch GWatch;
TFormServicesAllocator GMakeForm = nullptr;
TFormServices* GDialog = nullptr;

void Presented()
{
    if (GWatch.Armed && !GWatch.Done && GDialog) {
        GWatch.PaintedAt = std::chrono::steady_clock::now();
        GWatch.Done = true;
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
    Presented();
    return result;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using TSwap = void (*)(SDL_Window*);
    static const auto swap = reinterpret_cast<TSwap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    swap(window);
    Presented();
}

namespace {

void WatchPaint(void*, int32_t, TRefObject*);
auto GWatchPaint = &WatchPaint;

// Posted again on every turn of the dialog's modal loop until its first paint; then it closes
// the dialog.
void WatchPaint(void*, int32_t, TRefObject*)
{
    if (GWatch.Done && GDialog) {
        GDialog->Close(false);
        return;
    }
    Application->PostCall(TCallMethod::Of(GWatchPaint), nullptr, 0, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    once::StartGuiModules();
    StartModules(ControlLibModuleSteps());
    CreateApplicationProc();
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    if (argc > 2)
        ShadowOptionsFile = UTF8ToUnicode(argv[2]);
    if (argc > 3 && std::string(argv[3]) == "cpu")
        DrawFormsWith3D = false;
    TFormServices* main = CreateFormServices(1, true);
    GMakeForm = FormServicesAllocator;
    FormServicesAllocator = [](uint8_t kind, TColor32 color) {
        GDialog = GMakeForm(kind, color);
        return GDialog;
    };
    auto doc = New<TIniFile>();
    TIniList* section = doc->ForceSection(u"o");
    TIniList::WriteString(section, u"ShadowAngle", u"120");
    TIniList::WriteString(section, u"ShadowColor", u"30,30,30");
    int status = 0;
    for (int i = 0; i < count; ++i) {
        GWatch = {};
        GDialog = nullptr;
        GWatch.Armed = true;
        Application->PostCall(TCallMethod::Of(GWatchPaint), nullptr, 0, nullptr);
        const auto start = std::chrono::steady_clock::now();
        ShowShadowDialog(main, TShadowKind::Object, section, nullptr);
        GWatch.Armed = false;
        if (!GWatch.Done) {
            status = 1;
            break;
        }
        std::printf("%lld\n", static_cast<long long>(
                                  std::chrono::duration_cast<std::chrono::microseconds>(
                                      GWatch.PaintedAt - start)
                                      .count()));
        std::fflush(stdout);
        while (Application->ProcessMessages(0, 0) > 0) {
        }
    }
    Free(main);
    std::fflush(nullptr);
    _exit(status);
}
