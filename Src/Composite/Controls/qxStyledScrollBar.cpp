// qxStyledScrollBar - the styled scroll bar.
#include "qxStyledScrollBar.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxImage.h"
#include "qyClock.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// The first repeat waits this long after the press (plus one repeat interval).
constexpr int64_t kFirstRepeatDelayMs = 400;
// Update steps once more than this has passed since FNextRepeat. A press sets that 400 ms ahead,
// so the first repeat comes after more than 450 ms and later ones after more than 50.
constexpr int64_t kRepeatIntervalMs = 50;

}  // namespace

TScrollStyle::TScrollStyle(TStyleItem* item, float scale) : TCustomStyle(item, scale)
{
    // Both the bar's width across and the length of each arrow cell: 16 at scale 1, 20 at 1.25.
    Thickness = int32_t(std::lround(16 * double(scale)));
}

// Keeps one icon per direction and kind, so asking for another size replaces the cached one. Kind
// 1 has the full ramp colour, the others half. Directions 0 to 3 turn the icon by -180, -90, 0 and
// 90.
TImage* TScrollStyle::GetArrow(int32_t direction, int32_t kind, int32_t size)
{
    direction &= 3;
    kind = std::clamp(kind, 0, 2);
    if (!FArrows[direction][kind] || FArrowSize[direction][kind] != size) {
        FArrowSize[direction][kind] = size;
        FArrows[direction][kind] = Store->DrawIcon(u"Arrow", size, size,
                                                   Store->RampColor(kind == 1 ? 1.0 : 0.5),
                                                   direction * 90 - 180);
    }
    return FArrows[direction][kind].Get();
}

TFrameScrollBar* CreateStyledScrollBar(TDrawFrame* frame, uint8_t side, const UnicodeString& name)
{
    return HandToParent(new TStyledScrollBar(frame, side), name);
}

TStyledScrollBar::TStyledScrollBar(TDrawFrame* frame, uint8_t side)
    : TFrameScrollBar(frame, side)
{
    FStyle = GetControlStyle<TScrollStyle>(this, u"scroll");
    // The counter is lowered only while the thumb is made; the catch block raises it again before
    // rethrowing, so it stays balanced on failure.
    --GWheelEnabled;
    try {
        FThumb = HandToParent(new TStyledThumb(CreateChildFrame(), FStyle), u"");
    } catch (...) {
        ++GWheelEnabled;
        throw;
    }
    ++GWheelEnabled;
    FThumb->DragProc = [this](TStyledThumb*, int32_t& x, int32_t& y) { DragThumb(x, y); };
    LayoutThumb();
}

void TStyledScrollBar::Dispose()
{
    FArrowViews[0].Reset();
    FArrowViews[1].Reset();
    // The callback holds a plain pointer to this bar, so it is cleared in case something else
    // still holds the thumb. The other methods check FThumb for null.
    if (FThumb)
        FThumb->DragProc = nullptr;
    FThumb = nullptr;
    TFrameScrollBar::Dispose();
}

// Track parts run half a thickness under their neighbours. With thickness 16, length 200 and the
// thumb at 50..90, the parts are 8..58 and 82..192. The overlap makes the order of tests in
// HitTest matter.
TRect TStyledScrollBar::PartRect(int32_t part)
{
    const int32_t t = FStyle->Thickness, len = Length();
    int32_t a = 0, b = 0;
    const TRect th = FThumb ? FThumb->GetBoundsRect() : TRect{};
    const int32_t ts = IsVertical() ? th.Top : th.Left, te = IsVertical() ? th.Bottom : th.Right;
    switch (part) {
    case sbFirstArrow: a = 0, b = t; break;
    case sbSecondArrow: a = len - t, b = len; break;
    case sbTrackBefore: a = t - t / 2, b = ts + t / 2; break;
    case sbTrackAfter: a = te - t / 2, b = len - t + t / 2; break;
    case sbThumb: return th;
    default: return {};
    }
    return IsVertical() ? TRect{0, a, t, b} : TRect{a, 0, b, t};
}

