// PlayerWiring - the player program's seams, lowest library first.
#include "PlayerWiring.h"
#include "PlatformSeam.h"
#include "SDLDesktops.h"
#include "ServicesSeam.h"
#include "qxPlayerDialogs.h"

namespace kov {

void InstallPlayerSeams()
{
    // The screen's news of changed monitors goes to the windows' desktop-change hooks.
    PlatformSeam().Install({.DisplaysChanged = &DesktopDisplaysChanged});
    // A refused command line of a show is told in the player's error box; processes start
    // through the system.
    ServicesSeam().Install({.ShellMessage = &ShowShellMessage});
}

void RemovePlayerSeams()
{
    ServicesSeam().Remove();
    PlatformSeam().Remove();
}

}  // namespace kov
