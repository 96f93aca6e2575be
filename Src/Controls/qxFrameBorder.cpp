// qxFrameBorder - border lines over a control.
#include "qxFrameBorder.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include <algorithm>

namespace kov {

// The resize subscription is made even though FollowParent starts off. HandleEvent checks the flag
// at each resize, so following can be switched at any time without touching the parent's event
// list.
TFrameBorder::TFrameBorder(TDrawFrame* frame) : TFrameControl(frame)
{
    TControlStyles* s = GetStyles();
    Color = s ? Color3ToColor32(s->DefFont.Colors.Color, 255) : 0xFF000000u;
    if (Parent()) {
        Parent()->GetEvents()->Add(fcResize, this);
        TakeParentSize();
    }
}

void TFrameBorder::TakeParentSize()
{
    if (Parent())
        SetBoundsRect({0, 0, Parent()->Width(), Parent()->Height()});
}

void TFrameBorder::Repaint()
{
    if (Frame())
        Frame()->Invalidate();
}

void TFrameBorder::SetFollowParent(bool follow)
{
    if (follow == FollowParent)
        return;
    FollowParent = follow;
    // Resizes that came while following was off were ignored, so the current size has to be
    // fetched now; turning it off keeps the last size.
    if (follow)
        TakeParentSize();
}

void TFrameBorder::SetSides(int32_t sides)
{
    if (sides != Sides) {
        Sides = sides;
        Repaint();
    }
}

void TFrameBorder::SetStyle(int32_t style)
{
    if (style != Style) {
        Style = style;
        Repaint();
    }
}

void TFrameBorder::SetWidth(int32_t width)
{
    // Clamping comes before the comparison, so a negative width on a border already at 0 changes
    // nothing and causes no repaint.
    width = std::max(0, width);
    if (width != LineWidth) {
        LineWidth = width;
        Repaint();
    }
}

void TFrameBorder::SetColor(TColor32 color)
{
    if (color != Color) {
        Color = color;
        Repaint();
    }
}

void TFrameBorder::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    if (code == fcResize && sender == Parent() && FollowParent)
        TakeParentSize();
}

void TFrameBorder::Paint(TDrawSurfaceEx* surface)
{
    if (Sides == 0 || Style == bsNone || LineWidth <= 0)
        return;
    // a paints left and top, b right and bottom. Both start as the border's own colour, which is
    // what bsColored keeps; only the 3D styles replace them.
    TColor32 a = Color, b = Color;
    TControlStyles* s = GetStyles();
    const TColor32 light = s ? s->Light3D : 0xFFFFFFFFu, shadow = s ? s->Shadow3D : 0xFF808080u;
    if (Style == bsSunken) {
        a = shadow;
        b = light;
    } else if (Style == bsRaised) {
        a = light;
        b = shadow;
    }
    // The strips lie inside the control and overlap at the corners, where the later fill wins.
    // With w = 100, h = 50 and t = 2, right fills x 98 to 100 over the end of the top line, and
    // bottom fills y 48 to 50 over the foot of the left line. So the top right and bottom left
    // corners show b when all sides are on.
    const int32_t w = Width(), h = Height(), t = LineWidth;
    if (Sides & bdLeft)
        surface->FillRect({0, 0, t, h}, a);
    if (Sides & bdTop)
        surface->FillRect({0, 0, w, t}, a);
    if (Sides & bdRight)
        surface->FillRect({w - t, 0, w, h}, b);
    if (Sides & bdBottom)
        surface->FillRect({0, h - t, w, h}, b);
}

TFrameBorder* CreateFrameBorder(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameBorder(frame), name);
}

}  // namespace kov
