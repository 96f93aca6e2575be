// ArrowGenerator - the mask of the clock-hand transition.
//
// A hand turns clockwise from 12 o'clock around a centre point; the area it has swept reveals
// the next slide, with soft edges along the starting line and along the hand. Generate hands
// out triangles covering the slide rectangle once, W 0 where the next slide shows and 255
// where it is hidden. One per clock transition, used by one thread; it keeps no triangles.
#pragma once
#include "SysObj.h"
#include "qxTriangler2.h"

namespace kov {

class TArrow : public TRefObject {
public:
    // A softWidth of exactly 0 is taken as 0.001.
    TArrow(float top, float height, float left, float width, float centerX, float centerY,
           float softWidth);

    // The mask for that hand angle (radians clockwise from 12 o'clock, 0 to 2 pi): nothing at
    // 0, the whole rectangle shown at 2 pi; the angle pi is taken as 3.1415915.
    void Generate(float angle);
    // The W of a point for the present angle (after a Generate).
    float Shade(float x, float y) const;

    float Top = 0, Height = 0, Left = 0, Width = 0;
    float CenterX = 0, CenterY = 0;
    float SoftWidth = 0;
    float Angle = 0;
    float TanA = 0;
    float E1 = 0, E2 = 0;  // bottom-edge intercepts of the hand band's two edge lines
    TTriangleProc OnTriangle;
};

}  // namespace kov
