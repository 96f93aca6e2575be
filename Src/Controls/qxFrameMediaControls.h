// qxFrameMediaControls - the small controls of media players: an image button whose background
// and symbol come from one horizontal picture strip, and a horizontal position slider (0..1)
// with a thumb picture and a rounded track.
//
// Not a player: the owner listens to the button's Click (13) and the tracker's Change (1) and
// reads Tracking to tell a drag's steps from its end. Pictures are the library's built-in strip
// and thumbs, scaled for the style set. Main thread only; the parent owns the controls.
#pragma once
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TImage;

// Symbols of the small strip (CreateMediaButton kind 0) and the large one (kind 1).
enum : int32_t { msPlay = 0, msPause = 1, msStop = 2, msLoop = 3 };
enum : int32_t {
    mlPlay = 0, mlPause, mlStop, mlPrevious, mlNext, mlRewind, mlForward, mlRecord, mlLoop,
    mlMute, mlSound, mlFullScreen
};

class TFrameMediaButton : public TFrameControl {
public:
    explicit TFrameMediaButton(TDrawFrame* frame);
    void Dispose() override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;

    // The strip (nil: none), themed for the style set; frame 0 the normal background, 1 the
    // pressed one, 2 on the symbols. The button takes the frame's size.
    void SetImage(TRef<TImage> image, int32_t frameCount);
    void SetImageIndex(int32_t index);
    void SetHotTrack(bool flag);
    // The strip frame of the symbol shown: ImageIndex + 2 within 0..FrameCount - 1.
    int32_t SymbolFrame() const;
    int32_t FrameWidth() const;

    TRef<TImage> Image;
    int32_t FrameCount = 1;
    bool Pressed = false;
    int32_t ImageIndex = 0;
    bool HotTrack = false;
    bool Hot = false;
    bool NoPressOffset = false;

private:
    void DrawFrame(TDrawSurfaceEx* surface, TImage* image, int32_t frame, int32_t dx, int32_t dy);
    TRef<TImage> FDimmed;  // the symbol frame at half alpha, for the disabled look
    int32_t FDimmedFrame = -1;
};

class TFrameMediaTracker : public TFrameControl {
public:
    explicit TFrameMediaTracker(TDrawFrame* frame);
    void Dispose() override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void EnabledChanged() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    void SetThumb(TRef<TImage> thumb);
    // The slider position (the control's place stays SetPosition (x, y)).
    void SetPosition(double x) { ChangePosition(x, false); }
    using TFrameControl::SetPosition;
    // Clamps x to 0..1 (NaN counts as 0); true when the thumb moved. Change fires when it
    // moved; force also fires it (with Tracking set during the change) when it did not.
    bool ChangePosition(double x, bool force);
    void SetSubSteps(int32_t n);
    double PositionFromX(double x) const;
    double XFromPosition(double position) const;  // the thumb's centre
    // Pixels, or sub-pixel steps when SubSteps > 1.
    int32_t ThumbOffset() const;
    TRect ThumbRect() const;
    int32_t ThumbWidth() const;
    int32_t ThumbHeight() const;
    TRect TrackRect();

    TRef<TImage> Thumb;
    float Position = 0;
    bool Tracking = false;
    int32_t SubSteps = 0;
    TRef<TImage> TrackBitmap;
    bool NoTrack = false;
    bool InsetTrack = false;

private:
    void FollowPoint(int32_t x);
};

// A button on frame (made for it by the caller) with the small strip (kind 0) or the large one
// (kind 1), scaled for the style set.
TFrameMediaButton* CreateMediaButton(TDrawFrame* frame, int32_t kind);
// A tracker on frame with the thumb of the screen's scale step, its width and height scaled by
// xFactor and yFactor, tinted with the selection colour.
TFrameMediaTracker* CreateMediaTracker(TDrawFrame* frame, float xFactor, float yFactor);
// The thumb CreateMediaTracker would give for a scale and factors (not tinted).
TRef<TImage> MakeTrackerThumb(double scale, float xFactor, float yFactor);
// A strip of frameCount frames scaled by s, each frame stretched as a nine-patch with 3-pixel
// margins; the strip itself when |s - 1| <= 0.0001.
TRef<TImage> ScaleButtonStrip(TImage* strip, int32_t frameCount, float s);

}  // namespace kov
