// GuiStartup - the start-up and finishing steps of the GUI framework core's modules.
#include "GuiStartup.h"
#include "ControlsStartup.h"
#include "DrawBackEnd.h"
#include "SDLApplication.h"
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
#include "qxIconUtils.h"
#include "qyScreen.h"
#include "qyThreads2.h"
#include <atomic>

namespace kov {

namespace {

// Points become pixels at the screen's own resolution, the one the forms scale their controls
// by: text and icons keep their size against the controls on a screen that is not 96 dpi. The
// first form asks the screen on the main thread; text drawn on workers later reads the copy.
std::atomic<int32_t> GScreenPixelsPerInch{0};
// Between the GUI core's start and its end: before, there is no screen to ask.
std::atomic<bool> GScreenStarted{false};

}  // namespace

int32_t ScreenPixelsPerInch()
{
    if (!GScreenStarted.load(std::memory_order_acquire))
        return 96;
    int32_t ppi = GScreenPixelsPerInch.load(std::memory_order_acquire);
    if (ppi <= 0) {
        // Only the main thread asks the display (a worker that calls the video layer leaves
        // thread data behind it); a worker that comes first measures at 96 until it has.
        if (!IsMainThread())
            return 96;
        ppi = GetScreen()->GetPixelsPerInch().Y;
        GScreenPixelsPerInch.store(ppi, std::memory_order_release);
    }
    return ppi;
}

namespace {

void InitScreenResolutionModule()
{
    GScreenPixelsPerInch.store(0, std::memory_order_release);
    GScreenStarted.store(true, std::memory_order_release);
}

void FinishScreenResolutionModule()
{
    GScreenStarted.store(false, std::memory_order_release);
}

// SDL's drawing back end: window surfaces, the draw forms' services and menus, the cursor
// loaders, and the application's wait in modal loops.
const TDrawBackEnd kSDLDrawBackEnd{
    .Name = "sdl",
    .DrawSurface = &SDLSurfaceHook,
    .FormServices = &AllocateDrawFormServices,
    .MenuServices = &CreateDrawMenuServices,
    .LoadCursor = &LoadCursorByName,
    .CursorFromImage = &CursorFromImage,
    .ModalWait = &SDLModalWait,
};

void InitDrawBackEndModule()
{
    DrawBackEnd() = kSDLDrawBackEnd;
}

void FinishDrawBackEndModule()
{
    DrawBackEnd() = kNoDrawBackEnd;
}

// In dependency order: a step may use the modules above it; they finish in reverse.
constexpr TModuleStep kGuiSteps[] = {
    {"SDLMouseCursor", &InitMouseCursorModule, &FinishMouseCursorModule},
    {"SDLApplication", &InitSDLApplicationModule, &FinishSDLApplicationModule},
    {"SDLForms", &InitSDLFormsModule, &FinishSDLFormsModule},
    {"qxDrawForm", &InitDrawFormModule, &FinishDrawFormModule},
    {"qxControlStyles", &InitControlStylesModule, &FinishControlStylesModule},
    {"qxDrawFormServices", nullptr, &FinishDrawFormServicesModule},
    {"qxDrawMenus", &InitDrawMenusModule, &FinishDrawMenusModule},
    // The drawing back end, whole, once the modules behind its members are up.
    {"SDLDrawBackEnd", &InitDrawBackEndModule, &FinishDrawBackEndModule},
    {"qxSimpleTabControlTheme", &InitSimpleTabControlThemeModule,
     &FinishSimpleTabControlThemeModule},
    // The frame controls, whole: the styled buttons, boxes, scroll bars and themed tabs.
    {"qxFrameControls", &InitFrameControlsModule, &FinishFrameControlsModule},
    {"qyScreen", &InitScreenResolutionModule, &FinishScreenResolutionModule},
};

}  // namespace

std::span<const TModuleStep> GuiModuleSteps()
{
    return kGuiSteps;
}

}  // namespace kov
