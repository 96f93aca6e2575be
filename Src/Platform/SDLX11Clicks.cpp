// SDLX11Clicks - double clicks counted on the X server's clock.
#include "SDLX11Clicks.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <cstdlib>
#include <optional>

namespace kov {

uint8_t TServerClickCounter::Press(uint8_t button, uint32_t time, int32_t x, int32_t y)
{
    // Server times wrap after 49 days: the difference in unsigned arithmetic stays right.
    const bool continues = Count > 0 && button == LastButton &&
                           uint32_t(time - LastTime) <= DoubleClickMs &&
                           std::abs(x - LastX) <= Radius && std::abs(y - LastY) <= Radius;
    Count = continues ? uint8_t(Count == 255 ? 255 : Count + 1) : 1;
    LastButton = button;
    LastTime = time;
    LastX = x;
    LastY = y;
    return Count;
}

namespace {

struct TNotedPress {
    uint8_t Button;
    uint32_t Time;
    int32_t X, Y;
};

std::optional<TNotedPress> GNoted;

// SDL's own limits for a run of clicks (its hints, else its defaults).
uint32_t HintOr(const char* name, uint32_t fallback)
{
    const char* value = SDL_GetHint(name);
    return value && *value ? uint32_t(std::strtoul(value, nullptr, 10)) : fallback;
}

TServerClickCounter& Counter()
{
    static TServerClickCounter counter(HintOr(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, 500),
                                       int32_t(HintOr(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, 32)));
    return counter;
}

// SDL's number of an X button: the three main ones and the two side buttons (X's 8 and 9);
// 0 for the wheel's presses, which are no clicks.
uint8_t SDLButtonOf(unsigned int x)
{
    if (x >= 1 && x <= 3)
        return uint8_t(x);
    if (x == 8 || x == 9)
        return uint8_t(x - 4);
    return 0;
}

}  // namespace

void NoteX11ButtonPress(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != ButtonPress)
        return;
    const uint8_t button = SDLButtonOf(x.xbutton.button);
    if (button == 0)
        return;
    GNoted = TNotedPress{button, uint32_t(x.xbutton.time), x.xbutton.x, x.xbutton.y};
}

void CountClicksByServerTime(SDL_Event& event)
{
    if (event.type != SDL_MOUSEBUTTONDOWN || !GNoted)
        return;
    const TNotedPress press = *GNoted;
    GNoted.reset();
    if (press.Button != event.button.button)
        return;
    event.button.clicks = Counter().Press(press.Button, press.Time, press.X, press.Y);
}

}  // namespace kov
