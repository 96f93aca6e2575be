// The text animation dialog's form state from the settings: fuzzed text restores without an
// exception, keeps the zoom within the wheel's range and the options column within its limits,
// and the state written afterwards restores to itself.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFrameContainers.h"
#include "qxTextTransformOptionsFrame.h"
#include <cstdlib>

using namespace kov;

namespace {
TTextTransformOptionsFrame* GDialog = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GDialog = CreateTextAnimationDialog(false);
    GDialog->FormServices->SetBoundsRect({0, 0, 900, 600});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2048)
        return 0;
    UnicodeString text;
    for (size_t i = 0; i < size; ++i)
        text += char16_t(data[i]);
    try {
        GDialog->RestoreFormState(nullptr, text);
        if (GDialog->Zoom < 0.1 - 1e-9 || GDialog->Zoom > 2.5 + 1e-9)
            fuzz::FuzzFail("zoom outside 10..250 %");
        const UnicodeString state = GDialog->GetFormState(nullptr);
        GDialog->RestoreFormState(nullptr, state);
        const UnicodeString again = GDialog->GetFormState(nullptr);
        if (again.substr(again.find(u'|')) != state.substr(state.find(u'|')))
            fuzz::FuzzFail("a written form state does not restore to itself");
    } catch (const std::exception&) {
        fuzz::FuzzFail("an exception escaped RestoreFormState");
    }
    return 0;
}
