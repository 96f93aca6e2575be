// SDLX11Clicks - double clicks counted on the X server's clock.
//
// SDL counts a run of clicks by the time it reads each press: a program that is busy between
// two of its reads (a slide drawn, a loaded machine) sees a quick double click as two single
// ones. The X server stamps each press when the user made it; with SDL's X events asked for
// (SDLX11Keymap does), the press's own stamp decides. Main thread.
#pragma once
#include <cstdint>

union SDL_Event;

namespace kov {

// Counts the clicks of a run from the presses' server times: a press of the same button within
// the double-click time of the one before and near it continues the run.
class TServerClickCounter {
public:
    TServerClickCounter(uint32_t doubleClickMs, int32_t radius)
        : DoubleClickMs(doubleClickMs), Radius(radius) {}
    // The count of this press in its run (1 for a single click, 2 for a double click...).
    uint8_t Press(uint8_t button, uint32_t time, int32_t x, int32_t y);

private:
    uint32_t DoubleClickMs;
    int32_t Radius;
    uint8_t LastButton = 0, Count = 0;
    uint32_t LastTime = 0;
    int32_t LastX = 0, LastY = 0;
};

// For an SDL_SYSWMEVENT just taken from SDL's queue: an X button press is noted (with its
// server time) for the SDL_MOUSEBUTTONDOWN that follows it in the queue.
void NoteX11ButtonPress(const SDL_Event& event);
// For an SDL_MOUSEBUTTONDOWN: its click count from the noted press's server time, when one was
// noted for the same button; SDL's count stands otherwise (no X events asked for, another
// video driver).
void CountClicksByServerTime(SDL_Event& event);

}  // namespace kov
