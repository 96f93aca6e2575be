// ProjectStartup - the start-up and finishing steps of the project library.
#include "ProjectStartup.h"
#include "KovProject.h"
#include "KovProjectMacros.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include "qxKovSlideMainPicture.h"

namespace kov {

namespace {

TProgDummy* MakeProgReal() { return new TProgReal(); }

void InitProgramTypes() {}
void InitKovProject()
{
    GetProjectEvents();
    ProgDataFactory = &MakeProgReal;
    // The catalogue finds "%effects%" through the project's path macros.
    ExpandEffectPathHook = [](const UnicodeString& path) { return ExpandPathMacros(path); };
    // A slide's main picture: the image or video object with the lowest number.
    SlideMainFileHook = [](TIniObject* root, TIniSection*) { return GetSlideMainPicture(root); };
}
void FinishKovProject()
{
    SlideMainFileHook = nullptr;
    FreeProgData();
    FreeProjectEvents();
}

// In dependency order: the project's modules ask the program object for folders and settings.
constexpr TModuleStep kProjectSteps[] = {
    {"ProgramTypes", &InitProgramTypes, &FreeKovProgram},
    {"KovProject", &InitKovProject, &FinishKovProject},
};

}  // namespace

std::span<const TModuleStep> ProjectModuleSteps() { return kProjectSteps; }

}  // namespace kov
