// RollTriangles3 - the geometry of a slide rolled up around a moving cylinder.
#include "RollTriangles3.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kov {

namespace {

constexpr double kRollPi = std::numbers::pi;
// At this angle the cosine is 0, so in Wrap any sheet beyond it stays one radius behind the
// contact line instead of running on.
constexpr float kRollMaxAngle = 4.712389f;  // three quarter turns
// ShadeAt is constant before the roll line and past the last wrap angle, so wide strips there lose
// no shading detail.
constexpr double kRollWideStrip = 50;
constexpr double kRollTiny = 1.0 / 3.4e38;
// Rectangles, radii and positions are screen pixels; anything beyond this is bad input, and
// keeping below it bounds the number of strips and keeps every step of the strip walk exact.
constexpr double kRollLimit = 1 << 20;

struct TRollDirection {
    float X, Y;
};
// Indexed by direction - 1, with y growing downwards. All entries have length 1, so a distance
// along any of them is in pixels.
constexpr TRollDirection kRollDirections[8] = {
    {1, 0}, {-1, 0}, {0, -1}, {0, 1},
    {0.70710677f, 0.70710677f}, {0.70710677f, -0.70710677f},
    {-0.70710677f, 0.70710677f}, {-0.70710677f, -0.70710677f}};

bool Within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
double Sign(double v) { return v >= 0 ? 1.0 : -1.0; }

}  // namespace

TRoller3::TRoller3(float left, float top, float right, float bottom, int32_t direction,
                   bool curl, float depth)
    : Width(right - left), Height(bottom - top), Curl(curl), Depth(depth)
{
    // Must be settled before the table is indexed. A bad code leaves DirX and DirY at 0 and makes
    // Usable refuse the roller.
    FValid = direction >= 1 && direction <= 8;
    if (FValid) {
        DirX = kRollDirections[direction - 1].X;
        DirY = kRollDirections[direction - 1].Y;
    }
    StartX = DirX >= 0 ? left : right;
    EndX = DirX >= 0 ? right : left;
    StartY = DirY >= 0 ? top : bottom;
    EndY = DirY >= 0 ? bottom : top;
    const bool diagonal = DirX * DirY != 0;
    if (diagonal)
        FTransform = curl ? TTransform::DiagonalCurl : TTransform::DiagonalFlat;
    else
        FTransform = curl ? TTransform::AxisCurl : TTransform::AxisFlat;
}

bool TRoller3::Usable() const
{
    // Position gets four times the limit because a roll may start well outside the rectangle: for
    // a curling diagonal the start edge, the radius term and half the difference of the sides can
    // add up to about 3.1 limits.
    return FValid && Within(StartX, kRollLimit) && Within(StartY, kRollLimit) &&
           Within(EndX, kRollLimit) && Within(EndY, kRollLimit) && Width > 0 && Height > 0 &&
           Within(Radius, kRollLimit) && Radius > 0 && Within(Position, 4 * kRollLimit) &&
           std::isfinite(Depth) && std::isfinite(MaxAngle) && std::isfinite(ShadeFlat) &&
           std::isfinite(ShadeEdge);
}

void TRoller3::GetRange(float& start, float& end) const
{
    // A curling roll starts a quarter turn of arc before the start edge, a flat one a single
    // radius. With the edge at 0, direction 1 and radius 100 the start is -157.08 or -100.
    const double b = Curl ? kRollPi / 2 : 1;
    const double r = Radius;
    if (DirX * DirY != 0) {
        // Half the difference of the sides moves the start corner into the coordinate
        // TransformPoint uses for diagonals. For a 300 x 200 sheet at 0 running right with radius
        // 10, flat, the start is 0 - (7.07 - 50) = 42.93.
        start = float(StartX - (r * b / 1.41421356 + (double(Height) - Width) * 0.5) * Sign(DirX));
        end = EndX;
    } else if (DirY != 0) {
        start = float(StartY - Sign(DirY) * r * b);
        end = EndY;
    } else {
        start = float(StartX - Sign(DirX) * r * b);
        end = EndX;
    }
}

void TRoller3::ForEachCell(const TRollCellProc& callback, int32_t columns, int32_t rows) const
{
    if (!callback || columns <= 0 || rows <= 0)
        return;
    for (int32_t i = 0; i < columns; ++i) {
        // Direction 2 with three columns visits 2, 1, 0, finishing all rows of a column before the
        // next.
        const int32_t col = DirX >= 0 ? i : columns - 1 - i;
        for (int32_t j = 0; j < rows; ++j)
            callback(col, DirY >= 0 ? j : rows - 1 - j);
    }
}

