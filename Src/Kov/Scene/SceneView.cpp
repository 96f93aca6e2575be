// SceneView - the drawer's views on the screen.
#include "SceneView.h"
#include <algorithm>
#include <cmath>

namespace kov {

// An infinite size would pass the comparison with 0, so all eight floats are tested for finiteness
// before the sizes and rectangles are.
bool IsUsableView(const TDrawView& v)
{
    const float f[] = {v.Visible.Left, v.Visible.Top,    v.Visible.Right,  v.Visible.Bottom,
                       v.SceneSize.Width, v.SceneSize.Height, v.SceneOffset.X, v.SceneOffset.Y};
    for (float x : f)
        if (!std::isfinite(x))
            return false;
    return v.SceneSize.Width > 0 && v.SceneSize.Height > 0 && !IsEmptyRectF(v.Visible) &&
           !v.PixelRect.IsEmpty();
}

TScreenView ScreenViewOf(const TDrawView& v)
{
    // The origin is the distance between two centres: that of the visible rectangle, moved by
    // SceneOffset, and that of the pixel rectangle. With Visible running from 0 to 1920 and
    // PixelRect from 100 to 2020, Origin.X is 960 - 1060 = -100. The sums are made in double, so
    // large integer edges cannot overflow.
    TScreenView s;
    s.Viewport = v.PixelRect;
    s.SceneRect = {0, 0, v.SceneSize.Width, v.SceneSize.Height};
    s.PixelSize = {RectFWidth(v.Visible), RectFHeight(v.Visible)};
    const double vx = (double(v.Visible.Left) + v.Visible.Right) * 0.5 + v.SceneOffset.X;
    const double vy = (double(v.Visible.Top) + v.Visible.Bottom) * 0.5 + v.SceneOffset.Y;
    const double px = (double(v.PixelRect.Left) + v.PixelRect.Right) * 0.5;
    const double py = (double(v.PixelRect.Top) + v.PixelRect.Bottom) * 0.5;
    s.Origin = {float(vx - px), float(vy - py)};
    return s;
}

TDrawView PixelOriginView(const TDrawView& saved, TSize size)
{
    TDrawView v;
    const int32_t l = saved.PixelRect.Left, t = saved.PixelRect.Top;
    v.PixelRect = {l, t, l + size.Width, t + size.Height};
    // Visible and SceneSize get the same extent, which makes the scale 1. A 640 x 360 size at
    // saved origin (100, 50) gives Visible (100, 50, 740, 410).
    v.Visible = {float(l), float(t), float(l + size.Width), float(t + size.Height)};
    v.SceneSize = {float(size.Width), float(size.Height)};
    return v;
}

TDrawView IncomingSlideView(const TDrawView& view, TSizeF size)
{
    // The negated comparisons also catch NaN, which would fail a plain "<= 0" test. They also keep
    // the divisions below from dividing by zero.
    if (!(size.Width > 0) || !(size.Height > 0) || !std::isfinite(size.Width) ||
        !std::isfinite(size.Height) || !(view.SceneSize.Width > 0) ||
        !(view.SceneSize.Height > 0))
        return view;
    if (size.Width == view.SceneSize.Width && size.Height == view.SceneSize.Height)
        return view;
    // The scale is taken per axis. A 1920 x 1080 scene shown over 960 x 540 pixels has a scale of
    // 0.5, so a 1600 x 900 slide covers 800 x 450 and starts at (80, 45).
    const double kx = RectFWidth(view.Visible) / view.SceneSize.Width;
    const double ky = RectFHeight(view.Visible) / view.SceneSize.Height;
    const double w = size.Width * kx, h = size.Height * ky;
    const double cx = (double(view.Visible.Left) + view.Visible.Right) * 0.5;
    const double cy = (double(view.Visible.Top) + view.Visible.Bottom) * 0.5;
    TDrawView v = view;
    v.SceneSize = size;
    v.Visible = {float(cx - w * 0.5), float(cy - h * 0.5), float(cx + w * 0.5),
                 float(cy + h * 0.5)};
    return v;
}

TDrawView EffectView(const TDrawView& view)
{
    TDrawView v = view;
    const TRect& p = view.PixelRect;
    v.Visible = {float(p.Left), float(p.Top), float(p.Right), float(p.Bottom)};
    v.SceneSize = {float(p.Width()), float(p.Height())};
    // Visible already starts at the pixel rectangle's corner, so an offset carried over from view
    // would shift the picture a second time.
    v.SceneOffset = {0, 0};
    return v;
}

TRect TransitionRect(const TDrawView& view)
{
    // The clamp to 1e9 keeps the cast defined and leaves room to subtract any origin without
    // overflow. A left edge of 110.4 with origin 100 gives 10; a value that is not finite gives 0,
    // whatever the origin.
    auto round = [](float x, int32_t origin) {
        if (!std::isfinite(x))
            return 0;
        return int32_t(std::clamp(std::nearbyint(double(x)), -1e9, 1e9)) - origin;
    };
    const TRectF& v = view.Visible;
    const int32_t l = view.PixelRect.Left, t = view.PixelRect.Top;
    return {round(v.Left, l), round(v.Top, t), round(v.Right, l), round(v.Bottom, t)};
}

TDrawView ClippedView(const TDrawView& view, const TRect& clip)
{
    // The picture is placed by the visible rectangle; the pixel rectangle only clips.
    TDrawView v = view;
    v.PixelRect = clip;
    return v;
}

void DrawTargetQuad(T3DScreen* screen, TCustomTexture* target, uint32_t color)
{
    const TSize s = target->Size();
    TCustomTexture* const textures[1] = {target};
    const TRectF rects[1] = {{0, 0, float(s.Width), float(s.Height)}};
    // The unit axes map one texel to one scene unit, and the same colour at all four corners tints
    // the target evenly.
    screen->DrawColoredQuad(textures, 1, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, rects, color,
                            color, color, color);
}

}  // namespace kov
