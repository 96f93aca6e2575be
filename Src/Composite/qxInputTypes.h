// qxInputTypes - the small value types every input path shares: the shift-state byte, shortcut
// records, the wheel record with its claim rule, and key names with the shortcut texts that
// menus show and settings store ("Shift+Ctrl+PgUp").
//
// The key-name table is built once, on the first call that needs it, under a once-only guard,
// so any thread may name and parse keys. Texts returned are the caller's. Parsing never raises:
// a text that is not a shortcut gives false (or key 0).
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

class TRefObject;

// Shift state: one byte of these bits.
using TShiftState = uint8_t;
enum : uint8_t {
    ssCmd = 0x01,  // a Windows (super) key
    ssShift = 0x02,
    ssAlt = 0x04,
    ssCtrl = 0x08,
    ssLeft = 0x10,
    ssRight = 0x20,
    ssMiddle = 0x40,
};
constexpr uint8_t kModifierBits = 0x0F;

// Virtual-key codes (what settings and shortcuts store).
enum : uint16_t {
    vkLButton = 1, vkRButton = 2, vkMButton = 4, vkBack = 8, vkTab = 9, vkClear = 12,
    vkReturn = 13, vkShift = 16, vkControl = 17, vkMenu = 18, vkPause = 19, vkCapital = 20,
    vkEscape = 27, vkSpace = 32, vkPrior = 33, vkNext = 34, vkEnd = 35, vkHome = 36,
    vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40, vkSelect = 41, vkExecute = 43,
    vkSnapshot = 44, vkInsert = 45, vkDelete = 46, vkHelp = 47, vkLWin = 91, vkRWin = 92,
    vkApps = 93, vkNumpad0 = 96, vkMultiply = 106, vkAdd = 107, vkSeparator = 108,
    vkSubtract = 109, vkDecimal = 110, vkDivide = 111, vkF1 = 112, vkF13 = 124,
    vkNumLock = 144, vkScroll = 145, vkOem1 = 186, vkOemPlus = 187, vkOemComma = 188,
    vkOemMinus = 189, vkOemPeriod = 190, vkOem2 = 191, vkOem3 = 192, vkOem4 = 219,
    vkOem5 = 220, vkOem6 = 221, vkOem7 = 222, vkOem102 = 226,
};
constexpr uint8_t kButtonBits = 0x70;

// A shortcut: Key 0 means none; Mask names the modifier bits compared.
struct TShortCut {
    uint16_t Key = 0;
    uint8_t Modifiers = 0;
    uint8_t Mask = 0;
    friend bool operator==(const TShortCut&, const TShortCut&) = default;
};

// One wheel turn as it travels to the controls under the pointer: the first receiver that takes
// its delta claims it, and every later receiver gets nothing, so nested scrolling controls do
// not move together.
struct TWheelParams {
    TRefObject* Claimant = nullptr;  // not owned
    int32_t Delta = 0;               // whole vertical steps
    int32_t DeltaH = 0;              // whole horizontal steps
    uint8_t Flag = 0;
    float DeltaX = 0;
    float DeltaY = 0;

    int32_t GetDelta() const { return Delta; }
    // DeltaX / DeltaY when receiver may claim the record, else 0.
    float TakeDeltaX(TRefObject* receiver);
    float TakeDeltaY(TRefObject* receiver);
};

inline uint8_t KeyModifiersOf(TShiftState shift) { return shift & kModifierBits; }
inline uint8_t ShiftStateModifiers(TShiftState shift) { return shift & kButtonBits; }
// Modifiers and mask keep their low four bits.
TShortCut MakeShortCut(uint16_t key, uint8_t modifiers, uint8_t mask);
// The key is set and equal, and the held modifiers (under Mask) are the shortcut's; mouse
// buttons never count.
bool ShortCutMatches(const TShortCut& sc, uint16_t key, TShiftState shift);

TWheelParams MakeWheelParams(int32_t delta, int32_t deltaH, TRefObject* claimant);
// Makes receiver the claimant of an unclaimed record; true when receiver is (now) the
// claimant, or is nil.
bool TryClaimWheel(TWheelParams& wheel, TRefObject* receiver);

// The key's short name when wanted and there is one, else its long name ("PageUp"), else "#"
// and at least two upper-case hexadecimal digits. Only the low 16 bits count; 0 and codes from
// 256 up always give the "#" form.
UnicodeString KeyCodeToName(uint32_t code, bool shortName);
// The code a name stands for, without regard to case (long names first, then short ones), or
// "#" and hexadecimal digits; 0 for an empty or unknown name, a malformed number and a number
// beyond 16 bits.
uint16_t KeyNameToCode(const UnicodeString& name);

// Modifier words (Cmd, Shift, Alt, Ctrl, in that order) and the key's short name joined by
// "+"; empty for Key 0.
UnicodeString ShortCutToText(const TShortCut& sc);
// Parses "Word+Word+Key": the words are the modifier words exactly as spelled, the key a key
// name. sc gets Mask 0x0F; true when the text is a shortcut (sc.Key is then not 0).
bool TextToShortCut(const UnicodeString& text, TShortCut& sc);
// The parsed shortcut's own text, or fallback when text is not a shortcut.
UnicodeString NormalizeShortCutText(const UnicodeString& text, const UnicodeString& fallback);

}  // namespace kov
