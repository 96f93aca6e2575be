// qxXLib - libX11's calls, bound at run time.
//
// SDL loads libX11 itself under its x11 driver, and a program on another video driver (or
// headless) never needs it: the modules that talk to the X server directly (window hints, the
// display's colour profile, screen captures) take its calls from here, bound once for the
// process. Nothing here opens a display.
#pragma once
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kov {

struct TXLib {
    decltype(&::XOpenDisplay) OpenDisplay = nullptr;
    decltype(&::XCloseDisplay) CloseDisplay = nullptr;
    decltype(&::XDefaultScreen) DefaultScreenOf = nullptr;
    decltype(&::XRootWindow) RootWindowOf = nullptr;
    decltype(&::XDisplayWidth) DisplayWidthOf = nullptr;
    decltype(&::XDisplayHeight) DisplayHeightOf = nullptr;
    decltype(&::XDisplayWidthMM) DisplayWidthMMOf = nullptr;
    decltype(&::XDisplayHeightMM) DisplayHeightMMOf = nullptr;
    decltype(&::XInternAtom) InternAtom = nullptr;
    decltype(&::XGetWindowProperty) GetWindowProperty = nullptr;
    decltype(&::XChangeProperty) ChangeProperty = nullptr;
    decltype(&::XDeleteProperty) DeleteProperty = nullptr;
    decltype(&::XSetTransientForHint) SetTransientForHint = nullptr;
    decltype(&::XTranslateCoordinates) TranslateCoordinates = nullptr;
    decltype(&::XGetImage) GetImage = nullptr;
    decltype(&::XGetInputFocus) GetInputFocus = nullptr;
    decltype(&::XFlush) Flush = nullptr;
    decltype(&::XSync) Sync = nullptr;
    decltype(&::XFree) Free = nullptr;
    decltype(&::XConnectionNumber) ConnectionNumberOf = nullptr;
    decltype(&::XPending) Pending = nullptr;
    decltype(&::XNextEvent) NextEvent = nullptr;
    decltype(&::XCheckIfEvent) CheckIfEvent = nullptr;
    decltype(&::XGetKeyboardMapping) GetKeyboardMapping = nullptr;
    decltype(&::XkbQueryExtension) XkbQueryExtension = nullptr;
    decltype(&::XkbSelectEvents) XkbSelectEvents = nullptr;
    decltype(&::XkbGetMap) XkbGetMap = nullptr;
    decltype(&::XkbFreeKeyboard) XkbFreeKeyboard = nullptr;
    decltype(&::XConvertCase) ConvertCase = nullptr;
};

// The calls, or nil when libX11 (or one of its calls) is missing. Any thread; the library stays
// loaded once bound.
const TXLib* XLib();

}  // namespace kov
