// LibraryLog - what the libraries below the window system and the sound output say on their own
// (SDL's log, ALSA's error lines, the Wayland client's messages) goes to the program's log
// instead of the terminal: a run that works prints only what the program itself says. Xlib's
// protocol errors are logged too, and the program goes on (Xlib's default ends the process).
//
// ALSA and the Wayland client are bound at run time, as SDL binds them; where one is missing
// nothing is hooked. The hooks may be called on any thread (SDL's audio thread among them).
#pragma once

namespace kov {

void InitLibraryLogModule();
// Hands SDL's and ALSA's messages back to their own default outputs.
void FinishLibraryLogModule();

}  // namespace kov
