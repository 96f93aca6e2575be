// qxRasterizer - outlines and the scanline rasterizer.
#include "qxRasterizer.h"
#include "Dev3DMath.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kov {

namespace {

constexpr int32_t kSubSamples = 16;  // sub-samples per pixel in x and y
constexpr int32_t kNoTouch = 2147483647;
// Cells of the area path's band: a band holds as many rows as fit, so a wide canvas costs a
// bounded buffer (1 MiB) however tall the shape is.
constexpr int32_t kAreaBandCells = 1 << 18;

// Fills n cells with one value, eight to a store where SSE2 is there, else four.
void FillCells(int16_t* p, int32_t n, int16_t value)
{
#if defined(__SSE2__)
    const __m128i eight = _mm_set1_epi16(value);
    for (; n >= 8; n -= 8, p += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), eight);
#endif
    const uint64_t four = uint64_t(uint16_t(value)) * 0x0001000100010001ULL;
    for (; n >= 4; n -= 4, p += 4)
        std::memcpy(p, &four, 8);
    for (; n > 0; --n)
        *p++ = value;
}

// The first index from i up to end whose cell is not zero (end when none); four cells to a
// test where SSE2 is there. The cells never hold -0: they start at +0 and only sums are added,
// so a zero cell is all zero bits.
int32_t NextTouchedCell(const float* cells, int32_t i, int32_t end)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= end; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero)));
        if (mask != 0xF)
            return i + __builtin_ctz(unsigned(~mask & 0xF));
    }
#endif
    while (i < end && cells[i] == 0.0f)
        ++i;
    return i;
}

// A cell's coverage 0..256 from its summed area: the absolute value capped at a whole pixel,
// without a branch (where the cap comes and goes along a row, a branch is mispredicted).
inline int32_t CoverageOf(float sum)
{
#if defined(__SSE2__)
    const float capped = _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(std::fabs(sum)), _mm_set_ss(1.0f)));
#else
    const float capped = std::min(std::fabs(sum), 1.0f);
#endif
    return int32_t(capped * 256.0f + 0.5f);
}

int32_t FloorDiv16(int32_t v)
{
    return v >> 4;  // arithmetic shift: rounds toward minus infinity
}

int32_t CeilDiv16(int32_t v)
{
    return int32_t((int64_t(v) + 15) >> 4);
}
// Fixed-point coordinates stay within +-2^30 so that an edge's height and width, the difference
// of two of them, always fit 32 bits.
constexpr double kFixedLimit = 1073741823.0;

int32_t ClampToInt32(double v)
{
    if (v <= -2147483647.0)
        return -2147483647;
    if (v >= 2147483647.0)
        return 2147483647;
    return int32_t(v);
}

// Rounds to the nearest integer, halves to even, as nearbyint does in the default mode: below
// 2^22 adding and taking away 1.5 x 2^23 leaves exactly that rounding (no library call).
inline float RoundHalfEven(float v)
{
    constexpr float kMagic = 12582912.0f;
    if (std::fabs(v) < 4194304.0f) {
        volatile float t = v + kMagic;  // kept from being folded away under fast math
        return t - kMagic;
    }
    return std::nearbyint(v);
}

}  // namespace

int32_t PointToFixed(float v)
{
    if (std::isnan(v))
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    return int32_t(std::clamp(std::nearbyint(double(v) * kSubSamples), -kFixedLimit, kFixedLimit));
}

TOutline::TOutline()
{
    Reset();
}

void TOutline::Reset()
{
    FEdgeCount = 0;
    FClosed = true;
    FMinX = FMinY = 2147483647;
    FMaxX = FMaxY = -2147483647 - 1;
}

void TOutline::MoveTo(const TPointF& p)
{
    if (!FClosed)
        AddPoint({FStartX, FStartY});
    FClosed = false;
    FStartX = p.X;
    FStartY = p.Y;
    FLastX = PointToFixed(p.X);
    FLastY = PointToFixed(p.Y);
}

void TOutline::AddPoint(const TPointF& p)
{
    if (FClosed)
        AssertFailed("TOutline.AddPoint Error: No Start Point or Closed Outline", __FILE__,
                     __LINE__);
    AddFixed(PointToFixed(p.X), PointToFixed(p.Y));
}

