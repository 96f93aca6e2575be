// SDLInput - SDL2 input events as the framework's input calls: mouse buttons and moves with
// shift state, position, button and kind; wheel turns as whole steps; keys as virtual-key codes
// and characters as UTF-16 units, with the Alt+numpad entry of characters by their code.
//
// Virtual-key codes are the ones settings and shortcuts store (qxInputTypes), so one table
// turns SDL's keys into them. Modifiers come from SDL_GetModState; held mouse buttons are
// tracked from the button events themselves. The translators call a method with the
// translated input, so the same code serves every form. Main thread only; the wheel remainder
// and the held buttons are shared by all windows without a lock.
#pragma once
#include "SysDefs.h"
#include "qxInputTypes.h"
#include <cstdint>

union SDL_Event;

namespace kov {

// The Alt+numpad record of one window.
struct TKeyState {
    int32_t AltCode = 0;     // the decimal code typed so far with Alt held
    int32_t AltMode = 0;     // 0 none, 1 Alt pressed alone, 2 started with 0 (ANSI), 3 OEM
    uint8_t LastKind = 0;    // of the last key call: 0 up, 1 down, 2 character
    bool KeyConsumed = false;  // the handler of the last key call set the key to 0
    bool LeftAltAlone = false;  // the last key went down with the left Alt and no other
};

using TMouseInputMethod =
    TMethod<void(TShiftState shift, int32_t x, int32_t y, int32_t button, uint8_t kind)>;
using TWheelInputMethod = TMethod<void(TShiftState shift, int32_t x, int32_t y, int32_t steps)>;
using TKeyInputMethod = TMethod<void(TShiftState shift, uint16_t& key, uint8_t kind)>;

// Whether an SDL event (an SDL_Event) is a key or text event.
bool IsSDLKeyboardEvent(const void* event);
// Cmd, Shift, Alt and Ctrl as SDL holds them now.
TShiftState SDLKeyModifiers();
// The mouse-button bits of the buttons the button events left held.
TShiftState HeldMouseButtons();
// The virtual-key code of an SDL key (sym and scancode of its keysym; mod for Num Lock); 0 for
// keys that have none.
uint16_t VirtualKeyOfSDLKey(int32_t sym, int32_t scancode, uint16_t mod);

// Motion and the left, right and middle buttons; a press with an even click count is a press
// followed by a double click. True when the event was mouse input of these kinds.
bool TranslateMouseEvent(const SDL_Event& e, const TMouseInputMethod& handler);
// The vertical wheel: preciseY x 120 added to the remainder; whole steps of 120 go to the
// handler with the pointer's position, the rest stays (with its sign). True for wheel events.
bool TranslateWheelEvent(const SDL_Event& e, const TWheelInputMethod& handler);
// Key presses and releases and typed text (one call per UTF-16 unit); a character whose key
// press was consumed is dropped, and releasing Alt after Alt+numpad digits types the
// character of the code. True for key and text events.
bool TranslateKeyEvent(const SDL_Event& e, const TKeyInputMethod& handler, TKeyState& state);

// An Alt+numpad code as a character: 1-31 the glyphs code page 437 shows for control codes,
// 32 a space, 33-255 from Windows-1252 (ansi) or code page 437; 0 for 0 and from 256 up.
char16_t AltCodeToChar(int32_t code, bool ansi);

// The wheel remainder shared by all windows (tests start from 0).
int32_t& WheelRemainder();
void ResetHeldMouseButtons();

}  // namespace kov
