// SysAffineDrawer - the block-wise affine image drawer and the 16.16 conversions.
#include "SysAffineDrawer.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace kov {

namespace {

// Where source rectangle corner (x, y) lands. The picture covers [0, w) x [0, h) of the
// source, so its corners are placed as they are: which pixels near the edge are drawn is then
// decided by each pixel's own sample test alone.
TPointF AffineRectCorner(const TPlaneBasis& frame, int32_t x, int32_t y)
{
    return PlaneBasisToPoint(frame, {float(x), float(y)});
}

// The x-interval of segment p-q inside the rows [top, bottom]; false when it misses them.
bool AffineEdgeInBand(TPointF p, TPointF q, double top, double bottom, double& x0, double& x1)
{
    // From here p is the upper end, so the range test and the slope below need only one
    // orientation.
    if (p.Y > q.Y)
        std::swap(p, q);
    // An edge that only touches the band's top or bottom line still counts, which can widen the
    // span but not lose a pixel.
    if (q.Y < top || p.Y > bottom)
        return false;
    // A level edge has no slope to divide by, so its whole length is taken.
    if (p.Y == q.Y) {
        x0 = std::min(p.X, q.X);
        x1 = std::max(p.X, q.X);
        return true;
    }
    // The edge is cut to the band before its x range is taken. With p (0, 0), q (10, 20) and rows
    // 8 to 16 the slope is 0.5, and the result runs from x 4 to 8.
    const double slope = (double(q.X) - p.X) / (double(q.Y) - p.Y);
    const double ya = std::max<double>(top, p.Y), yb = std::min<double>(bottom, q.Y);
    const double xa = p.X + (ya - p.Y) * slope, xb = p.X + (yb - p.Y) * slope;
    x0 = std::min(xa, xb);
    x1 = std::max(xa, xb);
    return true;
}

// True when the 16.16 sample lies in [r.Left, r.Right) x [r.Top, r.Bottom) in whole pixels.
bool AffineSampleIn(int64_t x, int64_t y, const TRect& r)
{
    // The right and bottom limits are exclusive. For a source 4 pixels wide the inner rectangle
    // ends at 3, so the last accepted x lies just below 3.0 and its right neighbour is pixel 3,
    // which exists.
    return x >= (int64_t(r.Left) << 16) && x < (int64_t(r.Right) << 16) &&
           y >= (int64_t(r.Top) << 16) && y < (int64_t(r.Bottom) << 16);
}

}  // namespace

// The half subtracted before rounding leaves whole and half coordinates exact through the
// ties-to-even rule: 0.5 becomes 32767.5 and rounds to 32768, 1.0 becomes 65535.5 and rounds to
// 65536.
int32_t FloatToFixed(float x)
{
    const float v = std::nearbyint(65536.0f * x - 0.5f);
    // The comparison is negated so that NaN enters this branch as well; NaN gives 0, everything
    // else here the smallest integer.
    if (!(v > -2147483648.0f))  // NaN too
        return v != v ? 0 : INT32_MIN;
    // 2147483648 is the first float above the 32-bit range, so whatever passes this test can be
    // cast without overflow.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(v);
}

TFixedPoint PointToFixed(TPointF p)
{
    return {FloatToFixed(p.X), FloatToFixed(p.Y)};
}

float FixedToFloat(int32_t v)
{
    return float(v) * (1.0f / 65536.0f);
}

TAffineDrawer::TAffineDrawer(int32_t blockWidth, int32_t blockHeight)
    : FBlockWidth(blockWidth), FBlockHeight(blockHeight)
{
    // Later code divides by both sizes, so zero must be stopped here.
    KOV_ASSERT_MSG(blockWidth >= 1 && blockHeight >= 1, "TAffineDrawer - block size");
    FInvBlockWidth = 1.0 / blockWidth;
}

