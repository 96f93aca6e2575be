// KovAnchorPositions - a rectangle placed at one of nine anchor positions inside a container.
#include "KovAnchorPositions.h"
#include <cmath>
#include <limits>

namespace kov {

// Turns an anchor index and a margin into a pixel rectangle in two steps. GetAnchorOffsets picks a
// point in the container and the point of the rectangle that goes there, both as percentages from
// the centre, and AnchorRect converts the pair to pixels. Rounding and clamping helpers keep the
// result within 32 bits.
const char16_t* const AnchorPositionNames[9] = {u"Left-Top",     u"Top",         u"Right-Top",
                                                u"Right",        u"Right-Bottom", u"Bottom",
                                                u"Left-Bottom",  u"Left",        u"Center"};

namespace {

// Nearest integer with ties to even, saturated to the 32-bit range; NaN gives 0.
int64_t RoundEven(float v)
{
    if (!std::isfinite(v))
        return std::isnan(v) ? 0 : (v > 0 ? std::numeric_limits<int32_t>::max()
                                           : std::numeric_limits<int32_t>::min());
    const float r = std::nearbyint(v);
    // The literal becomes 2147483648 in single precision, so this catches every value too large
    // for int32_t.
    if (r >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int64_t(r);
}

// Edges are clamped one by one, so a rectangle at the limit of the range can lose some of its
// size.
int32_t Clamp32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

void GetAnchorOffsets(int32_t anchor, float margin, TPointF& position, TPointF& direction)
{
    // A margin of 10 gives -90 and 90; in a container 200 wide, that is 10 pixels in from the
    // edge.
    const float near = margin - 100, far = 100 - margin;
    switch (anchor) {
    case kapLeftTop:
        position = {near, near};
        direction = {-100, -100};
        break;
    case kapTop:
        position = {0, near};
        direction = {0, -100};
        break;
    case kapRightTop:
        position = {far, near};
        direction = {100, -100};
        break;
    case kapRight:
        position = {far, 0};
        direction = {100, 0};
        break;
    case kapRightBottom:
        position = {far, far};
        direction = {100, 100};
        break;
    case kapBottom:
        position = {0, far};
        direction = {0, 100};
        break;
    case kapLeftBottom:
        position = {near, far};
        direction = {-100, 100};
        break;
    case kapLeft:
        position = {near, 0};
        direction = {-100, 0};
        break;
    default:
        position = {0, 0};
        direction = {0, 0};
        break;
    }
}

TRect AnchorRect(TPointF position, TPointF direction, const TRect& container, int32_t width,
                 int32_t height)
{
    // Widened before subtracting, as the difference of two 32-bit edges may not fit in 32 bits.
    const float cw = float(int64_t(container.Right) - container.Left);
    const float ch = float(int64_t(container.Bottom) - container.Top);
    // The container point and the rectangle's own offset are rounded separately, and merging them
    // could shift the result: centring 3 in 5 gives 2 - 2 = 0, not 2.5 - 1.5 = 1. At position 90
    // and direction 100, width 50 in 0..200 gives 190 - 50 = 140.
    const int64_t left = int64_t(container.Left) +
                         RoundEven(cw * (Finite(position.X) / 100 + 1) * 0.5f) -
                         RoundEven((Finite(direction.X) + 100) * float(width) / 200);
    const int64_t top = int64_t(container.Top) +
                        RoundEven(ch * (Finite(position.Y) / 100 + 1) * 0.5f) -
                        RoundEven((Finite(direction.Y) + 100) * float(height) / 200);
    return {Clamp32(left), Clamp32(top), Clamp32(left + width), Clamp32(top + height)};
}

}  // namespace kov
