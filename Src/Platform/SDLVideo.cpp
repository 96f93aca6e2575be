// SDLVideo - the SDL2 video subsystem, started on first use.
#include "SDLVideo.h"
#include "SDLX11Keymap.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <string>

namespace kov {

namespace {

enum class TSDLVideoState { NotTried, Running, Failed };
TSDLVideoState GSDLVideo = TSDLVideoState::NotTried;
std::string GSDLVideoError;  // why the start failed

}  // namespace

bool EnsureSDLVideo()
{
    if (GSDLVideo == TSDLVideoState::NotTried) {
        // A click into a window that did not have the focus acts, as it does everywhere else on
        // a Linux desktop: under a window manager SDL would drop it as the activating click.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // SDL's own window-system fallback chain decides; tests name the driver
        // (SDL_VIDEODRIVER) because SDL quietly picks "offscreen" when there is no display.
        GSDLVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? TSDLVideoState::Running
                                                           : TSDLVideoState::Failed;
        // A display that is named but does not answer at once (a busy X server, a session
        // still starting) is asked again for about a second before the program gives up.
        const char* display = std::getenv("DISPLAY");
        for (int attempt = 0;
             GSDLVideo == TSDLVideoState::Failed && display && *display && attempt < 5;
             ++attempt) {
            SDL_Delay(200);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
                GSDLVideo = TSDLVideoState::Running;
        }
        if (GSDLVideo == TSDLVideoState::Failed)
            GSDLVideoError = SDL_GetError();
        else
            StartX11KeymapWatch();
    }
    if (GSDLVideo == TSDLVideoState::Failed) {
        // SDL's calls since then have replaced the reason with "not initialized": callers
        // that report SDL_GetError() after a false answer give the real one.
        SDL_SetError("%s", GSDLVideoError.c_str());
        return false;
    }
    return true;
}

void FinishSDLVideo()
{
    if (GSDLVideo == TSDLVideoState::Running) {
        StopX11KeymapWatch();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    GSDLVideo = TSDLVideoState::NotTried;
}

}  // namespace kov
