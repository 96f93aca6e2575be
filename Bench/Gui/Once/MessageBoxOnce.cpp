// Starts the modules as the editor does and shows the same message box (question icon, two
// buttons) COUNT times one after the other; for each it prints the microseconds from the call
// that makes the box to the end of its first present to the window, then closes it. The
// message box benchmark runs it on the X server it runs under.
//   kov_message_box_once COUNT TEXT
#include "OnceStart.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "Startup.h"
#include "SysObj.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFrameMessageBox.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <chrono>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace kov;

struct TWatch {
    TFormServices* Services = nullptr;
    std::chrono::steady_clock::time_point PaintedAt;
    bool Done = false;
};

TWatch* GWatch = nullptr;  // the box being timed

}  // namespace

// Every present of a form's CPU surface ends here: the first one after the call is the box's
// first frame on the screen (the draw surface presents at once, before the window's own paint
// message comes).
extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects,
                                            int count)
{
    using TUpdate = int (*)(SDL_Window*, const SDL_Rect*, int);
    static const auto update = reinterpret_cast<TUpdate>(
        dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    const int result = update(window, rects, count);
    if (GWatch && !GWatch->Done) {
        GWatch->PaintedAt = std::chrono::steady_clock::now();
        GWatch->Done = true;
    }
    return result;
}

namespace {

// Posted again on every turn of the box's modal loop until the box's first paint is done;
// then it closes the box.
void WatchPaint(void* data, int32_t, TRefObject*);
auto GWatchPaint = &WatchPaint;

void WatchPaint(void* data, int32_t, TRefObject*)
{
    auto* w = static_cast<TWatch*>(data);
    if (w->Done) {
        w->Services->Close(false);
        return;
    }
    Application->PostCall(TCallMethod::Of(GWatchPaint), w, 0, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    once::StartGuiModules();
    StartModules(ControlLibModuleSteps());
    CreateApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 10;
    const UnicodeString text = UTF8ToUnicode(argc > 2 ? argv[2] : "Save the changes?");
    // The program's main window, never shown: a box is never the last form of a program.
    TFormServices* main = CreateFormServices(1, true);
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        TIconRef icon;
        GetMessageIcon(icon, 3);
        TMessageBoxParts parts = CreateMessageBox(nullptr, text, u"Question", u"",
                                                  {u"&Yes", u"&No"}, false, icon, 0, 1);
        TWatch watch;
        watch.Services = parts.Services;
        GWatch = &watch;
        Application->PostCall(TCallMethod::Of(GWatchPaint), &watch, 0, nullptr);
        parts.Services->ShowModal(nullptr);
        GWatch = nullptr;
        Free(parts.Services);
        if (!watch.Done) {
            status = 1;
            break;
        }
        std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                         watch.PaintedAt - start)
                                                         .count()));
        std::fflush(stdout);
        while (Application->ProcessMessages(0, 0) > 0) {
        }
    }
    Free(main);
    std::fflush(nullptr);
    _exit(status);
}
