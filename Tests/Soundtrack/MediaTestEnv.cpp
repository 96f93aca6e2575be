// Starts the media library's modules after the base library's, as the programs do.
#include "MediaStartup.h"
#include <gtest/gtest.h>

namespace {

class TMediaModules : public testing::Environment {
public:
    void SetUp() override { kov::StartModules(kov::MediaModuleSteps()); }
};

const testing::Environment* const gMediaModules =
    testing::AddGlobalTestEnvironment(new TMediaModules);

}  // namespace
