// SDLDragDrop - SDL's drop events mapped on the pushed drop target.
#include "SDLDragDrop.h"
#include "qxUTF8.h"
#include <SDL.h>
#include <SDL_syswm.h>

namespace kov {

namespace {

// The pointer's place on the screen. SDL keeps the global pointer from the input devices'
// events, which a pointer moved during another program's drag (it holds the pointer) or by a
// warp never gives: on X the server is asked.
TDropPoint PointerOnScreen(SDL_Window* window)
{
    TDropPoint p;
    SDL_GetGlobalMouseState(&p.X, &p.Y);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the version filled in by its caller and fails without it; the
    // function would then return the SDL position on X too.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return p;
    Display* d = info.info.x11.display;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // The query returns False when the pointer is on another X screen than this root; p then keeps
    // what SDL reported.
    if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask))
        p = {rootX, rootY};
    return p;
}

// Packs the held keys and mouse buttons into one bit mask for CompleteDrop: Ctrl with the left
// button gives 0x08 | 0x10 = 0x18. Bit 0x02 is never set here.
uint8_t ShiftOfSDL()
{
    const SDL_Keymod mod = SDL_GetModState();
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    uint8_t shift = 0;
    if (mod & KMOD_SHIFT)
        shift |= 0x01;
    if (mod & KMOD_ALT)
        shift |= 0x04;
    if (mod & KMOD_CTRL)
        shift |= 0x08;
    if (buttons & SDL_BUTTON_LMASK)
        shift |= 0x10;
    if (buttons & SDL_BUTTON_RMASK)
        shift |= 0x20;
    if (buttons & SDL_BUTTON_MMASK)
        shift |= 0x40;
    return shift;
}

}  // namespace

TSDLDragDropTarget::TSDLDragDropTarget(uint32_t window) : TPushedDragDropTarget(intptr_t(window))
{
}

bool TSDLDragDropTarget::HandleEvent(SDL_Event& e)
{
    if (e.type != SDL_DROPBEGIN && e.type != SDL_DROPFILE && e.type != SDL_DROPTEXT &&
        e.type != SDL_DROPCOMPLETE)
        return false;
    // An event with window id 0 names no window and is taken as this target's own; another
    // window's id leaves the event to other handlers.
    if (!GetWindow() || (e.drop.windowID && intptr_t(e.drop.windowID) != GetWindow()))
        return false;
    // Finishes the drop at the pointer's current place. The client point is the screen point less
    // the window's position: pointer (500, 300) with the window at (120, 80) gives (380, 220).
    // Without a window both points are equal.
    const auto complete = [this, &e] {
        SDL_Window* w =
            SDL_GetWindowFromID(e.drop.windowID ? e.drop.windowID : uint32_t(GetWindow()));
        const TDropPoint screen = PointerOnScreen(w);
        TDropPoint client = screen;
        if (w) {
            int wx = 0, wy = 0;
            SDL_GetWindowPosition(w, &wx, &wy);
            client = {screen.X - wx, screen.Y - wy};
        }
        CompleteDrop(screen, client, ShiftOfSDL());
    };
    switch (e.type) {
    case SDL_DROPBEGIN:
        BeginDrop();
        FOpen = true;
        break;
    case SDL_DROPCOMPLETE:
        FOpen = false;
        complete();
        break;
    default: {
        // A file or text outside a begin/complete pair is a whole drop by itself, so it is opened
        // before and completed after its one item.
        const bool lone = !FOpen;
        if (lone)
            BeginDrop();
        if (e.drop.file) {
            // The text is converted before SDL's string is freed, and the pointer is cleared so
            // that nobody handling the event later frees it again.
            const UnicodeString s = UTF8ToUnicode(e.drop.file);
            SDL_free(e.drop.file);
            e.drop.file = nullptr;
            if (e.type == SDL_DROPFILE)
                AddFile(s);
            else
                AddText(s);
        }
        if (lone)
            complete();
        break;
    }
    }
    return true;
}

}  // namespace kov
