// RollTriangles3 - the geometry of a slide rolled up around a moving cylinder.
//
// For a roll position, Generate cuts the flat slide rectangle into strips across the roll
// direction and hands out triangles in flat slide coordinates, W carrying the shade and a flag
// telling whether the triangle shows the back of the sheet. TransformPoint maps any flat point
// to its rolled position (in the plane, or in 3D with depth when curling). One per roll
// transition, used by one thread; it keeps no triangles.
//
// Bad input gives nothing: a non-finite or huge rectangle, position, radius, depth or shade,
// a radius that is not positive, or a direction code outside 1 .. 8. A Step below 1 is taken
// as 1, so one Generate ends after at most a few million strips.
#pragma once
#include "SysObj.h"
#include "qxTriangler2.h"
#include <cstdint>
#include <functional>

namespace kov {

// Receives the triangles of a roll with the back-side flag; vertices valid during the call.
using TRollTriangleProc = std::function<void(const TSepVertex& a, const TSepVertex& b,
                                             const TSepVertex& c, bool back)>;
using TRollCellProc = std::function<void(int32_t column, int32_t row)>;

struct TRollPoint3 {
    float X = 0, Y = 0, Z = 0;
};

class TRoller3 : public TRefObject {
public:
    // direction: 1 left to right, 2 right to left, 3 bottom to top, 4 top to bottom, 5 .. 8
    // the diagonals (see DirX, DirY). curl: the rolled part gets depth and turns over.
    TRoller3(float left, float top, float right, float bottom, int32_t direction, bool curl,
             float depth);

    void SetRadius(float radius) { Radius = radius; }
    // The roll positions at which the animation starts and ends.
    void GetRange(float& start, float& end) const;
    // Stores the position and emits every triangle of the rolled sheet through OnTriangle.
    void Generate(float position);
    // Calls callback for every cell of a columns x rows grid in the order the roll reaches
    // them.
    void ForEachCell(const TRollCellProc& callback, int32_t columns, int32_t rows) const;
    // The rolled position of a flat point for the present position.
    TRollPoint3 TransformPoint(float x, float y) const;

    float DirX = 0, DirY = 0;
    float Position = 0;
    float StartX = 0, StartY = 0, EndX = 0, EndY = 0;
    float Width = 0, Height = 0;
    bool Curl = false;
    float Depth = 1;
    float Radius = 2;
    float MaxAngle = 6.2831855f;
    float ShadeFlat = 255, ShadeEdge = 50;
    int32_t Step = 8;
    TRollTriangleProc OnTriangle;
    // Derived for the diagonals at each Generate: the bends of the 45-degree lines at the
    // corners that end the top and the side edge, and the roll line in strip coordinates.
    float XW = 0, XH = 0, P2 = 0;

private:
    enum class TTransform : uint8_t { AxisFlat, AxisCurl, DiagonalFlat, DiagonalCurl };
    TTransform FTransform = TTransform::AxisFlat;
    bool FValid = false;

    bool Usable() const;
    double ViewLimit(double b, double c) const;
    float ShadeAt(double alpha) const;
    void GenerateAxis();
    void GenerateDiagonal();
    void DiagonalLine(double s, TSepVertex& first, TSepVertex& second) const;
    // Wraps a distance f past the contact point k around the cylinder: returns the new
    // coordinate along sigma and the depth.
    void Wrap(double f, double k, double sigma, bool depth, double& coord, double& z) const;
    // Turns a wrapped point further about the start edge s0 by the angle e / r.
    void TurnAboutStart(double s0, double sigma, double e, double& coord, double& z) const;
};

}  // namespace kov
