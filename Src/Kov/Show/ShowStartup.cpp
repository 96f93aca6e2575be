// ShowStartup - the start-up and finishing steps of the show library.
#include "ShowStartup.h"
#include "EngineRealParts.h"
#include "KovViewPort.h"
#include "NavBar2.h"
#include "VideoNavBar.h"
#include "qxKovLoader2.h"
#include "qxKovSlideRandom.h"

namespace kov {

namespace {

constexpr TModuleStep kShowSteps[] = {
    {"qxKovSlideRandom", &InitSlideRandomModule, &FinishSlideRandomModule},
    {"NavBar2", &InitNavBarModule, &FinishNavBarModule},
    {"VideoNavBar", &InitVideoNavBarModule, &FinishVideoNavBarModule},
    {"KovViewPort", &InitViewPortModule, &FinishViewPortModule},
    {"qxKovLoader2", &InitShowColorsModule, &FinishShowColorsModule},
    {"EngineRealParts", &InitEngineRealPartsModule, &FinishEngineRealPartsModule},
};

}  // namespace

// In dependency order: a step may use the modules above it.
std::span<const TModuleStep> ShowModuleSteps() { return kShowSteps; }

}  // namespace kov
