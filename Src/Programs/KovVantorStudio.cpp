// KovVantorStudio - the authoring program's main block.
//
// Starts the modules in their fixed order, then runs the mode its first argument names: the
// export modes ("-encoder", "-frameserver", "-audserver", and the users' "--export") and
// publishing ("--publish <project> <target> [--kind exe|scr|zip|mac]"), each a function of its
// library; "--help" lists the switches; anything else opens the editor.
#include "Dev3DStartup.h"
#include "ExportModes.h"
#include "ExportStartup.h"
#include "FileAccessStartup.h"
#include "ControlLibStartup.h"
#include "GuiStartup.h"
#include "ImagingStartup.h"
#include "KovFrameEncoderWindow.h"
#include "KovStudioStart.h"
#include "KovVideoTransform2.h"
#include "MediaStartup.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "PlayerStartup.h"
#include "ProgramTypes.h"
#include "ProjectStartup.h"
#include "PublishCommand.h"
#include "SceneStartup.h"
#include "ShellStartup.h"
#include "ShowStartup.h"
#include "StudioStartup.h"
#include "StylesStartup.h"
#include "Startup.h"
#include "SysLog.h"
#include "StudioWiring.h"
#include "SysObj.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "UnitMain.h"
#include "UnitMainSettings.h"
#include "qxFormServices.h"
#include "UnitMainPublish.h"
#include "UnitMainServices.h"
#include "KovProject.h"
#include "qxFrameControlStyles.h"
#include "qxUTF8.h"
#include "qyLog.h"
#include "qyStudioCommandLine.h"
#include <SDL2/SDL_hints.h>
#include <cstdio>
#include <vector>

namespace {

using namespace kov;

// The window system starts only for the editor and for the encoder's progress window where
// there is a display (the encoder runs headless otherwise, and with "--headless" after the
// job); the other modes run headless.
bool ModeShowsWindows(const std::vector<UnicodeString>& args)
{
    const kov::TStudioRunMode mode =
        kov::SelectRunMode(args.size() > 1 ? args[1] : kov::UnicodeString());
    if (mode == kov::TStudioRunMode::Editor)
        return true;
    if (mode != kov::TStudioRunMode::Encoder || (args.size() > 3 && args[3] == u"--headless"))
        return false;
    return kov::DisplayNamed();
}

void StartProgramModules(bool windows)
{
    // The libraries' seams first: a module may ask its library's seam from its start on.
    InstallStudioSeams();
    StartModules(BaseModuleSteps());
    StartModules(ImagingModuleSteps());
    StartModules(TextModuleSteps());
    StartModules(MediaModuleSteps());
    StartModules(FileAccessModuleSteps());
    StartModules(ObjectsModuleSteps());
    StartModules(TransitionsModuleSteps());
    StartModules(ProjectModuleSteps());
    StartModules(PlatformModuleSteps());
    StartModules(Dev3DModuleSteps());
    if (windows) {
        StartModules(GuiModuleSteps());
        StartModules(ControlLibModuleSteps());
    }
    StartModules(SceneModuleSteps());
    StartModules(ShowModuleSteps());
    StartModules(PlayerModuleSteps());
    StartModules(ExportModuleSteps());
    StartModules(ExportRenderModuleSteps());
    StartModules(ShellModuleSteps());
    StartModules(StylesModuleSteps());
    StartModules(StudioModuleSteps());
}

TStudioModes StudioModes()
{
    TStudioModes modes;
    modes.Worker = [](const std::vector<UnicodeString>& args) {
        // The encoder reads the program's settings; the two servers need none.
        if (args[1] == u"-encoder")
            GetKovProgram();
        int32_t code = 1;
        RunExportMode(args, code);
        return code;
    };
    modes.Export = [](const std::vector<UnicodeString>& args) {
        int32_t code = 1;
        RunExportCommand(args, code);
        return code;
    };
    modes.Publish = [](const std::vector<UnicodeString>& args) {
        int32_t code = 1;
        RunPublishMode(args, code);
        return code;
    };
    modes.Editor = &RunEditorMode;
    return modes;
}

}  // namespace

int main(int argc, char** argv)
{
    // No leak report at exit, so no live-object list either: it costs a lock per object.
    kov::NoLeakReport = true;
    kov::SetLiveObjectList(false);
    std::vector<kov::UnicodeString> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(kov::UTF8ToUnicode(argv[i]));
    kov::InstallUncaughtExceptionExit();
    kov::qyCommandLine::SetProgramArguments(args);
    // SIGTERM and SIGINT end the editor as they end any program; SDL's handlers would turn
    // them into a quit event nothing acts on.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    StartProgramModules(ModeShowsWindows(args));
    const int code = kov::RunStudio(args, StudioModes());
    kov::FinishModules();
    kov::qyCommandLine::FreeProgramArguments();
    return code;
}