void TOutline::AddFixed(int32_t x, int32_t y)
{
    TOutlineEdge e;
    if (y < FLastY) {
        // Upward: the upper end is the new point, the height negative.
        e.X0 = x;
        e.Y0 = y;
        e.Dy = int32_t(int64_t(y) - FLastY);
        e.Slope = float(double(int64_t(FLastX) - x) / double(-int64_t(e.Dy)));
        e.X1 = FLastX;
    } else {
        e.X0 = FLastX;
        e.Y0 = FLastY;
        e.Dy = int32_t(int64_t(y) - FLastY);
        e.Slope = e.Dy == 0 ? 0.0f : float(double(int64_t(x) - FLastX) / double(e.Dy));
        e.X1 = x;
    }
    const int32_t lastX = FLastX;
    FLastX = x;
    FLastY = y;
    if (e.Dy == 0)
        return;  // horizontal at sub-scanline precision: crosses no sub-scanline
    FMinX = std::min({FMinX, x, lastX});
    FMaxX = std::max({FMaxX, x, lastX});
    FMinY = std::min(FMinY, e.Y0);
    FMaxY = std::max(FMaxY, int32_t(int64_t(e.Y0) + std::abs(int64_t(e.Dy))));
    if (size_t(FEdgeCount) == FEdges.size())
        FEdges.resize(FEdges.empty() ? 16 : FEdges.size() * 2);
    KOV_ASSERT(size_t(FEdgeCount) < FEdges.size());
    FEdges[size_t(FEdgeCount++)] = e;
}

void TOutline::CloseContour()
{
    if (!FClosed)
        AddPoint({FStartX, FStartY});
    FClosed = true;
}

void TOutline::Close()
{
    CloseContour();
    FSortIndex.resize(size_t(FEdgeCount));
    std::iota(FSortIndex.begin(), FSortIndex.end(), 0);
    // Stable by construction: equal tops keep their edge order.
    std::stable_sort(FSortIndex.begin(), FSortIndex.end(), [this](int32_t a, int32_t b) {
        return FEdges[size_t(a)].Y0 < FEdges[size_t(b)].Y0;
    });
    FClosed = true;
}

TRasterizer::TRasterizer() = default;

void TRasterizer::Accumulate(int32_t x, int32_t dir)
{
    const int32_t xe = std::min(x, FRightLimit);
    if (FWinding == 0)
        FEntryDir = dir;
    if (FCursorX < xe) {
        if (((FWinding * FEntryDir) & FFillMask) > 0) {
            const int32_t a = FCursorX;
            const int32_t b = xe - 1;
            const int32_t ca = a / kSubSamples;
            const int32_t cb = b / kSubSamples;
            int16_t* cells = FCoverage.data();
            if (ca == cb) {
                cells[ca] = int16_t(cells[ca] + (b % kSubSamples) - (a % kSubSamples) + 1);
            } else {
                cells[ca] = int16_t(cells[ca] + kSubSamples - (a % kSubSamples));
                cells[cb] = int16_t(cells[cb] + (b % kSubSamples) + 1);
                // Whole cells between: a step in the running sum that Flush adds up, so a
                // sub-scanline costs the same however wide the shape is.
                if (cb > ca + 1) {
                    FSpanDelta[size_t(ca + 1)] += kSubSamples;
                    FSpanDelta[size_t(cb)] -= kSubSamples;
                }
            }
            FFirstTouched = std::min(FFirstTouched, ca);
            FLastTouched = std::max(FLastTouched, cb);
        }
        FCursorX = xe;
    }
    // A crossing left of column 0 leaves the cursor at 0: nothing left of the bitmap counts.
    FWinding += dir;
}

