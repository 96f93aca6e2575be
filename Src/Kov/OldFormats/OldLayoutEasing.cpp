// OldLayoutEasing - the easing table of older layouts' keyframe speeds.
#include "OldLayoutEasing.h"
#include <algorithm>
#include <cmath>

namespace kov::oldlayout {

namespace {

int32_t TableIndex(double x, int32_t plus)
{
    if (!std::isfinite(x))
        return x > 0 ? 100 : 0;
    const double v = std::trunc(std::clamp(x, -1e6, 1e6) * 99) + plus;
    return int32_t(std::clamp(v, 0.0, 100.0));
}

}  // namespace

// The row sets how late the curve leaves its start, the column how early it reaches its end:
// row 0 with column 100 is the straight line.
void EasingCell(int32_t row, int32_t column, uint8_t& a, uint8_t& b)
{
    row = std::clamp(row, 0, 100);
    column = std::clamp(column, 0, 100);
    a = uint8_t(std::lround(255.0 * row / 100));
    b = uint8_t(std::lround(255.0 * (100 - column) / 100));
}

TEasingCurve EasingCurve(double g, double h)
{
    uint8_t a = 0, b = 0;
    EasingCell(TableIndex(g, 0), TableIndex(h, 1), a, b);
    TEasingCurve c;
    c.P1x = float(a) / 255.f;
    c.P1y = 0;
    c.P2x = 1.f - float(b) / 255.f;
    c.P2y = 1;
    return c;
}

}  // namespace kov::oldlayout
