// PlatformStartup - the start-up and finishing steps of the platform layer's modules.
#include "PlatformStartup.h"
#include "GLContext.h"
#include "LibraryLog.h"
#include "SDLClipbrd.h"
#include "SDLVideo.h"
#include "qyScreen.h"
#include "winHooks.h"
#include "winWndAPI.h"
#include "winWndUtils.h"

namespace kov {

namespace {

// In dependency order: a step may use the modules above it; they finish in reverse.
constexpr TModuleStep kPlatformSteps[] = {
    // First: the window system's and the sound's libraries talk from their first use on.
    {"LibraryLog", &InitLibraryLogModule, &FinishLibraryLogModule},
    {"SDLVideo", nullptr, &FinishSDLVideo},
    {"SDLClipbrd", &InitSDLClipbrdModule, &FinishSDLClipbrdModule},
    {"winWndAPI", &InitWndAPIModule, &FinishWndAPIModule},
    {"winWndUtils", nullptr, &FinishWndUtilsModule},
    {"winHooks", &InitHooksModule, &FinishHooksModule},
    {"qyScreen", nullptr, &FinishScreenModule},
    {"GLContext", nullptr, &FinishGLContextModule},
};

}  // namespace

std::span<const TModuleStep> PlatformModuleSteps()
{
    return kPlatformSteps;
}

}  // namespace kov