void TStyledScrollBar::LayoutThumb()
{
    // Does nothing during a drag, where the thumb places itself, or while already inside this
    // method.
    if (FReentry != 0 || !FThumb)
        return;
    const int32_t t = FStyle->Thickness, len = Length();
    // With thickness 16 and length 232, 200 is left between the arrows: page 0.25 gives a thumb of
    // 50, and position 0.5 starts it at 16 + 150 * 0.5 = 91. The thumb is never shorter than the
    // thickness.
    const int32_t tl = std::max(int32_t(std::lround(float(len - 2 * t) * FPage)), t);
    const int32_t start = t + int32_t(std::lround(float(len - tl - 2 * t) * FPosition));
    ++FReentry;
    struct TLeave {
        int32_t& N;
        ~TLeave() { --N; }
    } leave{FReentry};
    if (IsVertical())
        FThumb->SetBoundsRect({0, start, t, start + tl});
    else
        FThumb->SetBoundsRect({start, 0, start + tl, t});
}

void TStyledScrollBar::DragThumb(int32_t& x, int32_t& y)
{
    const int32_t t = FStyle->Thickness, len = Length();
    const int32_t tl = IsVertical() ? FThumb->Height() : FThumb->Width();
    // A reference to the caller's coordinate, so the limits below correct the position the thumb
    // will take; the other axis is pinned to 0.
    int32_t& along = IsVertical() ? y : x;
    (IsVertical() ? x : y) = 0;
    if (along < t)
        along = t;
    else
        along = std::min(along, len - t - tl);
    // On a very short bar the upper limit falls below t: length 40 with thickness and thumb of 16
    // gives 8, and t wins.
    if (along < t)
        along = t;
    // Reverses the sum in LayoutThumb: a thumb at 91 gives 75 / 150 = 0.5. With no room to move
    // the position is 0.
    const int32_t span = len - tl - 2 * t;
    const float pos = span > 0 ? float(along - t) / float(span) : 0.0f;
    if (FReentry != 0)
        return;
    // Held during SetParams so that LayoutThumb, reached through ParamsChanged, does not move the
    // thumb under the drag.
    ++FReentry;
    struct TLeave {
        int32_t& N;
        ~TLeave() { --N; }
    } leave{FReentry};
    SetParams(pos, FPage, true);
}

void TStyledScrollBar::Step()
{
    switch (FPressedPart) {
    case sbFirstArrow: SetPosition(FPosition - FSmallStep); break;
    case sbSecondArrow: SetPosition(FPosition + FSmallStep); break;
    case sbTrackBefore: SetPosition(FPosition - FLargeStep); break;
    case sbTrackAfter: SetPosition(FPosition + FLargeStep); break;
    default: return;
    }
    // The step may have moved the thumb. Once it covers the press point, or the part no longer
    // holds that point, repeating stops, so paging halts at the pointer. The thumb needs its own
    // test because the track rectangle runs under it.
    const bool onThumb = FThumb && PointInRect(FThumb->GetBoundsRect(), FPressPoint.X, FPressPoint.Y);
    if (!PointInRect(PartRect(FPressedPart), FPressPoint.X, FPressPoint.Y) || onThumb) {
        FRepeat = 0;
        FPressedPart = 0;
        Invalidate();
    }
}

void TStyledScrollBar::SetPressedPart(int32_t part)
{
    if (part == FPressedPart)
        return;
    if (FPressedPart != 0) {
        FRepeat = 0;
        Invalidate();
    }
    FPressedPart = part;
    if (part != 0) {
        // Set before Step, which may clear it again when one step is enough.
        FRepeat = 1;
        QueueUpdate();
        Invalidate();
        Step();
    }
}

void TStyledScrollBar::MouseEvent(TMouseEx& mouse)
{
    auto keep = TRef<TStyledScrollBar>::Share(this);
    if (IsEnabled()) {
        int32_t part = FPressedPart;
        if (mouse.Kind == fkMove) {
            // One flag serves both arrows, so pointing at either lights both.
            const bool hot = mouse.HitResult == sbFirstArrow || mouse.HitResult == sbSecondArrow;
            if (hot != FArrowHot) {
                FArrowHot = hot;
                Invalidate();
            }
            if (mouse.Shift & ssLeft) {
                FPressPoint = mouse.Pos;
                // Sliding off the part where the press began releases it; sliding back presses it
                // again and steps at once.
                part = mouse.HitResult == mouse.CaptureHit ? mouse.CaptureHit : 0;
            }
        } else if (IsLeftPressAlone(mouse)) {
            FPressPoint = mouse.Pos;
            part = mouse.HitResult;
            // Must be set before SetPressedPart starts the repeat.
            FNextRepeat = GetTickMs64() + kFirstRepeatDelayMs;
        } else if (IsLeftRelease(mouse)) {
            part = 0;
        }
        SetPressedPart(part);
    }
    TFrameScrollBar::MouseEvent(mouse);
}

