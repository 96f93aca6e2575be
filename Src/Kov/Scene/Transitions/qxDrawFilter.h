// qxDrawFilter - transition renderers: the cross-fade, the soft-edged shape masks (circle,
// diamond, rectangle, straight and diagonal bands), the mosaic, slide and push, and the
// factory that turns a transition description into one of them or into a sweep or 3D renderer
// of qxDrawFilter2.
//
// A renderer draws one moment of a transition (its progress) as triangles through a tile
// controller; the texture coordinate of a vertex is its own screen position, so the slide stays
// in place and only the per-vertex alpha (or, for slide and push, the position) changes. A
// renderer belongs to the drawing thread of the drawer that made it; what the factory returns
// belongs to the caller.
#pragma once
#include "DrawItems.h"
#include "qxTriController.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TKovEffect;

// The soft edge's ease: x^2 / 128 below 127.5, mirrored above.
constexpr float EdgeEase(float x)
{
    return x < 127.5f ? x * x * 0.0078125f : 255.0f - (255.0f - x) * (255.0f - x) * 0.0078125f;
}
// 15 (position, value) pairs: position i = i x 255/14 (as a float), value = EdgeEase(position).
struct TEdgeLUTEntry {
    float Position = 0, Value = 0;
};
struct TEdgeLUTTable {
    TEdgeLUTEntry E[15];
    constexpr TEdgeLUTTable()
    {
        for (int i = 0; i < 15; ++i) {
            const float p = float(i) * (255.0f / 14.0f);
            E[i] = {p, EdgeEase(p)};
        }
    }
    constexpr const TEdgeLUTEntry& operator[](int i) const { return E[i]; }
};
inline constexpr TEdgeLUTTable EdgeLUT;

// 0 inside rect (borders included); beside it the distance to the nearest side, beyond a
// corner the distance to that corner.
double DistanceToRect(double x, double y, const TRect& rect);
// (centre.x + r cos angle, centre.y + r sin angle, alpha).
TSepVertex PolarPoint(TPointF centre, double r, double angle, float alpha);

class TAlphaFilter : public TDrawFilter {
public:
    // DrawRect at one alpha, 255 x phase, through the whole tile.
    bool Draw(TEffController* controller) override;
    // The byte the tile keeps of that alpha (truncated): the incoming slide's share of this
    // moment. The drawer mixes an incoming picture by it directly where it can.
    uint8_t Alpha() const;
};

// A shape growing from a centre with a soft edge of EdgeWidth pixels.
class TCommonFilter : public TDrawFilter {
public:
    // Fractions of FilterRect's width and height.
    TCommonFilter(float centreX, float centreY) : CenterX(centreX), CenterY(centreY) {}
    // The inherited one, then Center and CalcMaxRadius.
    void Setup(const TRect& rect, float duration, float edgeWidth) override;
    bool Draw(TEffController* controller) override;

    // The opaque core up to a and the soft edge from a to b (band positions).
    void DrawSoftBand(double a, double b);
    // The band between r0 < r1 with alpha a0 along r0 and a1 along r1; index numbers the rings
    // of the edge (-1 for the core).
    virtual void DrawRing(double r0, double r1, float a0, float a1, int32_t index) = 0;
    virtual void CalcMaxRadius() = 0;

    float CenterX = 0, CenterY = 0;
    TPointF Center;
    float MaxRadius = 0;

protected:
    // Maps the triangle from FilterRect to DrawRect and hands it to the tile being drawn.
    void EmitTriangle(const TSepVertex& a, const TSepVertex& b, const TSepVertex& c);
    void DrawQuad(double x0, double y0, double x1, double y1, float alphaTL, float alphaTR,
                  float alphaBR, float alphaBL);
    void DrawQuad4(const TSepVertex& p0, const TSepVertex& p1, const TSepVertex& p2,
                   const TSepVertex& p3);

    TEffTile* FTile = nullptr;  // during Draw only
};

class TCircleFilter : public TCommonFilter {
public:
    TCircleFilter(float centreX, float centreY, bool reverse);
    void CalcMaxRadius() override;
    void DrawRing(double r0, double r1, float a0, float a1, int32_t index) override;

    float CenterOffset = 0;  // distance from the centre to FilterRect, 0 inside
    float FarCorner = 0;
    int32_t Segments = 128;  // 256 when the centre lies outside
};

