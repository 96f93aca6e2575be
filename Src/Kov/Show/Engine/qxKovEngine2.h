// qxKovEngine2 - the show engine: plays one show at a time in real time from its INI document.
//
// A host (the authoring program's show viewer, the player's show panel) makes one engine per
// view, opens a show on it and runs its frame step from its paint. Each step decides whether the
// show runs, reads the show time from the music clock, applies stops, loops and timed actions,
// lets the root draw item pick the slides and transition, draws and presents them, and reports
// through events posted to the application (TCustomKovEngine).
//
// Threads: everything runs on the main thread under Lock (the hosts take it through DrawStep,
// UpdateStep and Paint), except PrepareSlide, which the slide loader calls on its thread, and
// the engine's thread event list, to which any thread may post messages 13, 15 and 16. The
// engine's own thread is never started: the hosts drive it. The engine owns the show source,
// loader, music player and overlay of the open show, and for its life the draw controller, the
// root item, the frame factory, the clock smoother and the delayed object killer.
#pragma once
#include "qxKovEngineParts.h"
#include "qxKovEngineTypes.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>

namespace kov {

class T3DScreen;
class TFrameInterpolator;
class TKovDrawController;
class TKovMusicPlayer;
class TKillThread;
class TSafeCriticalSection;
class TVideoFrameFactory;
namespace qxKovSource2 {
class TKovSource;
}

// No stop point, no action: the single-precision 3.4e38 widened.
inline constexpr double kEngineNoTime = double(3.4e38f);
inline constexpr int32_t kEngineNoSlide = 2147483646;
// LastPostedPosition's value that forces the next position event.
inline constexpr double kEngineForcePosition = -2147483647.0;

struct TRepStopInfo {
    bool Stop = false;
    int32_t StopSlide = kEngineNoSlide;
    double StopTime = kEngineNoTime;
    double LoopLength = 0;  // 0: stop there; else the length to jump back
    int32_t ActionSlide = kEngineNoSlide;
    double ActionTime = kEngineNoTime;
    UnicodeString ActionFile;
};

// The host's mouse record (the player's show panel fills it).
struct TEngineMouseState {
    uint8_t Shift = 0;
    int32_t X = 0, Y = 0;
    int32_t Button = 0;
    uint8_t Kind = 3;  // 0 move, 1 down, 2 up, 3 other
};

class TKovEngine : public TCustomKovEngine {
public:
    // renderTarget may be nil: the engine then draws nothing. Posts to the application object,
    // which must exist (assertion).
    TKovEngine(T3DScreen* renderTarget, bool paused, bool plain);
    void Dispose() override;

    // Plays the show of ini (a reference is taken unless keepIni, which hands over the
    // caller's). accessor: owned when ownsAccessor (a reference is taken either way). startMs
    // is limited to the show length. Raises EKovSourceError for a show whose times cannot be
    // played.
    void OpenShow(TFileAccessorIntf* accessor, TIniFile* ini, bool ownsAccessor, bool keepIni,
                  int32_t startMs);
    // Plays an opened show's model, read and checked by the loader (a reference is taken); its
    // times are not read again.
    void OpenShow(TFileAccessorIntf* accessor, TShowModel* model, int32_t startMs);
    // A position request, processed at the next step; a negative ms is ignored.
    void SetPosition(int32_t ms);
    void SetPauseEvent(bool paused);
    void SetVolume(float volume);
    double GetShowTime();
    // Force: redraw everything. Then DrawStep.
    void Paint(bool force);
    void DrawStep();
    // A step without drawing, for a hidden or paused view.
    void UpdateStep();
    void RequestRepaint();
    // Every loaded slide is ready at the show time, and the loaded slides are those of that
    // time (at a slide's end, the next one too).
    bool SlidesPrepared();
    // The player's mouse record: runs the mouse processing at once.
    void ProcessMouseState(const TEngineMouseState& state);

    // TKovThread: messages 13, 15 and 16 (anything else is an assertion failure); Step does
    // nothing (the thread is not started by the hosts).
    void HandleEvent(TRefObject* sender, int32_t id, TRefObject* data, bool& handled) override;
    void Step() override;

    // The frame step, under Lock.
    void MainLoop(bool noDraw);

