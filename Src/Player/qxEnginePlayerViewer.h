// qxEnginePlayerViewer - the show panel of a headless run: the show engine drawing into an
// offscreen 3D screen, behind the face the player's main window drives; and the two runs that
// hand a show's frames to a headless recorder.
//
// Every frame of a stepped run is the show paused at the frame's time with the slides of that
// time loaded: the frames never depend on how fast the machine is. A real-time run plays the
// show as a window would, on the program's clock and the sound device, a frame step every
// frame period of wall time. Main thread only; the viewer owns its engine, screen and device.
#pragma once
#include "MainUnit.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>

namespace kov {

class T3DScreen;
class TKovEngine;
class TRendererDevice;
class TSysBitmap;
class THeadlessRecorder;
struct THeadlessOptions;

class TEnginePlayerViewer : public TPlayerViewer {
public:
    // size: the frame in pixels; a side of 0 takes the show's screen size. realtime: the
    // engine runs on the program's clock (its music players on the sound device, or the tick
    // counter without one) and presents never wait; otherwise on the viewer's stepped clock.
    explicit TEnginePlayerViewer(TSize size, bool realtime = false);
    void Dispose() override;

    void Open(TFileAccessor* accessor, TShowModel* model, int32_t startMs) override;
    bool GetPaused() override;
    void SetPaused(bool paused) override;
    int32_t GetPosition() override;
    void SetPosition(int32_t ms) override;
    bool GetEnded() override;
    void ClearEnded() override;
    bool CoversTime() override;
    bool DialogOpen() override;
    void CloseTopDialog() override;
    void ShowHelp() override;
    void RequestPrint() override;
    bool MouseToEngine(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind,
                       const ObjectAction& fallback) override;
    void DropCallbacks() override;
    bool HoverAction() override;
    UnicodeString HoverHint() override;
    void SetCoverMode(bool cover) override;

    // The frame of show time ms: nil when the screen could not be made or the slides of ms
    // were not ready within timeoutMs.
    TRef<TSysBitmap> RenderFrameAt(int32_t ms, int32_t timeoutMs = 30000);
    // The show's length in ms (0 without a show).
    double ShowLength();
    TKovEngine* Engine() const { return FEngine.Get(); }
    TSize FrameSize() const { return FSize; }
    int32_t StartMs = 0;
    // Why the last Open or RenderFrameAt failed.
    UnicodeString LastError;

private:
    bool MakeScreen(TIniFile* ini);
    TSize FSize;
    TRef<TRendererDevice> FDevice;
    TRef<T3DScreen> FScreen;
    TRef<TKovEngine> FEngine;
    int64_t FClock = 0;
    bool FRealtime = false;
    bool FCover = false;
};

// A stepped run: options.Frames frames (0: up to the show's end) at options.Fps from the
// viewer's start, each handed to recorder (already open; nil: the frames are only rendered).
// Returns the frames done; error says why it stopped short.
int32_t RunSteppedFrames(TEnginePlayerViewer& viewer, const THeadlessOptions& options,
                         THeadlessRecorder* recorder, UnicodeString& error);

// How long a real-time run waits for the show's first frame.
inline constexpr int32_t kRealtimeFirstFrameWaitMs = 60000;

// A real-time run on a viewer made with realtime set, whose show is open and not paused: a
// frame step every 1000 / options.Fps ms of wall time (a step that comes late is not made up
// for), counted from the first frame the engine presents. options.Frames frames (0: until the
// show stops at its end or its time reaches the show's length); each row goes to recorder
// (already open, without pictures; nil: nothing is written): the show time of the step, the
// music player's clock (the show time while the show has no player) and the wall ms since the
// run began. Returns the frames done; error says why it stopped short.
int32_t RunRealtimeFrames(TEnginePlayerViewer& viewer, const THeadlessOptions& options,
                          THeadlessRecorder* recorder, UnicodeString& error);

}  // namespace kov
