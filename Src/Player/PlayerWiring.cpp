// PlayerWiring - the player program's seams, lowest library first (docs/libraries.md).
#include "PlayerWiring.h"
#include "PlatformSeam.h"
#include "ProjectHostSeam.h"
#include "SDLDesktops.h"
#include "ServicesSeam.h"
#include "qxPlayerDialogs.h"

namespace kov {

void InstallPlayerSeams()
{
    // A refused command line of a show is told in the player's error box; processes start
    // through the system.
    ServicesSeam().Install({.ShellMessage = &ShowShellMessage});
    // The screen's news of changed monitors goes to the windows' desktop-change hooks.
    PlatformSeam().Install({.DisplaysChanged = &DesktopDisplaysChanged});
    // The project library as it is: the player edits no project, so nothing asks; a first run
    // speaks English.
    ProjectHostSeam().Install({});
}

void RemovePlayerSeams()
{
    ProjectHostSeam().Remove();
    PlatformSeam().Remove();
    ServicesSeam().Remove();
}

}  // namespace kov
