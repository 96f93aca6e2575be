// The studio's seams as its wiring installs them, for tests that need the program's own dialogs:
// every seam the studio installs is taken out, InstallStudioSeams runs, and each is put back as
// it was when the object goes.
#pragma once
#include "BaseSeam.h"
#include "ControlsSeam.h"
#include "ExportSeam.h"
#include "FileListSeam.h"
#include "GuiSeam.h"
#include "ImagingSeam.h"
#include "ObjectsSeam.h"
#include "PlatformSeam.h"
#include "ProjectDialogsSeam.h"
#include "ProjectHostSeam.h"
#include "SeamTestUtil.h"
#include "ServicesSeam.h"
#include "ShellSeam.h"
#include "ShowSeam.h"
#include "StudioSeam.h"
#include "StudioWiring.h"
#include "TextSeam.h"
#include "TransitionsSeam.h"
#include "TransitionEditorSeam.h"

namespace kov::test {

class TStudioWiring {
public:
    TStudioWiring() { InstallStudioSeams(); }

private:
    TSeamsTakenOut FSeams{BaseSeam(), ServicesSeam(), PlatformSeam(), GuiSeam(), TransitionEditorSeam(),
                          ProjectDialogsSeam(), StudioSeam(), ProjectHostSeam(), ExportSeam(),
                          FileListSeam(), ShellSeam(), TextSeam(), ObjectsSeam(), ShowSeam(),
                          TransitionsSeam(), ControlsSeam(), ImagingSeam()};
};

}  // namespace kov::test
