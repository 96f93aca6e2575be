// FFMpegEncoder - TFFEncoder: writes one media file through FFmpeg, a video stream, an audio
// stream or both, muxed into the container the file's extension names, into a stream of the
// program through custom I/O.
//
// The input is pulled through two callbacks: the video callback fills the encoder's own picture
// for a frame index, the audio callback fills a buffer with interleaved source samples that the
// encoder converts to the codec's format. Every failure is a log line (the failing call's name,
// "() failed: " and FFmpeg's code) and a false result. One thread at a time; the output stream
// is borrowed from Open until CloseFile and must outlive that time. Not a driver: the video
// export and TAVEncodeHelper (qxAVEncodeHelpers) drive it.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxCommandLine.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <cstdint>

struct AVCodecContext;
struct AVFrame;

namespace kov {

class TStream;
class TFFAudioResampler;

KOV_EXCEPTION(EFFEncoderError, TCommonException)

// What the encoder writes: video only, audio only, both.
enum : uint8_t { kEncodeVideo = 0, kEncodeAudio = 1, kEncodeVideoAudio = 2 };

// The YCbCr matrix the video callback's pictures were made with; the stream is tagged with it.
enum class TFFColorMatrix : uint8_t { BT601, BT709 };

// The I/O buffer of the output context.
constexpr int32_t kFFEncoderIOBufferSize = 32832;
// Quality steps of the "macquality" option become FFmpeg's lambda per quantiser step.
constexpr int32_t kFFQualityLambda = 118;
// libx264 at 4K without a bit rate gets this maximum rate and rate-control buffer.
constexpr int32_t kFFMax4KRate = 60000000;

class TFFEncoder : public TRefObject {
public:
    // Fills frame (allocated in the codec's size and pixel format) with picture index, counted
    // from 0; false at the end of the input.
    using TVideoCallback = TMethod<bool(TFFEncoder* sender, AVFrame* frame, int32_t index)>;
    // Fills buffer with up to size bytes of interleaved source samples; the bytes delivered,
    // negative on error. Bytes it leaves unfilled are silence.
    using TAudioCallback = TMethod<int32_t(TFFEncoder* sender, uint8_t* buffer, int32_t size)>;

    TFFEncoder();  // asks for the FFmpeg libraries; Open fails when they are absent
    void Dispose() override;

    // Closes a previous file, then creates the output, the streams of mode and (writeHeader)
    // the container header. False at the first failing step; the encoder stays opened so that
    // CloseFile releases what was made. The option texts are "-name value" lines. Raises
    // EFFEncoderError only when the rotation's side data cannot be made.
    bool Open(TStream* stream, const UnicodeString& fileName, const UnicodeString& videoOptions,
              const UnicodeString& audioOptions, uint8_t mode, bool writeHeader);
    // One step: a picture or an audio frame, whichever stream is behind. False when the input
    // ended or the output could not be written.
    bool Encode();
    // Drains the encoders, writes the trailer (writeTrailer) and frees everything. True when
    // every step since Open wrote all its bytes; false after any failed write.
    bool CloseFile(bool writeTrailer);
    // Sends frame (nil drains) and writes every packet the encoder has ready.
    bool EncodeVideoEx(AVFrame* frame);
    bool EncodeAudioEx(AVFrame* frame);

    bool IsOpened() const { return FOpened; }
    // The codec contexts while open (nil otherwise): for callers that inspect what was set.
    AVCodecContext* VideoContext() const;
    AVCodecContext* AudioContext() const;
    AVFrame* AudioFrame() const;
    // A write of the output stream failed or came short since Open.
    bool WriteFailed() const { return FWriteFailed; }

    // Configuration, set between construction and Open.
    UnicodeString VideoCodecName;  // "libx264", "huffyuv", ...
    int32_t Width = 0, Height = 0;
    int32_t VideoBitRate = 0;      // bit/s; 0 leaves rate control to the options
    int32_t PixelFormat = 0;       // FFmpeg pixel format of the pictures (AV_PIX_FMT_YUV420P)
    // B-frames between references; negative leaves them to the codec (libx264: its preset's,
    // unless the options' "-bf" says otherwise).
    int32_t MaxBFrames = -1;
    int32_t FrameRateNum = 25, FrameRateDen = 1;
    double Rotation = 0;           // degrees; not 0: a display matrix on the video stream
    TFFColorMatrix ColorMatrix = TFFColorMatrix::BT601;
    UnicodeString AudioCodecName;  // "libmp3lame", "aac", "pcm_s16le", ...
    int32_t AudioBitRate = 0, SampleRate = 44100;
    int32_t ChannelMask = 3;       // of the output; 3 = stereo
    uint64_t SourceChannelLayout = 3;  // channel mask of what the audio callback delivers
    int32_t SourceSampleRate = 44100;
    int32_t SourceSampleFormat = -1;   // FFmpeg sample format; -1: signed 16-bit
    TVideoCallback VideoCallback;
    TAudioCallback AudioCallback;

    // Progress, readable by the driver.
    int64_t LastVideoPts = 0;  // in the video stream's time base
    int64_t LastAudioPts = 0;  // in the audio stream's time base
    int32_t VideoFrameCount = 0, VideoPacketCount = 0;
    int32_t AudioFrameCount = 0, AudioPacketCount = 0;
    // Bytes the audio callback delivered for the last frame (before silence was added).
    int32_t LastAudioRead = 0;

private:
    struct TImpl;
    TImpl* FImpl = nullptr;
    TStream* FStream = nullptr;
    UnicodeString FFileName;
    uint8_t FMode = 0;
    bool FOpened = false;
    bool FWriteFailed = false;
    TRef<qxCommandLine::TCommandLine> FVideoOptions, FAudioOptions;

    bool CreateOutput();
    bool OpenVideoStream();
    bool OpenAudioStream();
    void ApplyOptions(AVCodecContext* ctx, qxCommandLine::TCommandLine* options, bool video);
    bool VideoStep();
    bool AudioStep();
    bool FillAudioFrame();
    static int WritePacket(void* opaque, uint8_t* buf, int size);
    static int64_t SeekPacket(void* opaque, int64_t offset, int whence);
};

}  // namespace kov