// The wrap angle at which the sheet starts to show its back, seen from the camera: the
// smaller angle of the two tangents from the contact point to the cylinder.
double TRoller3::ViewLimit(double b, double c) const
{
    if (!Curl)
        return kRollPi / 2;
    const double r = Radius;
    // The tangents are the roots t of qa t² + qb t + qc = 0, where t is the tangent of half the
    // wrap angle.
    const double qa = r - b / 2, qb = c, qc = b / 2;
    auto angle = [](double t) {
        // Gives angles between 0 and a full turn: t = 1 is a quarter turn and t = -1 three
        // quarters, where 2 * atan(t) would be negative.
        return std::fabs(t) < kRollTiny ? kRollPi / 2 : kRollPi - 2 * std::atan(1 / t);
    };
    double g;
    // When b is twice the radius the equation is linear and the general formula would divide by 0.
    if (qa == 0) {
        g = qb == 0 ? kRollPi / 2 : angle(-qc / qb);
    } else {
        const double disc = c * c - 2 * b * (r - b / 2);
        // Written as a negation so that NaN is caught along with the case of no real tangent.
        if (!(disc >= 0))
            return kRollPi / 2;
        const double root = std::sqrt(disc);
        g = std::min(angle((-qb + root) / (2 * qa)), angle((-qb - root) / (2 * qa)));
    }
    // A Depth of 0 passes Usable and makes b infinite; the NaN that follows ends here as a quarter
    // turn.
    return std::isfinite(g) ? g : kRollPi / 2;
}

float TRoller3::ShadeAt(double alpha) const
{
    // The inner maximum keeps the bounds in order for a negative MaxAngle, which std::clamp
    // requires. With the default shades an angle of 60 degrees gives 50 + 0.5 * 205 = 152.5.
    const double a = std::clamp(alpha, 0.0, std::max(0.0, double(MaxAngle)));
    const double w = ShadeEdge + std::fabs(std::cos(a)) * (double(ShadeFlat) - ShadeEdge);
    // Rounding must not carry a shade past the two it lies between (far apart magnitudes).
    return float(std::clamp(w, double(std::min(ShadeFlat, ShadeEdge)),
                            double(std::max(ShadeFlat, ShadeEdge))));
}

void TRoller3::Generate(float position)
{
    // The position is stored, and MaxAngle capped, even when nothing is emitted, because
    // TransformPoint reads both. Call this before transforming points for a new position.
    Position = position;
    if (MaxAngle > kRollMaxAngle)
        MaxAngle = kRollMaxAngle;
    if (!OnTriangle || !Usable())
        return;
    if (DirX * DirY != 0)
        GenerateDiagonal();
    else
        GenerateAxis();
}

void TRoller3::GenerateAxis()
{
    const bool alongY = DirY != 0;
    const double s0 = alongY ? StartY : StartX;
    const double s1 = alongY ? EndY : EndX;
    // Multiplying by sigma, +1 or -1, turns every comparison into "further along the roll", so one
    // walk serves all four axis directions.
    const double sigma = alongY ? DirY : DirX;
    const bool f = DirY < 0 || DirX > 0;
    const double r = Radius, p = Position;
    const double step = std::max<int32_t>(Step, 1);

    const double m = (s0 - p) * sigma;
    double cx = p, cy = r;
    // While the roll line is still before the start edge, the cylinder centre is swung about that
    // edge by m / r. At m = 0 this gives the same centre as the plain case, so nothing jumps when
    // the roll reaches the sheet.
    if (m > 0) {
        cx = s0 - std::sin(m / r) * sigma * r;
        cy = std::cos(m / r) * r;
    }
    const double b = std::fabs(double(Height)) / Depth + r - cy;
    const double g = ViewLimit(b, (cx - (s0 + s1) / 2) * sigma);
    const double backLine = sigma * r * g + p;
    const double wrapEnd = sigma * r * double(MaxAngle) + p;

    auto line = [&](double d, TSepVertex& a, TSepVertex& c) {
        const float w = ShadeAt((d - p) * sigma / r);
        if (alongY) {
            a = {StartX, float(d), w};
            c = {EndX, float(d), w};
        } else {
            a = {float(d), StartY, w};
            c = {float(d), EndY, w};
        }
    };
    double d = s0;
    TSepVertex a1, b1, a2, b2;
    line(d, a1, b1);
    while ((d - s1) * sigma < 0) {
        // With the roll line at 120, start 0 and Step 8, the strips are 0 to 50, 50 to 100, then
        // 100 to 108 and so on, because a wide strip from 100 would cross the line.
        const bool wide = (d + kRollWideStrip * sigma - p) * sigma < 0 ||
                          (d - wrapEnd) * sigma > 0;
        const double v = d + sigma * (wide ? kRollWideStrip : step);
        const bool back = (d - backLine) * sigma >= 0;
        double next = v;
        // Cutting at the back line keeps a strip from being half front and half back. The next
        // strip starts exactly on it and so counts as back.
        if ((v - backLine) * sigma > 0 && !back)
            next = backLine;
        // A back-side line beyond the far edge must not carry the strip past it.
        if ((next - s1) * sigma > 0)
            next = s1;
        line(next, a2, b2);
        // The order of the vertices changes with the direction so that all triangles wind the same
        // way on screen.
        if (f) {
            OnTriangle(a1, a2, b1, back);
            OnTriangle(a2, b2, b1, back);
        } else {
            OnTriangle(a1, b1, a2, back);
            OnTriangle(a2, b1, b2, back);
        }
        d = next;
        // Neighbouring strips share the very same vertices, which leaves no gap between them.
        a1 = a2;
        b1 = b2;
    }
}

