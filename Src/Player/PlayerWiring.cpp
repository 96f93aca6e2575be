// PlayerWiring - the player program's seams, lowest library first (docs/libraries.md).
#include "PlayerWiring.h"
#include "PlatformSeam.h"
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
}

void RemovePlayerSeams()
{
    PlatformSeam().Remove();
    ServicesSeam().Remove();
}

}  // namespace kov
