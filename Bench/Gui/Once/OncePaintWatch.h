// The watch of the start-to-first-paint programs that open a window many times: every present
// of a form (CPU surface or GL drawer) is seen here; the first one after the window was asked
// for, and the first one showing the program's content, get their times; a step posted again
// on every turn of the window's modal loop closes the window once its content was presented
// (with KOV_ONCE_SCREENSHOT set to a PNG file, the screen under the first window is saved
// there first, with ImageMagick's import).
//
// It defines the program's overrides of SDL's present calls, so one source file of the program
// includes it.
#pragma once
#include "qxApplication.h"
#include <SDL2/SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace kov::once {

struct TPaintWatch {
    using TClock = std::chrono::steady_clock;
    TClock::time_point Start, FirstAt, FilledAt;
    bool Armed = false, First = false, Filled = false, Closing = false;
    // The program's own: whether a present shows its content (nil: any present of the window
    // asked for), and how its window closes. Both stay across Arm.
    bool (*IsFilled)() = nullptr;
    void (*Close)() = nullptr;

    // Microseconds from Start.
    long long Micros(TClock::time_point at) const
    {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(at - Start).count());
    }
};

inline TPaintWatch PaintWatch;

inline void PaintWatchPresented()
{
    TPaintWatch& w = PaintWatch;
    if (!w.Armed || w.Filled)
        return;
    const auto now = TPaintWatch::TClock::now();
    if (!w.First) {
        w.First = true;
        w.FirstAt = now;
    }
    if (!w.IsFilled || w.IsFilled()) {
        w.Filled = true;
        w.FilledAt = now;
    }
}

void WatchPaint(void*, int32_t, TRefObject*);
inline auto GWatchPaintStep = &WatchPaint;

// Posted again until the content was presented; then it closes the window.
inline void WatchPaint(void*, int32_t, TRefObject*)
{
    TPaintWatch& w = PaintWatch;
    if (!w.Armed || w.Closing)
        return;
    if (w.Filled) {
        w.Closing = true;
        static const char* shot = std::getenv("KOV_ONCE_SCREENSHOT");
        if (shot) {
            const std::string command = std::string("import -window root '") + shot + "'";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "no screenshot: %s\n", command.c_str());
            shot = nullptr;
        }
        w.Close();
        return;
    }
    Application->PostCall(TCallMethod::Of(GWatchPaintStep), nullptr, 0, nullptr);
}

// A fresh watch, armed, its closing step posted, its clock started: called just before the
// window is asked for.
inline void ArmPaintWatch()
{
    TPaintWatch& w = PaintWatch;
    const auto isFilled = w.IsFilled;
    const auto close = w.Close;
    w = {};
    w.IsFilled = isFilled;
    w.Close = close;
    w.Armed = true;
    Application->PostCall(TCallMethod::Of(GWatchPaintStep), nullptr, 0, nullptr);
    w.Start = TPaintWatch::TClock::now();
}

}  // namespace kov::once

// Every present of a form ends in one of these.
extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects,
                                            int count)
{
    using TUpdate = int (*)(SDL_Window*, const SDL_Rect*, int);
    static const auto update =
        reinterpret_cast<TUpdate>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    const int result = update(window, rects, count);
    kov::once::PaintWatchPresented();
    return result;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using TSwap = void (*)(SDL_Window*);
    static const auto swap = reinterpret_cast<TSwap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    swap(window);
    kov::once::PaintWatchPresented();
}