void TRasterizer::Flush(int32_t row)
{
    int16_t* cells = FCoverage.data();
    // The steps of whole covered cells become their counts (the last step lands at most at the
    // last touched column, which it zeroes).
    int32_t run = 0;
    for (int32_t c = FFirstTouched; c <= FLastTouched; ++c) {
        run += FSpanDelta[size_t(c)];
        FSpanDelta[size_t(c)] = 0;
        cells[c] = int16_t(cells[c] + run);
    }
    const int32_t high = int32_t(FCoverage.size()) - 1;
    int32_t x = FFirstTouched;
    while (x <= FLastTouched) {
        if (cells[x] == 0) {
            ++x;
            continue;
        }
        int32_t end = x;
        while (end + 1 <= FLastTouched && cells[end + 1] != 0)
            ++end;
        FOutline->SpanProc(FOutline->SpanData, FOutline, row, x, end, cells, high);
        std::fill(cells + x, cells + end + 1, int16_t(0));
        x = end + 1;
    }
    FFirstTouched = kNoTouch;
    FLastTouched = 0;
}

void TRasterizer::GrowCoverage(int32_t width)
{
    if (FCoverage.size() < size_t(width)) {
        size_t n = FCoverage.empty() ? size_t(width) : FCoverage.size();
        while (n < size_t(width))
            n *= 2;
        FCoverage.assign(n, 0);
    }
}

void TRasterizer::Render(TOutline* outline, int32_t width, int32_t height)
{
    if (!outline || !outline->SpanProc || outline->FEdgeCount == 0 || width < 1 || height < 1)
        return;
    FOutline = outline;
    GrowCoverage(width);
    try {
        if (outline->EvenOdd) {
            outline->Close();
            RenderSampled(width, height);
        } else {
            // The area path needs no activation order: the sort is left to Close's callers.
            outline->CloseContour();
            RenderArea(width, height);
        }
    } catch (...) {
        // A span procedure that throws leaves cells behind: the next render starts clean.
        std::fill(FArea.begin(), FArea.end(), 0.0f);
        std::fill(FCoverage.begin(), FCoverage.end(), int16_t(0));
        std::fill(FSpanDelta.begin(), FSpanDelta.end(), 0);
        FFirstTouched = kNoTouch;
        FLastTouched = 0;
        FOutline = nullptr;
        throw;
    }
    FOutline = nullptr;
}

void TRasterizer::RenderArea(int32_t width, int32_t height)
{
    const TOutline& o = *FOutline;
    const int32_t top = std::max(0, FloorDiv16(o.FMinY));
    const int32_t bottom = int32_t(std::min<int64_t>(height, CeilDiv16(o.FMaxY)));
    // Left of column 0 an edge still counts (as if at column 0); right of the last column
    // nothing does, and a closed contour wholly left of 0 encloses nothing on its right.
    const int32_t left = std::clamp(FloorDiv16(o.FMinX), 0, width);
    const int32_t right = int32_t(std::min<int64_t>(width, CeilDiv16(o.FMaxX)));
    if (top >= bottom || left >= right)
        return;
    FAreaLeft = left;
    FAreaWidth = right - left;
    const int32_t stride = FAreaWidth + 2;
    const int32_t bandRows = std::clamp(kAreaBandCells / stride, 1, bottom - top);
    const size_t cells = size_t(stride) * size_t(bandRows);
    if (FArea.size() < cells)
        FArea.assign(cells, 0.0f);  // the emission leaves every cell zero again
    const std::vector<TOutlineEdge>& edges = o.FEdges;
    auto addEdge = [&](const TOutlineEdge& e) {
        const int64_t y0 = e.Y0;
        const int64_t y1 = y0 + std::abs(int64_t(e.Dy));
        AreaPiece(double(e.X0) / kSubSamples, double(y0) / kSubSamples,
                  double(e.X1) / kSubSamples, double(y1) / kSubSamples, e.Dy > 0 ? 1.0f : -1.0f);
    };
    const bool oneBand = bandRows >= bottom - top;
    if (!oneBand) {
        // Several bands: each visits only the edges that reach it, taken in activation order
        // and dropped once they end above it.
        FOutline->Close();
        FActiveCount = 0;
    }
    int32_t next = 0;
    for (int32_t bandTop = top; bandTop < bottom; bandTop += bandRows) {
        FAreaTop = bandTop;
        FAreaRows = std::min(bandRows, bottom - bandTop);
        const int64_t yFrom = int64_t(bandTop) * kSubSamples;
        const int64_t yTo = int64_t(bandTop + FAreaRows) * kSubSamples;
        if (oneBand) {
            for (int32_t i = 0; i < o.FEdgeCount; ++i)
                addEdge(edges[size_t(i)]);
        } else {
            const std::vector<int32_t>& order = o.FSortIndex;
            while (next < o.FEdgeCount && edges[size_t(order[size_t(next)])].Y0 < yTo) {
                if (size_t(FActiveCount) == FActive.size())
                    FActive.resize(FActive.empty() ? 16 : FActive.size() * 2);
                FActive[size_t(FActiveCount++)] = order[size_t(next++)];
            }
            int32_t kept = 0;
            for (int32_t i = 0; i < FActiveCount; ++i) {
                const TOutlineEdge& e = edges[size_t(FActive[size_t(i)])];
                if (int64_t(e.Y0) + std::abs(int64_t(e.Dy)) <= yFrom)
                    continue;  // ended above this band
                FActive[size_t(kept++)] = FActive[size_t(i)];
                addEdge(e);
            }
            FActiveCount = kept;
        }
        for (int32_t r = 0; r < FAreaRows; ++r)
            EmitAreaRow(bandTop + r, FArea.data() + size_t(r) * size_t(stride));
    }
}

