// StylesStartup - the start-up and finishing steps of the styles library.
#include "StylesStartup.h"
#include "qxKOVStyleStorage.h"
#include "qxXMLTemplates.h"

namespace kov {

namespace {

// The default style goes with the program.
void FinishDefaultStyle() { SetDefaultStyle(nullptr); }

constexpr TModuleStep kStylesSteps[] = {
    {"DefaultStyle", nullptr, &FinishDefaultStyle},
};

}  // namespace

std::span<const TModuleStep> StylesModuleSteps() { return kStylesSteps; }

}  // namespace kov
