// Starts the media, export and export-renderer modules after the test main's, as the
// authoring program does: the soundtrack reader and the video transform are installed.
#include "ExportStartup.h"
#include "KovVideoTransform2.h"
#include "MediaStartup.h"
#include <gtest/gtest.h>

namespace {

class TExportE2EModules : public testing::Environment {
public:
    void SetUp() override
    {
        kov::StartModules(kov::MediaModuleSteps());
        kov::StartModules(kov::ExportModuleSteps());
        kov::StartModules(kov::ExportRenderModuleSteps());
    }
};

const testing::Environment* const gExportE2EModules =
    testing::AddGlobalTestEnvironment(new TExportE2EModules);

}  // namespace
