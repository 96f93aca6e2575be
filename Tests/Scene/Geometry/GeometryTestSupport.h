// A recording triangle sink for the geometry tests: areas and the W seen at probe points.
#pragma once
#include "qxTriangler2.h"
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace kov::test {

struct TRecordedTriangle {
    TSepVertex A, B, C;
    bool Back = false;
    double SignedArea() const
    {
        return 0.5 * ((double(B.X) - A.X) * (double(C.Y) - A.Y) -
                      (double(C.X) - A.X) * (double(B.Y) - A.Y));
    }
};

class TTriangleRecorder {
public:
    std::vector<TRecordedTriangle> Triangles;

    TTriangleProc Sink()
    {
        return [this](const TSepVertex& a, const TSepVertex& b, const TSepVertex& c) {
            Triangles.push_back({a, b, c, false});
        };
    }
    // For generators that flag triangles showing the back of the sheet.
    std::function<void(const TSepVertex&, const TSepVertex&, const TSepVertex&, bool)>
    BackSink()
    {
        return [this](const TSepVertex& a, const TSepVertex& b, const TSepVertex& c, bool back) {
            Triangles.push_back({a, b, c, back});
        };
    }
    double Area() const
    {
        double s = 0;
        for (const TRecordedTriangle& t : Triangles)
            s += std::fabs(t.SignedArea());
        return s;
    }
    // The W at (x, y) interpolated in the first triangle holding the point; none when no
    // triangle holds it. Degenerate triangles are skipped.
    std::optional<double> ShadeAt(double x, double y) const
    {
        for (const TRecordedTriangle& t : Triangles) {
            const double d = t.SignedArea() * 2;
            if (std::fabs(d) < 1e-9)
                continue;
            const double l1 = ((double(t.B.X) - x) * (double(t.C.Y) - y) -
                               (double(t.C.X) - x) * (double(t.B.Y) - y)) / d;
            const double l2 = ((double(t.C.X) - x) * (double(t.A.Y) - y) -
                               (double(t.A.X) - x) * (double(t.C.Y) - y)) / d;
            const double l3 = 1 - l1 - l2;
            const double e = -1e-7;
            if (l1 >= e && l2 >= e && l3 >= e)
                return l1 * t.A.W + l2 * t.B.W + l3 * t.C.W;
        }
        return std::nullopt;
    }
    // How many triangles hold the point strictly inside.
    int CoverCount(double x, double y) const
    {
        int n = 0;
        for (const TRecordedTriangle& t : Triangles) {
            const double d = t.SignedArea() * 2;
            if (std::fabs(d) < 1e-9)
                continue;
            const double l1 = ((double(t.B.X) - x) * (double(t.C.Y) - y) -
                               (double(t.C.X) - x) * (double(t.B.Y) - y)) / d;
            const double l2 = ((double(t.C.X) - x) * (double(t.A.Y) - y) -
                               (double(t.A.X) - x) * (double(t.C.Y) - y)) / d;
            const double l3 = 1 - l1 - l2;
            if (l1 > 1e-9 && l2 > 1e-9 && l3 > 1e-9)
                ++n;
        }
        return n;
    }
};

}  // namespace kov::test
