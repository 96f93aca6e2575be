// A page with a row of every general and transition-parameter kind, loaded from fuzzed INI
// text and saved back: no exception may escape, the saved document must load again, and
// loading and saving it once more must give the same document. The last section's text also sets up
// a button table. Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "kovEffectControls.h"
#include "kovEffectProps.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFrameComboBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kov;

namespace {

TDrawFormServices* GRowsForm = nullptr;

struct TRowKind {
    TOptionsPropFactory Factory;
    const char16_t* Setup;
    const char16_t* Key;
};

const TRowKind kRows[] = {
    {&CreateTrackBarProp, u"max:100;dec:1", u"slider"},
    {&CreateFloatEditProp, u"min:0;max:100;dec:2;def:16", u"number"},
    {&CreateComboProp, u"A|B|C", u"combo"},
    {&CreateColorProp, u"Color_RGB,usealpha", u"color"},
    {&CreateListBoxProp, u"x|y", u"list"},
    {&CreateCheckBoxProp, u"Check", u"check"},
    {&CreateRadioProp, u"Radio", u"radio"},
    {&CreateEditProp, nullptr, u"edit"},
    {&CreateEditTextProp, nullptr, u"text"},
    {&CreateMultilineProp, nullptr, u"para"},
    {&CreateMemoProp, nullptr, u"memo"},
    {&CreateButtonProp, u"Go", u"button"},
    {&CreateSpeedButtonProp, u"Tool", u"speed"},
    {&CreateSecondsProp, nullptr, u"seconds"},
    {&CreateIntegerSpinProp, nullptr, u"count"},
    {&CreatePercentProp, nullptr, u"percent"},
    {&CreateTable3x3Prop, nullptr, u"table"},
    {&CreateTableCrossProp, nullptr, u"cross"},
    {&CreateItemNumberProp, nullptr, u"item"},
};

// The document's text as the program writes its files: with the UTF-8 mark, which keeps bytes
// that are no UTF-8 as they are when read again (without it such a text reads as Windows-1252).
std::string Saved(TIniFile* doc)
{
    auto s = New<TMemoryStream>();
    doc->SaveToStream(s.Get(), true);
    const std::span<const uint8_t> bytes = s->Content();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GRowsForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GRowsForm->SetBoundsRect({0, 0, 400, 600});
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
    TFrameOptionsList* page = CreateOptionsList(GRowsForm->RootControl);
    std::vector<TOptionsProp*> rows;
    for (const TRowKind& k : kRows) {
        TOptionsProp* p = page->AddLine()->AddProp(k.Factory, k.Setup ? k.Setup : u"");
        p->SetName(UnicodeString(u":Page:") + k.Key + u":");
        if (k.Factory == &CreateItemNumberProp)
            ComboHelperOf(p->Editor)->AddItems({u"A", u"B"});
        rows.push_back(p);
    }
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    try {
        store->LoadOptions(*page);
        store->SaveOptions(*page);
        const std::string text = Saved(doc.Get());
        auto again = New<TIniFile>();
        TRef<TMemoryStream> s2 = fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(text.data()),
                                                  text.size());
        if (!again->LoadFromStream(s2.Get()))
            fuzz::FuzzFail("the saved document does not load");
        // What was saved loads and saves to the same document (the stores drop control
        // characters on saving, so the first round may still change a value).
        store->Ini = again.Get();
        store->LoadOptions(*page);
        store->SaveOptions(*page);
        if (Saved(again.Get()) != text) {
            for (size_t i = 0; i < rows.size(); ++i)
                std::fprintf(stderr, "%s=%s\n", UnicodeToUTF8(kRows[i].Key).c_str(),
                             UnicodeToUTF8(rows[i]->GetText()).c_str());
            fuzz::FuzzFail("saving what was saved changed the document");
        }
        if (TIniSection* last = doc->ForceSection(u"Page")) {
            const UnicodeString setup = TIniList::ReadString(last, u"setup", u"");
            SetupButtonTable(static_cast<TFrameButtonTable*>(rows[16]->Editor), setup);
        }
    } catch (const std::exception&) {
        fuzz::FuzzFail("an exception escaped the page");
    }
    Free(page);
    return 0;
}
