// ObjectsStartup - the start-up and finishing steps of the object library's modules.
#include "ObjectsStartup.h"
#include "qxKovObjectFilters.h"
#include "qxKovObjectProps.h"

namespace kov {

namespace {

// In dependency order: a step may use the modules above it.
constexpr TModuleStep kObjectsSteps[] = {
    {"qxKovObjectFilters", &InitObjectFiltersModule, &FinishObjectFiltersModule},
    {"qxKovObjectProps", &InitObjectPropsModule, nullptr},
};

}  // namespace

std::span<const TModuleStep> ObjectsModuleSteps()
{
    return kObjectsSteps;
}

}  // namespace kov
