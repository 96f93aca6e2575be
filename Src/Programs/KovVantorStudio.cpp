// KovVantorStudio - the authoring program's main block.
//
// Starts the modules in their fixed order, then runs the mode its first argument names: the
// export modes ("-encoder", "-frameserver", "-audserver", and the users' "--export") and
// publishing ("--publish <project> <target> [--kind exe|scr|zip|mac]"), each a function of its
// library. The editor's window is not there yet: without a mode the program says so and exits 1.
#include "Dev3DStartup.h"
#include "ExportModes.h"
#include "ExportStartup.h"
#include "FileAccessStartup.h"
#include "ImagingStartup.h"
#include "KovVideoTransform2.h"
#include "MediaStartup.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "PlayerStartup.h"
#include "ProjectStartup.h"
#include "PublishCommand.h"
#include "SceneStartup.h"
#include "ShowStartup.h"
#include "Startup.h"
#include "SysLog.h"
#include "SysObj.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "qxUTF8.h"
#include "qyLog.h"
#include <cstdio>
#include <exception>
#include <vector>

namespace {

using namespace kov;

void StartProgramModules()
{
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
    StartModules(SceneModuleSteps());
    StartModules(ShowModuleSteps());
    StartModules(PlayerModuleSteps());
    StartModules(ExportModuleSteps());
    StartModules(ExportRenderModuleSteps());
}

int32_t Run(const std::vector<UnicodeString>& args)
{
    int32_t code = 1;
    if (RunExportMode(args, code))
        return code;
    if (RunExportCommand(args, code))
        return code;
    if (RunPublishMode(args, code))
        return code;
    std::fprintf(stderr, "KovVantorStudio: the editor is not there yet; export a show with "
                         "--export SHOW.kov OUT.mp4 [--size WxH] [--fps R], or publish it with "
                         "--publish PROJECT TARGET [--kind exe|scr|zip|mac]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // No leak report at exit, so no live-object list either: it costs a lock per object.
    kov::NoLeakReport = true;
    // Debug lines belong in the log (-log, -filelog), not among the program's own messages.
    kov::DebugOutputProc = &kov::DebugOutputToLog;
    kov::SetLiveObjectList(false);
    std::vector<kov::UnicodeString> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(kov::UTF8ToUnicode(argv[i]));
    StartProgramModules();
    int code = 1;
    try {
        code = Run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KovVantorStudio: %s\n", e.what());
    }
    kov::FinishModules();
    return code;
}
