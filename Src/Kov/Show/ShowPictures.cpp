// ShowPictures - the imaging seam as the programs that play and edit shows fill it.
#include "ShowPictures.h"
#include "FFMpegImageDec.h"
#include "GuiStartup.h"
#include "SoundVideoSource.h"
#include "qxAudioSource.h"
#include "qxDev3DImageUtils.h"
#include "qxHeifUtils.h"
#include "qxKovFileAccessor2.h"
#include "qxKovLoader2.h"

namespace kov {

TImagingSeam ShowProgramsImagingSeam()
{
    return {.StillDecoder = &CreateFFMpegStillDecoder,
            .HeifRotation = &GetHeifFileRotation,
            .VideoFileInfo = &VideoFileInfo,
            .AudioFileDuration = &AudioFileDurationMs,
            .ImageTexture = &CreateImageTexForManager,
            .DamagedLevel = &MakeDamagedPictureLevel,
            .IconPixelsPerInch = &ScreenPixelsPerInch,
            .ColorTransform = &CreateShowColorTransform};
}

}  // namespace kov
