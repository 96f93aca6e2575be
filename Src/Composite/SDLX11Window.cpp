// SDLX11Window - what an X11 window manager is told about a form's SDL window.
// Built outside the library's unity batches: Xlib's macros (None, Status, Bool...) must not
// reach the other modules.
#include "SDLX11Window.h"
#include "qxXLib.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

namespace kov {

namespace {

// Fails for id 0, an id SDL no longer knows, and windows of another video driver such as Wayland.
// The display is SDL's own connection, so callers must not close it.
bool X11WindowOf(uint32_t windowId, Display*& display, Window& window)
{
    SDL_Window* w = windowId ? SDL_GetWindowFromID(windowId) : nullptr;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads the version from the struct and fails if the caller has not filled
    // it in.
    SDL_VERSION(&info.version);
    if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    window = info.info.x11.window;
    return display && window;
}

// The Motif window-manager hints: which functions and decorations the window asks for.
enum : unsigned long {
    kMwmHintsFunctions = 1,
    kMwmHintsDecorations = 2,
    // Function and decoration bits overlap (kMwmFuncResize and kMwmDecorBorder are both 2), so
    // each set must go into its own slot of the property.
    kMwmFuncResize = 2,
    kMwmFuncMove = 4,
    kMwmFuncMinimize = 8,
    kMwmFuncMaximize = 16,
    kMwmFuncClose = 32,
    kMwmDecorBorder = 2,
    kMwmDecorResizeH = 4,
    kMwmDecorTitle = 8,
    kMwmDecorMenu = 16,
    kMwmDecorMinimize = 32,
    kMwmDecorMaximize = 64,
};

}  // namespace

bool ApplyX11WindowHints(uint32_t windowId, const TX11WindowHints& hints)
{
    const TXLib* x = XLib();
    Display* d = nullptr;
    Window w = 0;
    if (!x || !X11WindowOf(windowId, d, w))
        return false;
    const Atom type = x->InternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom kind = x->InternAtom(
        d, hints.Dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL", False);
    // Xlib takes format-32 data as an array of C longs, even where a long has 64 bits. Atom is an
    // unsigned long, so its address can be passed directly.
    x->ChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&kind), 1);
    // Maximising a window that keeps its size means nothing: it goes with resizing.
    const bool maximize = hints.Maximize && hints.Resizable;
    // The slots are flags, functions, decorations, input mode and status. A window that is just
    // resizable ends with functions 4 + 32 + 2 = 38 and decorations 2 + 8 + 16 + 4 = 30.
    unsigned long mwm[5] = {kMwmHintsFunctions | kMwmHintsDecorations,
                            kMwmFuncMove | kMwmFuncClose,
                            kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu, 0, 0};
    if (hints.Resizable) {
        mwm[1] |= kMwmFuncResize;
        mwm[2] |= kMwmDecorResizeH;
    }
    if (hints.Minimize) {
        mwm[1] |= kMwmFuncMinimize;
        mwm[2] |= kMwmDecorMinimize;
    }
    if (maximize) {
        mwm[1] |= kMwmFuncMaximize;
        mwm[2] |= kMwmDecorMaximize;
    }
    const Atom motif = x->InternAtom(d, "_MOTIF_WM_HINTS", False);
    x->ChangeProperty(d, w, motif, motif, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(mwm), 5);
    // An owner counts only if it is an X11 window on the same display. Otherwise the property is
    // deleted, so an owner set by an earlier call does not linger.
    Display* od = nullptr;
    Window owner = 0;
    if (hints.TransientFor && X11WindowOf(hints.TransientFor, od, owner) && od == d)
        x->SetTransientForHint(d, w, owner);
    else
        x->DeleteProperty(d, w, XA_WM_TRANSIENT_FOR);
    // Sends the queued requests without waiting for a reply; true means they were issued, not that
    // the window manager followed them.
    x->Flush(d);
    return true;
}

bool X11ClientOrigin(uint32_t windowId, int32_t& x, int32_t& y)
{
    const TXLib* x11 = XLib();
    Display* d = nullptr;
    Window w = 0;
    if (!x11 || !X11WindowOf(windowId, d, w))
        return false;
    // Waits until the server has handled the requests sent so far, so a move just asked for on
    // this connection is not still queued when the position is read.
    x11->Sync(d, False);
    int rx = 0, ry = 0;
    Window child = 0;
    // Maps the window's own point (0, 0) to root coordinates. On failure x and y keep the caller's
    // values.
    if (!x11->TranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child))
        return false;
    x = rx;
    y = ry;
    return true;
}

bool X11HasInputFocus(uint32_t windowId, bool& focused)
{
    const TXLib* x11 = XLib();
    Display* d = nullptr;
    Window w = 0;
    // GetInputFocus is tested on its own because the function table can exist without it. False
    // means the focus is unknown, and focused is then left untouched.
    if (!x11 || !x11->GetInputFocus || !X11WindowOf(windowId, d, w))
        return false;
    Window focus = 0;
    int revert = 0;
    x11->GetInputFocus(d, &focus, &revert);
    // Only an exact match counts: focus on a child window, or on none, gives false here.
    focused = focus == w;
    return true;
}

bool X11FrameExtents(uint32_t windowId, int32_t& left, int32_t& top)
{
    const TXLib* x = XLib();
    Display* d = nullptr;
    Window w = 0;
    if (!x || !X11WindowOf(windowId, d, w))
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom extents = x->InternAtom(d, "_NET_FRAME_EXTENTS", False);
    // Asks for up to four 32-bit items. A window without the property yields format 0 and no
    // items, so ok is false.
    const bool ok = x->GetWindowProperty(d, w, extents, 0, 4, False, XA_CARDINAL, &type,
                                         &format, &n, &after, &data) == Success &&
                    data && format == 32 && n == 4;
    if (ok) {
        // left, right, top, bottom
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        // Extents of {1, 1, 24, 1} give left 1 and top 24. The cap is applied before narrowing, so
        // a huge value cannot turn negative.
        left = int32_t(std::min<unsigned long>(v[0], 4096));
        top = int32_t(std::min<unsigned long>(v[2], 4096));
    }
    // Xlib may hand back a buffer even when the format or count is wrong, so it is freed whatever
    // ok says.
    if (data)
        x->Free(data);
    return ok;
}

}  // namespace kov
