// TransitionsStartup - the start-up and finishing steps of the transition catalogue library.
#include "TransitionsStartup.h"
#include "qxKovUserEffects.h"

namespace kov {

namespace {

// In dependency order: a step may use the modules above it.
constexpr TModuleStep kTransitionsSteps[] = {
    {"qxKovUserEffects", &InitUserEffectsModule, &FinishUserEffectsModule},
};

}  // namespace

std::span<const TModuleStep> TransitionsModuleSteps() { return kTransitionsSteps; }

}  // namespace kov
