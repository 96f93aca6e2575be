// The audio opener chain for the music-duration tests (the shared main starts imaging and file
// access).
#include "MediaStartup.h"
#include "Startup.h"
#include <gtest/gtest.h>

namespace {
class MediaEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kov::StartModules(kov::MediaModuleSteps()); }
};
const auto* const kMediaEnv = ::testing::AddGlobalTestEnvironment(new MediaEnvironment);
}  // namespace
