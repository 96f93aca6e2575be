// Fuzz target: the bytes are a themes document ("Themes.ini") read into a theme list and shown
// by the Themes page's panel, driven by commands from the input's first bytes: choose a theme,
// search for a part of a theme's caption in fuzzed fields, filter by a picture count, switch
// categories and let the delayed refill run, refill the panel. Nothing may crash, trip an
// assertion or be undefined; the chosen theme is always one of the list's and shown, and a
// cleared search shows every category again. Runs on a form of SDL's offscreen driver.
#include "FuzzCommon.h"
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "FileAccessStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "PlatformStartup.h"
#include "ProjectStartup.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "ThemePanel.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxListItemSearchHelper.h"
#include "qxStyleThemes.h"
#include "qxTabOptionsList.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cstdlib>

using namespace kov;

namespace {

TDrawFormServices* GThemePanelForm = nullptr;
TIniOptionsStore* GThemePanelSettings = nullptr;

void CheckThemePanel(TFrameThemePanel* panel, TStyleThemeManager* list)
{
    const UnicodeString key = panel->GetSelectedThemeKey();
    if (!key.empty() && !list->FindTheme(key))
        fuzz::FuzzFail("the chosen theme is not one of the list's");
    if (TFrameListItem* item = panel->ThemeList->List->GetSelected();
        !key.empty() && item && !item->GetVisible())
        fuzz::FuzzFail("the chosen theme is hidden");
}

void DriveThemePanel(TFrameThemePanel* panel, TStyleThemeManager* list, const uint8_t* ops,
                     size_t count)
{
    const int32_t themes = list->GetThemeCount();
    for (size_t i = 0; i + 1 < count; i += 2) {
        const uint8_t a = ops[i + 1];
        TThemeItemEx* theme = themes > 0 ? list->GetTheme(a % themes) : nullptr;
        switch (ops[i] % 6) {
        case 0:
            if (theme)
                panel->SelectTheme(theme->GetKey());
            break;
        case 1:
            panel->ApplySearch(theme ? theme->GetCaption().substr(0, a % 4) : UnicodeString(),
                               uint8_t(a % 8), {});
            break;
        case 2:
            panel->ApplySearch({}, 0, {IntToStr(a), u"x"});
            break;
        case 3: {
            const int32_t tabs = panel->Categories->GetCount();
            if (tabs > 0)
                panel->Categories->SetActiveControl(panel->Categories->GetTab(a % tabs));
            panel->CategoryChangeTime -= 1000;  // as if the quiet time had passed
            panel->Update();
            break;
        }
        case 4:
            panel->SetThemeManager(list, (a & 1) ? u"/program/" : u"");
            break;
        case 5:
            panel->ApplySearch({}, 0, {});
            for (int32_t t = 0; t < panel->Categories->GetCount(); ++t)
                if (!panel->Categories->GetTab(t)->GetVisible())
                    fuzz::FuzzFail("a cleared search left a category hidden");
            break;
        }
        CheckThemePanel(panel, list);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), PlatformModuleSteps(),
                        Dev3DModuleSteps(), GuiModuleSteps(), ControlLibModuleSteps(),
                        FileAccessModuleSteps(), TransitionsModuleSteps(), ProjectModuleSteps()});
    if (!Application)
        CreateApplication();
    DrawFormsWith3D = false;
    GThemePanelForm = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    GThemePanelForm->SetBoundsRect({0, 0, 800, 600});
    // The search box keeps its state in a store of the target's own.
    GThemePanelSettings = New<TIniOptionsStore>().Detach();
    GThemePanelSettings->Ini = New<TIniFile>().Detach();
    SearchSettingsStore = GThemePanelSettings;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 65536)
        return 0;
    const size_t opCount = std::min<size_t>(data[0], 32);
    if (opCount + 1 >= size)
        return 0;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data + 1 + opCount, size - 1 - opCount).Get()))
        return 0;
    auto list = New<TStyleThemeManager>(34);
    list->CurrentFolder = (data[1] & 1) ? u"/program/" : u"/user/";
    list->LoadThemesFromDocument(doc.Get());
    GThemePanelSettings->Ini->Clear();
    TFrameThemePanel* panel = CreateThemePanel(GThemePanelForm->RootControl, u"themes");
    panel->SetBoundsRect({0, 0, 500, 400});
    panel->SetThemeManager(list.Get(), u"/program/");
    CheckThemePanel(panel, list.Get());
    DriveThemePanel(panel, list.Get(), data + 1, opCount);
    BeginFrameUpdate();
    Free(panel);
    EndFrameUpdate();
    return 0;
}
