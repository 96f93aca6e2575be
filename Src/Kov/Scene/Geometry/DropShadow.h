// DropShadow - soft drop shadows of images and the separable resampler that blurs them.
//
// The blur is cheap whatever its size: the alpha mask is shrunk by the blur radius with a
// B-spline filter and enlarged again with the same filter, a contour curve reshaping the
// fall-off on the way back. The generated-shadow producer and the drop-shadow dialog use it.
// No lock: an object is used by one thread at a time; the images and bitmaps it returns
// belong to the caller.
#pragma once
#include "CurvesData.h"
#include "SysObj.h"
#include "qxColors.h"
#include <cstdint>
#include <functional>
#include <span>

namespace kov {

class TBitmap;
class TDirectBitmap;
class TImage;

// Called after each step of long work; setting stop ends the stage in hand.
using TShadowProgress = std::function<void(TRefObject* sender, bool& stop)>;

// A resampling kernel: the weight at distance x (in source pixels), single precision.
using TResampleFilter = float (*)(float x);
struct TResampleFilterInfo {
    const char* Name;  // "Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"
    TResampleFilter Filter;
    float Support;     // the kernel is 0 beyond this distance
};
// The classic kernels, in the order above.
std::span<const TResampleFilterInfo> ResampleFilters();
// The kernel of that name (exact spelling), or null.
const TResampleFilterInfo* FindResampleFilter(const char* name);

// Fills the A8 bitmap dst from the A8 bitmap src scaled by scale (dst to src, the same in both
// directions; must be finite and above 0), in a horizontal pass into 16-bit levels and a
// vertical pass into dst. lut, when not empty, holds 4096 output levels indexed by the
// 12-bit level of each result. Other formats fail the assertion; a source below 2 x 2 pixels
// fails it with "Source bitmap too small". A stopped stage leaves dst with what was written.
void Resample(const TBitmap& src, TDirectBitmap& dst, TResampleFilter filter, float support,
              double scale, TRefObject* sender, std::span<const uint8_t> lut,
              const TShadowProgress& progress);

// The softened alpha mask of a bitmap.
class TDropShadow : public TRefObject {
public:
    explicit TDropShadow(const TShadowProgress& progress);
    void Dispose() override;

    // Radius = size + 1.
    void SetSize(double size) { FRadius = size + 1; }
    double GetSize() const { return FRadius - 1; }
    double Radius() const { return FRadius; }
    // The margin the mask has on every side of the source for the present radius (a radius
    // not above 0 counts as 1); -1 when it is not finite or too large for any bitmap.
    int32_t Margin() const;

    // Computes Mask (and Small) from an A8 or A8R8G8B8 source (other formats fail the
    // assertion). False, with Mask and Small empty, when the radius is not finite or the
    // canvas (the source plus the margin on every side) or the shrunken mask would pass the
    // bitmap limits.
    bool Build(const TBitmap& source);

    TCurvesData Curve;  // the contour; preset 0 ("Linear") means none
    // The result: the canvas-sized mask, its content offset by Margin() from the source.
    // Owned; replaced by every Build.
    TDirectBitmap* Mask() const { return FMask.Get(); }
    TDirectBitmap* Small() const { return FSmall.Get(); }

private:
    TShadowProgress FProgress;
    double FRadius = 3;
    TRef<TDirectBitmap> FSmall;
    TRef<TDirectBitmap> FMask;
};

// Makes coloured shadow images.
class TShadowProducer : public TRefObject {
public:
    explicit TShadowProducer(const TShadowProgress& progress);
    void Dispose() override;

    TCurvesData& GetCurve() { return FDropShadow->Curve; }
    TDropShadow& DropShadow() { return *FDropShadow; }

    TColor32 Colour = 0xFF000000;
    double Size = 2;

    // A new A8R8G8B8 image named like source, Margin() larger on every side, holding Colour
    // with the mask's alpha. Empty when there is no mask for these sizes (see Build). A
    // source without alpha casts the shadow of its whole rectangle.
    TRef<TImage> Produce(const TImage& source);

private:
    TShadowProgress FProgress;
    TRef<TDropShadow> FDropShadow;
};

// The drop-shadow dialog's holder of a drop shadow made with its progress callback.
class TDropShadowWrapper : public TRefObject {
public:
    explicit TDropShadowWrapper(const TShadowProgress& progress);
    void Dispose() override;
    TDropShadow& DropShadow() { return *FDropShadow; }

private:
    TRef<TDropShadow> FDropShadow;
};

}  // namespace kov
