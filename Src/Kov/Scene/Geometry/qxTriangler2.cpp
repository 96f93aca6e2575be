// qxTriangler2 - the polygon grid splitter.
//
// A coordinate gets a position code against the edges: even codes lie strictly inside a band
// (band = code / 2 - 1), odd codes on an edge line. Walking from the code of one vertex to the
// next emits one crossing point per line passed, so every band receives the part of the
// polygon's outline that lies in it, in order.
#include "qxTriangler2.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

namespace {

// The sentinels around the edges: the single-precision constant 0x7F7FC99E.
constexpr float kSepSentinel = 3.4e38f;

bool IsSplittable(const TSepVertex& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.W) &&
           std::fabs(v.X) < kSepSentinel && std::fabs(v.Y) < kSepSentinel;
}

template <bool AlongX>
float CutOf(const TSepVertex& v)
{
    return AlongX ? v.X : v.Y;
}

}  // namespace

TXSeparator::TXSeparator(std::span<const float> edges)
{
    KOV_ASSERT_MSG(edges.size() >= 2, "TXSeparator: fewer than two edges");
    FN = int32_t(edges.size()) - 1;
    FEdges.reserve(edges.size() + 2);
    FEdges.push_back(-kSepSentinel);
    FEdges.insert(FEdges.end(), edges.begin(), edges.end());
    FEdges.push_back(kSepSentinel);
    FBands.resize(size_t(FN));
    for (TSeparatorBand& b : FBands) {
        b.Vertices.reserve(32);
        b.PolyEnds.reserve(8);
    }
}

const TSeparatorBand& TXSeparator::Band(int32_t index) const
{
    KOV_ASSERT_MSG(uint32_t(index) < uint32_t(FN), "TXSeparator: band out of range");
    return FBands[size_t(index)];
}

void TXSeparator::Clear()
{
    for (TSeparatorBand& b : FBands)
        b.Clear();
}

// Band b (-1 .. N) lies between FEdges[b + 1] and FEdges[b + 2].
int32_t TXSeparator::CodeOf(float v)
{
    int32_t b = FSearch;
    while (b > -1 && v < FEdges[size_t(b + 1)])
        --b;
    while (b < FN && v > FEdges[size_t(b + 2)])
        ++b;
    FSearch = b;
    if (v == FEdges[size_t(b + 1)])
        return 2 * b + 1;
    if (v == FEdges[size_t(b + 2)])
        return 2 * b + 3;
    return 2 * b + 2;
}

void TXSeparator::Emit(const TSepVertex& p, int32_t code)
{
    ++FEmitted;
    if (code & 1) {
        // A point on a line belongs to both neighbouring bands.
        Emit(p, code - 1);
        Emit(p, code + 1);
        return;
    }
    const int32_t band = code / 2 - 1;
    if (band >= 0 && band < FN)
        FBands[size_t(band)].Vertices.push_back(p);
}

template <bool AlongX>
void TXSeparator::MoveTo(const TSepVertex& v, int32_t a, bool closing)
{
    int32_t c = FCurrentCode;
    if (FEmitted > 0 && a != c) {
        const int32_t d = c < a ? 1 : -1;
        if (c & 1)
            c += d;
        const int32_t t = (a & 1) ? a - d : a;
        while (c != t) {
            c += d;
            const float e = FEdges[size_t((c + 1) / 2)];
            // The slope runs from the point with the smaller cut coordinate to the other one,
            // so that both walking directions give the same point.
            const bool curFirst = CutOf<AlongX>(FCurrent) < CutOf<AlongX>(v);
            const TSepVertex& p = curFirst ? FCurrent : v;
            const TSepVertex& q = curFirst ? v : FCurrent;
            // In double: differences of floats near their range would overflow in float.
            const double span = double(CutOf<AlongX>(q)) - CutOf<AlongX>(p);
            const double f = span != 0 ? (double(e) - CutOf<AlongX>(p)) / span : 0.0;
            auto lerp = [f](float a, float b) { return float(a + (double(b) - a) * f); };
            TSepVertex n;
            if (AlongX) {
                n.X = e;
                n.Y = lerp(p.Y, q.Y);
            } else {
                n.X = lerp(p.X, q.X);
                n.Y = e;
            }
            n.W = lerp(p.W, q.W);
            FCurrent = n;
            Emit(n, c);
            c += d;
        }
    }
    if (closing)
        return;
    FCurrent = v;
    FCurrentCode = a;
    Emit(v, a);
}

