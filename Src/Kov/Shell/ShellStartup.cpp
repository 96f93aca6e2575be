// ShellStartup - the start-up and finishing steps of the authoring program's shell.
#include "ShellStartup.h"
#include "KovLanguageList.h"
#include "KovWaveCacheHolder.h"
#include "ProgramTypes.h"

namespace kov {

namespace {

void InitShellHooks()
{
    // A new user's interface language follows the system's locale.
    DetectUiLanguageHook = [] { return DefaultUILanguage(); };
}

void FinishShellHooks()
{
    ReleaseSharedWaveCache(false);
    DetectUiLanguageHook = nullptr;
}

constexpr TModuleStep kShellSteps[] = {
    {"ShellHooks", &InitShellHooks, &FinishShellHooks},
};

}  // namespace

std::span<const TModuleStep> ShellModuleSteps() { return kShellSteps; }

}  // namespace kov
