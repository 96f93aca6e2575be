// ShellStartup - the start-up and finishing steps of the authoring program's shell.
#include "ShellStartup.h"
#include "KovImportSettingsFrame.h"
#include "KovWaveCacheHolder.h"

namespace kov {

namespace {

void FinishShell()
{
    ReleaseSharedWaveCache(false);
    FreeKovImportSettingsDialog();
}

constexpr TModuleStep kShellSteps[] = {
    {"Shell", nullptr, &FinishShell},
};

}  // namespace

std::span<const TModuleStep> ShellModuleSteps() { return kShellSteps; }

}  // namespace kov