// The two ends of the 45-degree line at s: the points whose |x - StartX| + |y - StartY| is
// 2 |s - StartX|, one on the start column or the end row, the other on the start row or the
// end column.
void TRoller3::DiagonalLine(double s, TSepVertex& first, TSepVertex& second) const
{
    const double sx = Sign(DirX), sy = Sign(DirY);
    // Dividing by DirX gives both the sign and the true distance across the line: 10 units of s
    // are 14.1 pixels of sheet. On a 300 x 200 sheet starting at 0, 0 and running down to the
    // right, s = 120 gives the ends (40, 200) and (240, 0).
    const float w = ShadeAt((s - P2) / DirX / Radius);
    if ((s - XH) * DirX > 0)
        first = {float(StartX + 2 * sx * std::fabs(s - XH)), EndY, w};
    else
        first = {StartX, float(StartY + 2 * sy * std::fabs(s - StartX)), w};
    if ((s - XW) * DirX >= 0)
        second = {EndX, float(StartY + 2 * sy * std::fabs(s - XW)), w};
    else
        second = {float(StartX + 2 * sx * std::fabs(s - StartX)), StartY, w};
}

void TRoller3::GenerateDiagonal()
{
    const double sx = Sign(DirX);
    const double w = Width, h = Height, r = Radius;
    // In strip coordinates the corner ending the side edge lies at half the height from the
    // start, the one ending the top edge at half the width, the far corner at half of both.
    XW = float(StartX + sx * w / 2);
    XH = float(StartX + sx * h / 2);
    // Position measures the start corner at t0, strip coordinates at StartX. For 300 x 200 running
    // right from 0, t0 is 50 and Position 50 becomes P2 = 0.
    P2 = float(Position - (std::fabs(w) - std::fabs(h)) * sx * 0.5);
    const double d1 = StartX + sx * std::min(w, h) / 2;
    const double d2 = StartX + sx * std::max(w, h) / 2;
    const double far = d1 + d2 - StartX;
    const double step = std::max<int32_t>(Step, 1);

    const double t0 = StartX - (h - w) * sx * 0.5;
    const double m = (t0 - Position) / DirX;
    double cx = P2, cy = r;
    if (m > 0) {
        cx = (t0 + StartX) / 2 - std::sin(m / r) * DirX * r;
        cy = std::cos(m / r) * r;
    }
    const double b = std::fabs(h) / Depth + r - cy;
    const double g = ViewLimit(b, (cx - XW) / DirX);
    const double backLine = DirX * r * g + P2;
    const double wrapEnd = DirX * r * double(MaxAngle) + P2;

    double s = StartX;
    TSepVertex a1, b1, a2, b2;
    DiagonalLine(s, a1, b1);
    const bool rising = DirX * DirY > 0;
    while ((s - far) * DirX < 0) {
        const bool wide = (kRollWideStrip * sx + s - P2) * DirX < 0 || (s - wrapEnd) * DirX > 0;
        const double v = s + sx * (wide ? kRollWideStrip : step);
        const bool back = (s - backLine) * DirX >= 0;
        double next = v;
        // Stopping at the corners keeps every strip a trapezoid or a triangle.
        for (double stop : {d1, d2, backLine}) {
            // Each hit shortens next, so the nearest stop wins whatever the order of the list.
            if ((s - stop) * DirX < 0 && (stop - next) * DirX < 0)
                next = stop;
        }
        if ((next - far) * DirX > 0)
            next = far;
        DiagonalLine(next, a2, b2);
        // Keeps the winding of GenerateAxis. At the start corner both ends of the line coincide,
        // so the first strip includes a triangle of zero area.
        if (rising) {
            OnTriangle(a1, b1, a2, back);
            OnTriangle(a2, b1, b2, back);
        } else {
            OnTriangle(a1, a2, b1, back);
            OnTriangle(a2, b2, b1, back);
        }
        s = next;
        a1 = a2;
        b1 = b2;
    }
}