void TAffineDrawer::SetTransform(const TRect& clip, TPointF origin, TVec2F axisX, TVec2F axisY)
{
    // Cleared first, so that each early return below leaves a drawer that draws nothing.
    FReady = false;
    KOV_ASSERT_MSG(clip.Left >= 0 && clip.Top >= 0, "TAffineDrawer.SetTransform - clip");
    FBandCount = 0;
    FBands.clear();
    if (!InitPlaneBasis(FFrame, origin, axisX, axisY))
        return;
    const TVec2F px = VectorToPlaneBasis(FFrame, {1, 0});
    const TVec2F row = VectorToPlaneBasis(FFrame, {0, 1});
    // The steps are the source distance covered by one destination pixel to the right and one row
    // down. A picture enlarged twice has a pixel step of 0.5, stored as 32768.
    FPixelStep = PointToFixed(px);
    FRowStep = PointToFixed(row);
    // Must run before the corners are placed, because it sets the source rectangle they come from
    // and the inner rectangles used for the classification.
    if (!Prepare())
        return;

    TPointF c[4] = {AffineRectCorner(FFrame, FSourceRect.Left, FSourceRect.Top),
                    AffineRectCorner(FFrame, FSourceRect.Right, FSourceRect.Top),
                    AffineRectCorner(FFrame, FSourceRect.Right, FSourceRect.Bottom),
                    AffineRectCorner(FFrame, FSourceRect.Left, FSourceRect.Bottom)};
    float minX = c[0].X, maxX = c[0].X, minY = c[0].Y, maxY = c[0].Y;
    for (const TPointF& p : c) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // Placements far off the 32-bit pixel range cannot touch a bitmap.
    constexpr float kFar = 1e9f;
    // Written as a negated chain so that NaN corners are refused too. The limit also keeps the
    // integer casts below within range.
    if (!(minX > -kFar && maxX < kFar && minY > -kFar && maxY < kFar))
        return;
    // Truncation moves a negative minimum towards zero, which loses nothing because the clip
    // starts at 0 or above.
    FBoundingBox = {int32_t(std::trunc(minX)), int32_t(std::trunc(minY)),
                    int32_t(std::ceil(maxX)), int32_t(std::ceil(maxY))};
    // The clip is not negative from here on, so the integer divisions and truncations in MakeBands
    // round down.
    FClip = IntersectRect(FBoundingBox, clip);
    if (FClip.IsEmpty())
        return;
    MakeBands();
    // A source one pixel wide or high has an empty inner rectangle, and all its drawn blocks stay
    // border blocks.
    if (!FInnerRect.IsEmpty())
        MarkInnerBlocks();
    FReady = true;
}

// Bands lie on multiples of the block height counted from destination row 0, not from the clip.
// With height 8 and clip rows 10 to 30 the first band is 1 and the end is 29 / 8 + 1 = 4, giving
// three bands that cover rows 8 to 32; the blocks are then cut to the clip.
void TAffineDrawer::MakeBands()
{
    const TPointF c[4] = {AffineRectCorner(FFrame, FSourceRect.Left, FSourceRect.Top),
                          AffineRectCorner(FFrame, FSourceRect.Right, FSourceRect.Top),
                          AffineRectCorner(FFrame, FSourceRect.Right, FSourceRect.Bottom),
                          AffineRectCorner(FFrame, FSourceRect.Left, FSourceRect.Bottom)};
    FFirstBand = FClip.Top / FBlockHeight;
    const int32_t end = (FClip.Bottom - 1) / FBlockHeight + 1;
    FBandCount = std::max(end - FFirstBand, 0);
    FBands.assign(size_t(FBandCount), {});
    for (int32_t b = 0; b < FBandCount; ++b) {
        const int32_t top = (FFirstBand + b) * FBlockHeight;
        const int32_t bottom = top + FBlockHeight;
        double xMin = 0, xMax = 0;
        bool any = false;
        // The picture is convex and bounded, so the four edges' extents inside a band together
        // give the picture's whole x range there.
        for (int32_t e = 0; e < 4; ++e) {
            double x0, x1;
            if (!AffineEdgeInBand(c[e], c[(e + 1) % 4], top, bottom, x0, x1))
                continue;
            xMin = any ? std::min(xMin, x0) : x0;
            xMax = any ? std::max(xMax, x1) : x1;
            any = true;
        }
        xMin = std::max<double>(xMin, FClip.Left);
        xMax = std::min<double>(xMax, FClip.Right);
        if (!any || xMin >= xMax)
            continue;
        TMarkerLine& line = FBands[size_t(b)];
        // The range is widened to whole blocks. With width 8, x from 19.2 to 41 gives first block
        // 2 and end 6, hence four blocks.
        line.FirstBlock = int32_t(std::trunc(xMin * FInvBlockWidth));
        line.BlockCount = int32_t(std::ceil(xMax * FInvBlockWidth)) - line.FirstBlock;
        line.Blocks.reserve(size_t(line.BlockCount));
        const int32_t y0 = std::max(top, FClip.Top), y1 = std::min(bottom, FClip.Bottom);
        for (int32_t k = 0; k < line.BlockCount; ++k) {
            TBlockSpan s;
            const int32_t left = (line.FirstBlock + k) * FBlockWidth;
            s.X0 = std::max(left, FClip.Left);
            s.X1 = std::min(left + FBlockWidth, FClip.Right);
            s.Y0 = y0;
            s.Y1 = y1;
            if (s.X0 < s.X1 && s.Y0 < s.Y1) {
                // The pixel's centre is mapped back into the source, then moved by half a pixel so
                // that a whole sample coordinate means the centre of a source pixel. An unscaled
                // picture at the origin therefore samples exactly 0 for pixel 0.
                const TVec2F uv = PointToPlaneBasis(FFrame, {float(s.X0 + 0.5), float(s.Y0 + 0.5)});
                s.Sample = {uv.X - 0.5f, uv.Y - 0.5f};
                s.FixedSample = PointToFixed(s.Sample);
                s.Kind = abkBorder;
            }
            // Empty blocks are stored too, as abkSkip, so entry k stays block FirstBlock + k.
            line.Blocks.push_back(s);
        }
    }
}

