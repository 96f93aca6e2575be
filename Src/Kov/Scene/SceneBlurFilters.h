// SceneBlurFilters - the blur filters the scene drawer runs on offscreen targets: the round
// blur (half resolution, a 7-tap kernel at doubling spacing), the directional and bokeh blur,
// and the normal-map enlargement that grows an item by repeating its edge pixels.
//
// Every filter draws the item held by a source target into the screen's current target through
// the caller's view, using work targets of its own pools, and leaves the render-target stack and
// the bound pixel shader (none) as it found them. Bounds and frame rectangles given to Setup are
// pixels of the caller's target, like the view's pixel rectangle; the source texture holds the
// item from the view's pixel origin on. Used on the drawer's thread, inside its frame.
// Without shaders (no renderer when Prepare ran) a filter draws the source back unblurred.
#pragma once
#include "DrawItems.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class T3DScreen;
class TRenderTargetTexture;
class TRenderTargetManager;
class TShader;

// What the last Setup call brought (kept for the drawer's tests and diagnostics).
struct TBlurSetup {
    float Radius = 0;
    TRect Bounds;
    TRectF Frame;
    int32_t Kind = 0;  // direction blur: 0, 2, 3, 4
    double Bokeh = 0, Dir = 0;
    bool ExtendEdges = false;
    bool FrameView = false;
};

// The passes of the round blur for a radius R (already halved): below 1 a cross-fade from the
// sharp item (MixT 0) to its half-resolution copy (MixT 1); from 1 on, FullPasses pairs of full
// strength at spacings 1, 2, 4, ... and a last pair of strength LastStrength at LastSpacing.
// A radius that is not a number, or below the mix's start, gives the sharp item; huge radii are
// capped at spacings no work target can use.
struct TBlurPassPlan {
    bool Mix = false;
    double MixT = 0;
    int32_t FullPasses = 0;
    double LastStrength = 0;
    int32_t LastSpacing = 1;
};
TBlurPassPlan PlanBlurPasses(double radius);

// The weights of one 7-tap pass of strength s: outer, second, inner, centre.
void BlurKernelWeights(double s, float weights[4]);

namespace Dev3DFilters2 {

class TCommonFilter : public TRefObject {
public:
    // screen must outlive the filter.
    explicit TCommonFilter(T3DScreen* screen) : Screen(screen) {}
    void Dispose() override;
    // Once a frame, before any pass: re-reads the target size and sizes the pools.
    virtual void Prepare();
    // Draws source (a premultiplied target holding the item at the pixels of view) into the
    // current target at view's pixel origin, filtered by the last setup.
    virtual void Apply(TRenderTargetTexture* source, const TDrawView& view) = 0;

    TBlurSetup LastSetup;
    int32_t SetupCount = 0, ApplyCount = 0, PrepareCount = 0;

protected:
    // The unfiltered draw-back when the filter cannot run.
    void DrawPlain(TRenderTargetTexture* source, const TDrawView& view);
    bool CanRun(TRenderTargetTexture* source) const;

    T3DScreen* Screen = nullptr;
    TRenderTargetManager* Targets = nullptr;  // owned
    TRect Rect;
};

class TBlurFilter : public TCommonFilter {
public:
    using TCommonFilter::TCommonFilter;
    void Dispose() override;
    void Prepare() override;
    void Setup(float radius, const TRect& bounds, const TRectF& frame, bool extendEdges,
               bool frameView);
    void Apply(TRenderTargetTexture* source, const TDrawView& view) override;

private:
    TRenderTargetManager* HalfTargets = nullptr;  // owned
    TShader *ShaderH = nullptr, *ShaderV = nullptr, *ShaderMix = nullptr;  // owned
    TRect SourceRect;
    TRectF FrameRect;
    double Radius = 0;
    bool ExtendEdges = false, FrameView = false;
};

class TDirectionBlurFilter : public TCommonFilter {
public:
    using TCommonFilter::TCommonFilter;
    void Dispose() override;
    void Prepare() override;
    void Setup(float radius, const TRect& bounds, const TRectF& frame, int32_t kind,
               double bokeh, double dir, bool extendEdges, bool frameView);
    void Apply(TRenderTargetTexture* source, const TDrawView& view) override;

private:
    enum { shBox, shMix, shBinV, shBinH, shAvgMax, shAvgMax2, shAvgMax2Dual, shCount };
    TShader* Shaders[shCount] = {};  // owned
    TRect SourceRect;
    TRectF FrameRect;
    double Radius = 0, Bokeh = 0, Angle = 0;
    int32_t Kind = 0;
    bool ExtendEdges = false, FrameView = false;
};

class TNormalMapEnlargeFilter : public TCommonFilter {
public:
    using TCommonFilter::TCommonFilter;
    void Setup(float amount, const TRect& viewport, const TRectF& frame);
    void Apply(TRenderTargetTexture* source, const TDrawView& view) override;

private:
    TRect SourceRect;
    TRectF FrameRect;
    double Radius = 0;
};

}  // namespace Dev3DFilters2

using Dev3DFilters2::TBlurFilter;
using Dev3DFilters2::TDirectionBlurFilter;
using Dev3DFilters2::TNormalMapEnlargeFilter;

}  // namespace kov
