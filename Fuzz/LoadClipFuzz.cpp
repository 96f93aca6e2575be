// Fuzz target: the clip times dialog's LoadClip over a fuzzed clip block and a fake media
// duration (no file is opened), with and without a project (the key-point graph or the segment
// strip). Then a few edits from the input (start, end, shown duration, speed text, position),
// the store and the restore. Nothing may crash or trip an assertion; the clip stays inside the
// media (start <= end <= duration), every time stays finite, and the stored keys are finite and
// within the media and 100 hours. Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "FileAccessStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "KovProject.h"
#include "KovProjectUtils.h"
#include "KovVideoTimesFrame.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "StudioBackEnd.h"
#include "ProjectStartup.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxIni.h"
#include "qxStream.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace kov;

namespace {

constexpr double kLcHundredHoursMs = 100.0 * 3600 * 1000;

TKovProject* GLcProject = nullptr;
int32_t GLcFakeDuration = 0;

double LcTime(const uint8_t* data, size_t size, size_t at)
{
    float f = 0;
    if (at + sizeof(f) <= size)
        std::memcpy(&f, data + at, sizeof(f));
    return double(f);
}

// The first object block of the document's first section that has one.
TIniList* LcFirstBlock(TIniFile* doc)
{
    TSectionList* sections = doc->SectionList();
    for (int32_t i = 0; sections && i < sections->Count(); ++i)
        if (TIniObject* o = sections->GetSection(i)->GetFirstObject())
            return o;
    return nullptr;
}

void LcCheckClip(const TVideoTimesComponent* t)
{
    const double d = t->MediaDuration;
    if (!std::isfinite(d) || d < 0 || d > kLcHundredHoursMs)
        std::abort();
    if (!std::isfinite(t->ClipStart) || !std::isfinite(t->ClipEnd) || !std::isfinite(t->Position))
        std::abort();
    if (t->ClipStart < 0 || t->ClipStart > t->ClipEnd || t->ClipEnd > d)
        std::abort();
}

void LcCheckStored(TIniList* block, double media)
{
    for (const char16_t* key : {u"StartVideoTime", u"Duration"}) {
        TIniItem* item = TIniList::FindKey(block, key);
        if (!item)
            continue;
        const double v = TIniItem::GetFloat(item, 0);
        if (!std::isfinite(v) || v < 0 || v > media + 1 || v > kLcHundredHoursMs)
            std::abort();
    }
    if (TIniItem* m = TIniList::FindKey(block, u"FPSMultiplier"))
        if (!std::isfinite(TIniItem::GetFloat(m, 1)))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    // The program object's folders go to a private place.
    const std::string dir = kov::fuzz::FuzzTempFolder("kovfuzz-clip");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), ObjectsModuleSteps(),
                        FileAccessModuleSteps(), TransitionsModuleSteps(), ProjectModuleSteps(),
                        PlatformModuleSteps(), Dev3DModuleSteps(), GuiModuleSteps(),
                        ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    StudioBackEnd().VideoTimesPreview = [](const UnicodeString&, TMediaPreviewInfo& info) {
        info.Duration = GLcFakeDuration;  // no preview show: nothing to play
        return true;
    };
    GLcProject = CreateEmptyProject(5000, true).Detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Byte 0: with a project (bit 0), which edits run (bits 1-5); bytes 1-4: the fake media
    // duration; 5-20: four times of the edits; the rest: the document holding the clip.
    constexpr size_t kHead = 21;
    if (size < kHead || size > 1 << 15)
        return 0;
    const uint8_t control = data[0];
    int32_t duration = 0;
    std::memcpy(&duration, data + 1, sizeof(duration));
    // Media of up to 100 hours (a negative length reads as none).
    GLcFakeDuration = duration < 0 ? duration : int32_t(duration % int32_t(kLcHundredHoursMs + 1));
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data + kHead, size - kHead).Get()))
        return 0;
    TIniList* block = LcFirstBlock(doc.Get());
    if (!block)
        return 0;

    TFormServices* services = CreateFormServices(3, false);
    services->IsMainForm = false;
    auto* form = CreateDialogForm<TFrameDialogForm>(services->RootControl);
    form->SetClientSize(870, 557);
    auto* times = new TVideoTimesComponent(form->GetClientPanel(), true);
    Free(times);
    times->Start(true, false);
    times->LoadClip(block, (control & 1) ? GLcProject : nullptr);
    LcCheckClip(times);
    const double media = times->MediaDuration;
    if (control & 2)
        times->SetStartTime(LcTime(data, size, 5));
    if (control & 4)
        times->SetEndTime(LcTime(data, size, 9));
    if (control & 8)
        times->SetShowDuration(LcTime(data, size, 13));
    if (control & 16) {
        const double v = LcTime(data, size, 17);
        times->SetSpeedText(std::isfinite(v) ? IntToStr(int32_t(std::fmod(v, 1e6)))
                                             : UnicodeString(u"nan"));
    }
    if (control & 32)
        times->SetPositionTime(LcTime(data, size, 5));
    LcCheckClip(times);
    times->StoreClip();
    LcCheckStored(times->Block, media);
    times->RestoreClip();
    Free(services);
    return 0;
}
