// The studio's start-up installs every seam the studio uses.
#include "BaseSeam.h"
#include "ControlsSeam.h"
#include "ExportSeam.h"
#include "FileListSeam.h"
#include "GuiSeam.h"
#include "ImagingSeam.h"
#include "ObjectsSeam.h"
#include "PlatformSeam.h"
#include "ProjectDialogsSeam.h"
#include "ProjectHostSeam.h"
#include "SeamTestUtil.h"
#include "ServicesSeam.h"
#include "ShellSeam.h"
#include "StudioSeam.h"
#include "ShowSeam.h"
#include "TextSeam.h"
#include "StudioWiring.h"
#include "StudioWiringSupport.h"
#include "TransitionEditorSeam.h"
#include "TransitionsSeam.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

TEST(StudioSeams, TheStartUpInstallsEverySeam)
{
    // Every seam the studio installs (one row per library seam it uses).
    test::TSeamsTakenOut seams(BaseSeam(), ServicesSeam(), PlatformSeam(), TransitionEditorSeam(),
                                ProjectDialogsSeam(),
                                // the GUI core's
                                GuiSeam(),
                                // the file list's and the shell's
                                FileListSeam(), ShellSeam(),
                                // the main window's library
                                StudioSeam(),
                                // the project and export libraries
                                ProjectHostSeam(), ExportSeam(),
                                // text, objects, show
                                TextSeam(), ObjectsSeam(), ShowSeam(),
                                // the transition catalogue's and the control library's
                                TransitionsSeam(), ControlsSeam(),
                                // imaging
                                ImagingSeam());
    ASSERT_EQ(seams.Named(true), std::vector<std::string>{});
    InstallStudioSeams();
    EXPECT_EQ(seams.Named(false), std::vector<std::string>{}) << "seams the studio left out";
    RemoveStudioSeams();
    EXPECT_EQ(seams.Named(true), std::vector<std::string>{}) << "seams left installed";
}

TEST(StudioSeams, PicturesGetEveryPieceOfTheLibrariesAbove)
{
    const test::TStudioWiring wiring;
    const TImagingSeam& imaging = ImagingSeam().Get();
    EXPECT_TRUE(imaging.StillDecoder && imaging.HeifRotation && imaging.VideoFileInfo &&
                imaging.AudioFileDuration)
        << "the media library's";
    EXPECT_TRUE(imaging.ImageTexture) << "the 3D layer's textures";
    EXPECT_TRUE(imaging.DamagedLevel) << "the file access's stand-in";
    EXPECT_TRUE(imaging.IconPixelsPerInch) << "the screen's";
    EXPECT_TRUE(imaging.ColorTransform) << "the show's colour tables";
}

}  // namespace
}  // namespace kov