class THLines : public TCommonFilter {
public:
    using TCommonFilter::TCommonFilter;
    void CalcMaxRadius() override;
    void DrawRing(double r0, double r1, float a0, float a1, int32_t index) override;
};

class TVLines : public TCommonFilter {
public:
    using TCommonFilter::TCommonFilter;
    void CalcMaxRadius() override;
    void DrawRing(double r0, double r1, float a0, float a1, int32_t index) override;
};

// Bands along a 45-degree diagonal: mode 0 grows to the right, 2 to the left, 1 both ways.
class TDiagLines : public TCommonFilter {
public:
    TDiagLines(uint8_t mode, bool flip) : TCommonFilter(0, 0), Mode(mode), Flip(flip) {}
    // The factory's form: kind 8 (both ways) or 10 (one way) with a variant 1 .. 4.
    static TRef<TDiagLines> FromKind(int32_t kind, int32_t variant);
    void CalcMaxRadius() override;
    void DrawRing(double r0, double r1, float a0, float a1, int32_t index) override;

    uint8_t Mode = 0;
    bool Flip = false;
    float TopShift = 0, BottomShift = 0;
};

class TRhombFilter : public TCommonFilter {
public:
    using TCommonFilter::TCommonFilter;
    void CalcMaxRadius() override;
    void DrawRing(double r0, double r1, float a0, float a1, int32_t index) override;

    float CenterOffset = 0;  // diamond distance from the centre to FilterRect
};

class TSquareFilter : public TCommonFilter {
public:
    using TCommonFilter::TCommonFilter;
    void CalcMaxRadius() override;
    void DrawRing(double r0, double r1, float a0, float a1, int32_t index) override;

    double Ratio = 1;  // height / width
    float CenterOffset = 0;
};

// Cells fading in one after another in a seeded order that repeats exactly. The order comes
// from a generator of the renderer's own, so two drawers making mosaics at once (preview and
// export) get the same cells.
class TRandomFilter : public TDrawFilter {
public:
    TRandomFilter(int32_t columns, int32_t rows, int32_t seed)
        : Columns(columns), Rows(rows), Seed(seed)
    {
    }
    void Setup(const TRect& rect, float duration, float edgeWidth) override;
    bool Draw(TEffController* controller) override;
    // The start of the cell's fade (set up first).
    int32_t CellStartAt(int32_t column, int32_t row) const
    {
        return CellStart[size_t(column) * size_t(Rows) + size_t(row)];
    }

    int32_t Columns = 0, Rows = 0;
    std::vector<int32_t> CellStart;  // by column, then row
    int32_t Seed = 0;
    float Appearance = 0;
};

// The slide moved in from one side: 1 from the left, 2 from the right, 3 from the top, 4 from
// the bottom. Pads the slide texture.
class TSlideFilter : public TDrawFilter {
public:
    explicit TSlideFilter(int32_t direction);
    bool Draw(TEffController* controller) override;
    int32_t Direction = 0;
};

// Draws as the slide; the drawer moves the outgoing slide out with InvertForOutgoing.
class TPushFilter : public TSlideFilter {
public:
    using TSlideFilter::TSlideFilter;
    // Progress := Duration - Progress; directions 1 <-> 2, 3 <-> 4. Twice restores it.
    void InvertForOutgoing();
};

// Largest side of a transition rectangle (pixels); beyond it no renderer is made.
constexpr int64_t kMaxFilterSide = 1 << 16;

// The renderer of a description for a target of size (width, height), or empty: the kind
// chosen by the description's type and first set option flag. slide (the incoming one) goes
// to the object-tree hook only. Descriptions come from show files: absurd or non-finite
// parameters give no renderer, never an assertion.
TRef<TDrawFilter> CreateEffectFilter(TSize size, const TKovEffect* effect, TDrawItem* slide);
// CreateEffectFilter, then Setup(rect, duration, width x softness) and DrawRect := rect. Empty
// when effect is nil, there is no renderer, or duration or softness is not finite.
TRef<TDrawFilter> CreateTransitionFilter(const TRect& rect, const TKovEffect* effect,
                                         double duration, double softness, TDrawItem* slide);
// A cached renderer serves a new rectangle equal to its DrawRect, or when both are empty; a
// whole-slide renderer always.
bool CanReuseTransitionFilter(const TDrawFilter* filter, const TRect& rect);

}  // namespace kov
