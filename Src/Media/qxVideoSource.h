// qxVideoSource - the video source interface every moving picture is read through, the
// pictures frames are copied into, the chain of openers, and the cache of video parameters.
//
// Sources are made already open by the openers; a source is used by one thread at a time. The
// openers and GetVideoFileParams may be called from any thread (the cache is locked). Not a
// decoder: the FFmpeg, GIF and sound-file sources implement it.
#pragma once
#include "SysObj.h"
#include "qxMonitors.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TBitmap;
class TList;
class TStream;

struct TVideoParams {
    int32_t Width = 0, Height = 0;
    uint8_t AspectKind = 0;   // 2: display aspect 16:9, 1: 4:3, 0: other
    bool Interlaced = false, TopFieldFirst = false;
    double FPS = 0;           // 0 when unknown
    int32_t FpsNum = 1, FpsDen = 1;
    bool HasAlpha = false;
    uint8_t WideGamut = 0;    // 1 for BT.2020 colour
    bool TenBit = false;      // 10-bit 4:2:0 stream
    int32_t PassDurationMs = 0;  // one pass of an animated GIF
    int32_t FrameCount = 0;
    UnicodeString CodecName;
    int32_t Rotation = 0;     // clockwise degrees that show the picture upright
};

// What the opener asks of a new source.
struct TVideoExtParams {
    bool UseHardware = false;
    bool AllowThreads = false;
    UnicodeString FilterSpec;  // an FFmpeg filter graph replacing the filters below
    bool Stabilize = false;
    bool Denoise = false;
    int32_t StabilizationMode = 0;  // 1 strong, 2 tripod, else medium
    int32_t DenoiseMode = 0;        // 1 strong, else medium
    int32_t Zoom = 0;               // percent
};

// What a read reports about the frame it delivered.
struct TVideoFrameInfo {
    int32_t Index = -1;
    double TimeMs = 0;
    double NextTimeMs = 0;
    bool IsLast = false;
};

class TYUVImage;

class TVideoSource : public TRefObject {
public:
    TVideoParams Params;

    virtual bool GetFrameAtTime(double timeMs, TVideoFrameInfo& info);  // base: false
    virtual bool GetNextFrame(TVideoFrameInfo& info) = 0;
    // Where time lies between the frame's start and end, 0..1; 0 outside.
    virtual double GetFramePhase(double frameStart, double frameEnd, double time);
    // Copies the current frame into the image / into a 24-bit bitmap.
    virtual bool ReadYUV(TYUVImage* image) = 0;
    virtual bool ReadBitmap(TBitmap* bitmap) = 0;
    virtual UnicodeString GetPixelFormatName();  // base: "PF_BGRA8"
    virtual bool IsHardwareDecoded();            // base: false
    double GetDurationMs() const;
};

// A source whose frames are numbered.
class TFrameSource : public TVideoSource {
public:
    void Dispose() override;  // frees the attached items with their list
    bool GetFrameAtTime(double timeMs, TVideoFrameInfo& info) override;
    bool GetNextFrame(TVideoFrameInfo& info) override;
    // The start of frame index in ms; isLast when it is the last frame. 0 (isLast untouched)
    // when the frame rate is unknown.
    virtual double FrameToTime(int32_t index, bool& isLast);
    // Makes frame index the current frame for ReadYUV and ReadBitmap.
    virtual bool DecodeFrame(int32_t index) = 0;
    virtual int64_t TimeToFrame(double timeMs);
    virtual bool ReadFrame(int32_t index, TVideoFrameInfo& info);
    // Objects others attach to the source; created on first call, owned by the source.
    TList* GetItems();

    double FrameDurationMs = 0;  // 0: not computed yet
    int32_t FrameIndex = 0;      // the frame GetNextFrame reads next

private:
    TList* FItems = nullptr;
};

// The picture a source writes a frame into: three planes (Y full size, U and V half size,
// rounded up) or one packed BGRA plane.
class TYUVImage : public TMonitor {
public:
    TYUVImage(int32_t width, int32_t height);
    // Kind 0 Y, 1 U, 2 V, 3 packed (grey luma only), 4 packed direct BGRA. Null when absent;
    // the image keeps ownership, the bitmap is valid until UnlockPlane.
    virtual TBitmap* LockPlane(int32_t kind) = 0;
    virtual bool UnlockPlane(int32_t kind, TBitmap* plane) = 0;
    virtual void Changed() = 0;  // a frame has been written completely

    bool DirectPlane = false;  // packed plane is kind 4 (implies PackedPlane)
    bool PackedPlane = false;
    const int32_t Width, Height;
};

// The openers that turn a file into a source are the back end's VideoOpen and VideoAccept
// (MediaBackEnd.h), filled by the video-reading modules at start-up; each keeps the pair it
// replaced and hands on what it does not read.

// A source for the stream, or null (the stream is then freed when owned). The caller owns the
// source; an owned stream belongs to the source from here on.
TRef<TVideoSource> OpenVideoSource(TStream* stream, bool ownsStream, const UnicodeString& name,
                                   const TVideoExtParams& ext);
TRef<TVideoSource> OpenVideoSourceDefault(TStream* stream, bool ownsStream,
                                          const UnicodeString& name);
// The parameters of a video file, cached by name and last-write time; the defaults when the
// file is missing or no opener takes it.
void GetVideoFileParams(TVideoParams& params, const UnicodeString& fileName);
int64_t GetVideoDurationMs(const TVideoParams& params);
double GetParamsDurationMs(const TVideoParams& params);

void InitVideoSourceModule();
void FinishVideoSourceModule();

}  // namespace kov
