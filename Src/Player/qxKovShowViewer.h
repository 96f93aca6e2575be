// qxKovShowViewer - the player's show panel and where the player's window goes.
//
// TKovShowViewer is the 3D panel that fills the player's window and plays the show: it makes
// the show engine on the panel's render target with the first open, pauses and seeks it, hands
// it mouse records, repaints it through a play animator while it runs, and turns the engine's
// events into callbacks (positions, actions, captures) and window placements (a show's window
// request). TKovShowPanelViewer is its face towards TPlayerMain (TPlayerViewer).
//
// The placement functions (monitor choice, PlaceWindow) need no engine; monitors come from the
// screen module, so tests stand in a desktop of their own. Main thread only.
#pragma once
#include "MainUnit.h"
#include "qxFrame3DPanel.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <optional>

namespace kov {

class TBitmap;
class TFileAccessorIntf;
class TKovEngine;
class TKovEventData;

// The window a placement moves.
class TPlaceTarget {
public:
    virtual ~TPlaceTarget() = default;
    virtual TRect GetBounds() = 0;  // outer rectangle, screen coordinates
    virtual void SetBounds(const TRect& r) = 0;
    virtual bool IsFullScreen() = 0;
    virtual void SetFullScreen(bool on) = 0;
    virtual void SetBorder(bool on) = 0;
    // The outer size less the client size (what the border adds).
    virtual TSize BorderExtra() = 0;
};

// The rectangle all monitors cover; a fallback when there are none.
TRect DesktopRect();
// The system's primary monitor (the screen module lists it first).
bool IsPrimaryMonitor(int32_t index);
// The "display" switch (counted from 1) when it names a monitor; otherwise the primary one,
// searched from the last monitor down (monitor 0 when no other is primary).
int32_t ChosenMonitor(std::optional<int32_t> display);
// The area a window is placed in: the desktop or the chosen monitor's bounds.
TRect PlacementArea(bool wholeDesktop, std::optional<int32_t> display);

// Mode 0 full screen, 1 a window with a border, 2 a window without.
enum : int32_t { kPlaceFullScreen = 0, kPlaceBordered = 1, kPlaceBorderless = 2 };
// Sizes and centres the window for a show's request of width x height in mode: scaled down
// (keeping its shape) when it does not fit the area; full screen on the area for mode 0.
void PlaceWindow(TPlaceTarget& target, int32_t width, int32_t height, int32_t mode,
                 const TRect& area);
// The rectangle PlaceWindow gives, without moving anything (borderExtra for mode 1).
TRect PlacementRect(int32_t width, int32_t height, int32_t mode, const TRect& area,
                    TSize borderExtra);

class TKovShowViewer : public TFrame3DPanel {
public:
    // Fills owner; paused, without engine until the first open.
    explicit TKovShowViewer(TFrameControl* owner);
    // Pauses the animator, frees the engine, then the animator.
    void Dispose() override;

    // Plays copies of the accessor and the document from startMs.
    void Open(TFileAccessorIntf* accessor, TShowModel* model, int32_t startMs);
    void SetPaused(bool paused);
    void SetPosition(int32_t ms);  // ignored below 0
    void SeekAndPause(int32_t ms, bool paused);
    void SetActionsEnabled(bool on);
    // Hands a mouse record to the engine with the command to perform when the show does not
    // take it; true when the pointer is over something with an action. False without engine.
    bool MouseToEngine(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind,
                       const ObjectAction& fallback);
    void RequestPrint();
    void ShowHelp();
    void CloseTopDialog();
    virtual void BeforeOpen(TIniFile*) {}

    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void Update() override;
    void Paint3D(T3DScreen* screen, const TRect& rect, const TScreenView& view) override;
    void ViewMoved() override;

    TKovEngine* Engine() const { return FEngine.Get(); }
    TPlayAnimator* Animator() const { return FAnimator.Get(); }

    bool InAnimatorTick = false;
    bool Paused = true;
    int32_t Position = 0;
    int32_t Duration = 0;
    bool ActionsEnabled = false;
    bool WaitingForSlides = false;
    bool PrevPaused = true;
    int32_t PaintCount = 0;
    bool WindowPending = false;
    // Where the show's window requests go (nil: nowhere); the area comes from these two.
    TPlaceTarget* PlaceTarget = nullptr;
    bool WholeDesktop = false;
    std::optional<int32_t> Display;
    // The engine's letterboxing fills the view ("cover" switch).
    bool Cover = false;
    // Tests inject the engine's music clock and screen size; empty: the real ones.
    std::function<int64_t()> ProgramClock;
    std::function<TSize()> ScreenSize;

    std::function<void(int32_t time, int32_t duration, bool ended)> OnPosition;
    std::function<void(const ObjectAction& command)> OnAction;
    std::function<void(TBitmap* image)> OnCapture;
    // The first frame of an open was shown.
    std::function<void()> OnFirstFrame;

    void EnsureEngine(TIniFile* ini);
    void CheckPausedReady(bool invalidate);
    void LayoutOverlay();
    // While paused: repaints as long as a dialog or the navigation panel is shown.
    void RefreshOverlay();

private:
    void HandleEngineEvent(TKovEventData* data);
    void PostToEngine(int32_t message);
    void AnimatorTick();
    void RepaintNow();
    TRef<TKovEngine> FEngine;
    TRef<TPlayAnimator> FAnimator;
};

// The show panel behind the face TPlayerMain drives. The panel must outlive the face or be
// unbound with Detach.
class TKovShowPanelViewer : public TPlayerViewer {
public:
    explicit TKovShowPanelViewer(TKovShowViewer* panel) : Panel(panel) {}
    void Detach() { Panel = nullptr; }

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

    TKovShowViewer* Panel;  // not owned
};

}  // namespace kov
