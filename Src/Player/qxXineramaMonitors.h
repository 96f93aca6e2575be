// qxXineramaMonitors - the monitors of an X server that joins its screens with Xinerama.
//
// SDL2 lists the displays XRandR reports, which on such a server (Xvfb +xinerama with several
// "-screen" options, older multi-head set-ups) is one display for all heads. When the window
// system is X11 and Xinerama reports more heads than SDL has displays, the player takes its
// monitors from Xinerama instead: each head is a monitor (work area = bounds), the first the
// primary one; refresh rate, depth and resolution stay SDL's first display's. Main thread.
#pragma once

namespace kov {

// Puts the Xinerama heads in the screen module's place when they tell more than SDL; true
// when it did. RestoreSDLMonitors puts SDL's displays back.
bool UseXineramaMonitorsWhenMore();
void RestoreSDLMonitors();

}  // namespace kov
