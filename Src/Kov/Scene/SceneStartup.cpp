// SceneStartup - the start-up and finishing steps of the scene library's modules.
#include "SceneStartup.h"
#include "ButtonGenerator2.h"
#include "ColorGradeGenerator.h"
#include "KovVideoClips.h"
#include "MaskGenerator.h"
#include "ProxyConfig.h"
#include "ShadowGenerator2.h"
#include "qxKovSlideHost.h"

namespace kov {

namespace {

const char16_t kShadowPrefix[] = u"Shadow: ";
const char16_t kPresetMaskPrefix[] = u"PresetedMask:";

TRef<TImage> GenerateShadow(TKovSlideHost& host, const UnicodeString& name)
{
    return ShadowGenerator2::MakeShadowImageByName(name, host.Accessor.Get());
}

TRef<TImage> GeneratePresetMask(TKovSlideHost&, const UnicodeString& name)
{
    return New<TMaskGenerator>()->Generate(ParsePresetMaskName(name));
}

// Slides ask for shadows and preset masks by name; the slide host finds them by prefix.
void InitSlideGenerators()
{
    RegisterImageGenerator(kShadowPrefix, &GenerateShadow);
    RegisterImageGenerator(kPresetMaskPrefix, &GeneratePresetMask);
}

void FinishSlideGenerators()
{
    UnregisterImageGenerator(kShadowPrefix);
    UnregisterImageGenerator(kPresetMaskPrefix);
}

// The colour-space tables go before the imaging library's profiles and pixel formats do.
constexpr TModuleStep kSceneSteps[] = {
    {"ColorGradeGenerator", nullptr, &FinishColorGradeGenerator},
    // The text library's shadow hooks: its pictures' shadows are made here.
    {"ShadowGenerator2", &InitShadowServices, &FinishShadowServices},
    // The theme pictures of buttons, cached for the run.
    {"ButtonGenerator2", &InitButtonGenerator, &FinishButtonGenerator},
    {"SlideGenerators", &InitSlideGenerators, &FinishSlideGenerators},
    {"ProxyConfig", &InitProxyConfig, &FinishProxyConfig},
    // Video objects play their clips through the scene's frame extractors.
    {"KovVideoClips", &InitVideoClipsModule, &FinishVideoClipsModule},
};

}  // namespace

std::span<const TModuleStep> SceneModuleSteps() { return kSceneSteps; }

}  // namespace kov
