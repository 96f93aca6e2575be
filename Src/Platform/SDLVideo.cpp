// SDLVideo - the SDL2 video subsystem, started on first use.
#include "SDLVideo.h"
#include <SDL2/SDL.h>

namespace kov {

namespace {

enum class TSDLVideoState { NotTried, Running, Failed };
TSDLVideoState GSDLVideo = TSDLVideoState::NotTried;

}  // namespace

bool EnsureSDLVideo()
{
    if (GSDLVideo == TSDLVideoState::NotTried) {
        // SDL's own window-system fallback chain decides; tests name the driver
        // (SDL_VIDEODRIVER) because SDL quietly picks "offscreen" when there is no display.
        GSDLVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? TSDLVideoState::Running
                                                           : TSDLVideoState::Failed;
    }
    return GSDLVideo == TSDLVideoState::Running;
}

void FinishSDLVideo()
{
    if (GSDLVideo == TSDLVideoState::Running)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    GSDLVideo = TSDLVideoState::NotTried;
}

}  // namespace kov