// A block is inner when the samples of its four corner pixels are: the samples of a block are
// an affine function of the pixel, walked in exact integer steps, so its corners bound them all.
void TAffineDrawer::MarkInnerBlocks()
{
    for (TMarkerLine& line : FBands) {
        for (TBlockSpan& s : line.Blocks) {
            if (s.Kind != abkBorder)
                continue;
            const int64_t lastX = s.X1 - s.X0 - 1, lastY = s.Y1 - s.Y0 - 1;
            bool inner = true, opaque = !FInnerOpaqueRect.IsEmpty();
            for (int32_t corner = 0; corner < 4; ++corner) {
                // Bit 0 of the corner number picks the last column and bit 1 the last row.
                const int64_t i = corner & 1 ? lastX : 0, j = corner & 2 ? lastY : 0;
                const int64_t x = s.FixedSample.X + i * FPixelStep.X + j * FRowStep.X;
                const int64_t y = s.FixedSample.Y + i * FPixelStep.Y + j * FRowStep.Y;
                inner = inner && AffineSampleIn(x, y, FInnerRect);
                // Starts out false when the opaque rectangle is empty, so a block becomes
                // abkInnerOpaque only if Prepare has set that rectangle.
                opaque = opaque && AffineSampleIn(x, y, FInnerOpaqueRect);
            }
            if (inner)
                s.Kind = opaque ? abkInnerOpaque : abkInner;
        }
    }
}

// SetImage relies on this: the stored samples and block kinds were worked out for the previous
// source's size.
void TAffineDrawer::ResetPlacement()
{
    FReady = false;
    FBandCount = 0;
    FBands.clear();
}

void TAffineDrawer::Draw(TSysBitmap* target)
{
    if (!FReady)
        return;
    KOV_ASSERT_MSG(target && target->BytesPerPixel() == 3, "TAffineDrawer.Draw - target");
    KOV_ASSERT_MSG(target->Width() >= FClip.Right && target->Height() >= FClip.Bottom,
                   "TAffineDrawer.Draw - target smaller than the clip rectangle");
    for (const TMarkerLine& line : FBands) {
        for (const TBlockSpan& s : line.Blocks) {
            // Kinds 1 to 3 index the procedures as 0 to 2; abkSkip has no procedure and must not
            // reach the table.
            switch (s.Kind) {
            case abkSkip: break;
            case abkBorder:
            case abkInner:
            case abkInnerOpaque: FSpanProcs[s.Kind - 1](*this, s, target); break;
            default: KOV_ASSERT_MSG(false, "TAffineDrawer.Draw - block kind");
            }
        }
    }
}

void TImageDrawer::Dispose()
{
    // The pointer is cleared before the reference is released, so the drawer does not keep a
    // pointer to a bitmap that may be gone.
    if (FOwned)
        Free(std::exchange(FImage, nullptr));
    FImage = nullptr;
    TAffineDrawer::Dispose();
}

bool TImageDrawer::SetImage(TSysBitmap* bitmap, bool owned)
{
    KOV_ASSERT_MSG(bitmap && (bitmap->PixelFormat() == R8G8B8 ||
                              bitmap->PixelFormat() == A8R8G8B8),
                   "Unsupported PixelFormat");
    // The new reference is taken before the old one is released. If the same owned bitmap is set
    // again, releasing first could destroy it.
    if (owned)
        TRefObject::AddRef(bitmap);
    // FOwned still describes the old image here, so it may be overwritten only after this release.
    if (FOwned)
        Free(std::exchange(FImage, nullptr));
    FImage = bitmap;
    FOwned = owned;
    ResetPlacement();
    // Prepare reads the image and both sizes, so they have to be in place before it is called.
    FSourceWidth = bitmap->Width();
    FSourceHeight = bitmap->Height();
    return Prepare();
}

}  // namespace kov
