// SDLX11Window - what an X11 window manager is told about a form's SDL window.
//
// SDL describes every decorated X11 window as a normal top-level window with every title-bar
// function. The forms know more: a dialog belongs to its owner (WM_TRANSIENT_FOR), is of the
// dialog type (_NET_WM_WINDOW_TYPE_DIALOG), and offers only the functions of its border icons
// (the Motif hints; managers that heed them drop the minimise and maximise buttons). Windows of
// other video drivers, and systems without libX11, are left as they are. Not a window manager
// client: nothing is read back. Main thread only.
#pragma once
#include <cstdint>

namespace kov {

struct TX11WindowHints {
    bool Dialog = false;        // the dialog type; else a normal window
    uint32_t TransientFor = 0;  // the owner's SDL window id; 0: none
    bool Resizable = true;
    bool Minimize = true;
    bool Maximize = true;
};

// Sets the hints on the SDL window whose id is given, before it is mapped or while it shows;
// false when it is no X11 window or libX11 could not be bound.
bool ApplyX11WindowHints(uint32_t windowId, const TX11WindowHints& hints);

// The width of the window manager's frame left of and above the client area
// (_NET_FRAME_EXTENTS); false while the window has no frame or on other drivers.
bool X11FrameExtents(uint32_t windowId, int32_t& left, int32_t& top);
// Where the client area is on the screen now, asked of the server (SDL learns it from events
// that may not have arrived yet); false on other drivers.
bool X11ClientOrigin(uint32_t windowId, int32_t& x, int32_t& y);
// Whether the window holds the keyboard focus now, asked of the server (focus events of a
// change under way may not have arrived yet); false when it is no X11 window.
bool X11HasInputFocus(uint32_t windowId, bool& focused);

}  // namespace kov
