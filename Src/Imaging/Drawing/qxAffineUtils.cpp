// qxAffineUtils - a picture's placed quadrilateral and its row ranges.
#include "qxAffineUtils.h"
#include "SysDefs.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace kov {

namespace {

// Coordinates beyond this cannot be whole pixels of any bitmap.
constexpr float kQuadFar = 1e9f;

// Ordering the ends by y makes Start the upper one, so x at any row is Start.X + (y - Start.Y) x
// Slope. From (4, 10) to (0, 2) the ends swap, giving Start (0, 2), Slope 0.5, Top 2 and Bottom
// 10.
TQuadEdge MakeQuadEdge(TPointF a, TPointF b)
{
    if (a.Y > b.Y)
        std::swap(a, b);
    TQuadEdge e;
    e.Start = a;
    e.Slope = b.Y == a.Y ? 0.0f : (b.X - a.X) / (b.Y - a.Y);
    e.Top = int32_t(std::floor(a.Y));
    e.Bottom = int32_t(std::ceil(b.Y));
    e.Left = int32_t(std::floor(std::min(a.X, b.X)));
    e.Right = int32_t(std::ceil(std::max(a.X, b.X)));
    return e;
}

}  // namespace

bool InitAffineQuad(TAffineQuad& quad, int32_t width, int32_t height, TPointF origin,
                    TVec2F axisX, TVec2F axisY)
{
    quad.SourceWidth = width;
    quad.SourceHeight = height;
    if (!InitPlaneBasis(quad.Frame, origin, axisX, axisY))
        return false;
    const TPointF c[4] = {PlaneBasisToPoint(quad.Frame, {0, 0}),
                          PlaneBasisToPoint(quad.Frame, {float(width), 0}),
                          PlaneBasisToPoint(quad.Frame, {float(width), float(height)}),
                          PlaneBasisToPoint(quad.Frame, {0, float(height)})};
    for (const TPointF& p : c) {
        // Written as a negated test so that a NaN corner fails too. Passing it keeps the float to
        // int32_t conversions in MakeQuadEdge within range. On false, Edges and BoundingBox keep
        // their earlier contents.
        if (!(std::fabs(p.X) < kQuadFar && std::fabs(p.Y) < kQuadFar))
            return false;
    }
    for (int32_t i = 0; i < 4; ++i)
        quad.Edges[i] = MakeQuadEdge(c[i], c[(i + 1) % 4]);
    TRect& box = quad.BoundingBox;
    // Seeding from the first edge keeps a box left by an earlier call out of the union.
    box = {quad.Edges[0].Left, quad.Edges[0].Top, quad.Edges[0].Right, quad.Edges[0].Bottom};
    for (const TQuadEdge& e : quad.Edges) {
        box.Left = std::min(box.Left, e.Left);
        box.Top = std::min(box.Top, e.Top);
        box.Right = std::max(box.Right, e.Right);
        box.Bottom = std::max(box.Bottom, e.Bottom);
    }
    return true;
}

bool QuadRowRange(const TAffineQuad& quad, int32_t y0, int32_t y1, int32_t& first,
                  int32_t& last)
{
    if (y1 <= quad.BoundingBox.Top || y0 >= quad.BoundingBox.Bottom)
        return false;
    bool found = false;
    for (const TQuadEdge& e : quad.Edges) {
        if (e.Top >= y1 || e.Bottom <= y0)
            continue;
        // The band may reach past the edge's ends, and a nearly flat edge then gives a huge x.
        // Hence the limit to kQuadFar before the conversion and to the edge's own box after it.
        const float xa = e.Start.X + (float(y0) - e.Start.Y) * e.Slope;
        const float xb = e.Start.X + (float(y1) - e.Start.Y) * e.Slope;
        const int32_t f = std::max(int32_t(std::floor(std::max(std::min(xa, xb), -kQuadFar))),
                                   e.Left);
        // last is inclusive, hence the - 1. Vertical edges at x = 3 and x = 8 give 3 .. 2 and 8 ..
        // 7, which merge to 3 .. 7.
        const int32_t l = std::min(int32_t(std::ceil(std::min(std::max(xa, xb), kQuadFar))) - 1,
                                   e.Right - 1);
        first = found ? std::min(first, f) : f;
        last = found ? std::max(last, l) : l;
        found = true;
    }
    KOV_ASSERT_MSG(found, ("Line not Found for interval: " + std::to_string(y0) + " - " +
                           std::to_string(y1)).c_str());
    return true;
}

}  // namespace kov
