// qxFrameShowViewer - the control that plays a show inside a window of the authoring program:
// one show engine painted into its draw form's 3D screen, repainted by a play animator.
//
// The viewer plays a copy of the caller's show document (the caller's stays untouched unless it
// hands it over), keeps a hidden playing show advancing without drawing, paints a paused show
// once more as soon as the slides of a new position are ready, and follows the moves of its
// parents. Main thread only. The viewer owns its engine and animator.
#pragma once
#include "qxFrame3DPanel.h"
#include <cstdint>
#include <functional>

namespace kov {

class TExtraDrawCallback;
class TFileAccessorIntf;
class TImage;
class TIniFile;
class TKovEngine;
class TKovSlide;
struct TShowTimes;

class TFrameShowViewer : public TFrame3DPanel {
public:
    // On parent's new child frame, not filling it; paused, without engine.
    explicit TFrameShowViewer(TFrameControl* parent);
    // Frees the paint hook, pauses the animator, frees the engine, then the animator.
    void Dispose() override;

    // Plays a copy of ini from startMs (the engine is made on the first open).
    void OpenShow(TFileAccessorIntf* accessor, TIniFile* ini, int32_t startMs);
    // keepIni: the engine plays ini itself; notify: BeforeOpen sees the document first; times:
    // the show's times when its maker holds them already (nil: the engine reads the document's).
    void OpenShowEx(TFileAccessorIntf* accessor, TIniFile* ini, bool keepIni, bool notify,
                    int32_t startMs, const TShowTimes* times = nullptr);
    void SetPosition(int32_t ms) { SetPositionEx(ms, Paused); }
    void SetPositionEx(int32_t ms, bool paused);
    virtual void SetPaused(bool paused);
    virtual void BeforeOpen(TIniFile* ini);
    void SetBackgroundColor(uint32_t rgb);  // 0x00RRGGBB
    void SetUnsharpAmount(float value);

    // TFrameControl / TFrame3DPanel.
    void VisibleChanged() override;
    void Resize() override;
    void Update() override;
    void Paint3D(T3DScreen* screen, const TRect& rect, const TScreenView& view) override;
    void ViewMoved() override;

    TKovEngine* Engine() const { return FEngine.Get(); }
    TPlayAnimator* Animator() const { return FAnimator.Get(); }

    bool TickPaint = false;
    bool Paused = true;
    uint32_t BackgroundColor = 0;  // 0x00RRGGBB
    float UnsharpAmount = 0;
    int32_t Duration = 0;
    int32_t Position = 0;  // ms of show time, as the engine last reported it
    bool Deterministic = false;
    bool WaitingForSlides = false;
    std::function<void(TRefObject* sender)> OnEngineCreated;
    std::function<void(TRefObject* sender)> OnPositionChanged;
    std::function<void(TKovSlide*)> SlideHook;
    std::function<void(TRefObject* sender, TIniFile* ini)> OnBeforeOpen;
    // The millisecond clock of the engine's music players (tests inject theirs).
    std::function<int64_t()> ProgramClock;
    // The pictures of the show's effect-buffer images by number, for the next open; called on
    // the slide loader's thread (see TKovEngine::EffectResource).
    std::function<TRef<TImage>(int32_t kind)> EffectResource;

    void EnsureEngine();
    void EnsureRunning();
    void CheckPausedFrame(bool invalidate);
    void UpdateViewRect();
    uint32_t GetDefaultBackground();

private:
    void TickRepaint(double time, bool paused);
    void RepaintRequest();
    void PaintNow();
    bool WidenPaintArea(TRect& area);
    TRef<TKovEngine> FEngine;
    TRef<TPlayAnimator> FAnimator;
    TRef<TExtraDrawCallback> FExtraDraw;
};

// The parent's tree holds the viewer too; the caller's reference is its own.
TRef<TFrameShowViewer> CreateShowViewer(TFrameControl* parent);

}  // namespace kov
