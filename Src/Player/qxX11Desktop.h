// qxX11Desktop - what the player asks of an X11 desktop beyond SDL2: the monitors of a server
// that joins its screens with Xinerama, and playing inside a window another program made (the
// screen-saver daemon's, named by XSCREENSAVER_WINDOW). libX11 and libXinerama are bound at
// run time: without them the player has SDL's displays and its own window.
//
// SDL2 lists the displays XRandR reports, which on such a server (Xvfb +xinerama with several
// "-screen" options, older multi-head set-ups) is one display for all heads. When the window
// system is X11 and Xinerama reports more heads than SDL has displays, the player takes its
// monitors from Xinerama instead: each head is a monitor (work area = bounds), the first the
// primary one; refresh rate, depth and resolution stay SDL's first display's. Main thread.
#pragma once
#include <cstdint>

namespace kov {

// Puts the Xinerama heads in the screen module's place when they tell more than SDL; true
// when it did. RestoreSDLMonitors puts SDL's displays back.
bool UseXineramaMonitorsWhenMore();
void RestoreSDLMonitors();

// The window a screen-saver run plays in: XSCREENSAVER_WINDOW (decimal or 0x hexadecimal) when
// it names one; 0 otherwise.
unsigned long ScreenSaverHostWindow();
// Moves the SDL window (its id) into the X window host and makes it fill it; false when the
// video driver is not X11 or the server refused.
bool EmbedInXWindow(uint32_t sdlWindowId, unsigned long host);

}  // namespace kov
