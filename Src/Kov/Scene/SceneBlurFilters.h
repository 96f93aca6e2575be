// SceneBlurFilters - the blur filters the scene drawer runs on offscreen targets: the round
// blur, the directional and bokeh blur, and the normal-map enlargement.
//
// For now these only record what the drawer asks of them and draw the target back unblurred,
// so that a blurred item still shows; the shader passes take their place behind the same
// calls. Used on the drawer's thread.
#pragma once
#include "DrawItems.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class T3DScreen;
class TRenderTargetTexture;

// What a Setup call brought.
struct TBlurSetup {
    float Radius = 0;
    TRect Bounds;
    TRectF Frame;
    int32_t Kind = 0;  // direction blur: 0, 2, 3, 4
    double Bokeh = 0, Dir = 0;
    bool ExtendEdges = false;
    bool FrameView = false;
};

class TSceneBlurFilter : public TRefObject {
public:
    // screen must outlive the filter.
    explicit TSceneBlurFilter(T3DScreen* screen) : FScreen(screen) {}
    // Once a frame, before any pass.
    virtual void Prepare();
    // Draws source (a premultiplied target holding the content at the pixels of view) into the
    // current target at view's pixel origin, filtered by the last setup.
    virtual void Apply(TRenderTargetTexture* source, const TDrawView& view);

    TBlurSetup LastSetup;
    int32_t SetupCount = 0, ApplyCount = 0, PrepareCount = 0;

protected:
    T3DScreen* FScreen = nullptr;
};

class TBlurFilter : public TSceneBlurFilter {
public:
    using TSceneBlurFilter::TSceneBlurFilter;
    void Setup(float radius, const TRect& bounds, const TRectF& frame, bool extendEdges,
               bool frameView);
};

class TDirectionBlurFilter : public TSceneBlurFilter {
public:
    using TSceneBlurFilter::TSceneBlurFilter;
    void Setup(float radius, const TRect& bounds, const TRectF& frame, int32_t kind,
               double bokeh, double dir, bool extendEdges, bool frameView);
};

class TNormalMapEnlargeFilter : public TSceneBlurFilter {
public:
    using TSceneBlurFilter::TSceneBlurFilter;
    void Setup(float amount, const TRect& viewport, const TRectF& frame);
};

}  // namespace kov
