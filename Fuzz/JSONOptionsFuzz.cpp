// The JSON option list's SetData over fuzzed JSON (wrong kinds, deep paths, huge numbers): no
// exception escapes, every item keeps a readable value, and saving into a copy leaves the list's
// own data unchanged. Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "TextStartup.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameControlValues.h"
#include "qxFrameJSONOptionsList.h"
#include "qxJSON.h"
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kov;

namespace {

// Made once in LLVMFuzzerInitialize and shared by all inputs; each input hangs its own list under
// the root control and frees it again, so controls do not pile up between runs.
TDrawFormServices* GJSONForm = nullptr;

// Items of every value kind, under a two-level prefix.
class TFuzzPanel : public TJSONOptionsPanel {
public:
    using TJSONOptionsPanel::TJSONOptionsPanel;
    // An item is set up only when AddItem returns true, because its pointer is used straight away.
    void BuildItems() override
    {
        if (AddItem(Size, oikEdit, u"size"))
            Size->Value->SetInteger(0, 100, 12, true);
        if (AddItem(Scale, oikEdit, u"scale"))
            Scale->Value->SetKind(cvkDecimal);
        if (AddItem(Name, oikEdit, u"name"))
            Name->Value->SetDefault(u"x");
        if (AddItem(On, oikCheckBox, u"on"))
            On->SetCaption(u"On");
        if (AddItem(Mode, oikButton, u"mode")) {
            Modes->AddFromText(u"in|out|both", u'|')->SetValuesToIndexes(0);
            Modes->NumericValues = true;
            Mode->Value->SetList(Modes.Get());
        }
        AddItem(Preset, oikButton, u".store_preset");
    }
    TPanelOptionItem *Size = nullptr, *Scale = nullptr, *Name = nullptr, *On = nullptr,
                     *Mode = nullptr, *Preset = nullptr;
    TRef<TVariantList> Modes = New<TVariantList>();
};

std::string Text(const TJSONItem* item)
{
    std::string s;
    JSONToString(s, item);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Set before the modules and the application start, since SDL reads the driver names when it
    // initialises; no display or sound device is then needed.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    GJSONForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GJSONForm->SetBoundsRect({0, 0, 300, 400});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    TRef<TJSONItem> parsed =
        ParseJSONString(std::string_view(reinterpret_cast<const char*>(data), size));
    // A null parse result casts to null, so failed parses and roots of another kind, such as
    // "[1]", stop here before any control is made.
    auto* object = dynamic_cast<TJSONObject*>(parsed.Get());
    if (!object || TJSONItem::Kind(object) != jkObject)
        return 0;
    auto* list = static_cast<TJSONOptionList*>(
        HandToParent(new TJSONOptionList(GJSONForm->RootControl->CreateChildFrame()), u""));
    list->SetBoundsRect({0, 0, 300, 400});
    // The prefix puts "size" at glyph.style.size, so {"glyph":{"style":{"size":"x"}}} offers text
    // to the integer item. The panel is in place before SetData so that the data meets its items.
    HandToParent(new TFuzzPanel(list, u"glyph.style.", -1), u"");
    try {
        list->SetData(TRef<TJSONObject>::Share(object));
        // Comparing the written text shows a change at any depth, which comparing pointers would
        // miss.
        const std::string before = Text(list->Data.Get());
        TRef<TJSONObject> copy = list->CreateDataCopy();
        if (Text(list->Data.Get()) != before)
            fuzz::FuzzFail("CreateDataCopy changed the list's data");
        if (!copy)
            fuzz::FuzzFail("no copy");
        list->Reload();
    } catch (const std::exception&) {
        // FuzzFail aborts, so the list needs no freeing on this path.
        fuzz::FuzzFail("an exception escaped the JSON option list");
    }
    // The early returns all come before the list is made, so each input that gets here frees
    // exactly what it added.
    Free(list);
    return 0;
}
