// The studio's seams as its wiring installs them, for tests that need the program's own dialogs:
// every seam the studio installs is taken out, InstallStudioSeams runs, and each is put back as
// it was when the object goes.
#pragma once
#include "FileListSeam.h"
#include "PlatformSeam.h"
#include "ProjectDialogsSeam.h"
#include "SeamTestUtil.h"
#include "ServicesSeam.h"
#include "ShellSeam.h"
#include "StudioSeam.h"
#include "StudioWiring.h"
#include "TransitionEditorSeam.h"

namespace kov::test {

class TStudioWiring {
public:
    TStudioWiring() { InstallStudioSeams(); }

private:
    TSeamsTakenOut FSeams{ServicesSeam(), PlatformSeam(), TransitionEditorSeam(),
                          ProjectDialogsSeam(), StudioSeam(),
                          FileListSeam(), ShellSeam()};
};

}  // namespace kov::test
