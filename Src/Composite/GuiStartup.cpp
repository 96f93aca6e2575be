// GuiStartup - the start-up and finishing steps of the GUI framework core's modules.
#include "GuiStartup.h"
#include "ControlsStartup.h"
#include "SDLApplication.h"
#include "SDLDesktops.h"
#include "SDLDrawSurface.h"
#include "SDLForms.h"
#include "SDLMouseCursor.h"
#include "qxControlStyles.h"
#include "qxDrawFormServices.h"
#include "qxDrawMenuServices.h"
#include "qxDrawMenus.h"
#include "qxMenuServices.h"
#include "qxSimpleTabControlTheme.h"
#include "qxStdFrameControls.h"

namespace kov {

namespace {

// In dependency order: a step may use the modules above it; they finish in reverse.
constexpr TModuleStep kGuiSteps[] = {
    {"SDLMouseCursor", &InitMouseCursorModule, &FinishMouseCursorModule},
    {"SDLApplication", &InitSDLApplicationModule, &FinishSDLApplicationModule},
    {"SDLForms", &InitSDLFormsModule, &FinishSDLFormsModule},
    {"qxDrawForm", &InitDrawFormModule, &FinishDrawFormModule},
    {"qxControlStyles", &InitControlStylesModule, &FinishControlStylesModule},
    {"SDLDesktops", &InitDesktopsModule, &FinishDesktopsModule},
    {"qxDrawFormServices", &InitDrawFormServicesModule, &FinishDrawFormServicesModule},
    {"qxMenuServices", &InitMenuServicesModule, &FinishMenuServicesModule},
    {"qxDrawMenus", &InitDrawMenusModule, &FinishDrawMenusModule},
    {"qxDrawMenuServices", &InitDrawMenuServicesModule, &FinishDrawMenuServicesModule},
    {"qxStdFrameControls", &InitStdFrameControlsModule, &FinishStdFrameControlsModule},
    {"qxStyledControls", &InitStyledControlsModule, &FinishStyledControlsFactories},
    {"qxSimpleTabControlTheme", &InitSimpleTabControlThemeModule,
     &FinishSimpleTabControlThemeModule},
    {"qxThemedTabControl", &InitThemedTabControlModule, &FinishThemedTabControlModule},
};

}  // namespace

std::span<const TModuleStep> GuiModuleSteps()
{
    return kGuiSteps;
}

}  // namespace kov
