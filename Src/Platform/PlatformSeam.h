// PlatformSeam - what the platform layer asks of the program that uses it.
//
// The program's wiring installs it once at start-up (PlatformSeam().Install); it is optional:
// without it every member keeps the default written beside it.
#pragma once
#include "qxSeam.h"

namespace kov {

struct TPlatformSeam {
    // Called on the main thread after the screen read its monitors again and found other bounds
    // or work areas than before (not on the first reading). The GUI framework's desktop-change
    // hooks hear it in the programs. Default: nobody hears it.
    void (*DisplaysChanged)() = nullptr;
};

// The installed platform seam.
TSeamSlot<TPlatformSeam>& PlatformSeam();

}  // namespace kov
