// The studio's start-up installs every seam the studio uses.
#include "BaseSeam.h"
#include "ControlsSeam.h"
#include "ExportSeam.h"
#include "FileListSeam.h"
#include "GuiSeam.h"
#include "ImagingSeam.h"
#include "KovLangTexts.h"
#include "KovTest.h"
#include "ObjectsSeam.h"
#include "PlatformSeam.h"
#include "ProjectDialogsSeam.h"
#include "ProjectHostSeam.h"
#include "SDLApplication.h"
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
#include "qxLocal.h"
#include <fstream>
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

// Each member of the base seam the studio fills (the seam alone counts as installed with any).
TEST(StudioSeams, TheBaseSeamGetsEveryMember)
{
    const test::TStudioWiring wiring;
    const TBaseSeam& base = BaseSeam().Get();
    EXPECT_TRUE(base.DebugOutput) << "TBaseSeam::DebugOutput: the program's log";
    EXPECT_TRUE(base.FileTypeIcon) << "TBaseSeam::FileTypeIcon: the icon themes'";
    EXPECT_TRUE(base.Translate) << "TBaseSeam::Translate: the language files' texts";
    EXPECT_EQ(base.CreateApplication, &CreateSDLApplication)
        << "TBaseSeam::CreateApplication: SDL's event loop where the windows start";
}

// The interface texts everywhere (GetTranslation, which every window asks) are the language
// files the program object loads: the user's language, then English, then the default.
TEST(StudioSeams, InterfaceTextsComeFromTheLanguageFiles)
{
    const test::TStudioWiring wiring;
    test::TTempFolder folder;
    std::ofstream(folder.Path() / "English.ini")
        << "[Main menu]\nFile_New=&New Project\nFile_Open=&Open Project\n";
    std::ofstream(folder.Path() / "Deutsch.ini") << "[Main menu]\nFile_New=&Neues Projekt\n";
    EXPECT_EQ(GetTranslation(u"Main menu", u"File_New", u"def"), u"def") << "no files loaded";
    ASSERT_EQ(LoadLanguageFiles(folder.Path().u16string(), u"Deutsch"), u"Deutsch");
    EXPECT_EQ(GetTranslation(u"Main menu", u"File_New", u"def"), u"&Neues Projekt");
    EXPECT_EQ(TranslateRef(u"Main menu:File_Open"), u"&Open Project") << "English fills gaps";
    EXPECT_EQ(GetTranslation(u"Main menu", u"Nothing", u"def"), u"def");
    FreeLanguageFiles();
    EXPECT_EQ(GetTranslation(u"Main menu", u"File_New", u"def"), u"def") << "files freed";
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
