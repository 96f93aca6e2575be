// qxTriangler2 - the vertex of transition geometry.
//
// Geometry generators hand out triangles of TSepVertex; the grid splitter cuts them into
// tiles, interpolating W along cut edges. A plain value record.
#pragma once
#include <functional>

namespace kov {

// 12 bytes: position in screen pixels and W, a shade or mask value 0 .. 255.
struct TSepVertex {
    float X = 0;
    float Y = 0;
    float W = 0;
};
static_assert(sizeof(TSepVertex) == 12);

// Receives the triangles of a generator; the vertices are valid during the call only.
using TTriangleProc = std::function<void(const TSepVertex& a, const TSepVertex& b,
                                         const TSepVertex& c)>;

}  // namespace kov
