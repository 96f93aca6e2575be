// qxVideoFrameExtractor - video clips decoded ahead on a worker thread per clip into a small
// fixed set of reusable frames, and the frame that covers a clip time picked from them.
//
// Not a decoder and not a clock: the video source decodes, the video object maps slide time to
// clip time and asks once per drawn frame. Two threads per extractor: the drawing thread
// (SetTime, Update, IsReady, WaitReady, SetInterpolate, GetFrame, Stop) and the extractor's
// worker, which takes the extractor's monitor only to move frames between queues and decodes
// outside it. A factory's lock is taken before an extractor's, never the other way round.
// Frames belong to their extractor; GetFrame lends them to the drawing thread until its next
// call into the extractor.
#pragma once
#include "qxImage.h"  // frames hold their pictures
#include "qxMonitors.h"
#include "qxVideoSource.h"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kov {

class TVideoFrameExtractor;

// One decoded picture with its time span (ms on the clip's axis).
class TVideoFrame : public TRefObject {
public:
    // Copies the source's parameters (source must be given).
    explicit TVideoFrame(TVideoSource* source);
    void Dispose() override;  // frees the picture
    virtual TImage* GetImage();
    // Moves the source's current picture into the frame: the base draws it into a 24-bit
    // bitmap of the video's size (kept between captures), pre-filled with opaque green.
    // False when the source could not give it. Runs on the worker.
    virtual bool CaptureFrom(TVideoSource* source);

    TVideoFrameInfo Info;  // Index: the serial of the decode that filled the frame
    TVideoParams Params;
    TRef<TImage> Image;
    int32_t Serial = 0;     // stamped when the worker takes the frame
    bool Seek = false;      // made by a seek (or stands in for its result)
    int32_t Generation = 0; // the extractor's generation when the worker took it
};

// The serial after serial: 1 .. 2147483647, then 1 again.
int32_t NextVideoFrameSerial(int32_t serial);

// A ring of frame references with a head and a count; the ring holds one reference per frame.
class TFrameQueue {
public:
    TFrameQueue() = default;
    TFrameQueue(const TFrameQueue&) = delete;
    TFrameQueue& operator=(const TFrameQueue&) = delete;

    int32_t Count() const { return FCount; }
    bool Empty() const { return FCount == 0; }
    TVideoFrame* Get(int32_t i) const;  // nil when i is not below Count
    TVideoFrame* First() const { return Get(0); }
    TVideoFrame* Last() const { return Get(FCount - 1); }
    // Takes over the caller's reference.
    void Push(TVideoFrame* frame);
    // Hands the reference to the caller; nil when empty / out of range.
    TVideoFrame* PopFirst();
    TVideoFrame* PopLast();
    TVideoFrame* RemoveAt(int32_t i);

private:
    void Grow();
    std::vector<TVideoFrame*> FItems;
    int32_t FHead = 0, FCount = 0;
};

// Makes frames and owns the extractors of one renderer.
class TVideoFrameFactory : public TMonitor {
public:
    TVideoFrameFactory() = default;
    // Terminates, waits for and frees every extractor.
    void Dispose() override;
    // A new frame for source; the caller owns it.
    virtual TRef<TVideoFrame> NewFrame(TVideoSource* source);
    void Register(TVideoFrameExtractor* extractor);
    // Searched from the end; the index removed, or -1.
    int32_t Unregister(TVideoFrameExtractor* extractor);
    // Frees the stopped extractors whose workers have finished and let go of them (all:
    // terminates, waits for and frees every extractor, here and now). Never call it holding an
    // extractor's monitor.
    void Collect(bool all);
    int32_t ExtractorCount();

private:
    std::vector<TVideoFrameExtractor*> FExtractors;  // one reference each
};

class TVideoFrameExtractor : public TActiveMonitor {
public:
    static constexpr int32_t kFrameCount = 5;

    // A new extractor registered with factory, or nil when source is empty; the source's
    // reference is handed over. The extractor belongs to the factory: the caller's pointer is
    // borrowed until it calls Stop. Collects the factory's finished extractors.
    static TVideoFrameExtractor* CreateExtractor(TVideoFrameFactory* factory,
                                                 TRef<TVideoSource> source, double startTime);
    // Both must be given (assertion). Starts the worker; with startTime > 0 its first work is a
    // seek there.
    TVideoFrameExtractor(TVideoFrameFactory* factory, TRef<TVideoSource> source,
                         double startTime);
    void Dispose() override;
    // Also wakes a WaitReady in progress.
    void Terminate() override;

    // A jump: seeks when t lies outside the decoded window, then Update(t).
    void SetTime(double t);
    // Advances to t without seeking; returns the weight of the second ready frame.
    float Update(double t);
    // The first ready frame is of the current generation and covers the time.
    bool IsReady();
    // Blocks until IsReady, the end of the clip, Terminated or limitMs passed; IsReady's last
    // answer. Lets go of the 3D renderer while it waits, however deeply this thread holds it
    // (a window's paint and a drawer's frame each take it): 3D frames' workers need it to write
    // their planes.
    static constexpr int32_t kWaitReadyLimitMs = 5000;
    bool WaitReady(int32_t limitMs = kWaitReadyLimitMs);
    void SetInterpolate(bool on);
    // Ready frame i (0: the current picture), or nil. Drawing thread only.
    TVideoFrame* GetFrame(int32_t i) const { return FReady.Get(i); }
    int32_t ReadyCount() const { return FReady.Count(); }
    float Blend() const { return FBlend; }
    int32_t ChangeCount() const { return FChangeCount; }
    bool Interpolate() const { return FInterpolate; }
    // Ends the extractor's use; the factory frees it once the worker has left. The caller
    // forgets its pointer.
    void Stop();

    // Read under the monitor (tests, diagnostics).
    double Time();
    int32_t Generation();
    bool EndReached();
    // Frames in the queues and in the worker's hands: always kFrameCount while it runs.
    int32_t FramesAccountedFor();
    TVideoSource* Source() const { return FSource.Get(); }

private:
    friend class TVideoFrameFactory;
    void Execute();
    TVideoFrame* TakeFree();
    void UpdateLocked(double t);
    bool IsReadyLocked();
    // Wakes WaitReady when the drawing thread sleeps in it (any thread, any lock held: the
    // wake-up lock is taken last and nothing is taken under it).
    void WakeReadyWaiter();

    TVideoFrameFactory* FFactory = nullptr;  // cleared when the factory lets go
    TRef<TVideoSource> FSource;
    TFrameQueue FFree, FDecoded, FReady;
    double FTime = 0;
    bool FSeekPending = false;
    int32_t FGeneration = 0;
    bool FReadyFlag = false;
    bool FEndReached = false;
    bool FInterpolate = false;
    float FBlend = 0;
    int32_t FLastShownIndex = 0;
    float FLastShownBlend = 0;
    int32_t FChangeCount = 0;
    int32_t FSerial = 1;
    TVideoFrame* FHand = nullptr;  // the worker's frame in hand
    TVideoFrame* FHold = nullptr;  // the held seek candidate
    // WaitReady sleeps on its own signal, not on the monitor: the worker wakes it once per
    // published picture, after leaving the monitor, and its decoding is never held up by a
    // drawing thread polling the monitor.
    std::atomic<bool> FReadyWaiter{false};
    std::mutex FWakeLock;
    std::condition_variable FWake;
    uint32_t FWakeCount = 0;  // under FWakeLock
};

}  // namespace kov
