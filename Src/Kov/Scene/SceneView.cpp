// SceneView - the drawer's views on the screen.
#include "SceneView.h"
#include <cmath>

namespace kov {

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
    v.Visible = {float(l), float(t), float(l + size.Width), float(t + size.Height)};
    v.SceneSize = {float(size.Width), float(size.Height)};
    return v;
}

void DrawTargetQuad(T3DScreen* screen, TCustomTexture* target, uint32_t color)
{
    const TSize s = target->Size();
    TCustomTexture* const textures[1] = {target};
    const TRectF rects[1] = {{0, 0, float(s.Width), float(s.Height)}};
    screen->DrawColoredQuad(textures, 1, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, rects, color,
                            color, color, color);
}

}  // namespace kov
