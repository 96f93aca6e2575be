// SDLX11Keymap - the characters of keys pressed through a mapping that lasted only for them.
//
// Typing tools (xdotool, on-screen keyboards) send a letter the layout lacks by mapping it to a
// spare key for one press and mapping the key back at once. SDL translates a key when the
// program reads it, by then with the key mapped back, and the letter is lost. A connection of
// our own watches the mapping as it changes (on a thread that only waits for the server), so a
// press that SDL typed nothing for is translated with the mapping it was pressed under. Not an
// input method: the keys SDL types are left to SDL. Main thread, except where said.
#pragma once

union SDL_Event;

namespace kov {

// Starts the watch when SDL's video runs on X11 (nothing otherwise, or when the server has no
// keyboard extension) and asks SDL for the X events, which TextOfRemappedKey reads.
void StartX11KeymapWatch();
// Ends the watch and its connection; SDL's X events are no longer asked for.
void StopX11KeymapWatch();
// For event, an SDL_SYSWMEVENT: true with text filled in (an SDL_TEXTINPUT event to the window
// with the keyboard focus) when it is an X key press that SDL typed nothing for and that, under
// the mapping in effect when it was pressed, types a character. False for anything else (the
// event is SDL's own business, or nobody's). Reads, without taking, the events SDL queued
// after event.
bool TextOfRemappedKey(const SDL_Event& event, SDL_Event& text);

}  // namespace kov
