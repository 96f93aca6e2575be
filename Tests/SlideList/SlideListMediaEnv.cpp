// Thumbnails of video slides decode their clips: the media library's modules (the video open
// hooks) start after the scene's, as in the programs.
#include "MediaStartup.h"
#include <gtest/gtest.h>

namespace {

class TSlideListMediaModules : public testing::Environment {
public:
    void SetUp() override { kov::StartModules(kov::MediaModuleSteps()); }
};

const testing::Environment* const gSlideListMediaModules =
    testing::AddGlobalTestEnvironment(new TSlideListMediaModules);

}  // namespace
