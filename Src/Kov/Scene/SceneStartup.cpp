// SceneStartup - the start-up and finishing steps of the scene library's modules.
#include "SceneStartup.h"
#include "ButtonGenerator2.h"
#include "ColorGradeGenerator.h"
#include "ShadowGenerator2.h"

namespace kov {

namespace {

// The colour-space tables go before the imaging library's profiles and pixel formats do.
constexpr TModuleStep kSceneSteps[] = {
    {"ColorGradeGenerator", nullptr, &FinishColorGradeGenerator},
    // The text library's shadow hooks: its pictures' shadows are made here.
    {"ShadowGenerator2", &InitShadowServices, &FinishShadowServices},
    // The theme pictures of buttons, cached for the run.
    {"ButtonGenerator2", &InitButtonGenerator, &FinishButtonGenerator},
};

}  // namespace

std::span<const TModuleStep> SceneModuleSteps() { return kSceneSteps; }

}  // namespace kov
