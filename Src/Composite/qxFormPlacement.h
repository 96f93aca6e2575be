// qxFormPlacement - the reader of form placement texts ("dx,dy,w,h[,1]"), as settings files
// hold them.
//
// Settings files are input: every field is checked, and what the reader gives back is always a
// usable placement. Pure functions; any thread.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

// The largest window side a placement may give.
constexpr int32_t kMaxFormSide = 32767;

// The fields of a placement text: the centre's offset from the reference centre, the size, and
// the maximized flag.
struct TFormPlacement {
    int32_t DX = 0, DY = 0, W = 0, H = 0;
    bool Maximized = false;
};
// Reads "dx,dy,w,h[,1]". A missing, non-numeric or out-of-range field takes its default (0 for
// the offsets, the default size, not maximized); a side at or below 0 takes the default, one
// above kMaxFormSide the limit's side (itself at most kMaxFormSide); offsets are bounded so
// that no coordinate overflows.
TFormPlacement ReadPlacementText(const UnicodeString& text, int32_t defaultWidth,
                                 int32_t defaultHeight, TSize limit);
}  // namespace kov
