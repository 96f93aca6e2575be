// OldLayoutEasing - the easing table of older layouts' keyframe speeds: a pair of curve numbers
// (G, H) picks a cell of a 101 x 101 table, whose two bytes give the control points of a cubic
// Bezier curve from (0, 0) to (1, 1).
#pragma once
#include <cstdint>

namespace kov::oldlayout {

struct TEasingCurve {
    float P1x = 0, P1y = 0;  // first control point
    float P2x = 1, P2y = 1;  // second control point
};

// The table's cell (A, B) at row, column (each 0 to 100).
void EasingCell(int32_t row, int32_t column, uint8_t& a, uint8_t& b);
// The curve of a stretch with the numbers (G, H).
TEasingCurve EasingCurve(double g, double h);

}  // namespace kov::oldlayout
