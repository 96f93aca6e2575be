// FFMpegVideoSource2 - TVideoSource2, the frame source of every video file FFmpeg reads, and
// the last link of the video open hooks.
//
// A source opens in its constructor (hardware decoding when asked and worth it, decoder
// threads, denoise or stabilisation graphs from "videofilters.ini") and then delivers frames
// by time or by index, decoding forward when the frame is near and seeking otherwise. Frame
// times come from the stream's own timestamps, counted from its first frame. One thread at a
// time per source; the hardware slots and transform-file names are shared and locked.
#pragma once
#include "SysObj.h"
#include "qxVideoSource.h"
#include "qyTypes.h"
#include <cstdint>

struct AVFrame;

namespace kov {

class TBitmap;
class TFFMpegVideo;
class TFFVideoFormatConvertor;
class TIniFile;
class TStream;

class TVideoSource2 : public TFrameSource {
public:
    // Always makes an object; it is usable when Video() is set. With ownsStream the stream is
    // the source's (freed at once when the open fails).
    TVideoSource2(TStream* stream, bool ownsStream, const UnicodeString& name,
                  const TVideoExtParams& ext);
    void Dispose() override;

    // The last frame whose time is at or before timeMs: the first frame before it, the last
    // frame past the end.
    bool GetFrameAtTime(double timeMs, TVideoFrameInfo& info) override;
    bool GetNextFrame(TVideoFrameInfo& info) override;
    bool ReadYUV(TYUVImage* image) override;
    bool ReadBitmap(TBitmap* bitmap) override;
    UnicodeString GetPixelFormatName() override;
    // True only while a hardware slot is held and the device exists.
    bool IsHardwareDecoded() override;
    bool DecodeFrame(int32_t index) override;

    TFFMpegVideo* Video() const { return FVideo.Get(); }
    // The frame now held (null before the first); borrowed until the next read.
    const AVFrame* CurrentFrame() const;
    double CurrentTimeMs() const;

    const UnicodeString Name;
    bool UseHardware = false;
    bool FirstFrameOK = false;
    int32_t FailCount = 0;
    double FrameDurUs = 0, FramesPerUs = 0;
    int32_t CurIndex = -1;
    int32_t LastIndexLimit = 0;  // the last decodable index, once the end was met

protected:
    ~TVideoSource2() override;

private:
    struct TImpl;
    TImpl* FImpl = nullptr;
    TRef<TFFMpegVideo> FVideo;
    bool OpenDecoder();
    void FillParams();
    bool PositionAt(double timeMs, bool forward);
    bool SeekAt(double timeMs, double backMs);
    bool Advance(double timeMs);
    bool PullNext();
    void TakeNext();
    void ResetHeld();
    bool HardwareFallback(int32_t index);
    void FillTimeInfo(TVideoFrameInfo& info) const;
};

// The FFmpeg pair of the open hooks, installed by the module's start-up step.
TVideoSource* FFOpenVideo(TStream* stream, bool ownsStream, const UnicodeString& name,
                          const TVideoExtParams& ext);
bool FFAcceptVideo(const UnicodeString& name);

// At most kMaxHWSlots sources decode on the hardware at once.
constexpr int32_t kMaxHWSlots = 10;
bool TryAcquireHWSlot();
void ReleaseHWSlot();
int32_t HWSlotsInUse();

// The filter file; a test may point it elsewhere. Default: "videofilters.ini" beside the
// program.
UnicodeString GetVideoFiltersFile();
void SetVideoFiltersFile(const UnicodeString& fileName);

// The stabilisation transform file (".trf") of a video, one per full path (two clips of the
// same name in different folders get their own). Any thread.
UnicodeString TransformFileName(const UnicodeString& videoName);
// path escaped twice for an option value inside a filter graph: ":" as "\\:", "\" as "\\\\".
UnicodeString EscapeFilterPath(const UnicodeString& path);
UnicodeString PrefixEscapedPath(const UnicodeString& path, const UnicodeString& prefix);

// The analysing pass over frames startFrame..endFrame of a file through the filter graph
// filterPrefix + the escaped transform path. progress (optional) sees every tenth frame in a
// preview bitmap of previewWidth x previewHeight and stops the pass by answering false. False
// when the file opens as no FFmpeg source or the pass was stopped.
using TFilterPassProgress = TMethod<bool(double fraction, TBitmap* preview)>;
bool RunFilterPass(const UnicodeString& fileName, const UnicodeString& transformPath,
                   const UnicodeString& filterPrefix, int32_t previewWidth,
                   int32_t previewHeight, int32_t startFrame, int32_t endFrame,
                   double startTimeMs, const TFilterPassProgress& progress);

void InitFFMpegVideoSourceModule();
void FinishFFMpegVideoSourceModule();

}  // namespace kov
