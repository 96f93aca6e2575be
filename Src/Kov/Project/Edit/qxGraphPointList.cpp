// qxGraphPointList - the points of a piecewise-linear graph and the volume-envelope text.
#include "qxGraphPointList.h"
#include "qxCompositeClasses.h"
#include "qxRasterizerUtils.h"
#include "qxBitmap.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Holds a growing array of graph points, maps them to pixels and paints the graph, and turns
// volume-envelope text into points and back. Only the first Count entries of Points are in use;
// the rest is spare room, so loops must stop at Count and not at the vector's end. Drawing takes
// the points in list order, so Sort has to run before it when NeedsSort is set. The text writer
// measures height differences in pixels, so ScaleY also affects which points it leaves out.
constexpr size_t kFirstGraphCapacity = 16;
constexpr TColor32 kOverMaxDot = 0xFFFF0000;

}  // namespace

TGraphPointList::TGraphPointList() = default;
TGraphPointList::~TGraphPointList() = default;

void TGraphPointList::Dispose()
{
    FRaster.Reset();
    TRefObject::Dispose();
}

// Comparing with the last point alone is enough to notice disorder, because the flag stays set
// from the first out-of-order point until Sort. The array grows from 16 entries by doubling.
int32_t TGraphPointList::Add(int32_t x, int32_t y)
{
    if (Count > 0 && x < Points[size_t(Count) - 1].X)
        NeedsSort = true;
    if (size_t(Count) >= Points.size())
        Points.resize(Points.empty() ? kFirstGraphCapacity : Points.size() * 2);
    Points[size_t(Count)] = {x, y};
    return Count++;
}

// Shifts the tail up by one, working from its end so nothing is overwritten unread. Unlike Add it
// leaves NeedsSort alone, so the caller picks an index that keeps the X order or sets the flag.
bool TGraphPointList::Insert(int32_t index, int32_t x, int32_t y)
{
    if (index < 0 || index > Count)
        return false;
    if (size_t(Count) >= Points.size())
        Points.resize(Points.empty() ? kFirstGraphCapacity : Points.size() * 2);
    std::copy_backward(Points.begin() + index, Points.begin() + Count,
                       Points.begin() + Count + 1);
    Points[size_t(index)] = {x, y};
    ++Count;
    return true;
}

bool TGraphPointList::Delete(int32_t index)
{
    if (index < 0 || index >= Count)
        return false;
    std::copy(Points.begin() + index + 1, Points.begin() + Count, Points.begin() + index);
    --Count;
    return true;
}

bool TGraphPointList::SetPoint(int32_t index, int32_t x, int32_t y)
{
    KOV_ASSERT(index >= 0 && index < Count);
    TGraphPoint& p = Points[size_t(index)];
    if (p.X == x && p.Y == y)
        return false;
    p = {x, y};
    return true;
}

TGraphPoint TGraphPointList::Get(int32_t index) const
{
    return index >= 0 && index < Count ? Points[size_t(index)] : TGraphPoint{};
}

// With ScaleX 0.01 and offX 100, X = 44100 lands on column 341. Y is clamped to MaxY first and
// grows upwards, hence the subtraction from offY.
std::pair<float, float> TGraphPointList::PointPos(int32_t index, int32_t offX, int32_t offY) const
{
    if (index < 0 || index >= Count)
        return {0.0f, 0.0f};
    const TGraphPoint& p = Points[size_t(index)];
    return {float(double(p.X) * ScaleX - offX), float(offY - double(ClampY(p.Y)) * ScaleY)};
}

void TGraphPointList::Sort()
{
    if (!NeedsSort)
        return;
    std::sort(Points.begin(), Points.begin() + Count,
              [](const TGraphPoint& a, const TGraphPoint& b) { return a.X < b.X; });
    NeedsSort = false;
}

