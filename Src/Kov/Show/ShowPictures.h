// ShowPictures - the imaging seam as the programs that play and edit shows fill it.
#pragma once
#include "ImagingSeam.h"

namespace kov {

// Pictures get the media library's still decoder, HEIF turns, video sizes and sound lengths,
// the 3D layer's image textures, the file access's stand-in for a damaged picture, the screen's
// pixels per inch and the show's colour tables. Both programs install it; so do the benchmarks'
// start-to-paint programs.
TImagingSeam ShowProgramsImagingSeam();

}  // namespace kov
