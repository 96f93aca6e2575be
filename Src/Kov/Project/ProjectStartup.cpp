// ProjectStartup - the start-up and finishing steps of the project library.
#include "ProjectStartup.h"
#include "KovProject.h"
#include "KovProjectMacros.h"
#include "KovSettingsImport.h"
#include "ProgramTypes.h"

namespace kov {

namespace {

void FinishProgramTypes()
{
    FreeKovProgram();
    FreeSettingsImport();
}
void InitKovProject()
{
    GetProjectEvents();
    // The program data of path macros reads the program object from here on.
    UseProgramObjectForProgData();
}
void FinishKovProject()
{
    FreeProgData();
    FreeProjectEvents();
}

// In dependency order: the project's modules ask the program object for folders and settings.
constexpr TModuleStep kProjectSteps[] = {
    {"ProgramTypes", nullptr, &FinishProgramTypes},
    {"KovProject", &InitKovProject, &FinishKovProject},
};

}  // namespace

std::span<const TModuleStep> ProjectModuleSteps() { return kProjectSteps; }

}  // namespace kov
