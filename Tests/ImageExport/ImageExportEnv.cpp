// Starts the media, export and export-renderer modules after the test main's, as the authoring
// program does: the frame renderer of exports with effects is installed.
#include "ExportStartup.h"
#include "KovVideoTransform2.h"
#include "MediaStartup.h"
#include <gtest/gtest.h>

namespace {

class TImageExportModules : public testing::Environment {
public:
    void SetUp() override
    {
        kov::StartModules(kov::MediaModuleSteps());
        kov::StartModules(kov::ExportModuleSteps());
        kov::StartModules(kov::ExportRenderModuleSteps());
    }
};

const testing::Environment* const gImageExportModules =
    testing::AddGlobalTestEnvironment(new TImageExportModules);

}  // namespace
