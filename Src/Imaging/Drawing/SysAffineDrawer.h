// SysAffineDrawer - the block-wise affine image drawer: placement, block classification and the
// drawing loop, and the 16.16 fixed-point conversions of the affine drawing code.
//
// A picture placed by an origin and two axis vectors (rotation, scale, shear) is drawn into a
// 24-bit bitmap block by block (8 x 8 pixels in every use). Each block is classified once per
// placement: outside the picture (skipped), touching its border (bounds-tested sampling), or
// wholly inside the region where every sample has its four bilinear neighbours, where the
// sampling loop runs without any test. Samples step in 16.16 fixed point; no floating point per
// pixel. TImageDrawer adds the source bitmap; the sampling loops come from the subclass
// (TBilinearDrawer, SysBilinearDrawer). A drawer belongs to one thread at a time.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TSysBitmap;

// A 16.16 fixed-point pair.
struct TFixedPoint {
    int32_t X = 0, Y = 0;
};

// round(65536 x x - 0.5) in single precision, ties to even; values beyond the 32-bit range are
// cut to it.
int32_t FloatToFixed(float x);
TFixedPoint PointToFixed(TPointF p);
float FixedToFloat(int32_t v);

// Block kinds.
enum : int32_t {
    abkSkip = 0,         // nothing to draw
    abkBorder = 1,       // bounds-tested sampling
    abkInner = 2,        // every sample has its four neighbours
    abkInnerOpaque = 3,  // inner, and the source is drawn opaque
};

// One block of a band: its destination pixels (x1, y1 exclusive, clipped), the sample point of
// pixel (x0, y0) and its kind.
struct TBlockSpan {
    int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    TPointF Sample;
    TFixedPoint FixedSample;
    int32_t Kind = abkSkip;
};

// One band of block-height destination rows: the blocks from FirstBlock on.
struct TMarkerLine {
    int32_t FirstBlock = 0;
    int32_t BlockCount = 0;
    std::vector<TBlockSpan> Blocks;
};

class TAffineDrawer : public TRefObject {
public:
    // Blocks of blockWidth x blockHeight destination pixels (both at least 1: assertion).
    TAffineDrawer(int32_t blockWidth, int32_t blockHeight);

    // 0 .. 255; takes effect at the next SetTransform or SetImage.
    int32_t Opacity = 255;

    // Places the picture: source point (s, t) goes to origin + s x axisX + t x axisY, source
    // pixel (i, j) covering [i, i + 1) x [j, j + 1); only destination pixels inside clip (left
    // and top not negative: assertion) are drawn. Ready() tells whether anything will be drawn:
    // false for parallel axes or a picture missing the clip.
    void SetTransform(const TRect& clip, TPointF origin, TVec2F axisX, TVec2F axisY);
    bool Ready() const { return FReady; }
    // The clip cut to the placed picture's bounding box (valid when Ready).
    const TRect& ClipRect() const { return FClip; }
    const std::vector<TMarkerLine>& Bands() const { return FBands; }

    // Draws every block into target, which must have 3 bytes per pixel and reach the clip
    // rectangle's right and bottom (assertions). Nothing unless Ready.
    virtual void Draw(TSysBitmap* target);

    // The per-pixel and per-row sample steps (16.16) of the current placement.
    TFixedPoint PixelStep() const { return FPixelStep; }
    TFixedPoint RowStep() const { return FRowStep; }
    int32_t SourceWidth() const { return FSourceWidth; }
    int32_t SourceHeight() const { return FSourceHeight; }

protected:
    // Sets the source and inner rectangles and the span procedures; false when the picture
    // cannot be drawn.
    virtual bool Prepare() = 0;
    // Forgets the placement: nothing is drawn until the next SetTransform.
    void ResetPlacement();

    // Draws one block of a kind into the target.
    using TSpanProc = void (*)(const TAffineDrawer& drawer, const TBlockSpan& span,
                               TSysBitmap* target);

    int32_t FSourceWidth = 0, FSourceHeight = 0;
    TRect FSourceRect;       // the picture's extent in source pixels
    TRect FInnerRect;        // sample region with all four bilinear neighbours
    TRect FInnerOpaqueRect;  // the part of it drawn opaque (empty: none)
    TSpanProc FSpanProcs[3] = {nullptr, nullptr, nullptr};  // kinds 1, 2, 3
    int32_t FBandCount = 0;

private:
    void MakeBands();
    void MarkInnerBlocks();

    TPlaneBasis FFrame;
    int32_t FBlockWidth = 0, FBlockHeight = 0;
    double FInvBlockWidth = 0;
    TRect FClip;
    int32_t FFirstBand = 0;
    std::vector<TMarkerLine> FBands;
    bool FReady = false;
    TFixedPoint FPixelStep, FRowStep;
    TRect FBoundingBox;
};

// An affine drawer of a source bitmap.
class TImageDrawer : public TAffineDrawer {
public:
    using TAffineDrawer::TAffineDrawer;
    void Dispose() override;

    // Takes the source: R8G8B8 or A8R8G8B8 (assertion "Unsupported PixelFormat"). owned: the
    // drawer holds a reference of its own; otherwise the bitmap must outlive the drawer's use.
    // The placement must be set again afterwards; answers Prepare's result.
    virtual bool SetImage(TSysBitmap* bitmap, bool owned);
    TSysBitmap* Image() const { return FImage; }

private:
    TSysBitmap* FImage = nullptr;
    bool FOwned = false;
};

}  // namespace kov
