// The main of every benchmark program: the modules start as in the programs, without the leak
// report.
#include "BaseSeam.h"
#include "Startup.h"
#include "SysObj.h"
#if defined(KOV_BENCH_START_PROJECT) || defined(KOV_BENCH_START_SCENE)
#include "TextSeam.h"
#endif
#include <benchmark/benchmark.h>
#include <cstdlib>
#ifdef KOV_BENCH_START_IMAGING
#include "ImagingSeam.h"
#include "ImagingStartup.h"
#endif
#ifdef KOV_BENCH_START_MEDIA
#include "FFMpegImageDec.h"
#include "MediaStartup.h"
#include "SoundVideoSource.h"
#include "qxAudioSource.h"
#include "qxHeifUtils.h"
#endif
#ifdef KOV_BENCH_START_TEXT
#include "TextStartup.h"
#endif
#ifdef KOV_BENCH_START_FILEACCESS
#include "FileAccessStartup.h"
#include "qxKovFileAccessor2.h"
#endif
#ifdef KOV_BENCH_START_OBJECTS
#include "ObjectsStartup.h"
#endif
#ifdef KOV_BENCH_START_3D
#include "Dev3DStartup.h"
#include "PlatformStartup.h"
#include "qxDev3DImageUtils.h"
#endif
#ifdef KOV_BENCH_START_GUI
#include "GuiStartup.h"
#include "PlatformStartup.h"
#include "SDLApplication.h"
#endif
#ifdef KOV_BENCH_START_CONTROLS
#include "ControlLibStartup.h"
#include "ControlsSeam.h"
#include "winXPFileDialogs.h"
#include "GuiSeam.h"
#include "winFrameDialogs.h"
#endif
#ifdef KOV_BENCH_START_SCENE
#include "KovVideoClips.h"
#include "ObjectsSeam.h"
#include "SceneStartup.h"
#include "ShadowGenerator2.h"
#include "qxButtonGenerator.h"
#endif
#ifdef KOV_BENCH_START_PROJECT
#include "KovLangTexts.h"
#include "ProjectStartup.h"
#include "TransitionsSeam.h"
#include "qxKovProjectHooks.h"
#include "TransitionsStartup.h"
#endif

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
#if defined(KOV_BENCH_START_PROJECT) || defined(KOV_BENCH_START_GUI)
    // The base seam as the programs' wiring installs it (the members whose libraries start):
    // the language files' texts, SDL's event loop.
    kov::BaseSeam().Install({
#ifdef KOV_BENCH_START_PROJECT
        .Translate = &kov::GetLangText,
#endif
#ifdef KOV_BENCH_START_GUI
        .CreateApplication = &kov::CreateSDLApplication,
#endif
    });
#endif
#ifdef KOV_BENCH_START_IMAGING
    // The imaging seam as the programs' wiring installs it (the members whose libraries start).
    kov::ImagingSeam().Install({
#ifdef KOV_BENCH_START_MEDIA
        .StillDecoder = &kov::CreateFFMpegStillDecoder,
        .HeifRotation = &kov::GetHeifFileRotation,
        .VideoFileInfo = &kov::VideoFileInfo,
        .AudioFileDuration = &kov::AudioFileDurationMs,
#endif
#ifdef KOV_BENCH_START_3D
        .ImageTexture = &kov::CreateImageTexForManager,
#endif
#ifdef KOV_BENCH_START_FILEACCESS
        .DamagedLevel = &kov::MakeDamagedPictureLevel,
#endif
#ifdef KOV_BENCH_START_GUI
        .IconPixelsPerInch = &kov::ScreenPixelsPerInch,
#endif
    });
#endif
    kov::StartModules(kov::BaseModuleSteps());
#ifdef KOV_BENCH_START_IMAGING
    kov::StartModules(kov::ImagingModuleSteps());
#endif
#ifdef KOV_BENCH_START_MEDIA
    kov::StartModules(kov::MediaModuleSteps());
