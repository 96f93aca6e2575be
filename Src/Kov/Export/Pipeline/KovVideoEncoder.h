// KovVideoEncoder - TKovEncoder: one video export. Starts the frame server for the project in
// its own process (the thread role), sets up the FFmpeg encoder for the output file, mixes the
// soundtrack, and feeds the encoder from its own worker thread until the show's last frame.
//
// Frames come from the frame server's pool strictly by number, 0 .. N - 1 with N =
// trunc(length x rate): the input ends after the last one, none is sent twice. The export has
// succeeded (Succeeded) only when that last frame went out and the file closed whole. The
// owner's thread calls Encode2 and the control calls; the worker runs the encoder and both of
// its callbacks; the frame server's thread renders. Every shared field is under the monitor.
#pragma once
#include "KovShowModel.h"
#include "SysDefs.h"
#include "qxMonitors.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <vector>

struct AVFrame;

namespace kov {

class TAudioSource;
class TFFEncoder;
class TRenderMonitor;
class TStream;
class TSysBitmap;
struct TEncoderJob;

// What one export needs: the job's values for one project and output.
struct TEncodeParams {
    UnicodeString Project, Output;
    // The show of Project when its caller opened it already; empty: the export opens it.
    TRef<TShowModel> Show;
    UnicodeString CodecV, CodecA, VideoOptions, QualityPrefix;
    TSize Size;
    int32_t VideoRate = 0;  // kbit/s, or ten times the quality value in quality mode
    int32_t FpsNum = 25, FpsDen = 1;
    int32_t AudioKbps = 256, SampleRate = 44100;
    int32_t PreviewSeconds = 0;
    bool QualityMode = false, Lossless = false;
    bool Interlaced = false, Bit1 = false, Bit2 = false, Fill = false, CorrRgb = false;
    bool TestMode = false;  // open, write the header, and start nothing
};

// The parameters of project i and output i of a parsed job.
TEncodeParams EncodeParamsFromJob(const TEncoderJob& job, const UnicodeString& project,
                                  const UnicodeString& output);

// " " + prefix, then the value after a blank, or the value put in place of every "%quality%".
UnicodeString ApplyQualityValue(const UnicodeString& prefix, const UnicodeString& value);
// The encoder's option text for the parameters.
UnicodeString EncoderOptionText(const TEncodeParams& p);

// Pool frames (Y in byte 2, Cb in byte 1, Cr in byte 0 of "R8G8B8") into the encoder's
// planes; chroma is taken from the top-left pixel of each 2 x 2 block. An odd last row or
// column is not written.
void FrameToYuv420(const TSysBitmap* frame, uint8_t* y, uint8_t* u, uint8_t* v, int32_t lineY,
                   int32_t lineUV);
// The encoder's planes back into a pool frame of their size, each chroma sample over its 2 x 2
// block. An odd last row or column is not written.
void Yuv420ToFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t lineY,
                   int32_t lineUV, TSysBitmap* frame);
void FrameToNv12(const TSysBitmap* frame, uint8_t* y, uint8_t* uv, int32_t lineY, int32_t lineUV);
// src turned 90 degrees counter-clockwise into dst (src's height x width).
void RotateFrameLeft(const TSysBitmap* src, TSysBitmap* dst);
// Whether the renderer writes pool frames with the BT.709 matrix: progressive frames without
// line filter or limited-range correction are; the other forms are BT.601. Either way video
// range. The stream's colour tag says the same.
bool PoolFramesAreBt709(bool interlaced, bool lineFilter, bool sdColour);
// Video-range YCbCr pool pixels (BT.601, or BT.709) to RGB, both "R8G8B8" of one size.
void YCbCrToRgb(const TSysBitmap* src, TSysBitmap* dst, bool bt709 = false);

class TKovEncoder : public TActiveMonitor {
public:
    TKovEncoder();
    void Dispose() override;

    // Opens everything and (outside test mode) starts the worker. False with ErrorText when the
    // frame server, the soundtrack or the output cannot be set up.
    bool Encode2(const TEncodeParams& params);

    void SetPaused(bool paused);
    // Ends the export after the current step; the file is closed as far as it got.
    void Stop();
    bool IsPaused();
    bool IsFinished();   // the worker closed the file
    bool IsEnded();      // the last frame went out
    bool IsPreparing();
    bool Succeeded();    // ended, and the file closed whole
    double GetTotalProgress();
    int32_t GetElapsed();
    // The latest frame as RGB, once; nil when there is none new.
    TRef<TSysBitmap> GetPreviewImage();

    int32_t FrameCount() const { return FFrameCount; }
    int32_t DurationMs() const { return FDurationMs; }
    double FrameRate() const { return FFrameRate; }
    bool Portrait() const { return FPortrait; }
    const UnicodeString& ErrorText() const { return FErrorText; }
    TRenderMonitor* FrameServer() const { return FFrameServer.Get(); }

protected:
    // Out of line: the members' classes are complete only there.
    ~TKovEncoder() override;

private:
    TRef<TRenderMonitor> FFrameServer;
    TRef<TFFEncoder> FFEncoder;
    TRef<TAudioSource> FAudioSource;
    TRef<TStream> FOutputStream;
    TRef<TSysBitmap> FLatestFrame;
    std::vector<TRef<TSysBitmap>> FSpareFrames;
    TSize FFrameSize{};
    double FVideoProgress = 0, FTotalProgress = 0, FPreparationShare = 0;
    int64_t FStartTick = 0;
    int32_t FFrozenElapsed = 0, FPausedElapsed = 0, FElapsed = 0;
    bool FFinished = false, FPaused = false, FEnded = false, FPreparing = false;
    bool FPortrait = false, FHardware = false, FTestMode = false, FClosedWhole = false;
    bool FClockStarted = false;
    bool FBt709 = false;  // the pool frames' matrix
    bool FPreviewWanted = false;  // with planes: GetPreviewImage asked since the last preview
    int32_t FDurationMs = 0, FFrameCount = 0;
    double FFrameRate = 0;
    UnicodeString FErrorText;

    bool Fail(const UnicodeString& text);
    void WriteLoop();
    void WaitWhilePaused();  // under the monitor
    void UpdateElapsed();    // under the monitor
    TRef<TSysBitmap> GetSpareFrame(TSize size);  // under the monitor
    bool OnVideoFrame(TFFEncoder* sender, AVFrame* frame, int32_t index);
    int32_t OnAudio(TFFEncoder* sender, uint8_t* buffer, int32_t size);
};

}  // namespace kov
