// Starts the media library's modules for the preview and file-replacement cases (the shared
// main starts imaging, text, file access, objects and the project).
#include "MediaStartup.h"
#include "Startup.h"
#include <gtest/gtest.h>

namespace {
class ProjectEditMediaEnv : public ::testing::Environment {
public:
    void SetUp() override { kov::StartModules(kov::MediaModuleSteps()); }
};
const auto* const kProjectEditMediaEnv =
    ::testing::AddGlobalTestEnvironment(new ProjectEditMediaEnv);
}  // namespace
