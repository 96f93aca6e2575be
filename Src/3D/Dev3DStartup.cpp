// Dev3DStartup - the start-up and finishing steps of the 3D layer's modules.
#include "Dev3DStartup.h"
#include "Dev3DCore.h"
#include "GLWrapper.h"
#include "qxDev3DImageUtils.h"

namespace kov {

namespace {

// The abstract API first: the back end's step fills its hooks.
constexpr TModuleStep kDev3DSteps[] = {
    {"Dev3DCore", &InitDev3DCoreModule, &FinishDev3DCoreModule},
    {"GLWrapper", &InitGLWrapperModule, &FinishGLWrapperModule},
};

}  // namespace

std::span<const TModuleStep> Dev3DModuleSteps()
{
    return kDev3DSteps;
}

}  // namespace kov
