// qxFloatUtils - meeting points of lines and segments, and which of eight directions around a
// four-cornered outline a part of it faces.
//
// An outline is a closed polygon given as points and its highest index (the last point joins
// the first). Screen coordinates, as in qxAngleUtils. Pure functions; any thread.
#pragma once
#include "Dev3DMath.h"
#include <cstdint>

namespace kov {

// The corner's bisector, pointing into its angle: u |v| + v |u| for u, v the vectors to the
// previous and next points; the left perpendicular of v for a straight corner. Needs at least
// 3 points and 0 <= i <= highest (assertion failures otherwise).
TVec2F CornerBisector(const TPointF* points, int32_t highest, int32_t i);
// Where the lines p1 + t d1 and p2 + s d2 meet; false (t and s untouched) when parallel.
bool LineParams(TPointF p1, TPointF p2, TVec2F d1, TVec2F d2, double& t, double& s);
// Whether the segments a1-a2 and b1-b2 cross, ends included; parallel segments never do.
bool SegmentsIntersect(TPointF a1, TPointF a2, TPointF b1, TPointF b2);
// 0..7: the direction that part k of a four-cornered outline faces (even k: corner k / 2 along
// its bisector; odd k: the edge after corner k div 2, along its left perpendicular), turned by
// 158 degrees and counted in steps of 45. Needs at least 4 points and 0 <= k <= 7.
int32_t OutlineDirectionIndex(const TPointF* points, int32_t highest, int32_t k);

}  // namespace kov
