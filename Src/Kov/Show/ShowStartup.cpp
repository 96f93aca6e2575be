// ShowStartup - the start-up and finishing steps of the show library.
#include "ShowStartup.h"
#include "EngineRealParts.h"
#include "qxKovLoader2.h"
#include "qxKovSlideRandom.h"

namespace kov {

namespace {

constexpr TModuleStep kShowSteps[] = {
    {"qxKovSlideRandom", &InitSlideRandomModule, &FinishSlideRandomModule},
    {"qxKovLoader2", &InitShowColorsModule, &FinishShowColorsModule},
    {"EngineRealParts", &InitEngineRealPartsModule, &FinishEngineRealPartsModule},
};

}  // namespace

// In dependency order: a step may use the modules above it.
std::span<const TModuleStep> ShowModuleSteps() { return kShowSteps; }

}  // namespace kov
