// SDLX11Keymap - the characters of keys pressed through a mapping that lasted only for them.
//
// Typing tools (xdotool, on-screen keyboards) send a letter the layout lacks by mapping it to a
// spare key for one press and mapping the key back at once (or to the next letter). SDL
// translates a key when the program reads it, under the mapping current then: the letter was
// lost, or typed as the next one. A connection of our own records, through the X server's
// RECORD extension, the requests that map keys and the key presses in the order the server
// carried them out (on a thread that only waits for the server), so a press on a key such a
// request mapped is translated with the symbols the key had when it was pressed, and SDL's
// character for it is dropped. Where the server has no RECORD, a watch of the mapping notices
// stands in: it fills in presses SDL typed nothing for. Not an input method: the layout's own
// keys are left to SDL. Main thread, except where said.
#pragma once
#include <functional>
#include <vector>

union SDL_Event;

namespace kov {

// Starts the record (or the watch) when SDL's video runs on X11 (nothing otherwise) and asks
// SDL for the X events, which RetypeRemappedKey reads.
void StartX11KeymapWatch();
// Ends it and its connections; SDL's X events are no longer asked for.
void StopX11KeymapWatch();
// Whether the exact record runs (the server has RECORD), not the watch or nothing.
bool X11KeymapRecorded();
// While it lives, its handler is called (main thread) when the character of a press on a key
// mapped for the moment could not be known and was not typed: the newest living notice's only
// (the window on top, which tells the user in its status bar).
class TRefusedKeyNotice {
public:
    explicit TRefusedKeyNotice(std::function<void()> handler);
    ~TRefusedKeyNotice();
    TRefusedKeyNotice(const TRefusedKeyNotice&) = delete;
    TRefusedKeyNotice& operator=(const TRefusedKeyNotice&) = delete;
};
// For event, an SDL_SYSWMEVENT just taken from SDL's queue: true when it is an X key press whose
// character this module types in SDL's place. The SDL events SDL queued for the same press are
// then taken from SDL's queue and events gets what is to be handled in their stead, in order:
// SDL's key events and the press's own character (an SDL_TEXTINPUT to the window with the
// keyboard focus), or no character when the key had none or could not be known. False for
// anything else: SDL's events stand.
bool RetypeRemappedKey(const SDL_Event& event, std::vector<SDL_Event>& events);

}  // namespace kov
