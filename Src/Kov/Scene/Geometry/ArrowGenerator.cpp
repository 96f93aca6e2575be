// ArrowGenerator - the mask of the clock-hand transition.
#include "ArrowGenerator.h"
#include "SweepShades.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kov {

namespace {

constexpr double kArrowPi = std::numbers::pi;
constexpr int32_t kArrowSubStrips = 10;

struct TArrowPoint {
    double X, Y;
};
using TArrowPolygon = std::vector<TArrowPoint>;

// Cuts every polygon of the list along the line where f(x, y) = value (f linear); pieces
// on both sides stay in the list.
template <class F>
void CutPolygons(std::vector<TArrowPolygon>& polys, F f, double value)
{
    std::vector<TArrowPolygon> out;
    out.reserve(polys.size() + 8);
    for (const TArrowPolygon& p : polys) {
        TArrowPolygon lo, hi;
        const size_t n = p.size();
        for (size_t i = 0; i < n; ++i) {
            const TArrowPoint& a = p[i];
            const TArrowPoint& b = p[(i + 1) % n];
            const double da = f(a.X, a.Y) - value;
            const double db = f(b.X, b.Y) - value;
            if (da <= 0)
                lo.push_back(a);
            if (da >= 0)
                hi.push_back(a);
            if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
                const double t = da / (da - db);
                const TArrowPoint c{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
                lo.push_back(c);
                hi.push_back(c);
            }
        }
        if (lo.size() >= 3 && hi.size() >= 3) {
            out.push_back(std::move(lo));
            out.push_back(std::move(hi));
        } else {
            out.push_back(p);  // the line misses it or only touches it
        }
    }
    polys = std::move(out);
}

}  // namespace

TArrow::TArrow(float top, float height, float left, float width, float centerX, float centerY,
               float softWidth)
    : Top(top), Height(height), Left(left), Width(width), CenterX(centerX), CenterY(centerY),
      SoftWidth(softWidth == 0 ? 0.001f : softWidth)
{
}

float TArrow::Shade(float x, float y) const
{
    const double s = SoftWidth;
    const double b = SweepShade(float((s / 2 + (double(x) - CenterX)) * 255 / s));
    const double bottom = double(Top) + Height;
    const double u = double(x) - (bottom - y) * TanA;
    const double a = Angle;
    double e = E1, f = E2;
    if (a > kArrowPi / 2 && a < 3 * kArrowPi / 2)
        std::swap(e, f);
    const double d = SweepShade(float((u - e) * 255 / (f - e)));
    double v;
    if (a >= 2.827433388230814 && a < kArrowPi)
        v = std::min(b, d);
    else if (a >= kArrowPi && a <= 3.455751918948773)
        v = std::max(b, d);
    else if (a < 2.827433388230814) {
        // Softens the corner at the centre near the start of the turn.
        const double t = (2.827433388230814 - a) / 0.9 / kArrowPi;
        v = std::min(b, d) + t * t * (std::max(b, d) - 255);
    } else {
        const double t = (a - 3.455751918948773) / 0.9 / kArrowPi;
        v = std::max(b, d) + t * t * std::min(b, d);
    }
    if (std::isnan(v))
        return 255;  // no usable angle: nothing is revealed, as at 0
    return float(255 - std::clamp(v, 0.0, 255.0));
}

void TArrow::Generate(float angle)
{
    Angle = angle;
    if (!std::isfinite(angle) || std::fabs(angle) < 0.000001f)
        return;
    if (std::fabs(double(angle) - kArrowPi) < 0.000001)
        Angle = 3.1415915f;
    if (!OnTriangle)
        return;
    const float right = Left + Width, bottom = Top + Height;
    if (std::fabs(double(Angle) - 2 * kArrowPi) < 0.000001) {
        OnTriangle({Left, Top, 0}, {Left, bottom, 0}, {right, Top, 0});
        OnTriangle({right, Top, 0}, {Left, bottom, 0}, {right, bottom, 0});
        return;
    }
    const double a = Angle, s = SoftWidth;
    const double ca = std::cos(a), sa = std::sin(a);
    TanA = float(std::tan(a));
    const double e = s * ca / 2 + CenterX - double(TanA) * ((double(bottom) - CenterY) - s * sa / 2);
    if (a < kArrowPi / 2 || a > 3 * kArrowPi / 2) {
        E1 = float(e);
        E2 = float(e - s / ca);
    } else {
        E1 = float(e - s / ca);
        E2 = float(e);
    }

    // Both soft bands are cut into sub-strips of a tenth of their width along their length;
    // outside the bands the mask is flat, so the cells there are single large pieces. The
    // shade of every vertex comes from Shade, which also forms the mitre where the bands meet.
    std::vector<TArrowPolygon> polys{
        {{Left, Top}, {right, Top}, {right, bottom}, {Left, bottom}}};
    const double cx = CenterX, cy = CenterY;
    auto acrossStart = [cx](double x, double) { return x - cx; };
    auto acrossHand = [cx, cy, ca, sa](double x, double y) {
        return (x - cx) * ca + (y - cy) * sa;
    };
    for (int32_t i = 0; i <= kArrowSubStrips; ++i) {
        // The last line is the band's far edge exactly.
        const double off = i == kArrowSubStrips ? s / 2 : -s / 2 + s * i / kArrowSubStrips;
        CutPolygons(polys, acrossStart, off);
        CutPolygons(polys, acrossHand, off);
    }
    // Where the bands cross, the mask follows the smaller or larger of the two shades: the
    // cells there are halved along their length so the bend is not lost.
    auto alongHand = [cx, cy, ca, sa](double x, double y) {
        return (x - cx) * sa - (y - cy) * ca;
    };
    CutPolygons(polys, alongHand, 0);
    CutPolygons(polys, [cy](double, double y) { return y - cy; }, 0);
    for (const TArrowPolygon& p : polys) {
        auto vertex = [this](const TArrowPoint& q) {
            const float x = float(q.X), y = float(q.Y);
            return TSepVertex{x, y, Shade(x, y)};
        };
        const TSepVertex first = vertex(p[0]);
        TSepVertex prev = vertex(p[1]);
        for (size_t i = 2; i < p.size(); ++i) {
            const TSepVertex next = vertex(p[i]);
            OnTriangle(first, prev, next);
            prev = next;
        }
    }
}

}  // namespace kov