void TGraphPointList::Draw(TDirectBitmap* bitmap, float offX, float offY, int32_t first,
                           int32_t last)
{
    if (!bitmap)
        return;
    first = std::max(first, 0);
    last = std::min(last, Count - 1);
    if (last < first)
        return;
    if (!FRaster)
        FRaster = New<TRasterHelper>();
    const double w = bitmap->Width(), h = bitmap->Height();
    auto pos = [&](int32_t i) {
        const TGraphPoint& p = Points[size_t(i)];
        return std::pair<double, double>{double(p.X) * ScaleX - offX,
                                         offY - double(ClampY(p.Y)) * ScaleY};
    };
    FRaster->BeginPaint(bitmap);
    TPathData path;
    // The path starts at the point before first so that the segment entering the drawn range is
    // complete. At the list's own start it runs level from column -1000 instead; the right end
    // mirrors this. The bottom edge lies 1000 rows below the bitmap, out of view.
    const int32_t p = std::max(first - 1, 0);
    const double x0 = first == 0 ? -1000.0 : pos(p).first;
    const double y0 = pos(p).second;
    AddPathPoint(path, float(x0), float(h + 1000), pkMoveTo);
    AddPathPoint(path, float(x0), float(y0), pkLineTo);
    for (int32_t i = first; i <= last; ++i) {
        const auto [x, y] = pos(i);
        AddPathPoint(path, float(x), float(y), pkLineTo);
    }
    const int32_t n = std::min(last + 1, Count - 1);
    const double xn = last == Count - 1 ? w + 1000 : pos(n).first;
    const double yn = pos(n).second;
    AddPathPoint(path, float(xn), float(yn), pkLineTo);
    AddPathPoint(path, float(xn), float(h + 1000), pkLineTo);
    AddPathPoint(path, float(x0), float(h + 1000), pkLineTo);

    // The area and the line stay inside the owner's range and above the zero row.
    const int32_t ox = int32_t(std::clamp(std::nearbyint(double(offX)), -1e9, 1e9));
    const int32_t oy = int32_t(std::clamp(std::nearbyint(double(offY)), -1e9, 1e9));
    const bool limited = ClipRight > ClipLeft;
    // The fill stays one pixel inside the owner's limits, and the line below may use that pixel
    // too. The limits are moved by the rounded scroll offset into bitmap columns; the bottom is
    // the row of Y = 0.
    const int64_t left = int64_t(ClipLeft) - ox + 1;
    const int64_t right = int64_t(ClipRight) - ox - 1;
    auto clip32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    FRaster->ClipRect = {clip32(left), 0, limited ? clip32(right) : INT32_MAX, oy};
    if ((FillColor >> 24) != 0) {
        FRaster->Color = FillColor;
        FRaster->DrawPath(path, false);
    }
    FRaster->ClipRect = {clip32(left - 1), 0, limited ? clip32(right + 1) : INT32_MAX, oy};
    FRaster->Color = LineColor;
    FRaster->StrokePath(path, LineWidth, true);
    // Lift the clip so that dots at the limits or on the zero row are not cut there.
    FRaster->ClipRect = {0, 0, INT32_MAX, INT32_MAX};
    for (int32_t i = first; i <= last; ++i) {
        const auto [x, y] = pos(i);
        TPathData dot;
        AddPathEllipse(dot, float(x), float(y), PointRadius, PointRadius);
        FRaster->Color = Points[size_t(i)].Y > MaxY ? kOverMaxDot : PointColor;
        FRaster->DrawPath(dot, false);
    }
    FRaster->EndPaint();
}

// Appends to what the list already holds; points go through Add, so text out of X order sets
// NeedsSort.
int32_t ReadVolumeParams(TGraphPointList* list, const UnicodeString& text)
{
    int32_t added = 0;
    for (const auto& [x, y] : ReadVolumeEnvelopeText(text)) {
        list->Add(x, y);
        ++added;
    }
    return added;
}

UnicodeString WriteVolumeParams(const TGraphPointList* list)
{
    UnicodeString text;
    bool any = false;
    for (int32_t i = 0; i < list->Count; ++i) {
        const TGraphPoint& p = list->Points[size_t(i)];
        if (p.X < 0)
            continue;
        if (any && i > 0) {
            const TGraphPoint& before = list->Points[size_t(i) - 1];
            // The point before is compared even if it was itself left out. With ScaleY 0.001 a
            // step of 1000 is one pixel and is dropped, 2000 is two and is written.
            const double dy = std::fabs(double(p.Y) - before.Y) * list->ScaleY;
            if (p.X == before.X && std::nearbyint(dy) <= 1)
                continue;
        }
        if (any)
            text += u',';
        text += IntToStr(p.X) + u":" + IntToStr(p.Y);
        any = true;
    }
    return text;
}

}  // namespace kov