template <bool AlongX>
void TXSeparator::Split(std::span<const TSepVertex> vertices, int32_t first, int32_t last)
{
    KOV_ASSERT_MSG(first >= 0 && (last < first || size_t(last) < vertices.size()),
                   "TXSeparator: vertex range outside the array");
    for (int32_t i = first; i <= last; ++i)
        if (!IsSplittable(vertices[size_t(i)]))
            return;
    FEmitted = 0;
    FSearch = FN / 2;
    for (int32_t i = first; i <= last; ++i) {
        const TSepVertex& v = vertices[size_t(i)];
        MoveTo<AlongX>(v, CodeOf(CutOf<AlongX>(v)), false);
    }
    if (last >= first) {
        const TSepVertex& v = vertices[size_t(first)];
        MoveTo<AlongX>(v, CodeOf(CutOf<AlongX>(v)), true);
    }
    for (TSeparatorBand& b : FBands) {
        const int32_t done = b.PolyEnds.empty() ? 0 : b.PolyEnds.back();
        if (b.VertexCount() > done)
            b.PolyEnds.push_back(b.VertexCount());
    }
}

void TXSeparator::SplitX(std::span<const TSepVertex> vertices, int32_t first, int32_t last)
{
    Split<true>(vertices, first, last);
}

void TXSeparator::SplitY(std::span<const TSepVertex> vertices, int32_t first, int32_t last)
{
    Split<false>(vertices, first, last);
}

// The grid

T2DSeparator::T2DSeparator(std::span<const float> columnEdges, std::span<const float> rowEdges)
{
    KOV_ASSERT_MSG(columnEdges.size() >= 2 && rowEdges.size() >= 2,
                   "T2DSeparator: fewer than two edges");
    FRows = TRef<TXSeparator>::Adopt(new TXSeparator(rowEdges));
    FRowCount = FRows->BandCount();
    FColumnCount = int32_t(columnEdges.size()) - 1;
    FColumns.reserve(size_t(FRowCount));
    for (int32_t r = 0; r < FRowCount; ++r)
        FColumns.push_back(TRef<TXSeparator>::Adopt(new TXSeparator(columnEdges)));
}

void T2DSeparator::Dispose()
{
    FColumns.clear();
    FRows.Reset();
    TRefObject::Dispose();
}

void T2DSeparator::Split(std::span<const TSepVertex> vertices, int32_t first, int32_t last)
{
    FRows->SplitY(vertices, first, last);
    for (int32_t r = 0; r < FRowCount; ++r) {
        const TSeparatorBand& row = FRows->Band(r);
        if (row.VertexCount() > 0)
            FColumns[size_t(r)]->SplitX(row.Vertices, 0, row.VertexCount() - 1);
    }
    FRows->Clear();
}

const TSeparatorBand& T2DSeparator::GetCell(int32_t column, int32_t row) const
{
    KOV_ASSERT_MSG(uint32_t(column) < uint32_t(FColumnCount) && uint32_t(row) < uint32_t(FRowCount),
                   "T2DSeparator: cell out of range");
    return FColumns[size_t(row)]->Band(column);
}

void T2DSeparator::Clear()
{
    FRows->Clear();
    for (TRef<TXSeparator>& c : FColumns)
        c->Clear();
}

}  // namespace kov