void TRasterizer::AreaPiece(double x0, double y0, double x1, double y1, float dir)
{
    // Cut to the band's rows.
    const double bandTop = FAreaTop, bandBottom = double(FAreaTop) + FAreaRows;
    if (y0 < bandTop) {
        x0 += (x1 - x0) * (bandTop - y0) / (y1 - y0);
        y0 = bandTop;
    }
    if (y1 > bandBottom) {
        x1 = x0 + (x1 - x0) * (bandBottom - y0) / (y1 - y0);
        y1 = bandBottom;
    }
    if (!(y1 > y0))
        return;
    const double l = FAreaLeft, r = double(FAreaLeft) + FAreaWidth;
    // Right of the band: changes nothing inside it.
    if (x0 >= r && x1 >= r)
        return;
    if (x0 > r || x1 > r) {
        const double yc = std::clamp(y0 + (y1 - y0) * (r - x0) / (x1 - x0), y0, y1);
        if (x0 > r)
            AreaPiece(r, yc, x1, y1, dir);
        else
            AreaPiece(x0, y0, r, yc, dir);
        return;
    }
    // Left of the band: the same edge laid onto the band's left side covers the same cells.
    if (x0 < l || x1 < l) {
        if (x0 <= l && x1 <= l) {
            x0 = x1 = l;
        } else {
            const double yc = std::clamp(y0 + (y1 - y0) * (l - x0) / (x1 - x0), y0, y1);
            if (x0 < l) {
                AreaPiece(l, y0, l, yc, dir);
                AreaPiece(l, yc, x1, y1, dir);
            } else {
                AreaPiece(x0, y0, l, yc, dir);
                AreaPiece(l, yc, l, y1, dir);
            }
            return;
        }
    }
    AreaLine(float(x0 - l), float(y0 - bandTop), float(x1 - l), float(y1 - bandTop), dir);
}

