// Text animation rules from projects: the dialog loads fuzzed "TextParams" (hostile "mod",
// "gcnt", "dur", "time", deep nesting) with a fuzzed scale and writes them back; nothing
// escapes, the written rules parse again and loading them changes nothing more. Runs on a form
// of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxJSON.h"
#include "qxTextTransformAnimationProps.h"
#include "qxTextTransformOptionsFrame.h"
#include <cstdlib>
#include <string>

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
    if (size < 1 || size > 8192)
        return 0;
    const double scales[] = {0, 1, 0.5, 2, 1e-9, 1e9, -3};
    const double scale = scales[data[0] % 7];
    UnicodeString text;
    for (size_t i = 1; i < size; ++i)
        text += char16_t(data[i]);
    try {
        GDialog->LoadAnimation(text, scale);
        const UnicodeString out = GDialog->GetAnimationText();
        TByteString bytes;
        bytes.SetUnicode(out);
        if (!ParseJSON(bytes))
            fuzz::FuzzFail("the written rules do not parse");
        GDialog->LoadAnimation(out, 0);
        if (GDialog->GetAnimationText() != out)
            fuzz::FuzzFail("written rules changed when loaded again");
        for (int32_t d = 0; d < 2; ++d) {
            const double dur = GDialog->List->GetDuration(d);
            (void)dur;
        }
        GDialog->Seek(0.5);
    } catch (const std::exception&) {
        fuzz::FuzzFail("an exception escaped the text animation dialog");
    }
    return 0;
}
