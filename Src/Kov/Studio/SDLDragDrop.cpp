// SDLDragDrop - SDL's drop events mapped on the pushed drop target.
#include "SDLDragDrop.h"
#include "qxUTF8.h"
#include <SDL.h>

namespace kov {

namespace {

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
    if (!GetWindow() || (e.drop.windowID && intptr_t(e.drop.windowID) != GetWindow()))
        return false;
    const auto complete = [this, &e] {
        TDropPoint screen, client;
        SDL_GetGlobalMouseState(&screen.X, &screen.Y);
        client = screen;
        if (SDL_Window* w = SDL_GetWindowFromID(e.drop.windowID ? e.drop.windowID
                                                                : uint32_t(GetWindow()))) {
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
        const bool lone = !FOpen;
        if (lone)
            BeginDrop();
        if (e.drop.file) {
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
