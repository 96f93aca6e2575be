// qxFloatUtils - meeting points of lines and segments, and outline directions.
#include "qxFloatUtils.h"
#include "qxAngleUtils.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

// Scaling each side by the other's length gives both terms the length |u| |v|, so their sum halves
// the angle without normalizing either side. For u = (2, 0) and v = (0, 3) the sum is (6, 6). The
// result is a direction only; its length varies with the sides.
TVec2F CornerBisector(const TPointF* points, int32_t highest, int32_t i)
{
    KOV_ASSERT_MSG(points && highest >= 2, "Not Enaugh Points");
    KOV_ASSERT_MSG(i >= 0 && i <= highest, "Incorrect Angle Index");
    const TPointF p = points[i];
    const TPointF prev = points[i == 0 ? highest : i - 1];
    const TPointF next = points[i == highest ? 0 : i + 1];
    const TVec2F u = SubVec2F(p, prev);  // prev - p
    const TVec2F v = SubVec2F(p, next);
    const float lu = std::hypot(u.X, u.Y), lv = std::hypot(v.X, v.Y);
    const TVec2F r{u.X * lv + v.X * lu, u.Y * lv + v.Y * lu};
    // Opposite sides cancel to zero here, as does a previous point that coincides with the corner.
    if (r.X == 0 && r.Y == 0)
        return PerpVec2FLeft(v);
    return r;
}

bool LineParams(TPointF p1, TPointF p2, TVec2F d1, TVec2F d2, double& t, double& s)
{
    // The cross product of the directions; it is also zero when either direction has no length, so
    // the divisions below never see a zero.
    const double den = double(d1.Y) * d2.X - double(d1.X) * d2.Y;
    if (den == 0)
        return false;
    const double wx = double(p2.X) - p1.X, wy = double(p2.Y) - p1.Y;
    // For p1 = (0, 0), d1 = (2, 0), p2 = (1, -1), d2 = (0, 2): den is -4, w is (1, -1), and both t
    // and s come out as 0.5, the point (1, 0).
    t = (wy * d2.X - wx * d2.Y) / den;
    s = (wy * d1.X - wx * d1.Y) / den;
    return true;
}

bool SegmentsIntersect(TPointF a1, TPointF a2, TPointF b1, TPointF b2)
{
    double t = 0, s = 0;
    if (!LineParams(a1, b1, SubVec2F(a1, a2), SubVec2F(b1, b2), t, s))
        return false;
    return t >= 0 && t <= 1 && s >= 0 && s <= 1;
}

int32_t OutlineDirectionIndex(const TPointF* points, int32_t highest, int32_t k)
{
    KOV_ASSERT_MSG(points && highest >= 3, "Not Enough Points");
    KOV_ASSERT_MSG(k >= 0 && k <= 7, "Incorrect Index");
    TVec2F d{};
    if (k % 2 == 0) {
        d = CornerBisector(points, highest, k / 2);
    } else {
        const int32_t c = k / 2;
        // The modulo closes the outline: for k = 7 the edge runs from point 3 back to point 0.
        d = PerpVec2FLeft(SubVec2F(points[c], points[(c + 1) % 4]));
    }
    const double a = AddAngle(AngleOfDeg({0, 0}, d), 158);
    return int32_t(a) / 45;
}

}  // namespace kov
