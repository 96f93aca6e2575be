// PlayerWiring - the player program's seams, lowest library first.
#include "PlayerWiring.h"
#include "PlatformSeam.h"
#include "SDLDesktops.h"

namespace kov {

void InstallPlayerSeams()
{
    // The screen's news of changed monitors goes to the windows' desktop-change hooks.
    PlatformSeam().Install({.DisplaysChanged = &DesktopDisplaysChanged});
}

void RemovePlayerSeams()
{
    PlatformSeam().Remove();
}

}  // namespace kov
