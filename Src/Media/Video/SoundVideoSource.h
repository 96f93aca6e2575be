// SoundVideoSource - a sound file standing where a video clip is expected: the picture the
// image loader gives sound files, 256 x 256 at 60 frames a second for the sound's length; and
// the video size and length the image-size worker shows.
//
// Joins the video open hooks at start-up after the FFmpeg source (so it is asked before it).
// One thread at a time per source. The source owns its stream when told so.
#pragma once
#include "SysObj.h"
#include "qxVideoSource.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TBitmap;
class TStream;

class TSoundVideoSource : public TFrameSource {
public:
    TSoundVideoSource(TStream* stream, bool ownsStream, const UnicodeString& fileName);
    void Dispose() override;
    // The sound file's picture into the image's packed 32-bit plane / into the bitmap; false
    // when the image loader has no picture for it.
    bool ReadYUV(TYUVImage* image) override;
    bool ReadBitmap(TBitmap* bitmap) override;
    bool DecodeFrame(int32_t) override { return true; }  // every frame is the same picture

    const UnicodeString FileName;

private:
    TStream* FStream = nullptr;
    bool FOwnsStream = false;
};

constexpr int32_t kSoundPictureSide = 256;
constexpr double kSoundPictureFps = 60.0;
constexpr int32_t kSoundUnknownFrames = 999999;

// The sound-file pair of the open hooks.
TVideoSource* SoundOpenVideo(TStream* stream, bool ownsStream, const UnicodeString& name,
                             const TVideoExtParams& ext);
bool SoundAcceptVideo(const UnicodeString& name);

// The image-size worker's reader of videos (the programs install it as the imaging seam's
// VideoFileInfo): the upright shown size and the length in ms; false when no video hook opens
// the file. Never raises.
bool VideoFileInfo(const UnicodeString& fileName, int32_t& width, int32_t& height,
                   int32_t& durationMs);

void InitSoundVideoSourceModule();  // joins the video open hooks
void FinishSoundVideoSourceModule();

}  // namespace kov
