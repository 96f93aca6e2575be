// SceneBlurFilters - the recording blur filters.
#include "SceneBlurFilters.h"
#include "Dev3DRTPool.h"
#include "SceneView.h"

namespace kov {

void TSceneBlurFilter::Prepare()
{
    ++PrepareCount;
}

void TSceneBlurFilter::Apply(TRenderTargetTexture* source, const TDrawView& view)
{
    ++ApplyCount;
    if (!source || !FScreen || !FScreen->IsActive())
        return;
    const TDrawView at = PixelOriginView(view, source->Size());
    FScreen->SetView(ScreenViewOf(at));
    DrawTargetQuad(FScreen, source, 0xFFFFFFFF);
}

void TBlurFilter::Setup(float radius, const TRect& bounds, const TRectF& frame, bool extendEdges,
                        bool frameView)
{
    ++SetupCount;
    LastSetup = {radius, bounds, frame, 0, 0, 0, extendEdges, frameView};
}

void TDirectionBlurFilter::Setup(float radius, const TRect& bounds, const TRectF& frame,
                                 int32_t kind, double bokeh, double dir, bool extendEdges,
                                 bool frameView)
{
    ++SetupCount;
    LastSetup = {radius, bounds, frame, kind, bokeh, dir, extendEdges, frameView};
}

void TNormalMapEnlargeFilter::Setup(float amount, const TRect& viewport, const TRectF& frame)
{
    ++SetupCount;
    LastSetup = {amount, viewport, frame, 0, 0, 0, false, false};
}

}  // namespace kov
