// BroomGenerator - the mask of the broom transition: an arm sweeping about a pivot.
#include "BroomGenerator.h"
#include "SweepShades.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kov {

namespace {

// Turns an arm angle into a fan of triangles around a pivot, shaded 0 behind the arm, 255 ahead of
// it and graded across the soft edge. Each subclass constructor places the pivot and derives the
// sweep from the directions in which the pivot sees the slide's outermost corners. Generate takes
// the caller's angle, first shades 1001 rim positions and then joins them into triangles, so
// OnTriangle has to be set before the call.
constexpr float kBroomStep = 0.0062831854f;   // 2 pi / 1000, the rim's angular step
constexpr float kBroomCoarse = 0.06283186f;   // ten steps
constexpr int32_t kBroomRim = 1000;
constexpr double kPi = std::numbers::pi;

}  // namespace

TBroom::TBroom(float top, float height, float left, float width, float c)
    : Top(top), Height(height), Left(left), Width(width), Offset(c)
{
}

// D is the distance from a corner pivot to the slide's centre. The rest are the angles between an
// axis through the pivot and the ray to an outermost corner: E (off the vertical) and G (off the
// horizontal) for corner pivots, Dv and Dh likewise for pivots beside an edge.
TBroom::TBroomAngles TBroom::Angles() const
{
    const double h = Height, w = Width, c = Offset;
    return {float(std::sqrt((h / 2 + c) * (h / 2 + c) + (w / 2 + c) * (w / 2 + c))),
            float(std::atan(c / (h + c))), float(std::atan(c / (w + c))),
            float(std::atan(2 * c / h)), float(std::atan(2 * c / w))};
}

// The soft angle is what a width s spans at the slide's centre. Starting one soft angle before the
// top right corner keeps the slide hidden at first; the end is the direction of the top left
// corner. With w 800, h 600, c 100, s 50: Dh 0.245, soft 0.125, start 1.691, end 4.467. The other
// brooms follow the same scheme with their own corners.
TBroomUp::TBroomUp(float top, float height, float left, float width, float c, float s)
    : TBroom(top, height, left, width, c)
{
    const TBroomAngles a = Angles();
    PivotX = left + width / 2;
    PivotY = top - c;
    SoftAngle = float(2 * std::atan((s / 2.0) / (height / 2.0 + c)));
    StartAngle = float(a.Dh + kPi / 2 - SoftAngle);
    EndAngle = float(3 * kPi / 2 - a.Dh);
}

TBroomRight::TBroomRight(float top, float height, float left, float width, float c, float s)
    : TBroom(top, height, left, width, c)
{
    const TBroomAngles a = Angles();
    PivotX = left + width + c;
    PivotY = top + height / 2;
    SoftAngle = float(2 * std::atan((s / 2.0) / (width / 2.0 + c)));
    StartAngle = float(a.Dv + kPi - SoftAngle);
    EndAngle = float(2 * kPi - a.Dv);
}

TBroomDown::TBroomDown(float top, float height, float left, float width, float c, float s)
    : TBroom(top, height, left, width, c)
{
    const TBroomAngles a = Angles();
    PivotX = left + width / 2;
    PivotY = top + height + c;
    SoftAngle = float(2 * std::atan((s / 2.0) / (height / 2.0 + c)));
    StartAngle = float(a.Dh + 3 * kPi / 2 - SoftAngle);
    // The bottom right corner lies at pi/2 - Dh; a full turn is added so that the end stays above
    // the start, which Wrap matches in Generate.
    EndAngle = float(5 * kPi / 2 - a.Dh);
    Wrap = true;
}

TBroomLeft::TBroomLeft(float top, float height, float left, float width, float c, float s)
    : TBroom(top, height, left, width, c)
{
    const TBroomAngles a = Angles();
    PivotX = left - c;
    PivotY = top + height / 2;
    SoftAngle = float(2 * std::atan((s / 2.0) / (width / 2.0 + c)));
    StartAngle = float(a.Dv - SoftAngle);
    EndAngle = float(kPi - a.Dv);
}

