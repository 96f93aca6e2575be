// The Styles page's property panel and a theme's property list over hostile input: the first
// two bytes give the length of the style's own XML (its "properties" with "a", "b", "dec" and
// defaults of any text, and slide substitutions), the rest is a values section (option values,
// "Text", "time" of any text). The style is shown in the panel and, twice over, as a theme in
// the theme list; every numeric option is stepped up and down, and the values are saved back.
// Nothing may raise or be undefined; the speed factor is a finite number of at least 0.01 (a
// duration rounded to the millisecond may take it a little past the 100 a "time" is held to), a
// saved "time" is such a number, and a function option's value reads as one value.
#include "BaseBackEnd.h"
#include "ControlLibStartup.h"
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "FuzzTextDevice.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "ProjectStartup.h"
#include "StylePageItems.h"
#include "StylePagePropPanel.h"
#include "StylePageThemeProps.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "qxControlStyles.h"
#include "qxDrawFrames.h"
#include "qxFrameControlStyles.h"
#include "qxFrameList.h"
#include "qxIni.h"
#include "qxStyleThemes.h"
#include "qxUTF8.h"
#include "qxXMLTemplates.h"
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kov;

namespace {

namespace fs = std::filesystem;

class TPanelFuzzRoot : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    TControlStyles* GetStyles() override { return Styles.Get(); }
    TRef<TControlStyles> Styles;
};

TRef<TControlStyles> GPanelStyles;
fs::path GPanelFolder;

constexpr const char* kPanelStyleGuid = "{5A1D0000-0000-4000-8000-00000000F022}";

void CheckSpeed(double factor, const char* where)
{
    if (!std::isfinite(factor) || factor < 0.01)
        fuzz::FuzzFail(where);
}

void CheckSavedTime(TIniList* values)
{
    TIniItem* time = TIniList::FindKey(values, u"time");
    const double v = time ? TIniItem::GetFloat(time, -1) : 1.0;
    if (!std::isfinite(v) || v < 0.01)
        fuzz::FuzzFail("a saved time below 0.01 or not finite");
}

void StepEvery(TFrameList* list)
{
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        TFrameListItem* item = list->GetItem(i);
        if (auto* f = dynamic_cast<TStyleFunctionItem*>(item)) {
            f->StepValue(true);
            f->StepValue(false);
            f->StepValue(false);
        } else if (auto* group = dynamic_cast<TStyleOptionsItem*>(item)) {
            if (group->Items)
                StepEvery(group->Items);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        GuiModuleSteps(), ControlLibModuleSteps(), FileAccessModuleSteps(),
                        TransitionsModuleSteps(), ProjectModuleSteps()});
    BaseBackEnd().CreateTimer = &TFuzzTimer::Create;
    GPanelStyles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    GPanelFolder = fuzz::FuzzScratch("kov-style-panel-fuzz");
    std::ofstream(GPanelFolder / "source.kov", std::ios::binary)
        << "[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nobject Root:Root\n"
           "  object Pic:Image\n    ImageIndex=1\n    ImageName=p1.jpg\n  end\n"
           "  object Txt:Text\n    Text=\"Hello\"\n  end\nend\n[Times]\nopt_slidescount=1\n"
           "opt_synchpos1=1000\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        if (!GPanelStyles)
            LLVMFuzzerInitialize(nullptr, nullptr);
        return true;
    }();
    (void)started;
    if (size < 2 || size > 1 << 16)
        return 0;
    const size_t xmlLength = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const std::string inner(reinterpret_cast<const char*>(data + 2), xmlLength);
    const std::string xml = std::string("<template name=\"Fuzz\" subtype=\"Cat\" author=\"A\" "
                                        "guid=\"") +
                            kPanelStyleGuid +
                            "\" aspect=\"4:3\" minorversion=\"34\" filename=\"source.kov\">"
                            "<body>" +
                            inner +
                            "<slide repeat=\"True\"><sectionlink section=\"Slide1\"/></slide>"
                            "</body></template>";
    std::ofstream(GPanelFolder / "style.xml", std::ios::binary) << xml;
    TRef<TXMLKOVTemplate> style = LoadXMLTemplate((GPanelFolder / "style.xml").u16string());
    if (!style)
        return 0;
    auto doc = New<TIniFile>();
    doc->LoadFromStream(
        fuzz::FuzzStream(data + 2 + xmlLength, size - 2 - xmlLength).Get());
    TRef<TIniSection> values = New<TIniSection>();
    if (TSectionList* sections = doc->SectionList();
        sections && TObjectList::GetCount(sections) > 0)
        values->Assign(sections->GetSection(0));
    const int32_t pictures = xmlLength % 7;

    auto device = New<TFuzzDevice>();
    BeginFrameUpdate();
    {
        TRef<TDrawFrame> rootFrame = TDrawFrame::CreateRoot(device.Get());
        auto root = New<TPanelFuzzRoot>(rootFrame.Get());
        root->Styles = GPanelStyles;
        root->SetSize(400, 500);
        auto* panel = new TFrameStylePropertyPanel(root->CreateChildFrame());
        Free(panel);  // the root holds it
        panel->SetBoundsRect({0, 0, 300, 500});
        panel->PictureCount = [pictures] { return pictures; };
        panel->SelectedSlideCount = [pictures] { return pictures + 1; };
        panel->ShowStyle(style.Get(), 1000 + int32_t(xmlLength), values.Get());
        CheckSpeed(panel->GetSpeedFactor(), "the panel's speed factor is below 0.01");
        StepEvery(panel->GetList());
        for (int32_t i = 0; i < style->GetPropCount(); ++i) {
            TBaseProp* prop = style->GetProp(i);
            std::vector<UnicodeString> got(1);
            if (prop && panel->GetPropValue(prop->GetGUID(), got) > 1)
                fuzz::FuzzFail("one option gave several values");
        }
        auto saved = New<TIniSection>();
        panel->SaveValues(saved.Get());
        CheckSavedTime(saved.Get());

        // The same style twice as a theme, on the theme page's list.
        auto* owner = new TFrameControl(root->CreateChildFrame());
        Free(owner);
        owner->SetBoundsRect({0, 0, 300, 500});
        auto theme = New<TThemeItemEx>(u"G", u"T");
        theme->AddStyle(UTF8ToUnicode(kPanelStyleGuid));
        theme->AddStyle(UTF8ToUnicode(kPanelStyleGuid));
        TRef<TStylePropList> list = New<TStylePropList>(owner);
        TXMLKOVTemplate* shown = style.Get();
        list->ShowTheme(
            theme.Get(),
            [shown](TThemeItemEx*, int32_t) { return TRef<TKovTemplate>::Share(shown); },
            values.Get(), 2, pictures);
        CheckSpeed(list->GetSpeedFactor(), "the theme list's speed factor is below 0.01");
        StepEvery(list->GetList());
        auto themeSaved = New<TIniSection>();
        list->SaveValues(themeSaved.Get());
        CheckSavedTime(themeSaved.Get());
        list.Reset();
        root->FreeChildren();
    }
    EndFrameUpdate();
    return 0;
}