void TRasterizer::AreaLine(float x0, float y0, float x1, float y1, float dir)
{
    // Each row the line crosses gets, in the cells it passes, the change of the covered area
    // from the cell on the left: the part of each cell right of the line, times the height of
    // the line in the row and its direction. Summed along the row, the cells right of the line
    // gain its whole height.
    const size_t stride = size_t(FAreaWidth) + 2;
    const float maxX = float(FAreaWidth);
    x0 = std::clamp(x0, 0.0f, maxX);
    x1 = std::clamp(x1, 0.0f, maxX);
    const int32_t yFirst = std::max(0, int32_t(y0));
    const int32_t yEnd = std::min(FAreaRows, int32_t(std::ceil(y1)));
    if (x0 == x1) {
        // Vertical (the sides of boxes and bars): the same two cells in every row.
        const float xFloor = std::floor(x0);
        const size_t ia = size_t(xFloor);
        const float right = 1.0f - (x0 - xFloor);  // the part of cell ia right of the line
        float* row = FArea.data() + size_t(yFirst) * stride + ia;
        for (int32_t y = yFirst; y < yEnd; ++y, row += stride) {
            const float d = (std::min(float(y + 1), y1) - std::max(float(y), y0)) * dir;
            row[0] += d * right;
            row[1] += d - d * right;
        }
        return;
    }
    const float dxdy = (x1 - x0) / (y1 - y0);
    float x = x0;
    for (int32_t y = yFirst; y < yEnd; ++y) {
        const float yTop = std::max(float(y), y0);
        const float yBottom = std::min(float(y + 1), y1);
        const float dy = yBottom - yTop;
        if (!(dy > 0))
            continue;
        const float xn =
            yBottom >= y1 ? x1 : std::clamp(x0 + (yBottom - y0) * dxdy, 0.0f, maxX);
        float* row = FArea.data() + size_t(y) * stride;
        const float d = dy * dir;
        const float xa = std::min(x, xn), xb = std::max(x, xn);
        const float xaFloor = std::floor(xa);
        const int32_t ia = int32_t(xaFloor);
        const float xbCeil = std::ceil(xb);
        const int32_t ib = int32_t(xbCeil);
        if (ib <= ia + 1) {
            // Within one cell: the part right of the line is one less its mean x.
            const float xm = 0.5f * (x + xn) - xaFloor;
            row[ia] += d - d * xm;
            row[ia + 1] += d * xm;
        } else {
            // Across cells: the first and last hold triangles, those between equal slices.
            const float s = 1.0f / (xb - xa);
            const float fa = xa - xaFloor;
            const float a0 = 0.5f * s * (1.0f - fa) * (1.0f - fa);
            const float fb = xb - xbCeil + 1.0f;
            const float am = 0.5f * s * fb * fb;
            row[ia] += d * a0;
            if (ib == ia + 2) {
                row[ia + 1] += d * (1.0f - a0 - am);
            } else {
                const float a1 = s * (1.5f - fa);
                row[ia + 1] += d * (a1 - a0);
                const float ds = d * s;
                for (int32_t k = ia + 2; k < ib - 1; ++k)
                    row[k] += ds;
                const float a2 = a1 + float(ib - ia - 3) * s;
                row[ib - 1] += d * (1.0f - a2 - am);
            }
            row[ib] += d * am;
        }
        x = xn;
    }
}

void TRasterizer::EmitAreaRow(int32_t row, float* cells)
{
    int16_t* coverage = FCoverage.data();
    const int32_t high = int32_t(FCoverage.size()) - 1;
    auto emit = [&](int32_t first, int32_t last) {
        FOutline->SpanProc(FOutline->SpanData, FOutline, row, first, last, coverage, high);
        FillCells(coverage + first, last - first + 1, 0);
    };
    // Only cells where an edge passes change the sum; between them the coverage stays, so a
    // stretch of untouched cells is filled at once.
    const int32_t w = FAreaWidth;
    float sum = 0;
    int32_t c = 0;          // coverage of the stretch being walked
    int32_t runStart = -1;  // first column of the run being built, -1 for none
    int32_t i = 0;
    while (i < w) {
        sum += cells[i];
        cells[i] = 0;
        c = CoverageOf(sum);
        const int32_t j = NextTouchedCell(cells, i + 1, w);
        // Cells i .. j-1 have coverage c.
        if (c != 0) {
            FillCells(coverage + FAreaLeft + i, j - i, int16_t(c));
            if (runStart < 0)
                runStart = FAreaLeft + i;
        } else if (runStart >= 0) {
            emit(runStart, FAreaLeft + i - 1);
            runStart = -1;
        }
        i = j;
    }
    cells[w] = 0;
    cells[w + 1] = 0;
    if (runStart >= 0)
        emit(runStart, FAreaLeft + w - 1);
}

