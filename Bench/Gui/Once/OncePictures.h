// The imaging seam as the programs' wiring installs it, for the start-to-first-paint programs
// that start the libraries above the GUI (they link the show): the media library's decoders and
// readers, the 3D layer's image textures, the file access's stand-in for a damaged picture, the
// screen's pixels per inch and the show's colour tables.
#pragma once
#include "FFMpegImageDec.h"
#include "GuiStartup.h"
#include "ImagingSeam.h"
#include "SoundVideoSource.h"
#include "qxAudioSource.h"
#include "qxDev3DImageUtils.h"
#include "qxHeifUtils.h"
#include "qxKovFileAccessor2.h"
#include "qxKovLoader2.h"

namespace kov::once {

inline void InstallProgramImagingSeam()
{
    ImagingSeam().Install({.StillDecoder = &CreateFFMpegStillDecoder,
                           .HeifRotation = &GetHeifFileRotation,
                           .VideoFileInfo = &VideoFileInfo,
                           .AudioFileDuration = &AudioFileDurationMs,
                           .ImageTexture = &CreateImageTexForManager,
                           .DamagedLevel = &MakeDamagedPictureLevel,
                           .IconPixelsPerInch = &ScreenPixelsPerInch,
                           .ColorTransform = &CreateShowColorTransform});
}

}  // namespace kov::once
