// Transition option rows from fuzzed catalogue text: every entry (at most 16) builds its rows on
// a headless options list of a form of SDL's offscreen driver, the user-prop builder for every
// name that is no built-in type. No exception may escape, and an entry claiming any number of
// "userprops" costs only the props it holds.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "kovEffectOptItems.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include <cstdlib>

using namespace kov;

namespace {
TDrawFormServices* GForm = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GForm->SetBoundsRect({0, 0, 400, 600});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    auto doc = New<TIniFile>();
    TRef<TMemoryStream> stream = fuzz::FuzzStream(data, size);
    if (!doc->LoadFromStream(stream.Get()))
        return 0;
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    catalogue->VirtualEntries = false;
    try {
        const int32_t count = std::min(catalogue->GetCount(), 16);
        for (int32_t i = 0; i < count; ++i) {
            TEffectProp* e = catalogue->GetEffect(i);
            if (!e || e->GetName().empty())
                continue;
            TFrameOptionsList* list = CreateOptionsList(GForm->RootControl);
            SetupOptionFormats(list, &GetEffectText);
            AddEffectOptions(e, list, (data[0] & 1) != 0, &GetEffectText, {0, 0, 200, 100},
                             {(data[0] >> 1) & 7, 0, (data[0] >> 1) & 7, 100});
            // The user-prop builder adds a time block and at most a few lines per prop held.
            if (list->LineCount() > 3 + 4 * int32_t(doc->Count() + size / 4))
                fuzz::FuzzFail("more lines than the entry holds props");
            list->Realign();
            Free(list);
        }
    } catch (const std::exception&) {
        fuzz::FuzzFail("an exception escaped the option builders");
    }
    return 0;
}
