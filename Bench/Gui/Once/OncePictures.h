// The imaging seam as the programs' wiring installs it, for the start-to-first-paint programs
// that start the libraries above the GUI (they link the show).
#pragma once
#include "ShowPictures.h"

namespace kov::once {

inline void InstallProgramImagingSeam()
{
    ImagingSeam().Install(ShowProgramsImagingSeam());
}

}  // namespace kov::once
