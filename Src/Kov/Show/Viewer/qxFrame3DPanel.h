// qxFrame3DPanel - a control that paints with the 3D screen of its draw form and follows the
// moves of its parents, and the animator that repaints a playing control as often as the
// display allows.
//
// TFrame3DPanel paints only inside a draw form whose drawer is the GL drawer; elsewhere it has
// no render target and paints nothing. TPlayAnimator runs a nested loop inside the main thread's
// message handling: each pass it ticks its owner, then lets the application handle what is
// pending. Everything here runs on the main thread.
#pragma once
#include "qxEvents.h"
#include "qxFormComponents.h"
#include <cstdint>
#include <functional>

namespace kov {

class T3DScreen;
class TPlayAnimator;
struct TScreenView;

class TFrame3DPanel : public TFormComponent {
public:
    TFrame3DPanel(TFrameControl* owner, bool fillOwner);
    void Dispose() override;

    // Code 10 ("moved") of the panel or a parent: ViewMoved, then the inherited handling.
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Paints through the form's 3D screen: the panel's rectangle cut to the clip, with the
    // screen's view saved around Paint3D.
    void Paint(TDrawSurfaceEx* surface) override;
    // A left click that no listener took becomes Click.
    void MouseEvent(TMouseEx& mouse) override;

    // Sets a pixel view of the rectangle, then OnPaint3D.
    virtual void Paint3D(T3DScreen* screen, const TRect& rect, const TScreenView& view);
    virtual void ViewMoved() {}

    // Listens to code 10 of the panel and of every parent up to the root.
    void SetWatchMoves(bool on);
    // The form's 3D screen when the panel is on a draw form with the GL drawer; else nil.
    T3DScreen* GetRenderTarget();
    // The panel's rectangle in the form's client pixels.
    TRect FormRect();

    std::function<void(T3DScreen* screen, const TRect& rect)> OnPaint3D;

private:
    bool FWatchMoves = false;
    std::vector<TFrameControl*> FWatched;  // not owned; each is told when we go
};

// The period between repaints for a display rate: 15 ms up to 60 Hz (0: unknown, as 60),
// above that 1000 div rate - 1, at least 1.
int32_t AnimatorPeriod(int32_t refreshHz);

class TPlayAnimator : public TEventHandler {
public:
    // control: the control it paces (its destruction ends the loop); clock: ms, or the
    // program's clock when empty.
    TPlayAnimator(TFrameControl* control, std::function<double()> clock = {});
    // Paused and without a start outstanding (assertions).
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Unpausing posts a start to the application's loop (once outstanding at a time).
    void SetPaused(bool paused);
    bool IsPaused() const { return Paused; }
    // The loop ends while the control's form is hidden and stays parked, unpaused; Resume
    // (the control paints again) starts it once the form shows.
    void Resume();
    bool IsParked() const { return Parked; }

    TFrameControl* Control = nullptr;  // not owned; cleared when it goes
    bool ControlGone = false;
    std::function<double()> Clock;
    int32_t PostId = 0;
    double Time = 0;  // the animator's continuous time, ms
    bool Paused = true;
    bool Scheduled = false;
    bool Skip = false;
    bool Parked = false;
    int32_t Period = 15;
    // With the display's vsync the loop yields when a frame was quick; without it (Xvfb, the
    // offscreen driver) it waits out the rest of the period so no core spins.
    bool WaitOutPeriod = true;
    std::function<void(uint32_t ms)> Sleep;  // tests replace it
    std::function<void(double time, bool paused)> OnTick;
    std::function<void(TRefObject* sender)> OnStateChanged;
    // Passes of RunLoop so far (for tests).
    int64_t Passes = 0;

    void RunLoop();

private:
    void Loop(TRefObject* sender, int32_t eventId, TRefObject* param);
    void PostStart();
    bool FormHidden() const;
};

}  // namespace kov
