// KovVantorStudio - the authoring program's main block.
//
// Starts the modules and runs the mode its command line names. Only the command-line modes
// exist so far: "--publish <project> <target> [--kind exe|scr|zip|mac]" publishes a project as
// a show that plays by itself. The editor's window is not there yet.
#include "Dev3DStartup.h"
#include "FileAccessStartup.h"
#include "ImagingStartup.h"
#include "KovViewerStartup.h"
#include "MediaStartup.h"
#include "ObjectsStartup.h"
#include "PlatformStartup.h"
#include "PlayerStartup.h"
#include "ProjectStartup.h"
#include "PublishCommand.h"
#include "SceneStartup.h"
#include "ShowStartup.h"
#include "Startup.h"
#include "SysObj.h"
#include "TextStartup.h"
#include "TransitionsStartup.h"
#include "qxUTF8.h"
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    kov::StartModules(kov::BaseModuleSteps());
    kov::StartModules(kov::ImagingModuleSteps());
    kov::StartModules(kov::TextModuleSteps());
    kov::StartModules(kov::MediaModuleSteps());
    kov::StartModules(kov::FileAccessModuleSteps());
    kov::StartModules(kov::ObjectsModuleSteps());
    kov::StartModules(kov::TransitionsModuleSteps());
    kov::StartModules(kov::ProjectModuleSteps());
    kov::StartModules(kov::PlatformModuleSteps());
    kov::StartModules(kov::Dev3DModuleSteps());
    kov::StartModules(kov::SceneModuleSteps());
    kov::StartModules(kov::ShowModuleSteps());
    kov::StartModules(kov::PlayerModuleSteps());
    kov::NoLeakReport = true;
    int32_t code = 1;
    try {
        std::vector<kov::UnicodeString> args;
        for (int i = 0; i < argc; ++i)
            args.push_back(kov::UTF8ToUnicode(argv[i]));
        if (!kov::RunPublishMode(args, code)) {
            std::fprintf(stderr, "KovVantorStudio: the editor is not built yet; use --publish "
                                 "<project> <target> [--kind exe|scr|zip|mac]\n");
            code = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KovVantorStudio: %s\n", e.what());
        code = 1;
    }
    kov::FinishModules();
    return code;
}
