// qxPathData - the path record of vector drawing: points with a drawing command each.
//
// The record that glyph outlines, icons and generated shapes are handed around in; it is
// drawn by TRasterHelper (qxRasterizerUtils). Kinds: 0 move to, 1 line to, 2 quadratic (this
// point the control, the next the end), 3 cubic (this and the next the controls, the one after
// the end), 9 close. A plain value; the owner's thread.
#pragma once
#include <cstdint>
#include <vector>

namespace kov {

enum : int32_t {
    pkMoveTo = 0,
    pkLineTo = 1,
    pkQuadratic = 2,
    pkCubic = 3,
    pkClose = 9
};

struct TPathPoint {
    float X = 0, Y = 0;
    int32_t Kind = pkMoveTo;
};

struct TPathData {
    std::vector<TPathPoint> Points;  // capacity runs ahead of Count
    int32_t Count = 0;
};

// Appends one point; returns its index. The array starts at 16 and doubles.
inline int32_t AddPathPoint(TPathData& path, float x, float y, int32_t kind)
{
    if (path.Count == 0 && path.Points.size() < 16)
        path.Points.resize(16);
    else if (size_t(path.Count) >= path.Points.size())
        path.Points.resize(path.Points.size() * 2);
    path.Points[size_t(path.Count)] = {x, y, kind};
    return path.Count++;
}

}  // namespace kov
