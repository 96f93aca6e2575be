// KovFrameServer3 - the frame server: renders a show frame after frame at a fixed rate into a
// render pool, from which the video encoder takes them.
//
// TRenderMonitor loads the project, works out the show's length and where its picture lies in
// the video frame, and runs the render loop on its own worker thread. What draws the show is a
// TVideoFrameSource made by the export back end's CreateFrameSource, which the renderer fills
// at its start (the video transform); without it no frame server opens. Roles: in
// the encoder's own process a thread pool serves both sides; a "-frameserver" process renders
// into a shared pool named on its command line; a consumer only creates the shared pool.
// Frames: N = trunc(length x rate), numbered 0 .. N - 1, frame i at i / rate; no frame is
// rendered twice for the encoder, and a frame that does not render after kMaxRenderTries ends
// the export as failed. Open, TakeFrame, Terminate and release belong to the owner's thread.
#pragma once
#include "Dev3DMath.h"
#include "KovEncoderQueue.h"
#include "SysDefs.h"
#include "qxMonitors.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>

namespace kov {

class TIniFile;
class TRenderPool;
class TShowModel;
class TSysBitmap;

constexpr int32_t kRenderPoolSlots = 3;
// Attempts at one frame before the export fails.
constexpr int32_t kMaxRenderTries = 3;

// Frames of a show of lengthMs at num/den frames per second: trunc(lengthMs x num /
// (1000 x den)); 0 for a rate that is not positive.
int32_t ExportFrameCount(int32_t lengthMs, int32_t num, int32_t den);

// Where the show's picture goes: the render target's size, the picture's place in the target
// and the part of the pool frame that receives the target.
struct TShowPlacement {
    TSize TargetSize;
    TRectF DrawRect;
    TRect PictureRect;
};
// showSize S in frame F, with picture size P (0 x 0: derive it from the show's aspect) and
// fill (cover and crop instead of fitting with borders).
TShowPlacement ComputeShowPlacement(TSize showSize, TSize frameSize, TSize pictureSize, bool fill);

// What the frame server asks of the renderer.
struct TFrameSourceParams {
    TShowModel* Show = nullptr;  // the opened show; its owner outlives the source
    UnicodeString ProjectFile;
    TSize TargetSize;
    TRectF DrawRect;
    bool Interlaced = false, Bit2 = false, Bit1 = false, CorrRgb = false;
    bool PoolOutput = false;  // frames go into a pool: YCbCr of BT.601 video range
    bool Fill = false;
};

// The show drawn at any time into a bitmap, off screen. One thread at a time.
class TVideoFrameSource : public TRefObject {
public:
    // Draws the show at t1 (and, interlaced, the second field at t2) into bitmap, an
    // "R8G8B8" bitmap of the frame size. False when the frame did not render.
    virtual bool Render(double t1, double t2, TSysBitmap* bitmap) = 0;
    // Whether RenderPlanes can draw this source's frames.
    virtual bool CanRenderPlanes() { return false; }
    // The pool frame Render would write, as 4:2:0 planes (chroma from the top-left pixel of
    // each 2 x 2 block) in memory of the source's, valid until its next call. A source uses
    // one of the two forms. False when the frame did not render.
    virtual bool RenderPlanes(double t1, double t2, TFramePlanes& planes) { return false; }
};

// The frame sources come from the export back end's CreateFrameSource (ExportBackEnd.h), empty
// until the renderer puts its maker in at start-up.

class TRenderMonitor : public TActiveMonitor {
public:
    TRenderMonitor();
    void Dispose() override;
    // Aborts the pool of the role (which frees every waiter on both sides), then asks the
    // worker to stop.
    void Terminate() override;

    // Loads the project (unless Opened holds it), sets everything up, makes the pools of the
    // role and (unless a consumer) starts rendering. False with ErrorText set when anything
    // fails; set IsProcess, PoolName and Opened first.
    bool Open(const UnicodeString& projectFile, TSize frameSize, TSize pictureSize,
              int32_t previewSeconds, int32_t fpsNum, int32_t fpsDen, bool interlaced, bool bit2,
              bool bit1, bool corrRgb, bool fill);
    // The consumer's side: frame index into dest (the pool's size). False when aborted, and
    // with Planes().
    bool TakeFrame(int32_t index, TSysBitmap* dest);
    // With Planes(): frame index as 4:2:0 planes into dest. False when aborted.
    bool TakePlanes(int32_t index, uint8_t* const dest[3], const int32_t destStride[3]);
    // Frees the pools, the bitmap, the document and the source; after the worker ended.
    void ReleaseResources();

    bool IsProcess = false;
    UnicodeString PoolName;
    // The show of the project, opened by the caller already (the export command opens it to
    // check it before the job starts): Open then reads nothing again.
    TRef<TShowModel> Opened;
    // The consumer takes 4:2:0 planes when it can (set before Open): in the thread role, when
    // the source draws planes and the picture fills the frame (of even sides), frames then
    // travel as planes (Planes()), converted on the GPU; else as three-byte pool frames.
    bool WantPlanes = false;
    // Called on the worker thread when the render loop has ended (not in the thread role).
    TMethod<void(TRenderMonitor* sender, bool completed)> OnStatus;

    int32_t ShowLength() const { return FShowLength; }
    int32_t FrameCount() const { return FFrameCount; }
    double FrameRate() const { return FFrameRate; }
    // The opened show (nil before Open and after ReleaseResources).
    TShowModel* Show() const { return FShow.Get(); }
    const TShowPlacement& Placement() const { return FPlacement; }
    const UnicodeString& ErrorText() const { return FErrorText; }
    // After the loop: every frame went into the pool.
    bool Completed() const { return FCompleted.load(std::memory_order_acquire); }
    // A frame that would not render ended the loop.
    bool RenderFailed() const { return FRenderFailed.load(std::memory_order_acquire); }
    // Frames travel as 4:2:0 planes (TakePlanes), not as pool frames (TakeFrame).
    bool Planes() const { return FPlanes; }
    TRenderPool* ProducerPool() const { return FProducerPool.Get(); }
    TRenderPool* ConsumerPool() const { return FConsumerPool.Get(); }

protected:
    // Out of line: the members' classes are complete only there.
    ~TRenderMonitor() override;

private:
    TRef<TRenderPool> FProducerPool, FConsumerPool;
    TRef<TSysBitmap> FFrameBitmap;
    TRef<TShowModel> FShow;
    TRef<TVideoFrameSource> FSource;
    TShowPlacement FPlacement;
    int32_t FShowLength = 0;
    int32_t FFrameCount = 0;
    int32_t FFpsNum = 0, FFpsDen = 1;
    double FFrameRate = 0;
    bool FInterlaced = false;
    bool FPlanes = false;
    TFramePlanes FFramePlanes;  // the source's, with FPlanes
    int32_t FFrameIndex = 0;  // under the monitor
    UnicodeString FErrorText;
    std::atomic<bool> FCompleted{false};
    std::atomic<bool> FRenderFailed{false};

    bool Fail(const UnicodeString& text);
    void Execute();
    bool RenderFrame(int32_t index);
};

// The "-frameserver" mode's monitor for the frame-server string: a producer rendering into the
// named pool. Empty (with a log line) when it does not open.
TRef<TRenderMonitor> StartFrameServer(const UnicodeString& text);
// The mode: starts the server and waits for its loop. 0 when every frame went into the pool.
int32_t RunFrameServerMode(const UnicodeString& text);

}  // namespace kov
