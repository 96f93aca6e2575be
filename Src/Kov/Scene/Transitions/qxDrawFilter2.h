// qxDrawFilter2 - the sweep and 3D transition renderers: clock hand, broom, page roll, card
// overturn and the two-slide swap.
//
// Clock and broom draw masks: triangles of a sweep generator at their own screen positions,
// their W turned into the alpha of the slide drawn through the renderer, through the whole
// tile. Roll, overturn and two slides draw into the cell tiles with 3D destinations, so the 3D
// screen's camera shows depth; there is no depth test, so what covers what follows the drawing
// order (black fill, then card; flat part, then curled part). A renderer belongs to the drawing
// thread of the drawer that made it; generators are made on the first Draw and kept.
#pragma once
#include "DrawItems.h"
#include "qxTriController.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TArrow;
class TBroom;
class TRoller3;
class T2DSeparator;

// The slide uncovered by a hand turning once around a centre (fractions of the rectangle).
class TClockEffect : public TDrawFilter {
public:
    TClockEffect(float centreX, float centreY, bool mirror);
    void Dispose() override;
    bool Draw(TEffController* controller) override;
    // The hand's angle at the present progress: one turn over the transition.
    double SweepAngle() const;

    TRef<TArrow> Generator;  // made on the first Draw
    float CenterX = 0.5f, CenterY = 0.5f;
    bool Mirror = false;  // counter-rotating: x mirrored about the rectangle's centre

private:
    void EmitTriangle(const TSepVertex& a, const TSepVertex& b, const TSepVertex& c);
    TEffTile* FTile = nullptr;  // during Draw only
};

// The slide uncovered by a broom sweeping from one of eight sides: codes 1 up, 2 right, 3 down,
// 4 left, 5 up-right, 6 down-right, 7 down-left, 8 up-left; 9 .. 16 are the same sweeps
// reversed (the outgoing slide swept away).
class TBroomEffect : public TDrawFilter {
public:
    TBroomEffect(int32_t code, float size);
    void Dispose() override;
    bool Draw(TEffController* controller) override;
    // The arm's angle at the present progress (after the first Draw).
    double SweepAngle() const;

    TRef<TBroom> Generator;  // made on the first Draw
    float BroomSize = 0;     // pixels
    int32_t Code = 1;        // 1 .. 8
    float SweepStart = 0, SweepLength = 0;

private:
    void EmitTriangle(const TSepVertex& a, const TSepVertex& b, const TSepVertex& c);
    TEffTile* FTile = nullptr;  // during Draw only
};

// The slide rolled up (or unrolled) like a page around a moving cylinder. Kind 14 rolls
// parallel to an edge, 15 from a corner; codes 1 .. 4 roll, 5 .. 8 are the reversed forms of
// 3, 4, 1, 2.
class TRollEffect2 : public TDrawFilter {
public:
    TRollEffect2(int32_t kind, int32_t code);
    void Dispose() override;
    bool Draw(TEffController* controller) override;
    // The roller's direction for a kind and code; 0 for any other pair.
    static int32_t RollerDirection(int32_t kind, int32_t code);

    int32_t Kind = 14, Code = 1;
    bool Pipe = false;       // the sheet wraps a full circle instead of half
    int32_t RollSize = 0;    // radius in pixels
    bool UseColor = false;   // the curled side in a solid colour instead of the slide
    uint8_t ColorB = 0, ColorG = 0, ColorR = 0;
    bool UseVolume = false;  // curl in depth
    float Volume = 0;
    float RangeStart = 0, RangeEnd = 0;
    // Made on the first Draw (or again when the controller's grid changed shape).
    TRef<TRoller3> Roller;
    TRef<T2DSeparator> Curled, Flat;
    std::vector<int32_t> ColumnMap, RowMap;  // compact cell -> the controller's cell

private:
    bool Prepare(TEffController* controller);
    void DrawPart(T2DSeparator& part, bool curled);

    TEffController* FController = nullptr;  // the controller the maps were made for
    int32_t FGridColumns = 0, FGridRows = 0;
};

// The slide turned over like a card about its vertical (directions 1, 2) or horizontal (3, 4)
// centre line, over black; 5 .. 8 turn about the centre in depth instead of about the nearest
// edge.
class TOverturnEffect : public TDrawFilter {
public:
    TOverturnEffect(int32_t direction, float volume, bool spinCentre, bool nonLinear);
    bool Draw(TEffController* controller) override;
    // The turn angle at the present progress.
    double TurnAngle() const;
    // The grey level the card is drawn with at a turn angle: 255 flat, 100 edge-on.
    static int32_t ShadeAt(double theta);

    int32_t Direction = 1;
    bool NonLinear = false;
    float Volume = 0;  // depth of the turn
};

// The two slides swapping places in depth with a sideways swing; directions 1 and 2 swing
// sideways and show a floor reflection, 3 and 4 swing up and down. The drawer calls Draw twice a
// frame (outgoing and incoming in its order); the renderer counts the calls.
class TTwoSlidesEffect : public TDrawFilter {
public:
    TTwoSlidesEffect(int32_t direction, float depth, float distance, float angleDegrees);
    bool Draw(TEffController* controller) override;
    // The 3D place of the flat point (x, y) of a slide at t with the offset (ox, oy).
    TEffVertex3D Place(float x, float y, double t, double ox, double oy) const;

    int32_t Direction = 1;
    float Depth = 0, Distance = 0;
    float Angle = 0;  // radians
    int32_t DrawCounter = 0;
};

// Largest roll radius and broom size in pixels; a description asking for more gives no
// renderer (like a number that is not finite).
constexpr double kMaxSweepSize = 1 << 20;

}  // namespace kov
