// StylePageViewer - the preview player of the style and theme pages.
#include "StylePageViewer.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxInputTypes.h"
#include "qxFrameShowViewer.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Plays a show and keeps a position bar in step with it, in both directions. Playback reaches
// PositionChanged, which moves the bar with FMuted set; a bar change while not muted seeks the
// viewer instead. Mouse events from the bar and the viewer both arrive in the panel's HandleEvent,
// where WasPaused carries the pause state from press to release. The viewer exists only after
// GetViewer, so the code copes with its absence.
TWizardViewerTracker::TWizardViewerTracker(TDrawFrame* frame) : TFrameControl(frame) {}

void TWizardViewerTracker::Paint(TDrawSurfaceEx* surface)
{
    surface->FillRect({0, 0, Width(), Height()}, BackColor);
    // Width 200 at Position 0.25 fills 50 pixels. The fill is drawn over the background, so a
    // translucent FillColor blends with it.
    const int32_t w = int32_t(std::lround(Width() * Position));
    if (w > 0)
        surface->FillRect({0, 0, w, Height()}, FillColor);
}

void TWizardViewerTracker::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    const bool drag = mouse.Kind == fkMove && (mouse.Shift & ssLeft) != 0;
    // A drag past either end gives a value outside 0..1, which SetPosition limits: x = -5 on a bar
    // 200 wide becomes 0. A bar without width counts as full, avoiding a division by zero.
    if (drag || (mouse.Kind == fkDown && mouse.Button == fbLeft))
        SetPosition(Width() < 1 ? 1.0 : double(mouse.Pos.X) / Width());
}

void TWizardViewerTracker::SetPosition(double position)
{
    // NaN is handled apart because std::clamp would let it through. The event fires even when the
    // value stays the same.
    Position = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    Invalidate();
    FireEvent(fcChange, nullptr);
}

void TWizardViewerTracker::SetBackColor(TColor32 color)
{
    BackColor = color;
    Invalidate();
}

void TWizardViewerTracker::SetFillColor(TColor32 color)
{
    FillColor = color;
    Invalidate();
}

TFrameKOVViewerPanel::TFrameKOVViewerPanel(TDrawFrame* frame) : TFrameControl(frame)
{
    Tracker = HandToParent(new TWizardViewerTracker(CreateChildFrame()), u"tracker");
    if (TControlStyles* styles = GetStyles()) {
        Tracker->BackColor = styles->TxtFone;
        Tracker->FillColor = SetColor32Alpha(styles->Shadow3D, 128);
    }
    Tracker->GetEvents()->Add(fcChange, this);
    Tracker->GetEvents()->Add(fcMouseEvent, this);
}

void TFrameKOVViewerPanel::Dispose()
{
    if (FViewer) {
        // The callback captures this panel and reads FViewer, so it has to go before the pointer
        // is cleared.
        FViewer->OnPositionChanged = nullptr;
        FViewer->SetPaused(true);
        TFrameShowViewer* viewer = FViewer;
        FViewer = nullptr;
        Free(viewer);
    }
    TFrameControl::Dispose();
}

TFrameShowViewer* TFrameKOVViewerPanel::GetViewer()
{
    if (!FViewer) {
        TRef<TFrameShowViewer> viewer = CreateShowViewer(this);
        FViewer = viewer.Get();
        // The local TRef drops its reference at the end of this block; this extra one keeps the
        // viewer alive until Dispose.
        TRefObject::AddRef(FViewer);
        FViewer->OnPositionChanged = [this](TRefObject*) {
            PositionChanged(FViewer->Position);
        };
        FViewer->GetEvents()->Add(fcMouseEvent, this);
        // The panel may already have its size, so the new viewer is placed at once.
        Resize();
    }
    return FViewer;
}

TFrameControl* TFrameKOVViewerPanel::ViewerControl() { return FViewer; }

bool TFrameKOVViewerPanel::ViewerHasShow() { return FViewer && FViewer->Engine(); }
int32_t TFrameKOVViewerPanel::ViewerDuration() { return FViewer ? FViewer->Duration : 0; }
// Without a viewer the state reads as paused.
bool TFrameKOVViewerPanel::ViewerPaused() { return !FViewer || FViewer->Paused; }

void TFrameKOVViewerPanel::ViewerSetPaused(bool paused)
{
    if (FViewer)
        FViewer->SetPaused(paused);
}

void TFrameKOVViewerPanel::ViewerSeek(int32_t ms, bool paused)
{
    if (FViewer)
        FViewer->SetPositionEx(ms, paused);
}

void TFrameKOVViewerPanel::PositionChanged(int32_t t)
{
    // Keeps the fcChange from Tracker->SetPosition from seeking the viewer back to the time it has
    // just reported.
    FMuted = true;
    const int32_t duration = ViewerDuration();
    if (t >= duration) {
        // The preview loops.
        t = 0;
        ViewerSeek(0, false);
    }
    // 2500 of 10000 ms puts the bar at 0.25; a duration of 0 shows it full.
    Tracker->SetPosition(duration > 0 ? double(t) / duration : 1.0);
    FMuted = false;
    LastPosition = t;
}

void TFrameKOVViewerPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Tracker && code == fcChange) {
        // Position 0.25 of 10000 ms seeks to 2500. Passing the present pause state on means that a
        // seek neither starts nor stops playback.
        if (!FMuted && ViewerHasShow())
            ViewerSeek(int32_t(std::lround(ViewerDuration() * Tracker->Position)), ViewerPaused());
        return;
    }
    if (code == fcMouseEvent && param && (sender == Tracker || sender == ViewerControl())) {
        if (!ViewerHasShow())
            return;
        const TMouseEx& m = *static_cast<TMouseEx*>(param);
        if (sender == Tracker) {
            // Holding the bar pauses the preview; letting go brings back what it was.
            if (m.Kind == fkDown && m.Button == fbLeft) {
                WasPaused = ViewerPaused();
                ViewerSetPaused(true);
            } else if (m.Kind == fkUp && m.Button == fbLeft) {
                ViewerSetPaused(WasPaused);
            }
        } else if (m.Kind == fkDown && m.Button == fbLeft) {
            // A click on the picture flips the state, and WasPaused takes the new value.
            WasPaused = !ViewerPaused();
            ViewerSetPaused(WasPaused);
        }
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameKOVViewerPanel::Resize()
{
    TFrameControl::Resize();
    // The bar takes 8 scaled units at the bottom. In a lower panel the viewer's height drops to 0
    // and the bar starts at the top.
    const int32_t b = ScaleY(8);
    const int32_t w = Width(), h = Height();
    if (FViewer)
        FViewer->SetBoundsRect({0, 0, w, std::max(0, h - b)});
    Tracker->SetBoundsRect({0, std::max(0, h - b), w, h});
}

}  // namespace kov
