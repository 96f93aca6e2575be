// ObjectsStartup - the start-up and finishing steps of the object model's modules.
#include "ObjectsStartup.h"
#include "qxCalcSplines.h"
#include "qxCalcUtils.h"

namespace kov {

namespace {

// The easing curve of modifiers joins the expression functions; the table goes at the end.
void InitCalcModule() { RegisterSplineGraph("QSplineGraph"); }

// In dependency order: a step may use the modules above it (and the lower libraries).
constexpr TModuleStep kObjectsSteps[] = {
    {"qxCalcUtils", &InitCalcModule, &FreeFunctionTable},
};

}  // namespace

std::span<const TModuleStep> ObjectsModuleSteps() { return kObjectsSteps; }

}  // namespace kov
