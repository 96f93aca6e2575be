// SceneStartup - the start-up and finishing steps of the scene library's modules.
#include "SceneStartup.h"
#include "ColorGradeGenerator.h"
#include "ProxyConfig.h"

namespace kov {

namespace {

// The colour-space tables go before the imaging library's profiles and pixel formats do.
constexpr TModuleStep kSceneSteps[] = {
    {"ColorGradeGenerator", nullptr, &FinishColorGradeGenerator},
    {"ProxyConfig", &InitProxyConfig, &FinishProxyConfig},
};

}  // namespace

std::span<const TModuleStep> SceneModuleSteps() { return kSceneSteps; }

}  // namespace kov
