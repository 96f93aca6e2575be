// The studio's start-up installs every seam the studio uses.
#include "BaseSeam.h"
#include "ControlsSeam.h"
#include "ExportSeam.h"
#include "FileListSeam.h"
#include "GuiSeam.h"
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
                                TransitionsSeam(), ControlsSeam());
    ASSERT_EQ(seams.Named(true), std::vector<std::string>{});
    InstallStudioSeams();
    EXPECT_EQ(seams.Named(false), std::vector<std::string>{}) << "seams the studio left out";
    RemoveStudioSeams();
    EXPECT_EQ(seams.Named(true), std::vector<std::string>{}) << "seams left installed";
}

}  // namespace
}  // namespace kov
