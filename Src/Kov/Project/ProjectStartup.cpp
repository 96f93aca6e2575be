// ProjectStartup - the start-up and finishing steps of the project library.
#include "ProjectStartup.h"
#include "qxKovProjectHooks.h"

namespace kov {

namespace {

// In dependency order: a step may use the modules above it.
constexpr TModuleStep kProjectSteps[] = {
    {"qxKovProjectHooks", &InitProjectHooksModule, &FinishProjectHooksModule},
};

}  // namespace

std::span<const TModuleStep> ProjectModuleSteps() { return kProjectSteps; }

}  // namespace kov
