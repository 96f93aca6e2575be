// SDLVideo - the SDL2 video subsystem, started on first use by whatever needs windows or
// displays.
//
// Main thread (SDL's rule for video); the answer of the first call is kept.
#pragma once

namespace kov {

// Starts SDL's video subsystem once; false when there is no video driver, with SDL_GetError()
// saying why the start failed.
bool EnsureSDLVideo();
// Module end: stops it again when EnsureSDLVideo started it.
void FinishSDLVideo();

}  // namespace kov
