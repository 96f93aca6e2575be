// StylePageViewer - the preview player of the style and theme pages: a show viewer above a thin
// position bar. Clicking the picture pauses and resumes, dragging the bar seeks (pausing while
// it is held), and playback loops.
//
// The panel drives the viewer through a few protected operations so that the rules can be
// exercised without a GL context. Main thread only; the parent owns the panel, the panel its
// viewer and bar.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TFrameShowViewer;

// The position bar: BackColor everywhere, FillColor from the left up to Position.
class TWizardViewerTracker : public TFrameControl {
public:
    explicit TWizardViewerTracker(TDrawFrame* frame);
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    // Clamped to 0..1; reports fcChange.
    void SetPosition(double position);
    void SetBackColor(TColor32 color);
    void SetFillColor(TColor32 color);

    double Position = 0;
    TColor32 BackColor = 0xFF000000, FillColor = 0x80FFFFFF;
};

class TFrameKOVViewerPanel : public TFrameControl {
public:
    explicit TFrameKOVViewerPanel(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    // Made on first use.
    TFrameShowViewer* GetViewer();
    // The viewer reports show time t (ms): at or past the end the show starts again.
    void PositionChanged(int32_t t);

    TWizardViewerTracker* Tracker = nullptr;
    bool WasPaused = false;
    int32_t LastPosition = 0;

protected:
    virtual bool ViewerHasShow();
    virtual int32_t ViewerDuration();
    virtual bool ViewerPaused();
    virtual void ViewerSetPaused(bool paused);
    virtual void ViewerSeek(int32_t ms, bool paused);
    // For the viewer's own clicks: the control that reports them.
    TFrameControl* ViewerControl();

private:
    TFrameShowViewer* FViewer = nullptr;  // one reference of ours
    bool FMuted = false;
};

}  // namespace kov
