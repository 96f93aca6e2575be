// PlayerWiring - the player program's seams, lowest library first (docs/libraries.md).
#include "PlayerWiring.h"
#include "BaseSeam.h"
#include "ControlsSeam.h"
#include "GuiSeam.h"
#include "GuiStartup.h"
#include "KovVideoClips.h"
#include "KovViewPort.h"
#include "ObjectsSeam.h"
#include "PlatformSeam.h"
#include "ProjectHostSeam.h"
#include "qyLog.h"
#include "SDLApplication.h"
#include "SDLDesktops.h"
#include "ServicesSeam.h"
#include "ShadowGenerator2.h"
#include "ShowPictures.h"
#include "ShowSeam.h"
#include "TextSeam.h"
#include "TransitionsSeam.h"
#include "qxButtonGenerator.h"
#include "qxKovProjectHooks.h"
#include "qxKovViewerLocal.h"
#include "qxPlayerDialogs.h"
#include "XdgMimeIcons.h"
#include "winXPFileDialogs.h"
#include "winFrameDialogs.h"

namespace kov {

void InstallPlayerSeams()
{
    // Debug lines belong in the log (-log, -filelog), not among the program's own messages; the
    // file types the registry names no icon for get the desktop's icon theme's; the interface
    // texts are the player's own table (its start-up step loads it); a run in a window runs
    // SDL's event loop, a headless run the headless one.
    BaseSeam().Install({.DebugOutput = &DebugOutputToLog,
                        .FileTypeIcon = &XdgFileTypeIconLocation,
                        .Translate = &TTrans::Translate,
                        .CreateApplication = &CreateSDLApplication});
    // Pictures: the decoders, textures, stand-ins and colour tables of the libraries above.
    ImagingSeam().Install(ShowProgramsImagingSeam());
    // A refused command line of a show is told in the player's error box; processes start
    // through the system.
    ServicesSeam().Install({.ShellMessage = &ShowShellMessage});
    // The screen's news of changed monitors goes to the windows' desktop-change hooks.
    PlatformSeam().Install({.DisplaysChanged = &DesktopDisplaysChanged});
    // The transition catalogue reaches the file access through the project library: path
    // macros, resource folders, the project opener and the new custom-transition project.
    TransitionsSeam().Install({.ExpandPath = &ExpandEffectPathMacros,
                               .ImportResourceFolder = &ImportEffectFolder,
                               .OpenEffectSource = &OpenEffectSource,
                               .NewEffectSourceMain = &NewEffectSourceMain,
                               .PrepareEffectResources = &PrepareEffectResources});
    // The control library's file dialog requests run its own frame file dialog.
    ControlsSeam().Install({.FileDialogRunner = &RunFrameFileDialog});
    // The GUI core's file dialogs are the control library's; a swallowed exception is told on
    // the standard error, menus wait on the window queue.
    GuiSeam().Install({.OpenDialog = &NewFrameOpenDialog,
                       .SaveDialog = &NewFrameSaveDialog,
                       .FolderDialog = &NewFrameFolderDialog});
    // The project library as it is: the player edits no project, so nothing asks; a first run
    // speaks English.
    ProjectHostSeam().Install({});
    // Text gets the glyph-style presets from the project's preset store and reads "Shadow: "
    // names as the scene writes them.
    TextSeam().Install({.ReadGlyphStylePreset = &ReadGlyphStylePreset,
                        .ReadShadowName = &ReadTextShadowName});
    // Slide objects get their masks from the show, their button themes, shadows, clips and
    // the placeholder of a clip that cannot play from the scene.
    ObjectsSeam().Install({.CreateMaskObject = &CreateMaskObject,
                           .ReadButtonTheme = &ReadButtonTheme,
                           .DrawShadow = &DrawSlideObjectShadow,
                           .OpenVideoClip = &OpenSlideVideoClip,
                           .MissingVideoImage = &MissingSlideVideoImage});
    // A show is a screen saver when the program's own file is named "*.scr": the default.
    ShowSeam().Install({});
}

void RemovePlayerSeams()
{
    ProjectHostSeam().Remove();
    TransitionsSeam().Remove();
    ControlsSeam().Remove();
    ShowSeam().Remove();
    ObjectsSeam().Remove();
    TextSeam().Remove();
    GuiSeam().Remove();
    PlatformSeam().Remove();
    ServicesSeam().Remove();
    BaseSeam().Remove();
    ImagingSeam().Remove();
}

}  // namespace kov
