// FFMpegDll2Video - TFFMpegVideo: the video side of the FFmpeg binding. Picks a video stream of
// a container, opens its decoder (slice threads or the hardware device), decodes frames with
// their times and seeks.
//
// Not a source: TVideoSource2 (FFMpegVideoSource2) turns it into one. One thread at a time.
// Times are microseconds from the video stream's own first frame (kFFNoPts: unknown), whatever
// the container's start, an edit list or a negative start. Diagnostics are log lines
// "ffmpeg: ...". The TStream given to Open is borrowed and must outlive the open.
#pragma once
#include "FFMpegDll2.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;

namespace kov {

class TStream;

struct TFFRational {
    int32_t Num = 0, Den = 1;
};

// One video stream; the defaults stand for a missing stream.
struct TVideoStreamInfo {
    UnicodeString Language;
    int32_t CodecId = 0;
    UnicodeString CodecName;
    int64_t StartTime = -1, StartTimeUs = -1;  // stream time base / microseconds
    int64_t Duration = -1, DurationUs = -1;
    int32_t BitRate = -1;
    int32_t Height = -1, Width = -1;
    float SampleAspect = -1.0f, DisplayAspect = -1.0f;
    TFFRational SampleAspectRatio{0, 1}, DisplayAspectRatio{0, 1};
    int32_t PixelFormat = -1;
    int32_t BitDepth = 0;
    int32_t ColorSpace = 0, ColorPrimaries = 1, ColorTransfer = 2;
    TFFRational FrameRate{0, 1};
    bool HasAlpha = false;
    int32_t Rotation = 0;  // clockwise degrees 0..359 that show the picture upright
};

class TFFMpegVideo : public TRefObject {
public:
    TFFMpegVideo();  // holds the hardware device while it lives
    void Dispose() override;

    // Opens the container (the decoder opens on the first decode). False when it does not.
    bool Open(TStream* source, const UnicodeString& name);
    void Close();
    // streamIndex -1: the chosen stream, else the first video stream. Leaves the defaults (and
    // a log line) for an index that is no video stream.
    void GetVideoStreamInfo(TVideoStreamInfo& info, int32_t streamIndex) const;
    void GetFileInfo(TFileStreamInfo& info) const;
    int32_t SelectVideoStream(int32_t index);
    // Decodes the next frame. True with OutputFrame null when the frame lies before minPtsUs
    // (kFFNoPts delivers every frame); false at the end or on failure.
    bool DecodeFrame(int64_t minPtsUs);
    // Seeks to the key frame at or before targetUs (the stream's first frame is 0).
    bool Seek(int64_t targetUs);
    // Back to the start of the file: by bytes where the format allows (a search by time may
    // land on a later key frame when the first frames' decoding times precede their own), else
    // by time.
    bool Rewind();
    // Seek, then decode up to the frame that holds targetUs.
    bool SeekTo(int64_t targetUs);
    bool AtEndOfStream() const { return Stream->EndOfStream; }
    // H.264, VP9, HEVC (or AV1 where the device decodes it) above 30,000,000 pixels a second.
    bool WantsHWDecoding() const;
    bool IsHWCodec() const;
    // The time of the last decoded frame in ms from the stream's first frame, unrounded.
    double CurTimeMs() const;

    TRef<TFFAVStream> Stream;
    int32_t StreamCount = -1;
    int64_t DurationUs = 0;  // the container's
    bool UseHW = false;
    int32_t Threads = 1;
    bool HWLatched = false;
    int32_t CurrentStream = -1;

    // The last delivered frame.
    int32_t FrameFormat = -1, FrameWidth = -1, FrameHeight = -1;
    bool KeyFrame = false, Interlaced = false, TopFieldFirst = false;
    int32_t PictType = 0;
    int64_t CurPtsUs = kFFNoPts;
    int64_t CurPts = kFFNoPts;  // in the stream's time base, from its first frame
    int64_t PacketDts = kFFNoPts, PacketPts = kFFNoPts;
    int32_t PacketStreamIndex = -1;
    int64_t PacketPos = -1;
    bool HasFrame = false;
    bool IsHWFrame = false;
    AVFrame* CurrentFrame = nullptr;  // owned by the object; valid until the next call
    AVFrame* OutputFrame = nullptr;   // the frame to show; null when the call gave none
    std::vector<uint8_t> IccProfile;

    TFFRational TimingFrameRate{0, 0};
    int32_t SeekStream = -1;
    int32_t FirstVideoStream = -1, VideoStreamCount = -1;
    int64_t FrameCount = 0;
    TVideoStreamInfo Info;
    bool AtEnd = false;

    // Set by the owner between Open and the first decode.
    bool RequestHW = false;
    bool KeepHWFrames = false;
    int32_t RequestedThreads = 1;
    UnicodeString FilterSpec;  // FFmpeg filter graph; decoded unfiltered when it fails

    // Test seams standing in for a failing device: OpenVideoDecoder answers null, and the next
    // FailNextDecodes decodes fail.
    bool FailDecoderOpen = false;
    int32_t FailNextDecodes = 0;

protected:
    ~TFFMpegVideo() override;

private:
    struct TImpl;
    TImpl* FImpl = nullptr;
    void Survey();
    void ClearFrame();
    bool EnsureVideoDecoder();
    AVCodecContext* OpenVideoDecoder(int32_t streamIndex);
    bool SetupFilterGraph(AVCodecContext* context, const UnicodeString& spec);
    void UpdateFrameTime();
    void SetFrameProps();
    void LatchHW();
};

// The rotation of a display matrix angle (FFmpeg's, counter-clockwise degrees) as the clockwise
// degrees 0..359 that show the picture upright; 0 for a NaN.
int32_t RotationOfAngle(double angle);

}  // namespace kov
