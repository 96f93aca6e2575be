// qxFrameRoundAngle - the angle dial.
#include "qxFrameRoundAngle.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxFrameOptionsList.h"
#include "qxImage.h"
#include "qxPathData.h"
#include "qxVectorGlyphs.h"
#include <cmath>
#include <numbers>

namespace kov {

// Shows a needle on a round face and turns mouse positions into its angle. While the button is
// held, MouseEvent passes the position through DialAngleAt, stores the result with SetAngle and
// reports it through OnAngle. SetAngle only records the angle and invalidates the frame; the next
// Paint sees that the angle changed and rebuilds the cached needle picture.
double DialAngleAt(int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    if (y > cy)
        return std::atan2(double(y - cy), double(x - cx));
    // Here atan2 gives 0 to pi, so straight up is 2 pi - pi/2 = 3 pi/2, level left is pi, and the
    // centre itself counts as 2 pi.
    return 2 * std::numbers::pi - std::atan2(double(cy - y), double(x - cx));
}

TFrameRoundAngle::TFrameRoundAngle(TDrawFrame* frame) : TFrameControl(frame)
{
    // These defaults serve a dial that has no styles.
    double scale = 1;
    TColor32 color = 0xFF404040;
    if (TControlStyles* s = GetStyles()) {
        scale = s->ScaleX;
        color = s->Store->RampColor(0.8);
    }
    FColor = color;
    Face = GetDialGlyph(scale, color);
    Needle = CreateBarGlyph(scale, color);
    if (Face)
        SetSize(Face->Params.Width, Face->Params.Height);
}

void TFrameRoundAngle::Dispose()
{
    FTurnedNeedle.Reset();
    Needle.Reset();
    Face.Reset();
    TFrameControl::Dispose();
}

int32_t TFrameRoundAngle::GetPreferredWidth()
{
    return Face ? Face->Params.Width : TFrameControl::GetPreferredWidth();
}

int32_t TFrameRoundAngle::GetHeightForWidth(int32_t w)
{
    return Face ? Face->Params.Height : TFrameControl::GetHeightForWidth(w);
}

void TFrameRoundAngle::SetAngle(double radians)
{
    // The angle is stored as given, without wrapping into one turn.
    FAngle = radians;
    if (Frame())
        Frame()->Invalidate();
}

TImageDrawParams TFrameRoundAngle::NeedleTransform() const
{
    TImageDrawParams p;
    InitImageDrawParams(p);
    const float s = float(std::sin(FAngle)), c = float(std::cos(FAngle));
    // The second axis is the first turned a quarter clockwise on screen. With a 40 by 40 face and
    // a needle 4 high, angle 0 puts the origin at (20, 18) and pi/2 puts it at (22, 20).
    InitDrawTransform(p, {c, s}, {-s, c});
    const float fw = Face ? float(Face->Params.Width) : float(Width());
    const float fh = Face ? float(Face->Params.Height) : float(Height());
    const float h = Needle ? float(Needle->Params.Height) : 0.0f;
    // The needle's left edge is h tall: its middle sits on the centre when the origin is moved
    // back by half of h along the needle's y axis.
    p.Position = {fw * 0.5f + h * 0.5f * s, fh * 0.5f - h * 0.5f * c};
    return p;
}

void TFrameRoundAngle::Paint(TDrawSurfaceEx* surface)
{
    if (Face)
        surface->DrawImageAt(Face.Get(), kNoClipRect, 0, 0);
    if (!Needle || !Face)
        return;
    // Repaints at an unchanged angle reuse the picture; a missing one is tried again on each
    // paint.
    if (!FTurnedNeedle || FNeedleAngle != FAngle) {
        // The needle picture's coloured inside (its one-pixel border is clear) carried by the
        // needle's transform.
        const TImageDrawParams p = NeedleTransform();
        const float w = float(Needle->Params.Width), h = float(Needle->Params.Height);
        TPathData path;
        // Corners in needle pixels, in order around the rectangle: a 30 by 4 needle gives (1,1),
        // (29,1), (29,3), (1,3).
        const float us[4] = {1, w - 1, w - 1, 1}, vs[4] = {1, 1, h - 1, h - 1};
        for (int i = 0; i < 4; ++i)
            AddPathPoint(path, p.Position.X + us[i] * p.AxisX.X + vs[i] * p.AxisY.X,
                         p.Position.Y + us[i] * p.AxisX.Y + vs[i] * p.AxisY.Y,
                         i == 0 ? pkMoveTo : pkLineTo);
        AddPathPoint(path, 0, 0, pkClose);
        FTurnedNeedle = RasterizePathImage(path, Face->Params.Width, Face->Params.Height, FColor);
        FNeedleAngle = FAngle;
    }
    // The turn is already in the pixels, so the picture goes at the face's own origin.
    if (FTurnedNeedle)
        surface->DrawImageAt(FTurnedNeedle.Get(), kNoClipRect, 0, 0);
}

void TFrameRoundAngle::MouseEvent(TMouseEx& mouse)
{
    // Holds a reference so that the dial outlives handlers that may release it, as members are
    // still used after them.
    auto keep = TRef<TFrameRoundAngle>::Share(this);
    TFrameControl::MouseEvent(mouse);
    if (mouse.Kind == fkDown)
        FTracking = true;
    else if (mouse.Kind == fkUp)
        FTracking = false;
    // The press itself turns the needle; the release does not.
    if (!FTracking)
        return;
    // Uses the face's size, as NeedleTransform does, so the mouse turns around the drawn centre
    // even when a row made the control larger.
    const int32_t fw = Face ? Face->Params.Width : Width();
    const int32_t fh = Face ? Face->Params.Height : Height();
    // The angle is stored before OnAngle runs, so a handler calling GetAngle sees the new one.
    SetAngle(DialAngleAt(fw / 2, fh / 2, mouse.Pos.X, mouse.Pos.Y));
    if (OnAngle)
        OnAngle(FAngle);
}

TFrameRoundAngle* CreateRoundAngle(TDrawFrame* frame)
{
    return HandToParent(new TFrameRoundAngle(frame), u"");
}

TOptionsProp* CreateAngleDialRow(TDrawFrame* frame)
{
    // The row comes first because the dial lives in a child frame of it.
    auto* row = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameRoundAngle* dial = CreateRoundAngle(row->CreateChildFrame());
    row->SetEditor(dial, nullptr);
    return row;
}

}  // namespace kov
