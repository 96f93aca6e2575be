// PublishCommand - the authoring program's "--publish" mode.
//
//   KovVantorStudio --publish <project> <target> [--kind exe|scr|zip|mac]
//
// Opens the project, builds it synchronously on the calling thread (progress on standard
// output, one line a step) and succeeds only when the target opens as a show. The kind, when
// not given, follows the target: ".scr" a screen saver, ".zip" a zip of player and show,
// anything else the player with its show. Main thread.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

class TKovProject;

// When args (args[0] is the program) hold "--publish", runs it, sets exitCode (0: the target
// was written and opens as a show; 1: anything else, with the reason on standard error) and
// returns true; otherwise returns false and runs nothing.
bool RunPublishMode(const std::vector<UnicodeString>& args, int32_t& exitCode);

// Opens projectFile as the editor would and loads it into a new project (the program's current
// project file becomes its path). A show document the player plays (layout 33 or 34) that no
// editor saved is taken as a project too. Nil with the reason in error.
TRef<TKovProject> LoadProjectForPublishing(const UnicodeString& projectFile,
                                           UnicodeString& error);

// Publishes the project file to target as kind (0, 1, 3 or 4); 0 on success, else 1 with the
// reason in error.
int32_t RunPublishCommand(const UnicodeString& projectFile, const UnicodeString& target,
                          uint8_t kind, UnicodeString& error);

}  // namespace kov
