// qxDrawFilter2 - clock, broom, roll, overturn and two-slides renderers.
#include "qxDrawFilter2.h"
#include "ArrowGenerator.h"
#include "BroomGenerator.h"
#include "RollTriangles3.h"
#include "qxTriangler2.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kov {

namespace {

// Turns a progress into the triangles of one transition frame and hands them to a controller's
// tiles between BeginDraw and EndDraw. The clock and the broom build a generator on the first
// draw; its callback inverts the alpha, maps the vertices to the drawing rectangle and feeds the
// whole tile. The roll first cuts its triangles along the cell edges with two splitters and bends
// the pieces into 3D afterwards. The overturn and the two slides need no generator: they compute
// 3D corners for each cell and black out the cells behind. The callbacks depend on state that Draw
// prepares just before generating.
constexpr double kSweepPi = std::numbers::pi;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The phase of a renderer, kept to 0 .. 1; a progress that is not a number (it comes from the
// caller's clock) counts as the start.
double SweepPhase(const TDrawFilter& f)
{
    const double p = f.Phase();
    // The finite test has to come first: std::clamp hands a NaN back unchanged, because its
    // comparisons are all false. An infinite progress counts as the start too, not as the end.
    return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
}

// 2x^2 below one half, mirrored above: the easing of the card turn and of the swap.
double CardEase(double x)
{
    // 0.25 gives 0.125 and 0.75 gives 0.875; both branches meet at 0.5, so the motion has no jump
    // halfway.
    return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
}

bool SameRects(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Rectangles that don't overlap give a right edge at or before the left one (or bottom before
// top), so callers test IsEmpty before they use the result.
TRect CommonRect(const TRect& a, const TRect& b)
{
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

// The linear map of the set-up rectangle onto the drawing rectangle (the drawer may draw a
// cached renderer into a rectangle of its own). Identity when they agree or the set-up
// rectangle has no area to map from.
void MapToDrawRect(const TDrawFilter& f, TSepVertex& v)
{
    const TRect& s = f.FilterRect;
    const TRect& d = f.DrawRect;
    if (SameRects(s, d) || s.Width() == 0 || s.Height() == 0)
        return;
    // With a set-up rectangle from 0 to 100 and a drawing one from 50 to 250, x = 25 becomes 50 +
    // 25 x 200 / 100 = 100. The arithmetic runs in double, so no integer division cuts the
    // fraction. W, the alpha, stays as it is.
    v.X = float(d.Left + (double(v.X) - s.Left) * d.Width() / s.Width());
    v.Y = float(d.Top + (double(v.Y) - s.Top) * d.Height() / s.Height());
}

// Ends the tile's batch when the generator throws, then passes the exception on.
template <class F>
void InBatch(TEffTile* tile, TEffTile*& current, F&& generate)
{
    current = tile;
    tile->BeginDraw(true, 0);
    try {
        generate();
    } catch (...) {
        current = nullptr;
        tile->EndDraw();
        throw;
    }
    current = nullptr;
    tile->EndDraw();
}

// Every cell tile filled with opaque black, untextured.
void FillCellsBlack(TEffController* c)
{
    const uint32_t colors[3] = {kOpaqueBlack, kOpaqueBlack, kOpaqueBlack};
    for (int32_t row = 0; row < c->Rows(); ++row)
        for (int32_t col = 0; col < c->Columns(); ++col) {
            TEffTile* tile = c->GetTile(col, row);
            const float l = float(tile->Rect.Left), t = float(tile->Rect.Top);
            const float r = float(tile->Rect.Right), b = float(tile->Rect.Bottom);
            const TSepVertex t1[3] = {{l, t, 0}, {r, t, 0}, {l, b, 0}};
            const TSepVertex t2[3] = {{r, t, 0}, {r, b, 0}, {l, b, 0}};
            // The batch is opened and closed here for each tile, so a caller can begin a textured
            // batch on the same tile afterwards and draw over the black.
            tile->BeginDraw(false, 0);
            tile->AddColorTriangle(t1, colors);
            tile->AddColorTriangle(t2, colors);
            tile->EndDraw();
        }
}

// The quad of source corners (top-left, top-right, bottom-right, bottom-left) drawn at four 3D
// places as two textured triangles.
void AddTexturedQuad3D(TEffTile* tile, const TSepVertex (&s)[4], const TEffVertex3D (&d)[4])
{
    // The cut runs from top-right to bottom-left, and source and target use the same corner order,
    // so each 3D corner keeps its own texture position. The caller must have the tile's batch
    // open.
    const TSepVertex s1[3] = {s[0], s[1], s[3]};
    const TEffVertex3D d1[3] = {d[0], d[1], d[3]};
    const TSepVertex s2[3] = {s[1], s[2], s[3]};
    const TEffVertex3D d2[3] = {d[1], d[2], d[3]};
    tile->AddTexturedTriangle3D(s1, d1);
    tile->AddTexturedTriangle3D(s2, d2);
}

}  // namespace

// Clock

TClockEffect::TClockEffect(float centreX, float centreY, bool mirror)
    : CenterX(centreX), CenterY(centreY), Mirror(mirror)
{
}

void TClockEffect::Dispose()
{
    // The generator's callback captures this object, so the generator is released before the base
    // class part.
    Generator.Reset();
    TDrawFilter::Dispose();
}

double TClockEffect::SweepAngle() const
{
    // A full turn over the transition: a phase of 0.25 gives pi / 2.
    return SweepPhase(*this) * 2 * kSweepPi;
}

bool TClockEffect::Draw(TEffController* controller)
{
    if (!controller)
        return false;
    // The generator is made once, from the set-up rectangle and edge width of that moment, and
    // later frames change only the angle. It works in set-up coordinates; the drawing rectangle
    // enters per vertex in EmitTriangle, so a changed DrawRect needs no new generator.
    if (!Generator) {
        const TRect& r = FilterRect;
        const double w = double(r.Right) - r.Left, h = double(r.Bottom) - r.Top;
        // The centre is a fraction of the rectangle, cut to a whole pixel: a width of 101 from
        // left 0 with CenterX 0.5 gives 50, not 50.5.
        const float cx = float(std::trunc(w * CenterX + r.Left));
        const float cy = float(std::trunc(h * CenterY + r.Top));
        Generator = TRef<TArrow>::Adopt(new TArrow(float(r.Top), float(h), float(r.Left),
                                                   float(w), cx, cy, EdgeWidth));
        Generator->OnTriangle = [this](const TSepVertex& a, const TSepVertex& b,
                                       const TSepVertex& c) { EmitTriangle(a, b, c); };
    }
    const float angle = float(SweepAngle());
    InBatch(controller->GetWholeTile(), FTile, [&] { Generator->Generate(angle); });
    return true;
}

// Receives the generator's triangles while Draw has a batch open; without a current tile they are
// dropped. It works on a copy, since the vertices arrive as const references.
void TClockEffect::EmitTriangle(const TSepVertex& a, const TSepVertex& b, const TSepVertex& c)
{
    if (!FTile)
        return;
    TSepVertex t[3] = {a, b, c};
    const double mirrorSum = double(FilterRect.Left) + FilterRect.Right;
    for (TSepVertex& v : t) {
        // The generator's alpha is turned round: its 0 becomes 255 and its 255 becomes 0.
        v.W = 255 - v.W;
        // Reflects about the middle of the set-up rectangle: between 100 and 300, x = 120 becomes
        // 280. This must come before MapToDrawRect, because the sum of the edges is in set-up
        // coordinates.
        if (Mirror)
            v.X = float(mirrorSum - v.X);
        MapToDrawRect(*this, v);
    }
    FTile->AddTriangle(t);
}

// Broom

TBroomEffect::TBroomEffect(int32_t code, float size) : BroomSize(size), Code(code)
{
    // Codes 9 to 16 are the eight directions run backwards: 11 becomes direction 3 with Reverse
    // set. The check comes after the subtraction, so it rejects 0 and 17 alike.
    if (Code > 8) {
        Reverse = 1;
        Code -= 8;
    }
    KOV_ASSERT_MSG(Code >= 1 && Code <= 8, "TBroomEffect: direction code");
}

void TBroomEffect::Dispose()
{
    Generator.Reset();
    TDrawFilter::Dispose();
}

// Reversal runs the time backwards and leaves the range alone: for a range of 10 to 50 and a phase
// of 0.25, t becomes 0.75 and the result is 40 x 0.75 + 10 = 40. SweepStart and SweepLength are
// read from the generator by the first Draw, so the result depends on that having happened.
double TBroomEffect::SweepAngle() const
{
    double t = SweepPhase(*this);
    if (Reverse)
        t = 1 - t;
    return double(SweepLength) * t + SweepStart;
}

bool TBroomEffect::Draw(TEffController* controller)
{
    if (!controller)
        return false;
    if (!Generator) {
        const TRect& r = FilterRect;
        const float top = float(r.Top), left = float(r.Left);
        const float h = float(double(r.Bottom) - r.Top), w = float(double(r.Right) - r.Left);
        const float c = BroomSize, s = EdgeWidth;
        TBroom* b = nullptr;
        switch (Code) {
        case 1:
            b = new TBroomUp(top, h, left, w, c, s);
            break;
        case 2:
            b = new TBroomRight(top, h, left, w, c, s);
            break;
        case 3:
            b = new TBroomDown(top, h, left, w, c, s);
            break;
        case 4:
            b = new TBroomLeft(top, h, left, w, c, s);
            break;
        case 5:
            b = new TBroomUpRight(top, h, left, w, c, s);
            break;
        case 6:
            b = new TBroomDownRight(top, h, left, w, c, s);
            break;
        case 7:
            b = new TBroomDownLeft(top, h, left, w, c, s);
            break;
        // Stands for code 8, the only one left after the constructor's check.
        default:
            b = new TBroomUpLeft(top, h, left, w, c, s);
            break;
        }
        Generator = TRef<TBroom>::Adopt(b);
        Generator->OnTriangle = [this](const TSepVertex& a, const TSepVertex& b2,
                                       const TSepVertex& c2) { EmitTriangle(a, b2, c2); };
        float start = 0, end = 0;
        // The range belongs to the generator just built, so it is stored before SweepAngle is
        // called below.
        Generator->GetRange(start, end);
        SweepStart = start;
        SweepLength = end - start;
    }
    const float angle = float(SweepAngle());
    InBatch(controller->GetWholeTile(), FTile, [&] { Generator->Generate(angle); });
    return true;
}

void TBroomEffect::EmitTriangle(const TSepVertex& a, const TSepVertex& b, const TSepVertex& c)
{
    if (!FTile || !Generator)
        return;
    // As for the clock, the alpha is inverted and the vertex mapped, but there is no mirroring:
    // the direction is already in the choice of generator class.
    TSepVertex t[3] = {a, b, c};
    for (TSepVertex& v : t) {
        v.W = 255 - v.W;
        MapToDrawRect(*this, v);
    }
    FTile->AddTriangle(t);
}

// Roll

TRollEffect2::TRollEffect2(int32_t kind, int32_t code) : Kind(kind), Code(code)
{
    KOV_ASSERT_MSG(RollerDirection(kind, code) != 0, "TRollEffect2: kind or code");
    Reverse = code > 4 ? 1 : 0;
    PadEdges = 1;
}

void TRollEffect2::Dispose()
{
    Roller.Reset();
    Curled.Reset();
    Flat.Reset();
    TDrawFilter::Dispose();
}

// Kind 14 gives directions 1 to 4 and kind 15 gives 5 to 8. An unknown kind or a code outside 1 to
// 8 gives 0, which the constructor's assertion relies on. Entry 0 of each table only fills the
// place, so that codes index directly.
int32_t TRollEffect2::RollerDirection(int32_t kind, int32_t code)
{
    // Codes 5 .. 8 roll the way of 3, 4, 1, 2 backwards.
    static constexpr int32_t kEdge[9] = {0, 1, 4, 2, 3, 2, 3, 1, 4};
    static constexpr int32_t kCorner[9] = {0, 5, 7, 8, 6, 8, 6, 5, 7};
    if (code < 1 || code > 8)
        return 0;
    if (kind == 14)
        return kEdge[code];
    if (kind == 15)
        return kCorner[code];
    return 0;
}

// Builds the splitters, the cell maps and the roller, and keeps them while the controller and its
// grid size stay the same. False means that no cell meets the clip rectangle; nothing has been
// replaced then, and Draw simply draws nothing.
bool TRollEffect2::Prepare(TEffController* c)
{
    if (Roller && c == FController && c->Columns() == FGridColumns && c->Rows() == FGridRows)
        return true;
    // The columns and rows that meet the clip rectangle, numbered compactly; their edges are
    // the edges of the splitters, so every piece lands in one cell. A column is judged by its
    // horizontal extent alone and a row by its vertical one: a clip that leaves out the first
    // row must not lose every column.
    const TRect clip = c->GetClipRect();
    std::vector<float> columns, rows;
    std::vector<int32_t> columnMap, rowMap;
    int32_t lastRight = 0, lastBottom = 0;
    for (int32_t col = 0; col < c->Columns(); ++col) {
        TRect cell = c->GetTile(col, 0)->Rect;
        cell.Top = clip.Top;
        cell.Bottom = clip.Bottom;
        const TRect r = CommonRect(clip, cell);
        if (r.IsEmpty())
            continue;
        // With cells 100 wide and a clip from 150 to 250, cells 1 and 2 remain: the map is {1, 2}
        // and the edges are 150, 200 and, added after the loops, 250. There is always one edge
        // more than there are columns.
        columnMap.push_back(col);
        columns.push_back(float(r.Left));
        lastRight = r.Right;
    }
    for (int32_t row = 0; row < c->Rows(); ++row) {
        TRect cell = c->GetTile(0, row)->Rect;
        cell.Left = clip.Left;
        cell.Right = clip.Right;
        const TRect r = CommonRect(clip, cell);
        if (r.IsEmpty())
            continue;
        rowMap.push_back(row);
        rows.push_back(float(r.Top));
        lastBottom = r.Bottom;
    }
    if (columns.empty() || rows.empty())
        return false;  // nothing to draw into; tried again on the next frame
    columns.push_back(float(lastRight));
    rows.push_back(float(lastBottom));
    Curled = TRef<T2DSeparator>::Adopt(new T2DSeparator(columns, rows));
    Flat = TRef<T2DSeparator>::Adopt(new T2DSeparator(columns, rows));
    ColumnMap = std::move(columnMap);
    RowMap = std::move(rowMap);
    FController = c;
    FGridColumns = c->Columns();
    FGridRows = c->Rows();

    Roller = TRef<TRoller3>::Adopt(new TRoller3(float(clip.Left), float(clip.Top),
                                                float(clip.Right), float(clip.Bottom),
                                                RollerDirection(Kind, Code), UseVolume, Volume));
    Roller->OnTriangle = [this](const TSepVertex& a, const TSepVertex& b, const TSepVertex& v,
                                bool back) {
        // The back of the sheet faces the other way: its winding turns.
        if (back) {
            const TSepVertex t[3] = {a, v, b};
            Curled->Split(t, 0, 2);
        } else {
            const TSepVertex t[3] = {a, b, v};
            Flat->Split(t, 0, 2);
        }
    };
    // A pipe curls through a full turn, otherwise the sheet stops after half a turn.
    Roller->MaxAngle = Pipe ? float(2 * kSweepPi) : float(kSweepPi);
    RollSize = std::max(2, RollSize);
    Roller->SetRadius(float(RollSize));
    Roller->ShadeFlat = 255.0f;
    Roller->ShadeEdge = 50.0f;
    // The step follows the radius: 50 gives 5, 20 gives the minimum of 3, and from 100 on it is
    // fixed at 8.
    Roller->Step = RollSize >= 100 ? 8 : std::max(3, RollSize / 10);
    // Read after the angle, the radius and the step are set. A backward roll swaps the two ends,
    // so Draw's interpolation needs no case of its own.
    Roller->GetRange(RangeStart, RangeEnd);
    if (Reverse)
        std::swap(RangeStart, RangeEnd);
    return true;
}

bool TRollEffect2::Draw(TEffController* controller)
{
    if (!controller)
        return false;
    if (!Prepare(controller))
        return true;
    const float position =
        float(RangeStart + (double(RangeEnd) - RangeStart) * SweepPhase(*this));
    // The splitters collect pieces through the roller's callback, so they are emptied before each
    // Generate; otherwise the previous frame's pieces would be drawn again.
    Curled->Clear();
    Flat->Clear();
    Roller->Generate(position);
    // The flat part goes first, so that the curled part is drawn over it.
    DrawPart(*Flat, false);
    DrawPart(*Curled, true);
    return true;
}

void TRollEffect2::DrawPart(T2DSeparator& part, bool curled)
{
    const bool colour = curled && UseColor;
    Roller->ForEachCell(
        [&](int32_t col, int32_t row) {
            // col and row are the splitter's compact numbers. ColumnMap and RowMap turn them into
            // the controller's cells, which differ as soon as the clip leaves out leading cells.
            const TSeparatorBand& cell = part.GetCell(col, row);
            if (cell.PolyEnds.empty())
                return;
            TEffTile* tile = FController->GetTile(ColumnMap[size_t(col)], RowMap[size_t(row)]);
            tile->BeginDraw(!colour, colour ? 0 : 1);
            int32_t start = 0;
            for (int32_t end : cell.PolyEnds) {
                const TSepVertex* p = cell.Vertices.data() + start;
                // Each entry of PolyEnds is one past a polygon's last vertex, and the polygon is
                // drawn as a fan from its first: five vertices give (0,1,2), (0,2,3) and (0,3,4).
                // Fewer than three give nothing.
                for (int32_t k = 2; k < end - start; ++k) {
                    const TSepVertex src[3] = {p[0], p[k - 1], p[k]};
                    TEffVertex3D dst[3];
                    for (int i = 0; i < 3; ++i) {
                        // Bending happens only after the split: the source keeps the flat
                        // position, which lies within this cell, while the target may lie
                        // anywhere.
                        const TRollPoint3 q = Roller->TransformPoint(src[i].X, src[i].Y);
                        dst[i] = {q.X, q.Y, q.Z, 1};
                    }
                    if (!colour) {
                        tile->AddTexturedTriangle3D(src, dst);
                        continue;
                    }
                    uint32_t colors[3];
                    for (int i = 0; i < 3; ++i) {
                        // The shade in W scales the plain colour: a shade of 128 turns a component
                        // of 200 into 100. It is rounded and clamped first, so that a value
                        // slightly outside 0 to 255 can't spill into a neighbouring channel.
                        const uint32_t v = uint32_t(std::clamp(std::lround(src[i].W), 0L, 255L));
                        colors[i] = kOpaqueBlack | (ColorR * v / 256) << 16 |
                                    (ColorG * v / 256) << 8 | (ColorB * v / 256);
                    }
                    tile->AddColorTriangle3D(dst, colors);
                }
                start = end;
            }
            tile->EndDraw();
        },
        part.ColumnCount(), part.RowCount());
}

// Overturn

TOverturnEffect::TOverturnEffect(int32_t direction, float volume, bool spinCentre,
                                 bool nonLinear)
    : Direction(direction + (spinCentre ? 4 : 0)), NonLinear(nonLinear), Volume(volume)
{
    KOV_ASSERT_MSG(direction >= 1 && direction <= 4, "TOverturnEffect: direction");
    PadEdges = 1;
}

double TOverturnEffect::TurnAngle() const
{
    const double p = SweepPhase(*this);
    return kSweepPi * (NonLinear ? CardEase(p) : p);
}

int32_t TOverturnEffect::ShadeAt(double theta)
{
    // Face on (0 or pi) gives 255, edge on (pi / 2) gives 100. The sign of the angle makes no
    // difference.
    return int32_t(std::lround(std::fabs(std::cos(theta)) * 155 + 100));
}

bool TOverturnEffect::Draw(TEffController* controller)
{
    if (!controller)
        return false;
    const double theta = TurnAngle();
    const TRect b = controller->GetBounds();
    FillCellsBlack(controller);
    // An empty area leaves just the black cells; going on would divide by its width and height in
    // place.
    if (b.IsEmpty())
        return true;

    // The card's corners in 3D: top-left, top-right, bottom-right, bottom-left.
    const bool spin = Direction >= 5;
    const int32_t d = spin ? Direction - 4 : Direction;
    const double turn = (d & 1) ? -theta : theta;
    // Past a quarter turn the cosine is negative; s cancels that, so left stays left and the
    // picture isn't mirrored in the second half. The sine term changes sign with it, so the two
    // edges exchange their depths there.
    const double s = std::fabs(turn) < kSweepPi / 2 ? 1.0 : -1.0;
    const double cosT = std::cos(turn), sinT = std::sin(turn);
    TEffVertex3D corner[4];
    if (d <= 2) {
        const double cx = (double(b.Left) + b.Right) / 2, hw = (double(b.Right) - b.Left) / 2;
        const double dx = s * cosT * hw, dz = s * Volume * sinT * hw;
        // Bounds from 0 to 200, a turn of 60 degrees and a Volume of 0.5 put the edges at x = 50
        // and 150, with dz about 43. Spinning leaves them at -43 and 43 around a fixed centre;
        // otherwise the lift moves them to 0 and 87, so no edge goes below zero.
        const double lift = spin ? 0 : std::fabs(dz);
        const float right = float(cx + dx), left = float(cx - dx);
        const float zRight = float(lift - dz), zLeft = float(lift + dz);
        corner[0] = {left, float(b.Top), zLeft, 1};
        corner[1] = {right, float(b.Top), zRight, 1};
        corner[2] = {right, float(b.Bottom), zRight, 1};
        corner[3] = {left, float(b.Bottom), zLeft, 1};
    } else {
        // The top edge moves down from the top as the card turns, the bottom one up.
        const double cy = (double(b.Top) + b.Bottom) / 2, hh = (double(b.Bottom) - b.Top) / 2;
        const double dy = s * cosT * hh, dz = s * Volume * sinT * hh;
        const double lift = spin ? 0 : std::fabs(dz);
        const float top = float(cy - dy), bottom = float(cy + dy);
        const float zTop = float(lift - dz), zBottom = float(lift + dz);
        corner[0] = {float(b.Left), top, zTop, 1};
        corner[1] = {float(b.Right), top, zTop, 1};
        corner[2] = {float(b.Right), bottom, zBottom, 1};
        corner[3] = {float(b.Left), bottom, zBottom, 1};
    }
    const float shade = float(ShadeAt(theta));
    const double bw = double(b.Right) - b.Left, bh = double(b.Bottom) - b.Top;
    // Finds the 3D place of a point of the flat card by interpolating along the top and bottom
    // edges, then between them. Neighbouring cells compute the same place for a shared corner, so
    // the card cut into cells stays joined.
    auto place = [&](double x, double y) {
        const double u = (x - b.Left) / bw, v = (y - b.Top) / bh;
        auto lerp = [&](float TEffVertex3D::*m) {
            const double top = corner[0].*m + (double(corner[1].*m) - corner[0].*m) * u;
            const double bottom = corner[3].*m + (double(corner[2].*m) - corner[3].*m) * u;
            return float(top + (bottom - top) * v);
        };
        return TEffVertex3D{lerp(&TEffVertex3D::X), lerp(&TEffVertex3D::Y),
                            lerp(&TEffVertex3D::Z), 1};
    };
    for (int32_t row = 0; row < controller->Rows(); ++row)
        for (int32_t col = 0; col < controller->Columns(); ++col) {
            TEffTile* tile = controller->GetTile(col, row);
            const TRect c = CommonRect(tile->Rect, DrawRect);
            if (c.IsEmpty())
                continue;
            const float l = float(c.Left), t = float(c.Top), r = float(c.Right),
                        btm = float(c.Bottom);
            const TSepVertex src[4] = {{l, t, shade}, {r, t, shade}, {r, btm, shade},
                                       {l, btm, shade}};
            const TEffVertex3D dst[4] = {place(l, t), place(r, t), place(r, btm),
                                         place(l, btm)};
            tile->BeginDraw(true, 1);
            AddTexturedQuad3D(tile, src, dst);
            tile->EndDraw();
        }
    return true;
}

// Two slides

TTwoSlidesEffect::TTwoSlidesEffect(int32_t direction, float depth, float distance,
                                   float angleDegrees)
    : Direction(direction), Depth(depth), Distance(distance),
      Angle(float(double(angleDegrees) * kSweepPi / 180))
{
    KOV_ASSERT_MSG(direction >= 1 && direction <= 4, "TTwoSlidesEffect: direction");
    PadEdges = 1;
}

// The 3D place of a slide's point at t, where 0 is at rest and 1 is fully back. ox and oy are
// signed offsets that choose the side; the depth comes from the height even for sideways
// directions.
TEffVertex3D TTwoSlidesEffect::Place(float x, float y, double t, double ox, double oy) const
{
    const double zb = std::fabs(oy) * Depth;
    double dx = 0, dy = 0;
    switch (Direction) {
    case 1:
        dx = ox;
        break;
    case 2:
        dx = -ox;
        break;
    case 3:
        dy = oy;
        break;
    default:
        dy = -oy;
        break;
    }
    // The swing starts and ends at zero and peaks at t = 0.5: with an offset of 800 and a Distance
    // of 0.5 the slide is then 400 aside. The tilt instead grows with t up to Angle itself.
    const double s1 = Distance * std::sin(kSweepPi * t), s2 = std::sin(t * Angle);
    double z = t * zb;
    // The tilt uses the offset as a coordinate: the edge nearest the side the slide swings to
    // stays nearest.
    if (dx > 0)
        z += (dx - x) * s2;
    else if (dx < 0)
        z += x * s2;
    if (dy > 0)
        z += (dy - y) * s2;
    else if (dy < 0)
        z += y * s2;
    return {float(x + dx * s1), float(y + dy * s1), float(z), 1};
}

bool TTwoSlidesEffect::Draw(TEffController* controller)
{
    if (!controller)
        return false;
    // Successive calls take turns drawing the two slides, and the odd one also clears the cells.
    // Calls must therefore come in pairs at the same progress; a single extra call would exchange
    // the roles from then on.
    ++DrawCounter;
    const TRect b = controller->GetBounds();
    const double phase = SweepPhase(*this);
    const double e = CardEase(phase);
    const bool odd = (DrawCounter & 1) != 0;
    if (odd)
        FillCellsBlack(controller);
    const double bw = double(b.Right) - b.Left, bh = double(b.Bottom) - b.Top;
    double t = e, ox = bw, oy = bh;
    // The odd call gets the slide further back, so the even one covers it. At phase 0.25 e is
    // 0.125, and the odd call uses t = 0.875, the even one 0.125; at 0.75 they have the same
    // values, but the leaving slide (t = e) has moved from the even call to the odd. The negative
    // offset sends the arriving slide to the other side.
    if ((phase >= 0.5) != odd) {
        t = 1 - e;
        ox = -bw;
        oy = -bh;
    }
    const bool reflect = Direction == 1 || Direction == 2;
    const double floorY = DrawRect.Top + (double(DrawRect.Bottom) - DrawRect.Top) * 0.33;
    const double bottom = DrawRect.Bottom;
    for (int32_t row = 0; row < controller->Rows(); ++row)
        for (int32_t col = 0; col < controller->Columns(); ++col) {
            TEffTile* tile = controller->GetTile(col, row);
            const TRect c = CommonRect(tile->Rect, DrawRect);
            if (c.IsEmpty())
                continue;
            const float l = float(c.Left), tp = float(c.Top), r = float(c.Right),
                        btm = float(c.Bottom);
            const TSepVertex src[4] = {{l, tp, 255}, {r, tp, 255}, {r, btm, 255}, {l, btm, 255}};
            TEffVertex3D dst[4];
            for (int k = 0; k < 4; ++k)
                dst[k] = Place(src[k].X, src[k].Y, t, ox, oy);
            tile->BeginDraw(true, 1);
            AddTexturedQuad3D(tile, src, dst);
            if (reflect) {
                // The lower two thirds mirrored below the floor line, fading out upwards.
                TSepVertex rs[4];
                TEffVertex3D rd[4];
                for (int k = 0; k < 4; ++k) {
                    // A cell wholly above the floor line collapses to a strip of no height there,
                    // and a cell across the line is mirrored from the line down.
                    const double y = std::max(floorY, double(src[k].Y));
                    // A drawing rectangle ending at 0 has no floor to fade towards.
                    const double fade = bottom != 0 ? 192 * y / bottom - 64 : 0.0;
                    rs[k] = {src[k].X, float(y), float(fade)};
                    rd[k] = Place(rs[k].X, rs[k].Y, t, ox, oy);
                    // Mirrored after Place, so the reflection shares the slide's swing and tilt:
                    // with a bottom of 900, y = 600 lands at 1200, while the bottom edge stays put
                    // and joins the slide.
                    rd[k].Y = float(2 * bottom - rd[k].Y);
                }
                AddTexturedQuad3D(tile, rs, rd);
            }
            tile->EndDraw();
        }
    return true;
}

}  // namespace kov
