// The player's start-up installs every seam the player uses, and what it installs works.
#include "BaseSeam.h"
#include "ControlsSeam.h"
#include "GuiSeam.h"
#include "ImagingSeam.h"
#include "ObjectsSeam.h"
#include "PlatformSeam.h"
#include "PlayerTestUtil.h"
#include "PlayerWiring.h"
#include "ProjectHostSeam.h"
#include "SDLDesktops.h"
#include "SeamTestUtil.h"
#include "ServicesSeam.h"
#include "ShowSeam.h"
#include "TextSeam.h"
#include "TransitionsSeam.h"

namespace kov {
namespace {

// Every seam the player installs (one row per library seam it uses).
test::TSeamsTakenOut TakePlayerSeamsOut()
{
    return test::TSeamsTakenOut(BaseSeam(), ServicesSeam(), PlatformSeam(), ProjectHostSeam(),
                                // the GUI core's
                                GuiSeam(),
                                // text, objects, show
                                TextSeam(), ObjectsSeam(), ShowSeam(),
                                // the transition catalogue's and the control library's
                                TransitionsSeam(), ControlsSeam(),
                                // imaging
                                ImagingSeam());
}

TEST(PlayerSeams, TheStartUpInstallsEverySeamAndTheEndTakesThemOut)
{
    auto seams = TakePlayerSeamsOut();
    ASSERT_EQ(seams.Named(true), std::vector<std::string>{});
    InstallPlayerSeams();
    EXPECT_EQ(seams.Named(false), std::vector<std::string>{}) << "seams the player left out";
    RemovePlayerSeams();
    EXPECT_EQ(seams.Named(true), std::vector<std::string>{}) << "seams left installed";
}

TEST(PlayerSeams, PicturesGetEveryPieceOfTheLibrariesAbove)
{
    auto seams = TakePlayerSeamsOut();
    InstallPlayerSeams();
    const TImagingSeam& imaging = ImagingSeam().Get();
    EXPECT_TRUE(imaging.StillDecoder && imaging.HeifRotation && imaging.VideoFileInfo &&
                imaging.AudioFileDuration)
        << "the media library's";
    EXPECT_TRUE(imaging.ImageTexture) << "the 3D layer's textures";
    EXPECT_TRUE(imaging.DamagedLevel) << "the file access's stand-in";
    EXPECT_TRUE(imaging.IconPixelsPerInch) << "the screen's";
    EXPECT_TRUE(imaging.ColorTransform) << "the show's colour tables";
    RemovePlayerSeams();
}

TEST(PlayerSeams, ChangedMonitorsReachTheDesktopHooks)
{
    auto seams = TakePlayerSeamsOut();
    int32_t heard = 0;
    auto hook = New<TDesktopChangeHook>();
    hook->Handler = [&] { ++heard; };
    test::TFakeDesktop desk({{0, 0, 1920, 1080}});
    const auto monitorCame = [&] {
        const int32_t x = desk.Monitors.back().Right;
        desk.Monitors.push_back({x, 0, x + 1280, 1024});
        desk.WorkAreas = desk.Monitors;
        GetScreen()->EnumerateMonitors();
    };
    monitorCame();
    EXPECT_EQ(heard, 0) << "without the player's seams nobody hears";
    InstallPlayerSeams();
    monitorCame();
    EXPECT_EQ(heard, 1) << "a monitor came";
    GetScreen()->EnumerateMonitors();
    EXPECT_EQ(heard, 1) << "the same monitors again";
    RemovePlayerSeams();
}

}  // namespace
}  // namespace kov
