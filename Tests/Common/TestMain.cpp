// The main of every test program: the modules start as in the programs, and no leak report
// is written (tests check the live-object list themselves).
#include "Startup.h"
#include "SysObj.h"
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif
#include "BaseSeam.h"
#ifdef KOV_TEST_START_IMAGING
#include "ImagingSeam.h"
#include "ImagingStartup.h"
#include "XdgMimeIcons.h"
// The media library's pieces of the imaging seam wherever the test main links it.
#if __has_include("FFMpegImageDec.h")
#define KOV_TEST_LINKS_MEDIA
#include "FFMpegImageDec.h"
#include "SoundVideoSource.h"
#include "qxAudioSource.h"
#include "qxHeifUtils.h"
#endif
#endif
#if defined(KOV_TEST_START_IMAGING) && defined(KOV_TEST_START_FILEACCESS)
#include "qxKovFileAccessor2.h"
#endif
#if defined(KOV_TEST_START_IMAGING) && defined(KOV_TEST_START_3D)
#include "qxDev3DImageUtils.h"
#endif
#if defined(KOV_TEST_START_IMAGING) && defined(KOV_TEST_START_SHOW)
#include "qxKovLoader2.h"
#endif
#ifdef KOV_TEST_START_FILEACCESS
#include "FileAccessStartup.h"
#endif
#ifdef KOV_TEST_START_OBJECTS
#include "ObjectsStartup.h"
#endif
#ifdef KOV_TEST_START_PLAYER
#include "qxKovViewerLocal.h"
#elif defined(KOV_TEST_START_PROJECT)
#include "KovLangTexts.h"
#endif
#ifdef KOV_TEST_START_PROJECT
#include "ProjectStartup.h"
#include "TransitionsSeam.h"
#include "TransitionsStartup.h"
#include "qxKovProjectHooks.h"
#endif
#if defined(KOV_TEST_START_PROJECT) || defined(KOV_TEST_START_SCENE)
#include "TextSeam.h"
#endif
#ifdef KOV_TEST_START_3D
#include "Dev3DStartup.h"
#include "PlatformStartup.h"
#endif
#ifdef KOV_TEST_START_TEXT
#include "TextStartup.h"
#include <cstdlib>
#endif
#ifdef KOV_TEST_START_GUI
#include "GuiStartup.h"
#include "PlatformSeam.h"
#include "PlatformStartup.h"
#include "SDLApplication.h"
#include "SDLDesktops.h"
#endif
#ifdef KOV_TEST_START_CONTROLS
#include "ControlLibStartup.h"
#include "ControlsSeam.h"
#include "winXPFileDialogs.h"
#include "GuiSeam.h"
#include "winFrameDialogs.h"
#endif
#ifdef KOV_TEST_START_SCENE
#include "KovVideoClips.h"
#include "ObjectsSeam.h"
#include "SceneStartup.h"
#include "ShadowGenerator2.h"
#include "qxButtonGenerator.h"
#endif
#ifdef KOV_TEST_START_SHOW
#include "KovViewPort.h"
#include "ShowStartup.h"
#endif
#ifdef KOV_TEST_START_STUDIO
#include "ProjectHostSeam.h"
#include "StudioStartup.h"
#include "StudioWiring.h"
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Mesa's GL driver, loaded when a test opens a window, keeps allocations that the leak check
// finds at exit; SDL unloads it again when the window goes, and frames of an unloaded library
// have no name the suppressions (Tests/Sanitizers/ThirdPartyLeaks.supp) could match. Loaded
// here for good, it stays nameable. A library that is not there is no matter.
void KeepGLDriverLoaded()
{
    for (const char* lib : {"libGL.so.1", "libGLX_mesa.so.0", "libEGL_mesa.so.0",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
}
#else
void KeepGLDriverLoaded() {}
#endif

}  // namespace

int main(int argc, char** argv)
{
    KeepGLDriverLoaded();
    testing::InitGoogleTest(&argc, argv);
#ifdef KOV_TEST_START_STUDIO
    // The project library's seam as the studio's wiring makes it (the test program compiles
    // the wiring): the main window answers the project's questions, as in the program. Cases
    // that need the studio's other seams take its wiring (StudioWiringSupport.h).
    kov::ProjectHostSeam().Install(kov::StudioProjectHost());
#endif
#ifdef KOV_TEST_START_IMAGING
    // The imaging seam as both programs' wiring installs it (the members whose libraries the
    // test program starts or, for the media library, links).
    kov::ImagingSeam().Install({
#ifdef KOV_TEST_LINKS_MEDIA
        .StillDecoder = &kov::CreateFFMpegStillDecoder,
        .HeifRotation = &kov::GetHeifFileRotation,
        .VideoFileInfo = &kov::VideoFileInfo,
        .AudioFileDuration = &kov::AudioFileDurationMs,
#endif
#ifdef KOV_TEST_START_3D
        .ImageTexture = &kov::CreateImageTexForManager,
#endif
#ifdef KOV_TEST_START_FILEACCESS
        .DamagedLevel = &kov::MakeDamagedPictureLevel,
#endif
#ifdef KOV_TEST_START_GUI
        .IconPixelsPerInch = &kov::ScreenPixelsPerInch,
#endif
#ifdef KOV_TEST_START_SHOW
        .ColorTransform = &kov::CreateShowColorTransform,
#endif
    });
#endif
#if defined(KOV_TEST_START_IMAGING) || defined(KOV_TEST_START_PROJECT) || \
    defined(KOV_TEST_START_GUI)
    // The base seam as the programs' wiring installs it, the members whose libraries the test
    // program starts (the debug lines stay on the standard error): the icon themes' file-type
    // icons; the interface texts of the player's table in the player's tests, else of the
    // language files (the studio's; the program object loads them); SDL's event loop where
    // the GUI framework starts.
    kov::BaseSeam().Install({
#ifdef KOV_TEST_START_IMAGING
        .FileTypeIcon = &kov::XdgFileTypeIconLocation,
#endif
#ifdef KOV_TEST_START_PLAYER
        .Translate = &kov::TTrans::Translate,
#elif defined(KOV_TEST_START_PROJECT)
        .Translate = &kov::GetLangText,
#endif
#ifdef KOV_TEST_START_GUI
        .CreateApplication = &kov::CreateSDLApplication,
#endif
    });
#endif
    kov::StartModules(kov::BaseModuleSteps());
#ifdef KOV_TEST_START_IMAGING
    kov::StartModules(kov::ImagingModuleSteps());
#endif
#ifdef KOV_TEST_START_TEXT
    // The text tests see only the fixture fonts, whatever else is installed; a test that
    // runs itself again in a process without fonts names that process's configuration.
    const char* fontsConf = std::getenv("KOV_TEST_FONTS_CONF");
    setenv("FONTCONFIG_FILE", fontsConf ? fontsConf : KOV_TEST_DATA "/Fonts/fonts.conf", 1);
    kov::StartModules(kov::TextModuleSteps());
#endif
#ifdef KOV_TEST_START_FILEACCESS
    kov::StartModules(kov::FileAccessModuleSteps());
#endif
#ifdef KOV_TEST_START_OBJECTS
    kov::StartModules(kov::ObjectsModuleSteps());
#endif
#ifdef KOV_TEST_START_PROJECT
    kov::StartModules(kov::TransitionsModuleSteps());
    kov::StartModules(kov::ProjectModuleSteps());
    // The transitions seam as both programs' wiring installs it.
    kov::TransitionsSeam().Install({.ExpandPath = &kov::ExpandEffectPathMacros,
                                    .ImportResourceFolder = &kov::ImportEffectFolder,
                                    .OpenEffectSource = &kov::OpenEffectSource,
                                    .NewEffectSourceMain = &kov::NewEffectSourceMain,
                                    .PrepareEffectResources = &kov::PrepareEffectResources});
#endif
#if defined(KOV_TEST_START_3D) && !defined(KOV_TEST_START_GUI)
    kov::StartModules(kov::PlatformModuleSteps());
    kov::StartModules(kov::Dev3DModuleSteps());
#endif
#ifdef KOV_TEST_START_GUI
    kov::StartModules(kov::PlatformModuleSteps());
#ifdef KOV_TEST_START_3D
    kov::StartModules(kov::Dev3DModuleSteps());  // the GL drawer of forms
#endif
    kov::StartModules(kov::GuiModuleSteps());
    // The platform seam as both programs' wiring installs it: the windows hear of changed
    // monitors.
    kov::PlatformSeam().Install({.DisplaysChanged = &kov::DesktopDisplaysChanged});
#endif
#ifdef KOV_TEST_START_CONTROLS
    kov::StartModules(kov::ControlLibModuleSteps());
    // The controls seam as both programs' wiring installs it: the frame file dialog.
    kov::ControlsSeam().Install({.FileDialogRunner = &kov::RunFrameFileDialog});
    // The GUI seam as both programs' wiring installs it: the control library's file dialogs.
    kov::GuiSeam().Install({.OpenDialog = &kov::NewFrameOpenDialog,
                            .SaveDialog = &kov::NewFrameSaveDialog,
                            .FolderDialog = &kov::NewFrameFolderDialog});
#endif
#ifdef KOV_TEST_START_SCENE
    kov::StartModules(kov::SceneModuleSteps());
    // The objects seam as both programs' wiring installs it (the masks where the show starts).
    kov::ObjectsSeam().Install({
#ifdef KOV_TEST_START_SHOW
        .CreateMaskObject = &kov::CreateMaskObject,
#endif
        .ReadButtonTheme = &kov::ReadButtonTheme,
        .DrawShadow = &kov::DrawSlideObjectShadow,
        .OpenVideoClip = &kov::OpenSlideVideoClip,
        .MissingVideoImage = &kov::MissingSlideVideoImage});
#endif
#ifdef KOV_TEST_START_SHOW
    kov::StartModules(kov::ShowModuleSteps());
#endif
#if defined(KOV_TEST_START_PROJECT) || defined(KOV_TEST_START_SCENE)
    // The text seam as both programs' wiring installs it (the members whose libraries start).
    kov::TextSeam().Install({
#ifdef KOV_TEST_START_PROJECT
        .ReadGlyphStylePreset = &kov::ReadGlyphStylePreset,
#endif
#ifdef KOV_TEST_START_SCENE
        .ReadShadowName = &kov::ReadTextShadowName,
#endif
    });
#endif
#ifdef KOV_TEST_START_STUDIO
    kov::StartModules(kov::FileBrowserModuleSteps());
#endif
    kov::NoLeakReport = true;
    const int rc = RUN_ALL_TESTS();
    kov::FinishModules();
#ifdef KOV_TEST_START_STUDIO
    kov::ProjectHostSeam().Remove();
#endif
#ifdef KOV_TEST_START_IMAGING
    kov::ImagingSeam().Remove();
#endif
    return rc;
}
