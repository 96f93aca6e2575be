// MediaStartup - the start-up and finalisation steps of the media library.
#include "MediaStartup.h"
#include "FFMpegDll2.h"
#include "FFMpegImageDec.h"
#include "SysFilmStripFrame.h"
#include "SysVideoPreviewLoader.h"
#include "qxVideoSource.h"
#include "qyFFLoad.h"

namespace kov {

namespace {

constexpr TModuleStep kMediaSteps[] = {
    {"qyFFLoad", &InitFFLoadModule, &FinishFFLoadModule},
    {"FFMpegDll2", &InitFFMpegDll2Module, &FinishFFMpegDll2Module},
    {"qxVideoSource", &InitVideoSourceModule, &FinishVideoSourceModule},
    {"SysVideoPreviewLoader", &InitVideoPreviewLoaderModule, nullptr},
    {"SysFilmStripFrame", &InitFilmStripModule, &FinishFilmStripModule},
    {"FFMpegImageDec", &InitFFMpegImageDecModule, &FinishFFMpegImageDecModule},
};

}  // namespace

std::span<const TModuleStep> MediaModuleSteps()
{
    return kMediaSteps;
}

}  // namespace kov