TBroomUpRight::TBroomUpRight(float top, float height, float left, float width, float c, float s)
    : TBroom(top, height, left, width, c)
{
    const TBroomAngles a = Angles();
    PivotX = left + width + c;
    PivotY = top - c;
    SoftAngle = float(2 * std::atan((s / 2.0) / a.D));
    StartAngle = float(a.E + kPi - SoftAngle);
    EndAngle = float(3 * kPi / 2 - a.G);
}

TBroomDownRight::TBroomDownRight(float top, float height, float left, float width, float c,
                                 float s)
    : TBroom(top, height, left, width, c)
{
    const TBroomAngles a = Angles();
    PivotX = left + width + c;
    PivotY = top + height + c;
    SoftAngle = float(2 * std::atan((s / 2.0) / a.D));
    StartAngle = float(a.G + 3 * kPi / 2 - SoftAngle);
    EndAngle = float(2 * kPi - a.E);
}

TBroomDownLeft::TBroomDownLeft(float top, float height, float left, float width, float c,
                               float s)
    : TBroom(top, height, left, width, c)
{
    const TBroomAngles a = Angles();
    PivotX = left - c;
    PivotY = top + height + c;
    SoftAngle = float(2 * std::atan((s / 2.0) / a.D));
    StartAngle = float(a.E - SoftAngle);
    EndAngle = float(kPi / 2 - a.G);
}

TBroomUpLeft::TBroomUpLeft(float top, float height, float left, float width, float c, float s)
    : TBroom(top, height, left, width, c)
{
    const TBroomAngles a = Angles();
    PivotX = left - c;
    PivotY = top - c;
    SoftAngle = float(2 * std::atan((s / 2.0) / a.D));
    StartAngle = float(a.G + kPi / 2 - SoftAngle);
    EndAngle = float(kPi - a.E);
}

void TBroom::Generate(float angle)
{
    Angle = angle;
    const float radius = Width + Height + Offset;
    const float twoPi = float(2 * kPi);
    const float pi = float(kPi);
    // The direction of rim position i as the comparisons see it.
    auto direction = [&](int32_t i) {
        // With Wrap the jump in direction moves from 12 to 6 o'clock, which for a pivot below the
        // slide points away from it.
        const float d = float(i) * kBroomStep;
        return (Wrap && d < pi) ? d + twoPi : d;
    };
    std::array<float, kBroomRim + 1> shade;
    for (int32_t i = 0; i <= kBroomRim; ++i) {
        const float d = direction(i);
        if (d < Angle)
            shade[size_t(i)] = 0;
        else if (d < Angle + SoftAngle)
            shade[size_t(i)] = SweepShade((d - Angle) * 255.0f / SoftAngle);
        else
            shade[size_t(i)] = 255;
    }
    if (!OnTriangle)
        return;
    auto rim = [&](int32_t k) {
        const float a = float(k) * kBroomStep;
        return TSepVertex{PivotX + std::sin(a) * radius, PivotY - std::cos(a) * radius,
                          shade[size_t(k)]};
    };
    int32_t i = 0;
    while (i < kBroomRim) {
        const float d = direction(i);
        // Ten steps at once only if they all end behind the arm or begin past the soft edge. With
        // Angle 1.0 and SoftAngle 0.1, positions 150 to 175 go singly.
        const bool coarse = Angle > d + kBroomCoarse || d > Angle + SoftAngle;
        // Fine steps can leave i off a multiple of ten, so the last step is cut at the rim's end:
        // 996 goes to 1000, not 1006.
        const int32_t j = std::min(i + (coarse ? 10 : 1), kBroomRim);
        // All shades meet at the pivot, so each triangle gets its own mean there.
        const TSepVertex centre{PivotX, PivotY, (shade[size_t(i)] + shade[size_t(j)]) / 2};
        OnTriangle(centre, rim(j), rim(i));
        i = j;
    }
}

}  // namespace kov
