// A recording tile controller for the transition tests: what each cell tile was given.
#pragma once
#include "qxTriController.h"
#include <cmath>
#include <string>
#include <vector>

namespace kov::test {

struct TTexturedTri {
    TSepVertex Source[3], Dest[3];
};

class TRecordingTile : public TEffTile {
public:
    using TEffTile::TEffTile;
    void BeginDraw(bool textured, uint8_t mode) override
    {
        Log += "B";
        Textured = textured;
        Mode = mode;
        ++Begins;
    }
    void AddTriangle(TTriVertices v) override { Triangles.push_back({v[0], v[1], v[2]}); }
    void AddColorTriangle(TTriVertices, TTriColors) override { ++ColorTriangles; }
    void AddTexturedTriangle(TTriVertices s, TTriVertices d) override
    {
        Textures.push_back({{s[0], s[1], s[2]}, {d[0], d[1], d[2]}});
    }
    void AddColorTriangle3D(TTriVertices3D, TTriColors) override { ++ColorTriangles; }
    void AddTexturedTriangle3D(TTriVertices, TTriVertices3D) override { ++ColorTriangles; }
    void EndDraw() override { Log += "E"; }

    struct TTri {
        TSepVertex V[3];
    };
    std::vector<TTri> Triangles;
    std::vector<TTexturedTri> Textures;
    int ColorTriangles = 0;
    int Begins = 0;
    bool Textured = false;
    uint8_t Mode = 255;
    std::string Log;

    double Area() const
    {
        double s = 0;
        for (const TTri& t : Triangles)
            s += std::fabs(0.5 * ((double(t.V[1].X) - t.V[0].X) * (double(t.V[2].Y) - t.V[0].Y) -
                                  (double(t.V[2].X) - t.V[0].X) * (double(t.V[1].Y) - t.V[0].Y)));
        return s;
    }
};

class TRecordingController : public TEffController {
public:
    TRecordingController() = default;
    // One cell over rect, as the effecter sets it.
    explicit TRecordingController(const TRect& rect) { SetRect(rect); }
    void SetRect(const TRect& rect)
    {
        const float cols[2] = {float(rect.Left), float(rect.Right)};
        const float rows[2] = {float(rect.Top), float(rect.Bottom)};
        SetGrid(cols, 1, rows, 1);
        Clip = rect;
    }
    TRect GetClipRect() override { return Clip; }
    TRecordingTile* Cell(int c, int r) { return static_cast<TRecordingTile*>(GetTile(c, r)); }
    int Made = 0;
    TRect Clip;

protected:
    TRef<TEffTile> CreateTile(const TRect& rect, TPoint index) override
    {
        ++Made;
        return TRef<TEffTile>::Adopt(new TRecordingTile(this, rect, index));
    }
};

}  // namespace kov::test
