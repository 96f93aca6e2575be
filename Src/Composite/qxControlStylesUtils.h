// qxControlStylesUtils - generated control-state images: box generators and the shared views
// of their images.
//
// Each visual state of a style item owns a generator that paints its box (background, frame,
// rounded corners) at any size at the state's scale. Views are shared: every control showing
// one state at one size holds the same view, painted once when first needed. The generator's
// buckets do not keep views alive; a view leaves them when its last reference goes. Main thread
// only.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qyTypes.h"

namespace kov {

class TDirectBitmap;
class TDrawSurface;
class TImage;
class TStageGenerator;

class TStageView : public TRefObject {
public:
    void Dispose() override;
    TImage* GetImage();  // rendered on the first call; nil when the generator gives none
    // Inside Rect, and (unless RectHitTest) on a pixel whose alpha is above 127.
    bool HitTest(int32_t x, int32_t y);
    void Draw(TDrawSurface* surface, int32_t x, int32_t y, const TRect& source);

    TStageGenerator* Generator = nullptr;  // not counted; nil once it went
    TStageView* NextInBucket = nullptr;
    int32_t Width = 0, Height = 0;
    TRect Rect;
    bool RectHitTest = false;

private:
    TRef<TImage> FImage;
    bool FRendered = false;
};

class TStageGenerator : public TRefObject {
public:
    explicit TStageGenerator(float scale) : Scale(scale) {}
    void Dispose() override;  // orphans the views still alive
    // A live view of that size (one more reference), or a new one: the caller holds one.
    TRef<TStageView> GetView(int32_t width, int32_t height);
    bool RemoveView(TStageView* view);
    virtual TRef<TStageView> CreateView(int32_t width, int32_t height);
    virtual TRef<TImage> Render(int32_t width, int32_t height) = 0;

    float Scale = 1;

private:
    TStageView* FBuckets[64] = {};
};

class TBoxGenerator : public TStageGenerator {
public:
    TBoxGenerator(float scale, TColor32 fone, TColor32 frameColor, float frameWidth,
                  float round);
    TRef<TStageView> CreateView(int32_t width, int32_t height) override;
    // Nil when both colours are transparent; a pixel-exact box for whole frames without
    // rounding, else an antialiased one.
    TRef<TImage> Render(int32_t width, int32_t height) override;

    TColor32 Fone, FrameColor;
    float FrameWidth, Round;
};

// "A8r8g8b8" with alpha, else "R8G8B8".
TRef<TDirectBitmap> CreateBoxBitmap(int32_t width, int32_t height, bool withAlpha);
// Blends the colour over r (premultiplied arithmetic; "R8G8B8" and "A8r8g8b8" only).
void BlendRect(TDirectBitmap* bitmap, const TRect& r, TColor32 color);
// Four non-overlapping bands: top, left, right, bottom.
void BlendFrameEdges(TDirectBitmap* bitmap, const TRect& r, int32_t tx, int32_t ty,
                     TColor32 color);

}  // namespace kov
