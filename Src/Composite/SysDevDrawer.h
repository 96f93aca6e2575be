// SysDevDrawer - the image-draw record and the CPU device drawer.
//
// TSysDevDrawer paints into a 24-bit bitmap ("R8G8B8" or "B8G8R8") that a subclass makes
// (CreateBuffer) and presents. Fills blend in 8-bit integer arithmetic; images are drawn at a
// position with the diagonal of their transform (no rotation), opacity in 1/256 steps. Main
// thread only.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxDevDrawer.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TDirectBitmap;
class TImage;
class TPixelFormat;

// How an image is placed: position, the two axes (pixels per image pixel), opacity.
struct TImageDrawParams {
    TPointF Position;
    TPointF AxisX{1, 0};
    TPointF AxisY{0, 1};
    uint8_t Kind = 0;  // 0 translation only, 1 axis-aligned scaling, 2 general
    TRef<TRefObject> Cached;  // the CPU drawer's scaled copy
    float Opacity = 1;        // 0..1
    int32_t Nearest = 0;      // draw without filtering
};

void InitImageDrawParams(TImageDrawParams& p);
void FreeImageDrawParams(TImageDrawParams& p);
void TranslateDrawParams(TImageDrawParams& p, float dx, float dy);
void InitDrawTransform(TImageDrawParams& p, TPointF axisX, TPointF axisY);
void ResetDrawTransform(TImageDrawParams& p);
// Integer bounds of a w x h image placed by p: floor on left and top, ceiling on the others.
TRect DrawParamsBounds(const TImageDrawParams& p, int32_t w, int32_t h);

// "R8G8B8" -> "A8R8G8B8", "B8G8R8" -> "A8B8G8R8"; others: assertion "Usupported Pixel Format".
TPixelFormat* WithAlphaFormat(TPixelFormat* f);

// The scaled copy of an image kept in the draw record.
class TSysImageTag : public TRefObject {
public:
    TImage* Source = nullptr;  // not owned: compared only
    TRef<TDirectBitmap> Scaled;
};

class TSysDevDrawer : public TDevDrawer {
public:
    void Dispose() override;
    // Remakes the bitmap (CreateBuffer) when origin or size changed; none below 1 x 1.
    void SetBounds(uintptr_t window, const TRect& r) override;
    // Opaque: filled; alpha 0: nothing; otherwise each channel p + alpha (c - p) div 256, in
    // the bitmap's own channel order.
    void FillRect(const TRect& r, TColor32 color) override;
    void DrawImage(TImage* image, const TRect& clip, TImageDrawParams& params) override;
    TDirectBitmap* Bitmap() const { return FBitmap.Get(); }

protected:
    // The bitmap painted into, "R8G8B8" or "B8G8R8".
    virtual TRef<TDirectBitmap> CreateBuffer(int32_t width, int32_t height) = 0;

private:
    TRef<TDirectBitmap> FBitmap;
};

}  // namespace kov
