// BroomGenerator - the mask of the broom transition: an arm sweeping about a pivot.
//
// The pivot lies just outside the slide rectangle, beyond one edge or one corner; the arm
// turns clockwise like a windscreen wiper and reveals the next slide behind it with a soft
// angular edge. Generate hands out a fan of triangles around the pivot whose W is 0 where the
// next slide shows and 255 where it is hidden. One broom per transition, used by one thread;
// it keeps no triangles. Angles are clockwise from straight up (screen y grows downward).
#pragma once
#include "SysObj.h"
#include "qxTriangler2.h"

namespace kov {

class TBroom : public TRefObject {
public:
    // The arm's angles at the beginning and at the end of the transition.
    void GetRange(float& start, float& end) const
    {
        start = StartAngle;
        end = EndAngle;
    }
    float PivotRelX() const { return PivotX / Width; }
    float PivotRelY() const { return PivotY / Height; }
    // Emits the fan for that arm angle through OnTriangle (about a hundred coarse triangles
    // plus fine ones around the soft edge).
    void Generate(float angle);

    float Top = 0, Height = 0, Left = 0, Width = 0;
    float PivotX = 0, PivotY = 0;
    float SoftAngle = 0;
    float Angle = 0;
    float StartAngle = 0, EndAngle = 0;
    float Offset = 0;  // the broom size: how far the pivot lies outside the rectangle
    // Whether directions left of 12 o'clock count a turn more (the down broom sweeps through
    // 12 o'clock). A property of the class, kept per broom so that brooms of several kinds
    // can be drawn side by side.
    bool Wrap = false;
    TTriangleProc OnTriangle;

protected:
    // rect: top, height, left, width; c the broom size, s the edge width.
    TBroom(float top, float height, float left, float width, float c);
    // Shared quantities of the constructors.
    struct TBroomAngles {
        float D, E, G, Dv, Dh;
    };
    TBroomAngles Angles() const;
};

#define KOV_BROOM_CLASS(Name)                                                    \
    class Name : public TBroom {                                                 \
    public:                                                                      \
        Name(float top, float height, float left, float width, float c, float s); \
    };
KOV_BROOM_CLASS(TBroomUp)         // option 1: pivot above the top edge
KOV_BROOM_CLASS(TBroomRight)      // 2: right of the right edge
KOV_BROOM_CLASS(TBroomDown)       // 3: below the bottom edge
KOV_BROOM_CLASS(TBroomLeft)       // 4: left of the left edge
KOV_BROOM_CLASS(TBroomUpRight)    // 5: beyond the top right corner
KOV_BROOM_CLASS(TBroomDownRight)  // 6
KOV_BROOM_CLASS(TBroomDownLeft)   // 7
KOV_BROOM_CLASS(TBroomUpLeft)     // 8
#undef KOV_BROOM_CLASS

}  // namespace kov
