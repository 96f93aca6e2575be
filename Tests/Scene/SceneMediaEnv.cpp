// The scene's tests play video clips: the media library's modules (the video open hooks)
// start after the scene's, as in the programs.
#include "MediaStartup.h"
#include <gtest/gtest.h>

namespace {

class TSceneMediaModules : public testing::Environment {
public:
    void SetUp() override { kov::StartModules(kov::MediaModuleSteps()); }
};

const testing::Environment* const gSceneMediaModules =
    testing::AddGlobalTestEnvironment(new TSceneMediaModules);

}  // namespace
