// qxTabOptionsList - the scroll panel: a viewport that scrolls one content control vertically,
// with a narrow bar at its right edge whose thumb the user drags or clicks and whose colour fades
// in and out as the pointer enters and leaves it.
//
// Controls made on the panel go into an inner container that grows to the union of its
// children, so the content height follows what is put in. Fading runs on the program clock
// through deferred updates. Main thread only; the parent owns the panel, the panel its parts.
#pragma once
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TBitmap;
class TImage;
class TVerticalScroll;

namespace qxTabOptionsList {

// Grows to the union of its children's rectangles (its position stays).
class TFrameContainer : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void ChildAdded(TFrameControl* child) override;
    void ChildRemoved(TFrameControl* child) override;
    void FitChildren();
};

}  // namespace qxTabOptionsList

// The scroll model: Position and PageSize in 0..1; Change (1) on every SetParams.
class TFrameVTabScrollBar : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // A page size outside 0..1 (or NaN) gives position 0 and page size 1; else the position is
    // clamped to 0..1.
    void SetParams(double position, double pageSize);
    void SetPageStep(double step);

    double Reserved = 0;
    double PageStep = 0;
    double Position = 0;
    double PageSize = 1;
};

class TVerticalScroll : public TFrameControl {
public:
    TVerticalScroll(TDrawFrame* frame, TFrameVTabScrollBar* model);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Update() override;

    void SetHot(bool hot);
    // The thumb's top and height in the control.
    int32_t ThumbTop() const;
    int32_t ThumbHeight() const;
    // The colour painted now (the fade's point when fading).
    TColor32 CurrentColor();

    TFrameVTabScrollBar* Model = nullptr;
    int64_t FadeStart = 0;
    bool Hot = false;
    TColor32 NormalColor = 0x40808080, HotColor = 0xFF808080;
    TPoint DragStartPoint{};
    double DragStartPosition = 0;
    bool Dragging = false;
    int32_t ContentHeight = 0, ViewHeight = 0;
    bool Fading = false;
    static constexpr int32_t FadeTime = 300;
};

class TFrameScrollPanel : public TFrameControl {
public:
    explicit TFrameScrollPanel(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void MouseEvent(TMouseEx& mouse) override;
    // Child frames are made inside Content (made on the first request).
    TDrawFrame* CreateChildFrame() override;

    void SetColor(TColor32 color);
    void SetBackground(TImage* image, bool owned);
    // Scrolls the least that shows the screen rectangle (only while scrolling is needed).
    void ScrollIntoView(const TRect& screenRect);
    bool ScrollingNeeded() const;
    int32_t GutterWidth();
    // Scrolls by whole wheel notches (positive: towards the top).
    void Wheel(int32_t notches);

    TFrameVTabScrollBar* Model = nullptr;
    TVerticalScroll* Thumb = nullptr;
    qxTabOptionsList::TFrameContainer* Content = nullptr;
    TImage* Background = nullptr;
    bool OwnsBackground = false;
    TColor32 Color = 0;
    int32_t WheelStep = 0;
    bool ShowGutter = true;

private:
    void LayoutContent();
    void UpdateBar();
    void ApplyOffset();
    void Clip();
    bool FHearModel = true;
};

TFrameScrollPanel* CreateScrollPanel(TDrawFrame* frame, const UnicodeString& name);

}  // namespace kov
