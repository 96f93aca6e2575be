// qxDrawFrameUtils - the frame tree's key record.
//
// Filled by the frame-tree form from the window's key events and handed down the focus chain;
// distinct from the form-level key record of qxForms. A plain record; main thread.
#pragma once
#include "qxInputTypes.h"
#include <cstdint>

namespace kov {

enum : uint8_t { kdKeyUp = 0, kdKeyDown = 1, kdChar = 2 };

struct TKeyboardData {
    uint16_t Key = 0;      // virtual-key code, or the UTF-16 character of a kdChar record
    TShiftState Shift = 0;
    uint8_t Kind = kdKeyDown;
    bool Handled = false;  // delivery stops once set
};

}  // namespace kov