#endif
#ifdef KOV_BENCH_START_TEXT
    // Ours and the peers see the same fonts: the text tests' fixture set.
    setenv("FONTCONFIG_FILE", KOV_BENCH_FONTS_CONF, 1);
    kov::StartModules(kov::TextModuleSteps());
#endif
#ifdef KOV_BENCH_START_FILEACCESS
    kov::StartModules(kov::FileAccessModuleSteps());
#endif
#ifdef KOV_BENCH_START_OBJECTS
    kov::StartModules(kov::ObjectsModuleSteps());
#endif
#ifdef KOV_BENCH_START_3D
    // llvmpipe takes every core unless told otherwise; CI machines have two.
    setenv("LP_NUM_THREADS", "2", 0);
#endif
#if defined(KOV_BENCH_START_3D) && !defined(KOV_BENCH_START_GUI)
    kov::StartModules(kov::PlatformModuleSteps());
    kov::StartModules(kov::Dev3DModuleSteps());
#endif
#ifdef KOV_BENCH_START_GUI
    // Windows without a display: SDL's offscreen driver unless one is named.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    kov::StartModules(kov::PlatformModuleSteps());
#ifdef KOV_BENCH_START_3D
    kov::StartModules(kov::Dev3DModuleSteps());  // the GL drawer of forms
#endif
    kov::StartModules(kov::GuiModuleSteps());
#endif
#ifdef KOV_BENCH_START_CONTROLS
    kov::StartModules(kov::ControlLibModuleSteps());
    // The controls seam as both programs' wiring installs it: the frame file dialog.
    kov::ControlsSeam().Install({.FileDialogRunner = &kov::RunFrameFileDialog});
    // The GUI seam as the programs' wiring installs it: the control library's file dialogs.
    kov::GuiSeam().Install({.OpenDialog = &kov::NewFrameOpenDialog,
                            .SaveDialog = &kov::NewFrameSaveDialog,
                            .FolderDialog = &kov::NewFrameFolderDialog});
#endif
#ifdef KOV_BENCH_START_SCENE
    kov::StartModules(kov::SceneModuleSteps());
    // The objects seam as the programs' wiring installs it (no show here: no masks).
    kov::ObjectsSeam().Install({.ReadButtonTheme = &kov::ReadButtonTheme,
                                .DrawShadow = &kov::DrawSlideObjectShadow,
                                .OpenVideoClip = &kov::OpenSlideVideoClip,
                                .MissingVideoImage = &kov::MissingSlideVideoImage});
#endif
#ifdef KOV_BENCH_START_PROJECT
    kov::StartModules(kov::TransitionsModuleSteps());
    kov::StartModules(kov::ProjectModuleSteps());
    // The transitions seam as both programs' wiring installs it.
    kov::TransitionsSeam().Install({.ExpandPath = &kov::ExpandEffectPathMacros,
                                    .ImportResourceFolder = &kov::ImportEffectFolder,
                                    .OpenEffectSource = &kov::OpenEffectSource,
                                    .NewEffectSourceMain = &kov::NewEffectSourceMain,
                                    .PrepareEffectResources = &kov::PrepareEffectResources});
#endif
#if defined(KOV_BENCH_START_PROJECT) || defined(KOV_BENCH_START_SCENE)
    // The text seam as the programs' wiring installs it (the members whose libraries start).
    kov::TextSeam().Install({
#ifdef KOV_BENCH_START_PROJECT
        .ReadGlyphStylePreset = &kov::ReadGlyphStylePreset,
#endif
#ifdef KOV_BENCH_START_SCENE
        .ReadShadowName = &kov::ReadTextShadowName,
#endif
    });
#endif
    // As the programs run: no leak report, so no live-object list (a lock per object made).
    kov::NoLeakReport = true;
    kov::SetLiveObjectList(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kov::FinishModules();
    return 0;
}