void TRasterizer::RenderSampled(int32_t width, int32_t height)
{
    TOutline* outline = FOutline;
    FFillMask = outline->EvenOdd ? 1 : -1;
    FActiveCount = 0;
    FRightLimit = int32_t(std::min<int64_t>(int64_t(width) * kSubSamples, 2147483647));
    const int64_t subEnd = int64_t(height) * kSubSamples;
    if (FSpanDelta.size() < FCoverage.size() + 1)
        FSpanDelta.assign(FCoverage.size() + 1, 0);
    FFirstTouched = kNoTouch;
    FLastTouched = 0;

    const std::vector<int32_t>& order = outline->FSortIndex;
    const std::vector<TOutlineEdge>& edges = outline->FEdges;
    const int32_t edgeCount = outline->FEdgeCount;
    int32_t next = 0;
    int64_t s = std::max<int64_t>(edges[size_t(order[0])].Y0, 0);
    for (; s < subEnd; ++s) {
        while (next < edgeCount && edges[size_t(order[size_t(next)])].Y0 <= s) {
            if (size_t(FActiveCount) == FActive.size()) {
                const size_t n = FActive.empty() ? 16 : FActive.size() * 2;
                FActive.resize(n);
                FActiveX.resize(n);
            }
            FActive[size_t(FActiveCount++)] = order[size_t(next++)];
        }
        // New crossings; edges that ended drop out, the rest keep their order.
        int32_t kept = 0;
        int32_t disorders = 0;
        int32_t maxX = -2147483647 - 1;
        for (int32_t i = 0; i < FActiveCount; ++i) {
            const TOutlineEdge& e = edges[size_t(FActive[size_t(i)])];
            const int64_t d = s - e.Y0;
            if (uint64_t(d) >= uint64_t(std::abs(int64_t(e.Dy))))
                continue;
            const float prod = (float(d) + 0.5f) * e.Slope;
            const int32_t x = ClampToInt32(double(e.X0) + double(RoundHalfEven(prod)));
            if (x < maxX)
                ++disorders;
            maxX = std::max(maxX, x);
            FActive[size_t(kept)] = FActive[size_t(i)];
            FActiveX[size_t(kept)] = x;
            ++kept;
        }
        FActiveCount = kept;
        if (FActiveCount > 0) {
            if (disorders >= 5) {
                FPairs.resize(size_t(FActiveCount));
                for (int32_t i = 0; i < FActiveCount; ++i)
                    FPairs[size_t(i)] = {FActiveX[size_t(i)], FActive[size_t(i)]};
                std::stable_sort(FPairs.begin(), FPairs.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (int32_t i = 0; i < FActiveCount; ++i) {
                    FActiveX[size_t(i)] = FPairs[size_t(i)].first;
                    FActive[size_t(i)] = FPairs[size_t(i)].second;
                }
            } else if (disorders > 0) {
                // Neighbouring sub-scanlines rarely reorder: an insertion pass is enough.
                for (int32_t i = 1; i < FActiveCount; ++i) {
                    const int32_t xi = FActiveX[size_t(i)];
                    const int32_t ei = FActive[size_t(i)];
                    int32_t j = i - 1;
                    while (j >= 0 && FActiveX[size_t(j)] > xi) {
                        FActiveX[size_t(j + 1)] = FActiveX[size_t(j)];
                        FActive[size_t(j + 1)] = FActive[size_t(j)];
                        --j;
                    }
                    FActiveX[size_t(j + 1)] = xi;
                    FActive[size_t(j + 1)] = ei;
                }
            }
            FCursorX = 0;
            FWinding = 0;
            for (int32_t i = 0; i < FActiveCount; ++i) {
                const int32_t x = FActiveX[size_t(i)];
                const int32_t dir = edges[size_t(FActive[size_t(i)])].Dy >= 0 ? 1 : -1;
                Accumulate(x, dir);
                if (x >= FRightLimit)
                    break;
            }
        } else if (next >= edgeCount) {
            if (FFirstTouched != kNoTouch)
                Flush(int32_t(s / kSubSamples));
            break;
        }
        if ((s + 1) % kSubSamples == 0 && FFirstTouched != kNoTouch)
            Flush(int32_t(s / kSubSamples));
    }
    if (FFirstTouched != kNoTouch && s >= subEnd)
        Flush(int32_t((subEnd - 1) / kSubSamples));
}

}  // namespace kov
