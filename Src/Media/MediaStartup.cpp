// MediaStartup - the start-up and finalisation steps of the media library.
#include "MediaStartup.h"
#include "FFMpegAudioSource.h"
#include "FFMpegDll2.h"
#include "FFMpegImageDec.h"
#include "FFMpegVideoSource2.h"
#include "GifVideoSource.h"
#include "SoundVideoSource.h"
#include "SysFilmStripFrame.h"
#include "SysVideoPreviewLoader.h"
#include "mpg123decoder.h"
#include "qxAudioSource.h"
#include "qxMpeg123AudioSource.h"
#include "qxMusic.h"
#include "qxWaveOut.h"
#include "qxVideoSource.h"
#include "qyFFLoad.h"

namespace kov {

namespace {

constexpr TModuleStep kMediaSteps[] = {
    {"qyFFLoad", &InitFFLoadModule, &FinishFFLoadModule},
    {"FFMpegDll2", &InitFFMpegDll2Module, &FinishFFMpegDll2Module},
    {"qxVideoSource", &InitVideoSourceModule, &FinishVideoSourceModule},
    // The video openers of the back end: FFmpeg first, so it is the last link asked.
    {"FFMpegVideoSource2", &InitFFMpegVideoSourceModule, &FinishFFMpegVideoSourceModule},
    {"SoundVideoSource", &InitSoundVideoSourceModule, &FinishSoundVideoSourceModule},
    {"GifVideoSource", &InitGifVideoSourceModule, &FinishGifVideoSourceModule},
    {"SysVideoPreviewLoader", &InitVideoPreviewLoaderModule, nullptr},
    {"SysFilmStripFrame", &InitFilmStripModule, &FinishFilmStripModule},
    // Audio decoders register in this order (FFmpeg, then libmpg123), so libmpg123 is asked
    // first and the WAV reader last.
    {"FFMpegAudioSource", &InitFFMpegAudioSourceModule, &FinishFFMpegAudioSourceModule},
    {"mpg123decoder", &InitMpg123DecoderModule, &FinishMpg123DecoderModule},
    {"qxMpeg123AudioSource", &InitMpeg123AudioSourceModule, &FinishMpeg123AudioSourceModule},
    // The default output opens its device on first use, so programs that play nothing never
    // start the sound system.
    {"qxWaveOut", &InitWaveOutModule, &FinishWaveOutModule},
    {"qxMusic", &InitMusicModule, &FinishMusicModule},
};

}  // namespace

std::span<const TModuleStep> MediaModuleSteps()
{
    return kMediaSteps;
}

}  // namespace kov
