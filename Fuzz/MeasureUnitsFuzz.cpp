// Fuzz target: the property panel's units text and the timeline's "$SelFrames" text, both from
// the input. The units text leaves the scale lock 0 or 1 and every unit in its range (crop and
// border have no points), its text form reads back to itself, and a second read of the same
// text changes nothing; the selection picks rising keyframe indexes below the count, and
// reading its own comma form gives the same picks. Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxKovObjectPropList.h"
#include "qxKovSlideTimeline.h"
#include <cstdlib>
#include <string>

using namespace kov;

namespace {

TDrawFormServices* GUnitsForm = nullptr;
TKovObjectPropList* GUnitsPanel = nullptr;

void CheckUnits(const UnicodeString& text)
{
    const UnicodeString before = GUnitsPanel->GetUnitsText();
    GUnitsPanel->SetUnitsText(text);
    const UnicodeString after = GUnitsPanel->GetUnitsText();
    if (GUnitsPanel->ScaleLock != 0 && GUnitsPanel->ScaleLock != 1)
        fuzz::FuzzFail("a scale lock that is neither on nor off");
    for (int32_t i = 0; i < 4; ++i)
        if (GUnitsPanel->MeasureUnits[i] < 0 || GUnitsPanel->MeasureUnits[i] > (i < 2 ? 2 : 1))
            fuzz::FuzzFail("a measure unit out of its range");
    GUnitsPanel->SetUnitsText(text);
    if (GUnitsPanel->GetUnitsText() != after)
        fuzz::FuzzFail("reading the same units text twice changed the units");
    GUnitsPanel->SetUnitsText(before);
    GUnitsPanel->SetUnitsText(after);
    if (GUnitsPanel->GetUnitsText() != after)
        fuzz::FuzzFail("the units text does not read back to itself");
}

void CheckSelection(const UnicodeString& text, int32_t count)
{
    const std::vector<int32_t> picks = ParseSelFrames(text, count);
    UnicodeString again;
    for (size_t i = 0; i < picks.size(); ++i) {
        if (picks[i] < 0 || picks[i] >= count || (i > 0 && picks[i] <= picks[i - 1]))
            fuzz::FuzzFail("a selection outside the keyframes or out of order");
        again += (i ? u"," : u"") + IntToStr(picks[i]);
    }
    if (ParseSelFrames(again, count) != picks)
        fuzz::FuzzFail("the selection's own text reads differently");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::FuzzPrivateHome("kov-units-fuzz-home");
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), ObjectsModuleSteps(),
                        PlatformModuleSteps(), Dev3DModuleSteps(), GuiModuleSteps(),
                        ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GUnitsForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GUnitsForm->SetBoundsRect({0, 0, 320, 400});
    GUnitsPanel = CreateObjectPropList(GUnitsForm->RootControl);
    GUnitsPanel->SetBoundsRect({0, 0, 320, 400});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // The first byte is the keyframe count; the rest is the text, as UTF-8.
    const int32_t count = data[0];
    UnicodeString text;
    if (!fuzz::FuzzText({reinterpret_cast<const char*>(data + 1), size - 1}, text))
        return 0;
    CheckUnits(text);
    CheckSelection(text, count);
    return 0;
}