    // State (main thread; tests read it).
    TRef<qxKovSource2::TKovSource> Source;
    bool Paused = false;
    TRef<TFrameInterpolator> Interpolator;
    int32_t CurrentRequestId = 0;
    TRef<TOpenParams> PendingRequest;
    TRef<TKovDrawController> DrawController;
    TRef<TEngineRoot> RootItem;
    bool Active = false;
    double StoredTime = 0;
    TRef<TKovMusicPlayer> MusicPlayer;
    TRef<TEngineOverlay> Overlay;
    bool Plain = false;
    TRef<TEngineSlideLoader> Loader;
    TRef<TKillThread> Killer;
    TRef<TEngineSlideSet> Slides;
    bool FirstFramePosted = false;
    double LastPostedPosition = kEngineForcePosition;
    TEngineMouseState MouseState;
    TRepStopInfo StopInfo;
    bool Ended = false;
    bool EndPosted = false;
    float Volume = 1.0f;
    TRef<TSafeCriticalSection> Lock;
    double CoveredTime = 0;
    double LastOverlaySeek = -1;
    TRef<TVideoFrameFactory> FrameFactory;
    bool Presented = false;
    int32_t StepsBeforeFirstPresent = 0;
    bool BackgroundOverride = false;
    uint8_t BackgroundColor[3] = {0, 0, 0};
    uint8_t UnsharpOverride = 0;
    bool Deterministic = false;
    bool ActionsEnabled = false;
    bool HoverAction = false;
    UnicodeString HoverHint;
    float UnsharpAmount = 0;
    std::function<void(TKovSlide*)> SlideHook;
    // The pictures a show's "effect buffer" images stand for outside transitions, by number
    // (the transitions page's previews show sample pictures through it). Called on the slide
    // loader's thread; set before OpenShow. Empty: such images stay empty.
    std::function<TRef<TImage>(int32_t kind)> EffectResource;
    std::function<void(TRefObject* sender)> OnRepaint;
    // The millisecond clock of the music players the engine makes (they run on it without a
    // sound device) and of the overlay's fades; tests inject theirs. Empty: the program's
    // clock.
    std::function<int64_t()> ProgramClock;
    // The primary screen's size for event 17; empty: the platform's.
    std::function<TSize()> ScreenSize;
    // The window the show of ini asks for: event 17's values (width, height, mode) as an open
    // of it posts them now. The caller guards ini when it is shared.
    TShowWindowRequest WindowRequestOf(TIniFile* ini);
    // The same with the options the show plays by (a screen saver's own).
    TShowWindowRequest WindowRequestOf(TIniFile* ini, const TShowOptions& options);
    // Set by the player's "cover" switch for the loaders of later opens.
    bool Cover = false;

    // Parts of the frame step (tests call some directly).
    void SetActive(bool flag);
    bool AreSlidesReady();
    bool IsMusicReady();
    bool CheckShowEnd();
    void FindStop(double t);
    void FindNextAction(double t);
    bool PerformAction(const TKovActionInfo& action);
    void ProcessAsyncOpen();
    void CloseShow(bool freeMusicPlayer);
    // The loader's show time, or StoredTime without loader.
    double LoaderTime();

private:
    void Open(TRef<qxKovSource2::TKovSource> newSource, int32_t startMs, bool reopen);
    // Opens source at startMs, limited to the show's length.
    void Play(TRef<qxKovSource2::TKovSource> source, int32_t startMs);
    void QueueRequest(TRef<TOpenParams> request);
    void Draw(bool force);
    void ProcessMouse();
    void Capture();
    void ApplyFrameOptions();
    void PrepareSlide(TKovSlide* slide);
    void SlidesLoaded(TEngineSlideLoader* loader, TEngineSlideSet* set);
    TRef<TKovMusicPlayer> MakeMusicPlayer();
    // heldAtEnd: the show stopped at the end of a slide and stands there (see
    // TTiming::HeldAtEnd).
    void SetLoaderTime(double t, bool heldAtEnd = false);
    void ResetToPosition(double ms);
    void PostPosition(double t, bool ended);
    TSize ViewSize();
    // The loader's show time for PrepareSlide, which runs on the loader's thread.
    std::atomic<double> FPrepareTime{0.0};
    bool FHeldAtEnd = false;  // the last SetLoaderTime stood at a slide's end (engine thread)
};

}  // namespace kov
