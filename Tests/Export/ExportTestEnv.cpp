// Starts the media library's modules after the base and imaging libraries', as the programs do.
#include "MediaStartup.h"
#include <gtest/gtest.h>

namespace {

class TExportModules : public testing::Environment {
public:
    void SetUp() override { kov::StartModules(kov::MediaModuleSteps()); }
};

const testing::Environment* const gExportModules =
    testing::AddGlobalTestEnvironment(new TExportModules);

}  // namespace