void TRoller3::Wrap(double f, double k, double sigma, bool depth, double& coord,
                    double& z) const
{
    const double r = Radius;
    // The arc length f becomes an angle up to MaxAngle, and what is left runs straight along the
    // tangent. With radius 100, f = 157.08 is a quarter turn: coord lies 100 past k and z is -100
    // * Depth. For f not above 0 coord keeps the caller's value.
    const double a = std::min(f / r, double(MaxAngle));
    z = 0;
    if (!(a > 0))
        return;
    coord = k + sigma * (r * std::sin(a) + std::cos(a) * (f - a * r));
    if (depth)
        z = -double(Depth) * r * (1 - std::cos(a));
}

void TRoller3::TurnAboutStart(double s0, double sigma, double e, double& coord,
                              double& z) const
{
    const double z0 = z / Depth;
    const double w = (s0 - coord) / sigma;
    // Both z0 and w are negated, so their quotient is that of height and distance. Negative angles
    // are moved up by half a turn, and a point straight above the edge is a quarter turn without
    // dividing by 0.
    double c = std::fabs(w) < kRollTiny ? kRollPi / 2 : std::atan(z0 / w);
    if (c < 0)
        c += kRollPi;
    const double rho = std::sqrt(z0 * z0 + w * w);
    const double turned = c + e / Radius;
    coord = s0 + sigma * std::cos(turned) * rho;
    z = -double(Depth) * std::sin(turned) * rho;
}

TRollPoint3 TRoller3::TransformPoint(float x, float y) const
{
    const bool curl = FTransform == TTransform::AxisCurl ||
                      FTransform == TTransform::DiagonalCurl;
    if (FTransform == TTransform::AxisFlat || FTransform == TTransform::AxisCurl) {
        const bool alongY = DirY != 0;
        const double sigma = alongY ? DirY : DirX;
        const double s0 = alongY ? StartY : StartX;
        const double u = alongY ? y : x;
        const double e = curl ? (s0 - Position) * sigma : 0;
        // Until the roll line reaches the sheet, the contact point is held at the start edge and e
        // is the arc still to go.
        const double k = e > 0 ? s0 : double(Position);
        double coord = u, z = 0;
        Wrap((u - k) * sigma, k, sigma, curl, coord, z);
        // Flat points have z = 0 and stay put. A Depth of 0 also gives z = 0, which keeps
        // TurnAboutStart from dividing by it.
        if (e > 0 && z != 0)
            TurnAboutStart(s0, sigma, e, coord, z);
        if (alongY)
            return {x, float(coord), float(z)};
        return {float(coord), y, float(z)};
    }
    const double sx = Sign(DirX), sy = Sign(DirY);
    const double ax = std::fabs(double(x) - EndX), ay = std::fabs(double(y) - EndY);
    // t is the position across the 45-degree lines and h the offset along them, which rolling
    // leaves unchanged. On the 300 x 200 sheet running down to the right, (120, 80) gives t = 150
    // and h = 30; the return below rebuilds 150 - 30 = 120 and 200 - 150 + 30 = 80.
    const double t = EndX - sx * (ay + ax) / 2;
    const double h = (ax - ay) / 2;
    const double t0 = StartX - (double(Height) - Width) * sx * 0.5;
    const double e = curl ? (t0 - Position) / DirX : 0;
    const double k = e > 0 ? t0 : double(Position);
    double coord = t, z = 0;
    Wrap((t - k) / DirX, k, DirX, curl, coord, z);
    if (e > 0 && z != 0)
        TurnAboutStart(t0, DirX, e, coord, z);
    // Points the roll has not moved are returned bit for bit, free of rounding from the change of
    // coordinates.
    if (coord == t && z == 0)
        return {x, y, 0};
    return {float(coord - sx * h), float(EndY - std::fabs(EndX - coord) * sy + sy * h),
            float(z)};
}

}  // namespace kov
