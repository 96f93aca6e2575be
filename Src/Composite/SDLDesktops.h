// SDLDesktops - desktop-change hooks: objects called on the main thread whenever the displays
// change (one is added or removed, moved, resized, its work area changes).
//
// The SDL application reports display events here; the screen module reports monitor tables
// whose bounds changed. Hooks run newest first. A hook may free itself or others from its
// handler. Main thread only.
#pragma once
#include "SysObj.h"
#include <functional>

namespace kov {

class TDesktopChangeHook : public TRefObject {
public:
    // Linked at the head of the program-wide list; the caller sets Handler.
    TDesktopChangeHook();
    void Dispose() override;  // unlinks it
    std::function<void()> Handler;
    TDesktopChangeHook* Next = nullptr;
};

// Calls every hook's handler, newest first.
void RunDesktopChangeHooks();
// A display event of the window system: the monitor list is read again and the hooks run once.
void DesktopDisplayEvent();
// The screen found other monitor bounds: the hooks run (not while a display event reads the
// monitors; it runs them itself). The programs install it as the platform seam's
// DisplaysChanged.
void DesktopDisplaysChanged();

}  // namespace kov
