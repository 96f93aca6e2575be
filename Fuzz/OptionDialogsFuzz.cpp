// Fuzz target: the project options and the slide options of every slide at once, over a fuzzed
// project, each opened and closed with OK without a row touched, as the user would. Nothing may
// raise. The first OK may put rows' defaults where the project held no number, but a second
// untouched OK leaves the project's text as the first left it (the rows read back what they
// wrote). With several slides, a value the slides do not share stays in each slide as it was.
// Runs on forms of SDL's offscreen driver.
#include "ControlLibStartup.h"
#include "Dev3DStartup.h"
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "KovColorOptions.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "SceneStartup.h"
#include "ShowStartup.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "UnitProjectOptions.h"
#include "UnitSlideOptions.h"
#include "kovProjEffectHelper.h"
#include "qxApplication.h"
#include "qxDrawFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <vector>

using namespace kov;

namespace {

// What a form leaves to the message queue (its release among it) runs now, as the program's
// loop would run it after the dialog.
void Settle()
{
    while (Application->ProcessMessages(0, 0) > 0) {
    }
}

std::string ProjectText(TKovProject* p)
{
    TByteString b;
    p->Document()->SaveToEscapedText(b);
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Length()));
}

void ProjectOptionsOk(TKovProject* p)
{
    TKovProjectOptionsFrame* dlg = CreateProjectOptionsDialog(p, 0, false);
    TFormServices* services = dlg->FormServices;
    try {
        dlg->OkPressed = true;
        dlg->Closing();
    } catch (...) {
        Free(services);
        throw;
    }
    Free(services);
    Settle();
}

// The names of the value rows of a list.
void RowNames(TOptionsRowSource* list, std::vector<UnicodeString>& names)
{
    if (!list)
        return;
    list->ForEachValueRow([&](TOptionsRowAccess& row, bool&) {
        const UnicodeString name = row.GetRowName();
        if (!name.empty())
            names.push_back(name);
    });
}

// Slide options over every slide, closed with OK. Before the OK, the values of the rows the
// slides do not share are kept, and checked after it.
void SlideOptionsOk(TKovProject* p)
{
    TFormServices* services = CreateFormServices(3, false);
    services->IsMainForm = false;
    std::map<UnicodeString, std::vector<UnicodeString>> differing;
    try {
        auto* dlg = CreateDialogForm<TKovSlideOptionsFrame>(services->RootControl);
        dlg->AudioChooser = [](bool, const UnicodeString&) { return UnicodeString(); };
        dlg->SoundLength = [](const UnicodeString&) { return 0; };
        dlg->Build(p, 0);
        if (!dlg->Several)
            fuzz::FuzzFail("several selected slides opened one slide's options");
        std::vector<UnicodeString> names;
        RowNames(dlg->MainList, names);
        RowNames(dlg->Background, names);
        for (const UnicodeString& name : names) {
            std::vector<UnicodeString> values;
            for (TSlide* s : dlg->Multi->Slides)
                values.push_back(s->ReadValue(name));
            for (const UnicodeString& v : values)
                if (v != values.front()) {
                    differing[name] = values;
                    break;
                }
        }
        dlg->OkPressed = true;
        dlg->Closing();
        for (const auto& [name, values] : differing)
            for (size_t i = 0; i < values.size(); ++i)
                if (dlg->Multi->Slides[i]->ReadValue(name) != values[i])
                    fuzz::FuzzFail("an untouched undecided row wrote into the slides");
    } catch (...) {
        Free(services);
        throw;
    }
    Free(services);
    Settle();
}

int32_t Exercise(const uint8_t* data, size_t size)
{
    if (size > 1 << 15)
        return 0;
    auto doc = New<TIniFile>();
    if (!doc->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    auto p = New<TKovProject>();
    UnicodeString error;
    if (!LoadProjectIni(doc.Get(), p.Get(), &error))
        return 0;
    const int32_t count = p->Slides->GetCount();
    if (count > 24)
        return 0;
    try {
        ProjectOptionsOk(p.Get());
        const std::string first = ProjectText(p.Get());
        ProjectOptionsOk(p.Get());
        if (ProjectText(p.Get()) != first)
            fuzz::FuzzFail("a second untouched OK of the project options changed the project");
        if (count >= 2) {
            for (int32_t i = 0; i < count; ++i)
                p->Slides->GetItem(i)->SetSelected(true);
            SlideOptionsOk(p.Get());
            const std::string once = ProjectText(p.Get());
            SlideOptionsOk(p.Get());
            if (ProjectText(p.Get()) != once)
                fuzz::FuzzFail("a second untouched OK of the slide options changed the slides");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fuzz::FuzzFail("an exception escaped an options dialog");
    }
    return 0;
}

// Three slides that differ in length and background: both dialogs with every tab and row.
constexpr char kWarmUpProject[] =
    "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\nminorversion=34\n"
    "type=save\n[Times]\nopt_slidescount=3\nopt_synchpos1=3000\nopt_synchpos2=8000\n"
    "opt_synchpos3=12000\n[Slide1]\nbstyle=1\nbcolor=255\n[Slide2]\nbstyle=2\n[Slide3]\n"
    "bstyle=3\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The program object's folders go to a private place.
    const std::string dir = kov::fuzz::FuzzTempFolder("kovfuzz");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("FONTCONFIG_FILE", KOV_FUZZ_FONTS_CONF, 1);
    fuzz::StartFuzzing({ImagingModuleSteps(), TextModuleSteps(), FileAccessModuleSteps(),
                        ObjectsModuleSteps(), TransitionsModuleSteps(), ProjectModuleSteps(),
                        PlatformModuleSteps(), Dev3DModuleSteps(), GuiModuleSteps(),
                        ControlLibModuleSteps(), SceneModuleSteps(), ShowModuleSteps()});
    CreateApplication();
    DrawFormsWith3D = false;
    // The control styles and pictures load on first use and stay for the process: a first
    // run here keeps them out of the leak check of the first input.
    Exercise(reinterpret_cast<const uint8_t*>(kWarmUpProject), sizeof kWarmUpProject - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Exercise(data, size);
}