void TStyledScrollBar::Update()
{
    if (FRepeat > 0 && FPressedPart != 0) {
        const int64_t now = GetTickMs64();
        if (now - FNextRepeat > kRepeatIntervalMs) {
            // Counts from now, not from the due time, so a late update causes one step and no
            // burst to catch up.
            FNextRepeat = now;
            ++FUpdating;
            struct TLeave {
                int32_t& N;
                ~TLeave() { --N; }
            } leave{FUpdating};
            Step();
        }
        // Checked again because Step may have ended the repeat; otherwise the next update is
        // queued here, which keeps the repeat running.
        if (FRepeat > 0 && FPressedPart != 0)
            QueueUpdate();
    }
    TFrameScrollBar::Update();
}

void TStyledScrollBar::MouseLeave()
{
    if (FArrowHot) {
        FArrowHot = false;
        Invalidate();
    }
    TFrameScrollBar::MouseLeave();
}

void TStyledScrollBar::EnabledChanged()
{
    Invalidate();
    TFrameScrollBar::EnabledChanged();
}

void TStyledScrollBar::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameScrollBar::ConstrainSize(w, h);
    (IsVertical() ? w : h) = FStyle->Thickness;
}

void TStyledScrollBar::Resize()
{
    LayoutThumb();
    TFrameScrollBar::Resize();
}

int32_t TStyledScrollBar::HitTest(int32_t x, int32_t y)
{
    if (!TFrameControl::HitTest(x, y))
        return 0;
    if (FThumb) {
        const TPoint p = FThumb->GetPosition();
        // The thumb answers for itself, so the bar reports no hit on it.
        if (FThumb->HitTest(x - p.X, y - p.Y))
            return 0;
    }
    // Tried in number order, and the first match wins where the track runs under an arrow. Paint
    // also relies on the second arrow following the first.
    for (int32_t part = sbFirstArrow; part <= sbTrackAfter; ++part)
        if (PointInRect(PartRect(part), x, y))
            return part;
    return 0;
}

void TStyledScrollBar::ParamsChanged(float position, float page, bool notify)
{
    // The thumb takes its new place before the base class handles the change.
    LayoutThumb();
    TFrameScrollBar::ParamsChanged(position, page, notify);
}

void TStyledScrollBar::Paint(TDrawSurfaceEx* surface)
{
    TControlStyles* styles = ControlStylesOf(this);
    for (int32_t part : {sbTrackBefore, sbTrackAfter}) {
        // Clipped to the control, as a short bar can push a track part past its ends.
        TRect r = IntersectRects(PartRect(part), {0, 0, Width(), Height()});
        if (!r.IsEmpty())
            surface->FillRect(r, styles->DefFone);
    }
    const int32_t t = FStyle->Thickness;
    const bool enabled = IsEnabled();
    // Half the thickness, made odd or even to match it so that the icon centres exactly: 19 gives
    // 10, raised to 11, leaving 4 on each side.
    int32_t d = int32_t(std::lround(t * 0.5));
    if ((d & 1) != (t & 1))
        ++d;
    const int32_t shift = int32_t(std::lround(styles->ScaleX));
    for (int32_t i = 0; i < 2; ++i) {
        const TRect cell = PartRect(sbFirstArrow + i);
        // The arrow cells use this one state image whether or not the bar is enabled; only the
        // icon's colour tells hot from idle.
        FStyle->UpdateView(FArrowViews[i], u"disabled", cell.Width(), cell.Height());
        if (FArrowViews[i])
            FArrowViews[i]->Draw(surface, cell.Left, cell.Top, FArrowViews[i]->Rect);
        // 0 is left, 1 up, 2 right and 3 down, matching the offset tables below, which nudge each
        // icon towards its end of the bar.
        const int32_t dir = IsVertical() ? (i == 0 ? 1 : 3) : (i == 0 ? 0 : 2);
        TImage* icon = FStyle->GetArrow(dir, enabled && FArrowHot ? 1 : 0, d);
        if (!icon)
            continue;
        int32_t x = cell.Left + (cell.Width() - d) / 2, y = cell.Top + (cell.Height() - d) / 2;
        static constexpr int32_t kDx[4] = {-1, 0, 1, 0}, kDy[4] = {0, -1, 0, 1};
        x += kDx[dir] * shift;
        y += kDy[dir] * shift;
        if (FPressedPart == sbFirstArrow + i) {
            ++x;
            ++y;
        }
        surface->DrawImageAt(icon, kNoClipRect, x, y);
    }
}

}  // namespace kov
