// A recording tile controller for the transition tests: what each cell tile was given.
#pragma once
#include "qxKovTypes2.h"
#include "qxTriController.h"
#include <cmath>
#include <string>
#include <vector>

namespace kov::test {

struct TTexturedTri {
    TSepVertex Source[3], Dest[3];
};
struct TTexturedTri3D {
    TSepVertex Source[3];
    TEffVertex3D Dest[3];
    int Batch;  // the tile's batch count when it came
};
struct TColorTri3D {
    TEffVertex3D V[3];
    uint32_t Colors[3];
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
        Modes.push_back(textured ? char('0' + mode) : 'u');
        if (Order)
            Order->push_back(Index);
    }
    void AddTriangle(TTriVertices v) override { Triangles.push_back({v[0], v[1], v[2]}); }
    void AddColorTriangle(TTriVertices, TTriColors c) override
    {
        ++ColorTriangles;
        Ops += 'c';
        FlatColors.push_back(c[0]);
    }
    void AddTexturedTriangle(TTriVertices s, TTriVertices d) override
    {
        Textures.push_back({{s[0], s[1], s[2]}, {d[0], d[1], d[2]}});
    }
    void AddColorTriangle3D(TTriVertices3D v, TTriColors c) override
    {
        ++ColorTriangles;
        Ops += 'C';
        Colors3D.push_back({{v[0], v[1], v[2]}, {c[0], c[1], c[2]}});
    }
    void AddTexturedTriangle3D(TTriVertices s, TTriVertices3D d) override
    {
        ++ColorTriangles;
        Ops += 'T';
        Textures3D.push_back({{s[0], s[1], s[2]}, {d[0], d[1], d[2]}, Begins});
    }
    void EndDraw() override { Log += "E"; }

    struct TTri {
        TSepVertex V[3];
    };
    std::vector<TTri> Triangles;
    std::vector<TTexturedTri> Textures;
    std::vector<TTexturedTri3D> Textures3D;
    std::vector<TColorTri3D> Colors3D;
    std::vector<uint32_t> FlatColors;  // the first colour of each untextured 2D triangle
    std::string Ops;    // c: colour, C: colour 3D, T: textured 3D, in order
    std::string Modes;  // per batch: 'u' untextured, else the mode digit
    std::vector<TPoint>* Order = nullptr;  // the controller's record of batches begun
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
    // Sets a grid of its own; the clip rectangle stays.
    void SetCells(std::vector<float> columns, std::vector<float> rows)
    {
        SetGrid(columns, int32_t(columns.size()) - 1, rows, int32_t(rows.size()) - 1);
    }
    int Made = 0;
    TRect Clip;
    std::vector<TPoint> Order;  // cells in the order their batches began

protected:
    TRef<TEffTile> CreateTile(const TRect& rect, TPoint index) override
    {
        ++Made;
        auto t = TRef<TRecordingTile>::Adopt(new TRecordingTile(this, rect, index));
        t->Order = &Order;
        return t;
    }
};

// An effect of the type with the flags set, as the catalogue hands them to the renderers.
inline TRef<TKovEffect> Effect(int32_t type, std::vector<int> flags = {},
                               std::vector<int32_t> ints = {}, std::vector<float> floats = {})
{
    auto e = TRef<TKovEffect>::Adopt(new TKovEffect(type));
    e->Flags.assign(12, 0);
    for (int f : flags)
        e->Flags[size_t(f)] = 1;
    e->IntParams = std::move(ints);
    e->FloatParams = std::move(floats);
    return e;
}

}  // namespace kov::test
