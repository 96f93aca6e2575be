// ProjectStartup - the start-up and finishing steps of the project library.
#include "ProjectStartup.h"
#include "KovObjectUtils.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovProjectMacros.h"
#include "KovSettingsImport.h"
#include "KovUndo.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxKovProjectHooks.h"
#include "qxKovSlideMainPicture.h"
#include "qxKovUtils.h"

namespace kov {

namespace {

TProgDummy* MakeProgReal() { return new TProgReal(); }

void InitProgramTypes()
{
    SettingsImportHook = &RunSettingsImport;
}
void FinishProgramTypes()
{
    FreeKovProgram();
    SettingsImportHook = nullptr;
    FreeSettingsImport();
}
void InitKovProject()
{
    GetProjectEvents();
    ProgDataFactory = &MakeProgReal;
    // A slide's main picture: the image or video object with the lowest number.
    SlideMainFileHook = [](TIniObject* root, TIniSection*) { return GetSlideMainPicture(root); };
    // Clips whose master object is gone get a new master; clips nobody plays are dropped.
    DropOrphanClipsHook = [](TKovProject* project) {
        auto wrapper = New<TCBWrapper>(project);
        RemoveOrphanClips(wrapper->Lookup());
    };
    // The fonts a published show's texts name.
    CollectFontNamesHook = [](std::vector<UnicodeString>& names, TKovProject* project) {
        CollectFontNames(names, project);
    };
    // Every undo state starts from a clip store whose masters match the slides; a project
    // without clips gains no empty "Tracks" (the lookup would make one).
    ReconcileProjectClipsHook = [](TKovProject* project) {
        return TIniFile::FindSection(project->Document(), u"Tracks") &&
               ReconcileProjectClips(project);
    };
    PrepareTextsForShowHook = [](TIniFile* show, TKovProject*) { PrepareTextsForShow(show); };
}
void FinishKovProject()
{
    PrepareTextsForShowHook = nullptr;
    ReconcileProjectClipsHook = nullptr;
    CollectFontNamesHook = nullptr;
    DropOrphanClipsHook = nullptr;
    SlideMainFileHook = nullptr;
    FreeProgData();
    FreeProjectEvents();
}

// In dependency order: the project's modules ask the program object for folders and settings.
constexpr TModuleStep kProjectSteps[] = {
    {"ProgramTypes", &InitProgramTypes, &FinishProgramTypes},
    {"KovProject", &InitKovProject, &FinishKovProject},
    // The catalogue's hooks: path macros, resource folders and file access.
    {"qxKovProjectHooks", &InitProjectHooksModule, &FinishProjectHooksModule},
};

}  // namespace

std::span<const TModuleStep> ProjectModuleSteps() { return kProjectSteps; }

}  // namespace kov
