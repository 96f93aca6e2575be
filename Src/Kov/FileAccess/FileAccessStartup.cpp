// FileAccessStartup - the start-up and finishing steps of the file-access library's modules.
#include "FileAccessStartup.h"
#include "qxKovFileAccessor2.h"
#include "qxKovPathMacros.h"
#include "qxMissingFileText.h"
#include "qxVirtFileResSys.h"

namespace kov {

namespace {

// In dependency order: the macro table's lock guards the resource chain, and the default
// accessor expands through both; the placeholder's text body goes into the accessor's hook.
constexpr TModuleStep kFileAccessSteps[] = {
    {"qxKovPathMacros", &InitPathMacrosTable, &FinishPathMacrosTable},
    {"qxVirtFileResSys", &InitVirtFileResSysModule, &FinishVirtFileResSysModule},
    {"qxKovFileAccessor2", &InitFileAccessorModule, &FinishFileAccessorModule},
    {"qxMissingFileText", &InitMissingFileTextModule, &FinishMissingFileTextModule},
};

}  // namespace

std::span<const TModuleStep> FileAccessModuleSteps() { return kFileAccessSteps; }

}  // namespace kov
