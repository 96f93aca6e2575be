// ObjectsStartup - the start-up and finishing steps of the object library's modules.
#include "ObjectsStartup.h"
#include "qxCalcSplines.h"
#include "qxCalcUtils.h"
#include "qxKovObjectFilters.h"
#include "qxKovObjectProps.h"
#include "qxKovSlideHost.h"

namespace kov {

namespace {

// The easing curve of modifiers joins the expression functions; the table goes at the end.
void InitCalcModule() { RegisterSplineGraph("QSplineGraph"); }

// In dependency order: a step may use the modules above it.
constexpr TModuleStep kObjectsSteps[] = {
    {"qxCalcUtils", &InitCalcModule, &FreeFunctionTable},
    {"qxKovObjectFilters", &InitObjectFiltersModule, &FinishObjectFiltersModule},
    {"qxKovObjectProps", &InitObjectPropsModule, nullptr},
    {"qxKovSlideHost", &InitSlideHostModule, &FinishSlideHostModule},
};

}  // namespace

std::span<const TModuleStep> ObjectsModuleSteps() { return kObjectsSteps; }

}  // namespace kov
