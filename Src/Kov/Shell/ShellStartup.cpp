// ShellStartup - the start-up and finishing steps of the authoring program's shell.
#include "ShellStartup.h"
#include "KovImportSettingsFrame.h"
#include "KovLanguageList.h"
#include "KovSettingsImport.h"
#include "KovWaveCacheHolder.h"
#include "ProgramTypes.h"

namespace kov {

namespace {

void InitShellHooks()
{
    // A new user's interface language follows the system's locale.
    DetectUiLanguageHook = [] { return DefaultUILanguage(); };
    ShowImportSettingsDialog = [](const std::vector<UnicodeString>& candidates,
                                  std::function<void(const UnicodeString&)> completion) {
        ShowKovImportSettingsDialog(candidates, std::move(completion));
    };
}

void FinishShellHooks()
{
    ReleaseSharedWaveCache(false);
    ShowImportSettingsDialog = nullptr;
    FreeKovImportSettingsDialog();
    DetectUiLanguageHook = nullptr;
}

constexpr TModuleStep kShellSteps[] = {
    {"ShellHooks", &InitShellHooks, &FinishShellHooks},
};

}  // namespace

std::span<const TModuleStep> ShellModuleSteps() { return kShellSteps; }

}  // namespace kov
