// DrawItems - the defaults of draw items, the frame and parallelogram built on boxes, and the
// renderer base.
#include "DrawItems.h"
#include <cmath>

namespace kov {

// Gives draw items neutral answers to the drawer's questions, such as no blur, full opacity and no
// grade, so a subclass overrides just what differs. Frames and parallelograms are reduced to
// DrawBox calls, which leaves a concrete drawer one box primitive to implement. For transition
// renderers, Setup must run before SetProgress, because progress is clamped to the duration stored
// there.
bool TDrawItem::IsChanged()
{
    return Changed || ChildChanged;
}

float TDrawItem::GetBlur()
{
    return 0.0f;
}

float TDrawItem::GetOpacity()
{
    return 100.0f;
}

bool TDrawItem::HasNestedOpacity()
{
    return false;
}

bool TDrawItem::HasNestedColorisation()
{
    return false;
}

int32_t TDrawItem::GetBlendMode()
{
    return 0;
}

bool TDrawItem::IsFullScreen()
{
    return false;
}

int32_t TDrawItem::GetBlurMode()
{
    return 1;
}

double TDrawItem::GetBokeh()
{
    return 0.5;
}

double TDrawItem::GetBlurDir()
{
    return 0.0;
}

void TDrawItem::GetColorGrade(TColorGrade& grade)
{
    grade = TColorGrade{};
}

void TDrawItem::Prefetch(TDrawer& drawer, double timeA, double timeB) {}

void TDrawer::DrawBoxFrame(TVec3F origin, TPointF anchor, TSizeF size, TSizeF frameSize,
                           uint32_t color, float opacity, bool antialias)
{
    // Written as negated comparisons so that a NaN side is refused as well as zero and negative
    // ones.
    if (!(frameSize.Width > 0) || !(frameSize.Height > 0))
        return;
    const TVec3F ax{1, 0, 0}, ay{0, 1, 0};
    const uint8_t aa = antialias ? 1 : 0;
    TBoxDrawParams p;
    p.Color1 = color;
    p.Opacity = opacity;
    // Each strip smooths only its outer edges: the edges where strips meet stay hard, so the
    // frame shows no seams and one alpha all round.
    TBoxDrawParams side = p;
    side.ScaleX = frameSize.Width;
    side.ScaleY = size.Height;
    side.AALeft = aa;
    side.AATop = aa;
    side.AABottom = aa;
    DrawBox(origin, anchor, ax, ay, side);
    side.AALeft = 0;
    side.AARight = aa;
    // A smaller anchor moves the box right: with width 100, frame 10 and anchor 0 the anchor
    // becomes -90, so this strip covers 90 to 100 and the horizontal ones 10 to 90.
    DrawBox(origin, {anchor.X - size.Width + frameSize.Width, anchor.Y}, ax, ay, side);
    TBoxDrawParams strip = p;
    strip.ScaleX = size.Width - 2 * frameSize.Width;
    strip.ScaleY = frameSize.Height;
    strip.AATop = aa;
    DrawBox(origin, {anchor.X - frameSize.Width, anchor.Y}, ax, ay, strip);
    strip.AATop = 0;
    strip.AABottom = aa;
    DrawBox(origin, {anchor.X - frameSize.Width, anchor.Y - size.Height + frameSize.Height}, ax,
            ay, strip);
}

void TDrawer::DrawParallelogram(TPointF p0, TPointF p1, TPointF p2, uint32_t color)
{
    TBoxDrawParams p;
    p.Color1 = color;
    // The box takes opacity in percent, so the alpha byte is converted: 0x80 gives about 50.2.
    p.Opacity = float((color >> 24) / 255.0 * 100.0);
    DrawBox({p0.X, p0.Y, 0}, {0, 0}, {p1.X - p0.X, p1.Y - p0.Y, 0},
            {p2.X - p0.X, p2.Y - p0.Y, 0}, p);
}

TDrawView TDrawer::ViewForTarget(const TDrawView& view)
{
    TDrawView v = view;
    v.PixelRect = {0, 0, view.PixelRect.Width(), view.PixelRect.Height()};
    // With Left at 100 the offset drops by 100, so what stood at pixel 100 lands at 0 in the
    // target.
    v.SceneOffset.X -= float(view.PixelRect.Left);
    v.SceneOffset.Y -= float(view.PixelRect.Top);
    return v;
}


void TDrawFilter::Setup(const TRect& rect, float duration, float edgeWidth)
{
    FilterRect = rect;
    EdgeWidth = edgeWidth;
    Duration = duration;
    // A zero duration stores 0 instead of dividing by it, which keeps Phase at 0.
    InvDuration = std::fabs(duration) > 1 / 3.4e38 ? 1.0 / duration : 0.0;
    Progress = 0;
}

void TDrawFilter::SetProgress(float t)
{
    Progress = t < 0 ? 0 : (t > Duration ? Duration : t);
}

}  // namespace kov
