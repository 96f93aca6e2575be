// PlayerStartup - the start-up steps of the player's own modules, in order.
#include "PlayerStartup.h"
#include "KovProjectConverter1.h"
#include "KovViewerStartup.h"
#include "qxKovViewerLocal.h"
#include "qxScreenSaverUtils.h"
#include "winLanguageNames.h"

namespace kov {

namespace {

constexpr TModuleStep kSteps[] = {
    {"winLanguageNames", &StartLanguageNames, nullptr},
    {"qxKovViewerLocal", &StartViewerLocal, &FinishViewerLocal},
    {"qxScreenSaverUtils", &StartScreenSaverModule, &FinishScreenSaverModule},
    {"KovViewerStartup", nullptr, &FinishFFmpegLoad},
    // Projects of older layouts open converted.
    {"KovProjectConverter1", &StartOldLayoutConverter, &FinishOldLayoutConverter},
};

}  // namespace

std::span<const TModuleStep> PlayerModuleSteps()
{
    return kSteps;
}

}  // namespace kov
