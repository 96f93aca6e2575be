// qxStyledScrollBar - the scroll bar of every scrolling view, drawn from the style item
// "scroll": two arrow cells, the track and a draggable styled thumb, with auto-repeat while an
// arrow or the track is held.
//
// Made through FrameScrollBarFactory. Auto-repeat runs on the form's queued updates and the
// program clock (GetTickMs64), not on a timer of its own. Main thread only.
#pragma once
#include "qxStdFrameControls.h"
#include "qxStyledControls.h"

namespace kov {

class TImage;

class TScrollStyle : public TCustomStyle {
public:
    TScrollStyle(TStyleItem* item, float scale);
    // The "Arrow" icon for a direction (0 left, 1 up, 2 right, 3 down) at size in the ramp
    // colour of kind (0 half, 1 full); cached, owned by the style.
    TImage* GetArrow(int32_t direction, int32_t kind, int32_t size);

    int32_t Thickness = 16;

private:
    TRef<TImage> FArrows[4][3];
    int32_t FArrowSize[4][3] = {};
};

// Scroll-bar parts (HitTest results): arrows, the track before and after the thumb, the thumb.
enum : int32_t { sbNone = 0, sbFirstArrow = 1, sbSecondArrow = 2, sbTrackBefore = 3,
                 sbTrackAfter = 4, sbThumb = 5 };

class TStyledScrollBar : public TFrameScrollBar {
public:
    TStyledScrollBar(TDrawFrame* frame, uint8_t side);
    void Dispose() override;

    TRect PartRect(int32_t part);
    TStyledThumb* Thumb() const { return FThumb; }
    TScrollStyle* Style() const { return FStyle; }
    int32_t PressedPart() const { return FPressedPart; }
    bool RepeatOn() const { return FRepeat > 0; }
    void LayoutThumb();

    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    void Update() override;
    int32_t HitTest(int32_t x, int32_t y) override;
    void ParamsChanged(float position, float page, bool notify) override;

private:
    void DragThumb(int32_t& x, int32_t& y);
    void Step();
    void SetPressedPart(int32_t part);
    int32_t Length() const { return IsVertical() ? Height() : Width(); }

    TScrollStyle* FStyle;
    TRef<TStageView> FArrowViews[2];
    TStyledThumb* FThumb = nullptr;
    int32_t FReentry = 0;
    bool FArrowHot = false;
    int32_t FPressedPart = 0;
    TPoint FPressPoint;
    int64_t FNextRepeat = 0;
    int32_t FRepeat = 0;
    int32_t FUpdating = 0;
};

TFrameScrollBar* CreateStyledScrollBar(TDrawFrame* frame, uint8_t side, const UnicodeString& name);

}  // namespace kov
