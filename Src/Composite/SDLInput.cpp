// SDLInput - SDL2 input events as the framework's input calls.
#include "SDLInput.h"
#include "qyStringUtils.h"
#include <SDL2/SDL.h>
#include <cmath>
#include <cstdlib>

namespace kov {

namespace {

int32_t GWheelRemainder = 0;
TShiftState GHeldButtons = 0;

// The glyphs code page 437 shows for the control codes 1-31.
constexpr char16_t kControlGlyphs[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// The keypad keys as Windows names them with Num Lock off, digits 0-9.
constexpr uint16_t kKeypadNavigation[10] = {vkInsert, vkEnd, vkDown, vkNext, vkLeft,
                                            vkClear, vkRight, vkHome, vkUp, vkPrior};

// The digit a keypad key stands for during Alt+numpad entry; -1 for other keys.
int32_t KeypadDigit(uint16_t vk)
{
    if (vk >= vkNumpad0 && vk <= vkNumpad0 + 9)
        return int32_t(vk) - vkNumpad0;
    for (int32_t i = 0; i < 10; ++i)
        if (kKeypadNavigation[i] == vk)
            return i;
    return -1;
}

uint8_t ButtonBit(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return ssLeft;
    case SDL_BUTTON_RIGHT: return ssRight;
    case SDL_BUTTON_MIDDLE: return ssMiddle;
    default: return 0;
    }
}

int32_t ButtonNumber(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 4;
    case SDL_BUTTON_MIDDLE: return 5;
    default: return 0;
    }
}

// One call of the key handler, keeping the record up to date.
bool KeyCall(const TKeyInputMethod& handler, TKeyState& state, TShiftState shift, uint16_t key,
             uint8_t kind)
{
    handler(shift, key, kind);
    state.LastKind = kind;
    state.KeyConsumed = key == 0;
    return key != 0;
}

// The UTF-16 units of SDL's UTF-8 text (invalid bytes become U+FFFD).
UnicodeString Utf16Of(const char* text)
{
    UnicodeString out;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        uint32_t c = *p++;
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if (c >= 0x80) {
            out.push_back(0xFFFD);
            continue;
        }
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

TShiftState ShiftOfKeymod(uint16_t mod)
{
    TShiftState s = 0;
    if (mod & KMOD_GUI)
        s |= ssCmd;
    if (mod & KMOD_SHIFT)
        s |= ssShift;
    if (mod & KMOD_ALT)
        s |= ssAlt;
    if (mod & KMOD_CTRL)
        s |= ssCtrl;
    return s;
}

}  // namespace

TShiftState SDLKeyModifiers()
{
    return ShiftOfKeymod(uint16_t(SDL_GetModState()));
}

TShiftState HeldMouseButtons()
{
    return GHeldButtons;
}

void ResetHeldMouseButtons()
{
    GHeldButtons = 0;
}

int32_t& WheelRemainder()
{
    return GWheelRemainder;
}

uint16_t VirtualKeyOfSDLKey(int32_t sym, int32_t scancode, uint16_t mod)
{
    // Letters and digits follow the layout, as their virtual keys do.
    if (sym >= 'a' && sym <= 'z')
        return uint16_t(sym - 'a' + 'A');
    if (sym >= '0' && sym <= '9')
        return uint16_t(sym);
    const bool numLock = mod & KMOD_NUM;
    switch (SDL_Scancode(scancode)) {
    case SDL_SCANCODE_A ... SDL_SCANCODE_Z: return uint16_t('A' + (scancode - SDL_SCANCODE_A));
    case SDL_SCANCODE_1 ... SDL_SCANCODE_9: return uint16_t('1' + (scancode - SDL_SCANCODE_1));
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return vkReturn;
    case SDL_SCANCODE_ESCAPE: return vkEscape;
    case SDL_SCANCODE_BACKSPACE: return vkBack;
    case SDL_SCANCODE_TAB: return vkTab;
    case SDL_SCANCODE_SPACE: return vkSpace;
    case SDL_SCANCODE_MINUS: return vkOemMinus;
    case SDL_SCANCODE_EQUALS: return vkOemPlus;
    case SDL_SCANCODE_LEFTBRACKET: return vkOem4;
    case SDL_SCANCODE_RIGHTBRACKET: return vkOem6;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return vkOem5;
    case SDL_SCANCODE_SEMICOLON: return vkOem1;
    case SDL_SCANCODE_APOSTROPHE: return vkOem7;
    case SDL_SCANCODE_GRAVE: return vkOem3;
    case SDL_SCANCODE_COMMA: return vkOemComma;
    case SDL_SCANCODE_PERIOD: return vkOemPeriod;
    case SDL_SCANCODE_SLASH: return vkOem2;
    case SDL_SCANCODE_NONUSBACKSLASH: return vkOem102;
    case SDL_SCANCODE_CAPSLOCK: return vkCapital;
    case SDL_SCANCODE_F1 ... SDL_SCANCODE_F12: return uint16_t(vkF1 + (scancode - SDL_SCANCODE_F1));
    case SDL_SCANCODE_F13 ... SDL_SCANCODE_F24:
        return uint16_t(vkF13 + (scancode - SDL_SCANCODE_F13));
    case SDL_SCANCODE_PRINTSCREEN: return vkSnapshot;
    case SDL_SCANCODE_SCROLLLOCK: return vkScroll;
    case SDL_SCANCODE_PAUSE: return vkPause;
    // The media keys by their virtual-key numbers (next, previous, play/pause, stop, browser
    // back).
    case SDL_SCANCODE_AUDIONEXT: return 176;
    case SDL_SCANCODE_AUDIOPREV: return 177;
    case SDL_SCANCODE_AUDIOPLAY: return 179;
    case SDL_SCANCODE_AUDIOSTOP: return 178;
    case SDL_SCANCODE_AC_BACK: return 166;
    case SDL_SCANCODE_INSERT: return vkInsert;
    case SDL_SCANCODE_HOME: return vkHome;
    case SDL_SCANCODE_PAGEUP: return vkPrior;
    case SDL_SCANCODE_DELETE: return vkDelete;
    case SDL_SCANCODE_END: return vkEnd;
    case SDL_SCANCODE_PAGEDOWN: return vkNext;
    case SDL_SCANCODE_RIGHT: return vkRight;
    case SDL_SCANCODE_LEFT: return vkLeft;
    case SDL_SCANCODE_DOWN: return vkDown;
    case SDL_SCANCODE_UP: return vkUp;
    case SDL_SCANCODE_NUMLOCKCLEAR: return vkNumLock;
    case SDL_SCANCODE_KP_DIVIDE: return vkDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return vkMultiply;
    case SDL_SCANCODE_KP_MINUS: return vkSubtract;
    case SDL_SCANCODE_KP_PLUS: return vkAdd;
    case SDL_SCANCODE_KP_ENTER: return vkReturn;
    case SDL_SCANCODE_KP_1 ... SDL_SCANCODE_KP_9: {
        const int32_t digit = 1 + (scancode - SDL_SCANCODE_KP_1);
        return numLock ? uint16_t(vkNumpad0 + digit) : kKeypadNavigation[digit];
    }
    case SDL_SCANCODE_KP_0: return numLock ? uint16_t(vkNumpad0) : kKeypadNavigation[0];
    case SDL_SCANCODE_KP_PERIOD: return numLock ? uint16_t(vkDecimal) : uint16_t(vkDelete);
    case SDL_SCANCODE_KP_COMMA: return vkSeparator;
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_MENU: return vkApps;
    case SDL_SCANCODE_EXECUTE: return vkExecute;
    case SDL_SCANCODE_HELP: return vkHelp;
    case SDL_SCANCODE_SELECT: return vkSelect;
    case SDL_SCANCODE_CLEAR: return vkClear;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return vkControl;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return vkShift;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return vkMenu;
    case SDL_SCANCODE_LGUI: return vkLWin;
    case SDL_SCANCODE_RGUI: return vkRWin;
    default: return 0;
    }
}

bool TranslateMouseEvent(const SDL_Event& e, const TMouseInputMethod& handler)
{
    if (e.type == SDL_MOUSEMOTION) {
        handler(TShiftState(SDLKeyModifiers() | GHeldButtons), e.motion.x, e.motion.y, 0, 0);
        return true;
    }
    if (e.type != SDL_MOUSEBUTTONDOWN && e.type != SDL_MOUSEBUTTONUP)
        return false;
    const int32_t button = ButtonNumber(e.button.button);
    if (button == 0)
        return false;  // the side buttons are not mouse input here
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // The button's own bit is held during its press and gone at its release.
    if (down)
        GHeldButtons |= ButtonBit(e.button.button);
    else
        GHeldButtons &= uint8_t(~ButtonBit(e.button.button));
    const auto shift = TShiftState(SDLKeyModifiers() | GHeldButtons);
    handler(shift, e.button.x, e.button.y, button, down ? 1 : 2);
    // Every second click of a run is a double click, as a press followed by the double click.
    if (down && e.button.clicks >= 2 && e.button.clicks % 2 == 0)
        handler(shift, e.button.x, e.button.y, button, 3);
    return true;
}

bool TranslateWheelEvent(const SDL_Event& e, const TWheelInputMethod& handler)
{
    if (e.type != SDL_MOUSEWHEEL)
        return false;
    float y = e.wheel.preciseY;
    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        y = -y;
    GWheelRemainder += int32_t(std::lround(y * 120.0f));
    if (std::abs(GWheelRemainder) < 120)
        return true;
    const int32_t steps = GWheelRemainder / 120;  // towards zero: the rest keeps its sign
    GWheelRemainder -= steps * 120;
    handler(TShiftState(SDLKeyModifiers() | GHeldButtons), e.wheel.mouseX, e.wheel.mouseY,
            steps);
    return true;
}

bool IsSDLKeyboardEvent(const void* event)
{
    const uint32_t type = static_cast<const SDL_Event*>(event)->type;
    return type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_TEXTINPUT ||
           type == SDL_TEXTEDITING;
}

namespace {

// Key presses whose handlers are running, and the depth of the last press whose character
// has not come yet (-1: none). A handler that runs a loop of its own (a menu's letter opening a
// dialog) is still running when SDL hands over that press's character, maybe to another
// window: the character belongs to the command, not to the dialog.
int32_t gKeyDownDepth = 0;
int32_t gTextOwnerDepth = -1;
// The last key press, in whichever window, was taken as a command: its character, which may
// reach another window (the dialog the command opened), is not typed.
bool gDropNextText = false;

}  // namespace

bool TranslateKeyEvent(const SDL_Event& e, const TKeyInputMethod& handler, TKeyState& state)
{
    // A key record carries the modifiers held when it happened: by the time a queue of events
    // is handled, the keyboard's state may have moved on (Ctrl already up after Ctrl+Tab).
    const bool isKey = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
    const TShiftState shift = isKey ? ShiftOfKeymod(e.key.keysym.mod) : SDLKeyModifiers();
    if (e.type == SDL_KEYDOWN) {
        const SDL_Keysym& k = e.key.keysym;
        const uint16_t vk = VirtualKeyOfSDLKey(k.sym, k.scancode, k.mod);
        if (vk == 0)
            return true;
        // Only a press that types brings a character after it: a chord with Ctrl, Return or an
        // arrow key brings none, and must leave the next character typed alone.
        const bool mayType = k.sym >= 32 && k.sym != SDLK_DELETE &&
                             (k.sym & SDLK_SCANCODE_MASK) == 0 && (k.mod & KMOD_CTRL) == 0;
        gTextOwnerDepth = mayType ? gKeyDownDepth : -1;
        struct TDepth {
            TDepth() { ++gKeyDownDepth; }
            ~TDepth() { --gKeyDownDepth; }
        };
        bool taken;
        {
            TDepth running;
            taken = KeyCall(handler, state, shift, vk, 1);
        }
        // Right Alt may be AltGr (X11 reports it as Alt): only the left one is the command key.
        state.LeftAltAlone =
            (k.mod & KMOD_LALT) && !(k.mod & (KMOD_RALT | KMOD_CTRL | KMOD_MODE));
        gDropNextText = mayType && (!taken || state.LeftAltAlone);
        // Tab types no text, yet the frame tree moves the focus (and tab controls switch pages)
        // on its character record, as a Tab character.
        if (taken && vk == vkTab && (shift & ssAlt) == 0)
            KeyCall(handler, state, shift, vkTab, 2);
        if (taken && shift == ssAlt) {
            const int32_t digit = KeypadDigit(vk);
            const bool keypad = k.scancode >= SDL_SCANCODE_KP_1 && k.scancode <= SDL_SCANCODE_KP_0;
            if (vk == vkMenu) {
                if (!e.key.repeat) {
                    state.AltMode = 1;
                    state.AltCode = 0;
                }
            } else if (keypad && digit >= 0 && state.AltMode != 0) {
                if (state.AltMode == 1)
                    state.AltMode = digit == 0 ? 2 : 3;
                // Long entries keep their last digits only; they name no character anyway.
                state.AltCode = (state.AltCode * 10 + digit) % 100000;
            } else {
                state.AltMode = 0;
            }
        }
        return true;
    }
    if (e.type == SDL_KEYUP) {
        gDropNextText = false;
        const SDL_Keysym& k = e.key.keysym;
        const uint16_t vk = VirtualKeyOfSDLKey(k.sym, k.scancode, k.mod);
        if (vk == 0)
            return true;
        KeyCall(handler, state, shift, vk, 0);
        if (vk == vkMenu) {
            // Releasing Alt ends an Alt+numpad entry: its character is typed now.
            if (state.AltMode == 2 || state.AltMode == 3) {
                const char16_t c = AltCodeToChar(state.AltCode, state.AltMode == 2);
                if (c >= 32)
                    KeyCall(handler, state, shift, c, 2);
            }
            state.AltMode = 0;
        }
        return true;
    }
    if (e.type == SDL_TEXTINPUT) {
        const bool ownerRunning = gTextOwnerDepth >= 0 && gKeyDownDepth > gTextOwnerDepth;
        const bool dropped = gDropNextText;
        gTextOwnerDepth = -1;
        gDropNextText = false;
        if (ownerRunning || dropped)
            return true;
        // The digits of an Alt+numpad entry are not text.
        if (state.AltMode == 2 || state.AltMode == 3)
            return true;
        // The character of a key press that the handler consumed is dropped, and so is that
        // of a key pressed with the left Alt alone: Alt+letter is a command (a menu's letter),
        // never typing. AltGr types.
        if (state.LastKind == 1 && (state.KeyConsumed || state.LeftAltAlone))
            return true;
        const UnicodeString text = Utf16Of(e.text.text);
        for (char16_t unit : text)
            KeyCall(handler, state, shift, unit, 2);
        return true;
    }
    return false;
}

char16_t AltCodeToChar(int32_t code, bool ansi)
{
    if (code <= 0 || code >= 256)
        return 0;
    if (code < 32)
        return kControlGlyphs[code];
    if (code == 32)
        return u' ';
    const uint8_t byte = uint8_t(code);
    const UnicodeString s = CodePageToUnicode({&byte, 1}, 0, 1, ansi ? 1252 : 437);
    return s.size() == 1 ? s[0] : char16_t(0);
}

}  // namespace kov
