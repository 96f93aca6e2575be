// ExportStartup - the start-up and finishing steps of the export library.
#include "ExportStartup.h"
#include "ExportBackEnd.h"
#include "KovSoundtrackModel.h"

namespace kov {

namespace {

void InitSoundtrackModel() { ExportBackEnd().SoundtrackReader = &CreateProjectSoundtrackReader; }
void FinishSoundtrackModel() { ExportBackEnd().SoundtrackReader = nullptr; }

// In dependency order: a step may use the modules above it.
constexpr TModuleStep kExportSteps[] = {
    {"KovSoundtrackModel", &InitSoundtrackModel, &FinishSoundtrackModel},
};

}  // namespace

std::span<const TModuleStep> ExportModuleSteps() { return kExportSteps; }

}  // namespace kov
