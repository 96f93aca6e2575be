// qxAngleUtils - directions between points and angle arithmetic in degrees.
#include "qxAngleUtils.h"
#include "qyExceptions.h"
#include <cmath>
#include <numbers>

namespace kov {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace

double AngleOf(TPointF p1, TPointF p2)
{
    const double dx = double(p2.X) - double(p1.X);
    const double dy = double(p2.Y) - double(p1.Y);
    // atan2 is most accurate away from the axis it divides by.
    double a = std::fabs(dy) < std::fabs(dx) ? std::atan2(dy, dx)
                                             : std::numbers::pi / 2 - std::atan2(dx, dy);
    if (a < 0)
        a += 2 * std::numbers::pi;
    return a;
}

double AngleOfDeg(TPointF p1, TPointF p2)
{
    const double d = AngleOf(p1, p2) * kDegreesPerRadian;
    // A hair below 2 pi may round up to a full turn.
    return d >= 360 ? d - 360 : d;
}

double AngleDelta(double a, double b)
{
    double d = b - a;
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

double AddAngle(double angle, double delta)
{
    KOV_ASSERT_MSG(angle >= 0 && angle < 360, "Incorrect Angle Value");
    if (!std::isfinite(delta))
        return angle;
    // Whole turns first, so a huge delta costs no long loop.
    if (std::fabs(delta) > 720)
        delta = std::fmod(delta, 360);
    while (delta > 180)
        delta -= 360;
    while (delta < -180)
        delta += 360;
    double r = angle + delta;
    if (r >= 360)
        r -= 360;
    else if (r < 0)
        r += 360;
    return r;
}

}  // namespace kov
