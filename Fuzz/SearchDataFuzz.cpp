// The search box's state string: fuzzed bytes (taken as UTF-16 units) restored into a search box on a form of
// SDL's offscreen driver, written again and restored into a second box. Restoring never raises,
// never reports, and the second box ends where the first did (text, fields, filters).
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxListItemSearchHelper.h"
#include "qxUTF8.h"
#include <cstdlib>

using namespace kov;

namespace {
// Made once in LLVMFuzzerInitialize and shared by every input; only the panel and the two boxes
// are made anew each time.
TDrawFormServices* GForm = nullptr;
TIniOptionsStore* GStore = nullptr;
TIniFile* GSettings = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // SDL reads both driver variables when it starts video and audio, so they are set before any
    // module runs. No display or sound device is needed.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    // The cast is unchecked: it relies on CreateFormServices giving a TDrawFormServices here.
    GForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GForm->SetBoundsRect({0, 0, 400, 100});
    GSettings = new TIniFile();
    GStore = new TIniOptionsStore();
    GStore->Ini = GSettings;
    SearchSettingsStore = GStore;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2048)
        return 0;
    UnicodeString state;
    // Low byte first: 0x41 0x00 gives 'A'. An odd last byte is dropped.
    for (size_t i = 0; i + 1 < size; i += 2)
        state += char16_t(data[i] | data[i + 1] << 8);
    TFramePanel* host = CreateFramePanel(GForm->RootControl->CreateChildFrame(), u"host");
    host->SetBoundsRect({0, 0, 400, 40});
    int reports = 0;
    // Both boxes get the same arguments, so a difference between them can come only from the
    // restored state.
    auto a = New<TSearchHelper>(host, nullptr, 0, 3, std::vector<UnicodeString>{u"A", u"B"});
    auto b = New<TSearchHelper>(host, nullptr, 0, 3, std::vector<UnicodeString>{u"A", u"B"});
    // Set before the first restore, so a report from either box is counted. The handler holds
    // reports by reference, which is one reason the boxes are reset before the function ends.
    for (TSearchHelper* box : {a.Get(), b.Get()})
        box->OnChange = [&](TSearchHelper*, const UnicodeString&, uint8_t,
                            const std::vector<UnicodeString>&) { ++reports; };
    try {
        a->SetSearchData(state);
        // The second box gets the written string, not the fuzzed one: damaged input may be written
        // back differently, but what a box writes has to restore exactly.
        const UnicodeString written = a->GetSearchData();
        b->SetSearchData(written);
        if (b->GetText() != a->GetText() || b->FieldFlags != a->FieldFlags ||
            b->SelectedFilters != a->SelectedFilters)
            fuzz::FuzzFail("a written state restores to another state");
        if (a->FieldFlags == 0 || a->FieldFlags > 7)
            fuzz::FuzzFail("field flags outside 1..7");
        if (b->GetSearchData() != written)
            fuzz::FuzzFail("the state string is not stable");
        if (reports != 0)
            fuzz::FuzzFail("restoring reported a change");
    } catch (const std::exception&) {
        fuzz::FuzzFail("an exception escaped the state string");
    }
    // The boxes were built on host, so they let go of it before it is freed. Freeing it for each
    // input keeps panels from piling up on the shared form.
    a.Reset();
    b.Reset();
    Free(host);
    return 0;
}
