// qxFrameMediaControls - media button and media tracker.
#include "qxFrameMediaControls.h"
#include "qxControlPictures.h"
#include "qxVectorGlyphs.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "SysBitmap.h"
#include "SysDevDrawer.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Implements a picture button and a position slider for media players, plus the functions that
// scale their pictures. The button paints a background frame and then a symbol frame from one
// strip; mouse events change Pressed and Hot, and a release while pressed ends in Click. On the
// slider, mouse events go through FollowPoint to ChangePosition, which repaints and fires Change
// only when the thumb's rounded offset moves. Tracking is cleared before the closing Change of a
// drag, so a listener can tell the end from the steps. The create functions scale the pictures
// first and then hand them to the controls.
constexpr int32_t kStripMargin = 3;
constexpr int32_t kSmallStripFrames = 6;
constexpr int32_t kLargeFrameWidth = 22;

int32_t Nearest(double v)
{
    return int32_t(std::nearbyint(v));
}

// The image's level 0 as 32-bit pixels (borrowed from its store).
TSysBitmap* Pixels32(TImage* image)
{
    return GetImageSysBitmap(image, true, false, false);
}

}  // namespace

// --- button ----------------------------------------------------------------------------------

TFrameMediaButton::TFrameMediaButton(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameMediaButton::Dispose()
{
    Image.Reset();
    FDimmed.Reset();
    TFrameControl::Dispose();
}

int32_t TFrameMediaButton::FrameWidth() const
{
    // Integer division: a strip 67 wide with 6 frames gives 11, and the leftover column belongs to
    // no frame.
    return Image ? Image->Params.Width / std::max(FrameCount, 1) : 0;
}

int32_t TFrameMediaButton::SymbolFrame() const
{
    // Frames 0 and 1 are backgrounds. With 6 frames, ImageIndex 1 gives frame 3, 9 is held at 5
    // and -5 at 0.
    return std::min(std::max(ImageIndex + 2, 0), FrameCount - 1);
}

void TFrameMediaButton::SetImage(TRef<TImage> image, int32_t frameCount)
{
    // The dimmed copy was cut from the previous strip, so it must go even if the symbol stays the
    // same.
    FDimmed.Reset();
    FDimmedFrame = -1;
    if (image)
        if (TControlStyles* s = GetStyles())
            image = s->Store->ThemeBitmap(image);
    Image = image;
    FrameCount = std::max(frameCount, 1);
    // Setting the present size again lets ConstrainSize replace it with the size of one frame.
    SetSize(Width(), Height());
    if (Frame())
        Frame()->Invalidate();
}

void TFrameMediaButton::SetImageIndex(int32_t index)
{
    if (index == ImageIndex)
        return;
    ImageIndex = index;
    if (Frame())
        Frame()->Invalidate();
}

void TFrameMediaButton::SetHotTrack(bool flag)
{
    if (flag == HotTrack)
        return;
    HotTrack = flag;
    if (Frame())
        Frame()->Invalidate();
}

void TFrameMediaButton::ConstrainSize(int32_t& w, int32_t& h)
{
    if (Image) {
        w = FrameWidth();
        h = Image->Params.Height;
        return;
    }
    TFrameControl::ConstrainSize(w, h);
}

void TFrameMediaButton::GetClientRect(TRect& r)
{
    TFrameControl::GetClientRect(r);
    // The pressed symbol is shifted by a pixel; its column and row must repaint.
    if (Pressed) {
        r.Right += 1;
        r.Bottom += 1;
    }
}

void TFrameMediaButton::DrawFrame(TDrawSurfaceEx* surface, TImage* image, int32_t frame,
                                  int32_t dx, int32_t dy)
{
    const int32_t fw = FrameWidth();
    const TRect clip{dx, dy, dx + fw, dy + Image->Params.Height};
    // The whole strip is drawn shifted left and the clip leaves one frame: with frames 22 wide,
    // frame 3 puts the strip at dx - 66.
    surface->DrawImageAt(image, clip, dx - frame * fw, dy);
}

void TFrameMediaButton::Paint(TDrawSurfaceEx* surface)
{
    if (!Image || FrameWidth() < 1)
        return;
    const int32_t k = SymbolFrame();
    if (IsEnabled() && Pressed) {
        DrawFrame(surface, Image.Get(), 1, 0, 0);
        const int32_t d = NoPressOffset ? 0 : 1;
        DrawFrame(surface, Image.Get(), k, d, d);
        return;
    }
    // With HotTrack the background shows only under the mouse, while the symbol is drawn in either
    // case.
    if (!HotTrack || Hot)
        DrawFrame(surface, Image.Get(), 0, 0, 0);
    if (IsEnabled()) {
        DrawFrame(surface, Image.Get(), k, 0, 0);
        return;
    }
    // The half-transparent symbol is cached per frame number. It is made on a copy, because the
    // pixels from Pixels32 are borrowed from the strip that the enabled look still uses.
    if (!FDimmed || FDimmedFrame != k) {
        const int32_t fw = FrameWidth(), h = Image->Params.Height;
        TRef<TSysBitmap> copy = CreateSysBitmap(fw, h, A8R8G8B8);
        copy->CopyRect({0, 0, fw, h}, Pixels32(Image.Get()), {k * fw, 0}, 0);
        for (int32_t y = 0; y < h; ++y) {
            TFColorA* row = copy->Row32(y);
            for (int32_t x = 0; x < fw; ++x)
                row[x].a = uint8_t(row[x].a / 2);
        }
        FDimmed = ImageFromBitmap(copy.Get(), true, u"");
        FDimmedFrame = k;
    }
    surface->DrawImageAt(FDimmed.Get(), {0, 0, FrameWidth(), Image->Params.Height}, 0, 0);
}

void TFrameMediaButton::MouseEvent(TMouseEx& mouse)
{
    // Click below may run a handler that releases the button.
    auto keep = TRef<TFrameMediaButton>::Share(this);
    TFrameControl::MouseEvent(mouse);
    if (!IsEnabled())
        return;
    const bool hit = HitTest(mouse.Pos.X, mouse.Pos.Y) != 0;
    auto invalidate = [this] {
        if (Frame())
            Frame()->Invalidate();
    };
    if (IsLeftPressAlone(mouse)) {
        Pressed = true;
        Hot = hit;
        invalidate();
    } else if (mouse.Kind == fkMove && (mouse.Shift & ssLeft)) {
        // While the left button is held, leaving the control lifts the button and coming back
        // presses it again. A release outside therefore finds Pressed false and does not click.
        if (hit != Pressed) {
            Hot = hit;
            Pressed = hit;
            invalidate();
        } else if (hit != Hot) {
            Hot = hit;
            if (HotTrack)
                invalidate();
        }
    } else if (mouse.Kind == fkMove && (mouse.Shift & kButtonBits) == 0) {
        if (hit != Hot) {
            Hot = hit;
            if (HotTrack)
                invalidate();
        }
    } else if (IsLeftRelease(mouse) && Pressed) {
        // Cleared before Click, so the handler sees the button already up.
        Pressed = false;
        invalidate();
        Click();
    }
}

void TFrameMediaButton::MouseLeave()
{
    if (Hot) {
        Hot = false;
        if (HotTrack && Frame())
            Frame()->Invalidate();
    }
    TFrameControl::MouseLeave();
}

void TFrameMediaButton::EnabledChanged()
{
    // MouseEvent ignores a disabled button, so the release would never be seen and Pressed would
    // stay set.
    if (!IsEnabled())
        Pressed = false;
    if (Frame())
        Frame()->Invalidate();
    TFrameControl::EnabledChanged();
}

// --- tracker ---------------------------------------------------------------------------------

TFrameMediaTracker::TFrameMediaTracker(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameMediaTracker::Dispose()
{
    Thumb.Reset();
    TrackBitmap.Reset();
    TFrameControl::Dispose();
}

int32_t TFrameMediaTracker::ThumbWidth() const
{
    return Thumb ? Thumb->Params.Width : 0;
}

int32_t TFrameMediaTracker::ThumbHeight() const
{
    return Thumb ? Thumb->Params.Height : 0;
}

void TFrameMediaTracker::SetThumb(TRef<TImage> thumb)
{
    Thumb = thumb;
    SetSize(Width(), Height());
    if (Frame())
        Frame()->Invalidate();
}

void TFrameMediaTracker::SetSubSteps(int32_t n)
{
    SubSteps = std::max(n, 0);
    if (Frame())
        Frame()->Invalidate();
}

int32_t TFrameMediaTracker::ThumbOffset() const
{
    // The offset counts sub-steps. With width 210, a thumb of 10, Position 0.503 and SubSteps 4 it
    // is 200 * 0.503 * 4, rounded to 402, which stands for 100.5 pixels.
    return Nearest(double(Width() - ThumbWidth()) * double(Position) * std::max(SubSteps, 1));
}

TRect TFrameMediaTracker::ThumbRect() const
{
    // A disabled tracker paints no thumb, so its rectangle is empty too.
    if (!Frame() || !Thumb || !IsEnabled())
        return kEmptyRect;
    const int32_t offset = ThumbOffset(), tw = ThumbWidth(), th = ThumbHeight();
    if (SubSteps < 2)
        return {offset, 0, offset + tw, th};
    const double x = double(offset) / SubSteps;
    // Rounded outwards to cover partly filled columns: at 100.5 a thumb 10 wide occupies 100 to
    // 111.
    return {int32_t(std::trunc(x)), 0, int32_t(std::ceil(tw + x)), th};
}

double TFrameMediaTracker::PositionFromX(double x) const
{
    const int32_t tw = ThumbWidth();
    // Inverse of XFromPosition and not clamped. With width 210 and a thumb of 10, x = 105 gives
    // 0.5; a thumb as wide as the control leaves no travel and gives 0.
    return tw < Width() ? (x - tw / 2.0) / double(Width() - tw) : 0.0;
}

double TFrameMediaTracker::XFromPosition(double position) const
{
    const int32_t tw = ThumbWidth();
    return tw / 2.0 + double(Width() - tw) * position;
}

bool TFrameMediaTracker::ChangePosition(double x, bool force)
{
    // A forced change acts like a whole drag: the inner call may fire Change with Tracking set,
    // then a closing Change follows with Tracking cleared. During a real drag force adds nothing,
    // since the drag brings its own end.
    if (force && !Tracking) {
        auto keep = TRef<TFrameMediaTracker>::Share(this);
        Tracking = true;
        const bool moved = ChangePosition(x, false);
        Tracking = false;
        Change(nullptr);
        return moved;
    }
    // NaN is tested first because std::clamp would let it through.
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    if (std::fabs(double(Position) - x) < 1e-7)
        return false;
    const int32_t before = ThumbOffset();
    Position = float(x);
    // Position keeps the new value even if the thumb stays on its pixel. Over 100 pixels of
    // travel, 0.500 to 0.503 moves nothing and is silent, but a further step to 0.506 rounds to 51
    // and fires.
    if (ThumbOffset() == before)
        return false;
    if (Frame())
        Frame()->Invalidate();
    Change(nullptr);
    return true;
}

void TFrameMediaTracker::GetClientRect(TRect& r)
{
    TFrameControl::GetClientRect(r);
    r = UnionRect(r, ThumbRect());
}

int32_t TFrameMediaTracker::GetPreferredWidth()
{
    return ThumbWidth();
}

int32_t TFrameMediaTracker::GetHeightForWidth(int32_t)
{
    return std::max(ScaleY(6), ThumbHeight());
}

void TFrameMediaTracker::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    w = std::max(w, ThumbWidth());
    h = std::max(h, ThumbHeight());
}

void TFrameMediaTracker::FollowPoint(int32_t x)
{
    const int32_t d = Width() - ThumbWidth();
    // The thumb's centre goes under the mouse: x = 60, width 110 and a thumb of 10 give 55 / 100 =
    // 0.55.
    ChangePosition(d <= 0 ? 0.0 : (x - ThumbWidth() * 0.5) / d, false);
}

void TFrameMediaTracker::MouseEvent(TMouseEx& mouse)
{
    auto keep = TRef<TFrameMediaTracker>::Share(this);
    TFrameControl::MouseEvent(mouse);
    if (!Thumb)
        return;
    if (IsLeftPressAlone(mouse) && IsEnabled()) {
        Tracking = true;
        const float before = Position;
        FollowPoint(mouse.Pos.X);
        // With Position unchanged ChangePosition was silent, yet listeners should learn that a
        // drag began, so Change is fired here.
        if (Position == before)
            Change(nullptr);
    } else if (Tracking && mouse.Kind == fkMove && (mouse.Shift & ssLeft)) {
        FollowPoint(mouse.Pos.X);
    } else if (Tracking && IsLeftRelease(mouse)) {
        // Cleared before the last FollowPoint, so that the Change it may fire already reports the
        // end of the drag.
        Tracking = false;
        const float before = Position;
        FollowPoint(mouse.Pos.X);
        if (Position == before)
            Change(nullptr);
    }
}

void TFrameMediaTracker::EnabledChanged()
{
    // Disabling in the middle of a drag ends it, and listeners waiting for the end get their
    // Change.
    if (!IsEnabled() && Tracking) {
        Tracking = false;
        Change(nullptr);
    }
    if (Frame())
        Frame()->Invalidate();
    TFrameControl::EnabledChanged();
}

TRect TFrameMediaTracker::TrackRect()
{
    const int32_t t = ScaleY(6), w = Width(), h = Height();
    TRect r{1, (h - t) / 2, w - 1, (h + t) / 2};
    // The track is drawn in so that its ends lie near the thumb's centre at both extremes. A thumb
    // 11 wide moves the left end by 5 - 2 = 3 and the right end by 6 - 2 = 4.
    if (InsetTrack && Thumb) {
        const int32_t tw = ThumbWidth();
        r.Left += tw / 2 - 2;
        r.Right -= (tw - tw / 2) - 2;
    }
    return r;
}

void TFrameMediaTracker::Paint(TDrawSurfaceEx* surface)
{
    if (!NoTrack) {
        const TRect r = TrackRect();
        const int32_t tw = r.Right - r.Left, th = r.Bottom - r.Top;
        if (tw > 0 && th > 0) {
            // The rounded track is rendered once and reused until its size changes.
            if (!TrackBitmap || TrackBitmap->Params.Width != tw ||
                TrackBitmap->Params.Height != th) {
                TColor32 color = 0xFFB0B0B0;
                if (TControlStyles* s = GetStyles())
                    color = s->Store->ReadColor(u"ScrollDef", s->Store->RampColor(0.3));
                TrackBitmap = CreateRoundRectImage(tw, th, 0.25 * th, color);
            }
            surface->DrawImageAt(TrackBitmap.Get(), r, r.Left, r.Top);
        }
    }
    if (!Thumb || !IsEnabled())
        return;
    const int32_t offset = ThumbOffset();
    if (SubSteps > 1) {
        TImageDrawParams p;
        InitImageDrawParams(p);
        InitDrawTransform(p, {1, 0}, {0, 1});
        // The fraction is kept here, so offset 402 with 4 sub-steps draws the thumb at 100.5
        // instead of snapping it to a pixel.
        p.Position = {float(offset) / float(SubSteps), 0};
        surface->DrawImage(Thumb.Get(), kNoClipRect, p);
        FreeImageDrawParams(p);
    } else {
        surface->DrawImageAt(Thumb.Get(), kNoClipRect, offset, 0);
    }
}

// --- creation --------------------------------------------------------------------------------

TRef<TImage> ScaleButtonStrip(TImage* strip, int32_t frameCount, float s)
{
    // The last test is written as a negation so that a NaN scale also returns the strip unchanged.
    if (!strip || std::fabs(s - 1) <= 0.0001f || !(s > 0))
        return TRef<TImage>::Share(strip);
    frameCount = std::max(frameCount, 1);
    const int32_t fw = strip->Params.Width / frameCount, sh = strip->Params.Height;
    const int32_t w = Nearest(double(fw) * s), h = Nearest(double(sh) * s);
    if (w < 1 || h < 1 || fw < 1)
        return TRef<TImage>::Share(strip);
    // Frames are scaled one by one and the result is an exact multiple of the frame width, so
    // FrameWidth divides evenly. Frames 11 wide at 1.5 become 16, because the tie 16.5 rounds to
    // even.
    TRef<TSysBitmap> out = CreateSysBitmap(frameCount * w, h, A8R8G8B8);
    TSysBitmap* source = Pixels32(strip);
    for (int32_t i = 0; i < frameCount; ++i) {
        TNinePatch record;
        NinePatchLoadRect(record, source, {i * fw, 0, (i + 1) * fw, sh}, kStripMargin,
                          kStripMargin, kStripMargin, kStripMargin);
        NinePatchDraw(out.Get(), {i * w, 0, (i + 1) * w, h}, record);
    }
    return ImageFromBitmap(out.Get(), true, strip->Params.FileName);
}

TFrameMediaButton* CreateMediaButton(TDrawFrame* frame, int32_t kind)
{
    auto* button = HandToParent(new TFrameMediaButton(frame), u"");
    TRef<TImage> strip = GetControlPicture(kind == 1 ? u"MediaLarge" : u"MediaSmall");
    if (!strip)
        return button;
    // Counted on the unscaled strip; after scaling a frame is no longer kLargeFrameWidth wide.
    const int32_t count =
        kind == 1 ? std::max(strip->Params.Width / kLargeFrameWidth, 1) : kSmallStripFrames;
    const TControlStyles* styles = button->GetStyles();
    const float s = styles ? float(styles->ScaleX) : 1.0f;
    button->SetImage(ScaleButtonStrip(strip.Get(), count, s), count);
    return button;
}

TRef<TImage> MakeTrackerThumb(double scale, float xFactor, float yFactor)
{
    const int32_t p = Nearest(100 * scale);
    // The nearest picture at or below the scale is taken and stretched the rest of the way. Scale
    // 1.4 picks the 125 thumb, and a width of 10 becomes 1400 / 125 = 11.
    const int32_t base = p < 125 ? 100 : p < 150 ? 125 : 150;
    TRef<TImage> thumb = GetControlPicture(base == 100 ? u"Thumb100"
                                           : base == 125 ? u"Thumb125"
                                                         : u"Thumb150");
    if (!thumb || (p == base && xFactor == 1 && yFactor == 1))
        return thumb;
    const int32_t w = Nearest(double(thumb->Params.Width) * p * xFactor) / base;
    const int32_t h = Nearest(double(thumb->Params.Height) * p * yFactor) / base;
    TNinePatch record;
    NinePatchLoad(record, Pixels32(thumb.Get()), kStripMargin, kStripMargin, kStripMargin,
                  kStripMargin);
    return CreateNinePatchBitmap(w, h, std::span<const TNinePatch>(&record, 1), 0, u"Thumb");
}

TFrameMediaTracker* CreateMediaTracker(TDrawFrame* frame, float xFactor, float yFactor)
{
    auto* tracker = HandToParent(new TFrameMediaTracker(frame), u"");
    TControlStyles* styles = tracker->GetStyles();
    TRef<TImage> thumb = MakeTrackerThumb(styles ? styles->ScaleX : 1.0, xFactor, yFactor);
    if (thumb && styles) {
        TRef<TDirectBitmap> tinted = ColorizeImage(thumb.Get(), Color32ToColor3(styles->SelFone));
        // If tinting yields nothing, the plain thumb stays in use.
        if (tinted)
            thumb = ImageFromBitmap(tinted.Get(), true, u"Thumb");
    }
    tracker->SetThumb(thumb);
    tracker->SetSize(tracker->Width(), tracker->GetHeightForWidth(tracker->Width()));
    return tracker;
}

}  // namespace kov
