// qxControlsCommon - small helpers the control modules share: mouse-button tests, the
// unclipped rectangle and the far-away clip that hides a frame.
//
// Constants and inline functions only. Main thread (they read mouse records).
#pragma once
#include "qxDrawFrames.h"
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

// Buttons other than the left one in a shift state.
constexpr TShiftState kOtherButtons = ssRight | ssMiddle;
// Large enough to hold any frame, small enough to move without overflow.
constexpr int32_t kMaxPaintCoord = 1 << 28;
constexpr TRect kNoClipRect{-kMaxPaintCoord, -kMaxPaintCoord, kMaxPaintCoord, kMaxPaintCoord};
// A clip that holds nothing on screen: the frame and its subtree disappear. Far beyond any
// frame, yet moved by any frame's origin without overflow (the layout pass offsets it).
constexpr TRect kFarAwayRect{2 * kMaxPaintCoord, 2 * kMaxPaintCoord, 2 * kMaxPaintCoord + 1,
                             2 * kMaxPaintCoord + 1};

// A press of the left button while no other button is held.
inline bool IsLeftPressAlone(const TMouseEx& m)
{
    return m.Kind == fkDown && m.Button == fbLeft && (m.Shift & kOtherButtons) == 0;
}
inline bool IsLeftRelease(const TMouseEx& m)
{
    return m.Kind == fkUp && m.Button == fbLeft;
}

// A new control's birth reference goes to its parent, which holds one already; a control
// without a parent control keeps it for the caller.
template <class C>
C* HandToParent(C* control, const UnicodeString& name)
{
    control->SetName(name);
    if (control->Parent())
        Free(control);
    return control;
}

}  // namespace kov
