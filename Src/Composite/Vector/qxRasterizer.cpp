// qxRasterizer - outlines and the scanline rasterizer.
#include "qxRasterizer.h"
#include "Dev3DMath.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace kov {

namespace {

constexpr int32_t kSubSamples = 16;  // sub-samples per pixel in x and y
constexpr int32_t kNoTouch = 2147483647;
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
    } else {
        e.X0 = FLastX;
        e.Y0 = FLastY;
        e.Dy = int32_t(int64_t(y) - FLastY);
        e.Slope = e.Dy == 0 ? 0.0f : float(double(int64_t(x) - FLastX) / double(e.Dy));
    }
    FLastX = x;
    FLastY = y;
    if (e.Dy == 0)
        return;  // horizontal at sub-scanline precision: crosses no sub-scanline
    if (size_t(FEdgeCount) == FEdges.size())
        FEdges.resize(FEdges.empty() ? 16 : FEdges.size() * 2);
    KOV_ASSERT(size_t(FEdgeCount) < FEdges.size());
    FEdges[size_t(FEdgeCount++)] = e;
}

void TOutline::Close()
{
    if (!FClosed)
        AddPoint({FStartX, FStartY});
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

void TRasterizer::Render(TOutline* outline, int32_t width, int32_t height)
{
    if (!outline || !outline->SpanProc || outline->FEdgeCount == 0 || width < 1 || height < 1)
        return;
    outline->Close();
    FOutline = outline;
    FFillMask = outline->EvenOdd ? 1 : -1;
    FActiveCount = 0;
    FRightLimit = int32_t(std::min<int64_t>(int64_t(width) * kSubSamples, 2147483647));
    const int64_t subEnd = int64_t(height) * kSubSamples;
    if (FCoverage.size() < size_t(width)) {
        size_t n = FCoverage.empty() ? size_t(width) : FCoverage.size();
        while (n < size_t(width))
            n *= 2;
        FCoverage.assign(n, 0);
    }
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
    FOutline = nullptr;
}

}  // namespace kov
