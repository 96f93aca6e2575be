// KovAnchorPositions - a rectangle placed at one of nine anchor positions inside a container,
// with a margin.
//
// Positions and margins are percentages of half the container, so a placement follows its
// container when that is resized. Pure functions; any thread.
#pragma once
#include "Dev3DMath.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

// 0 "Left-Top", 1 "Top", 2 "Right-Top", 3 "Right", 4 "Right-Bottom", 5 "Bottom",
// 6 "Left-Bottom", 7 "Left", 8 "Center"; any value outside 0..7 is the centre.
enum : int32_t {
    kapLeftTop = 0, kapTop, kapRightTop, kapRight, kapRightBottom, kapBottom, kapLeftBottom,
    kapLeft, kapCenter
};

// The names of the nine positions in index order, as show options write them.
extern const char16_t* const AnchorPositionNames[9];

// position: where in the container (-100 left/top edge, 0 centre, 100 right/bottom edge);
// direction: which point of the rectangle sits there (-100 its left/top edge ... 100 its
// right/bottom edge). A centred rectangle ignores the margin.
void GetAnchorOffsets(int32_t anchor, float margin, TPointF& position, TPointF& direction);

// The rectangle of width x height placed by the two vectors in container (single precision,
// halves rounded to even). Non-finite vectors count as 0: a hostile margin never gives an
// undefined conversion.
TRect AnchorRect(TPointF position, TPointF direction, const TRect& container, int32_t width,
                 int32_t height);

}  // namespace kov
