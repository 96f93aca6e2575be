// The player's seams as its wiring installs them, for tests that need the program's own: every
// seam the player installs is taken out (and put back as it was at the end).
#pragma once
#include "BaseSeam.h"
#include "ControlsSeam.h"
#include "GuiSeam.h"
#include "ImagingSeam.h"
#include "ObjectsSeam.h"
#include "PlatformSeam.h"
#include "PlayerWiring.h"
#include "ProjectHostSeam.h"
#include "SeamTestUtil.h"
#include "ServicesSeam.h"
#include "ShowSeam.h"
#include "TextSeam.h"
#include "TransitionsSeam.h"

namespace kov::test {

// Every seam the player installs (one row per library seam it uses), taken out.
inline TSeamsTakenOut TakePlayerSeamsOut()
{
    return TSeamsTakenOut(BaseSeam(), ServicesSeam(), PlatformSeam(), ProjectHostSeam(),
                          // the GUI core's
                          GuiSeam(),
                          // text, objects, show
                          TextSeam(), ObjectsSeam(), ShowSeam(),
                          // the transition catalogue's and the control library's
                          TransitionsSeam(), ControlsSeam(),
                          // imaging
                          ImagingSeam());
}

// The player's seams, installed by InstallPlayerSeams while the object lives.
class TPlayerWiring {
public:
    TPlayerWiring() { InstallPlayerSeams(); }

private:
    TSeamsTakenOut FSeams = TakePlayerSeamsOut();
};

}  // namespace kov::test
