// qxStyledCheckBox - check box styles and the styled check box.
#include "qxStyledCheckBox.h"
#include "FrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxImage.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Draws and runs a check box whose geometry and icons come from a style object shared through the
// item's cache. The style computes box and caption rectangles from a width and the reading
// direction, and makes its icons on first use. The control asks it again at each layout, paint and
// hit test, so no rectangle is stored here. Changes in the caption or focus helper arrive in
// HandleEvent, and a press followed by a release over a hit part ends in Toggle.
TFrameCaption* MakeButtonCaption(TFrameControl* owner)
{
    TFrameCaption* c = CreateFrameCaption(owner->CreateChildFrame(), u"");
    c->SetTextFilter(FrameControls().CaptionFilter);
    c->SetCentered(1);
    c->GetEvents()->Add(fcChange, owner);
    return c;
}

void DrawImageCentred(TDrawSurfaceEx* surface, TImage* image, const TRect& r)
{
    if (!image)
        return;
    surface->DrawImageAt(image, kNoClipRect, r.Left + (r.Width() - image->Params.Width) / 2,
                         r.Top + (r.Height() - image->Params.Height) / 2);
}

// --- styles --------------------------------------------------------------------------------

TCheckBoxStyle::TCheckBoxStyle(TStyleItem* item, float scale) : TCustomStyle(item, scale)
{
    // Rounded to whole pixels: at scale 1.5 the side is 19.5, which becomes 20, and the gap is 9.
    const int32_t side = int32_t(std::lround(13 * double(scale)));
    Box = {0, 0, side, side};
    Gap = int32_t(std::lround(6 * double(scale)));
}

UnicodeString TCheckBoxStyle::GetIconName(uint8_t state)
{
    return state == 1 ? u"CheckNet" : state == 2 ? u"Check" : u"CheckBox";
}

UnicodeString TRadioButtonStyle::GetIconName(uint8_t)
{
    return u"CheckOpt";
}

// Right to left mirrors the box inside width: at scale 1 and width 100, 0..13 becomes 87..100.
TRect TCheckBoxStyle::BoxRect(int32_t width, bool rightToLeft) const
{
    if (!rightToLeft)
        return Box;
    return {width - Box.Right, Box.Top, width - Box.Left, Box.Bottom};
}

// The caption sits Gap away from the box and is cut at the control's far edge. At scale 1 and
// width 100, a 50 wide caption gets 19..69, or 31..81 right to left; a 200 wide one stops at 100.
TRect TCheckBoxStyle::CaptionRect(int32_t width, bool rightToLeft, int32_t captionWidth) const
{
    const TRect b = BoxRect(width, rightToLeft);
    if (!rightToLeft) {
        const int32_t left = b.Right + Gap;
        return {left, b.Top, std::min(left + captionWidth, width), b.Bottom};
    }
    const int32_t right = b.Left - Gap;
    return {std::max(right - captionWidth, 0), b.Top, right, b.Bottom};
}

TSize TCheckBoxStyle::DefaultSize(int32_t captionWidth) const
{
    return {captionWidth + Gap + Box.Width(), Box.Height()};
}

TImage* TCheckBoxStyle::GetImage(uint8_t state, bool enabled)
{
    // Keeps the index inside the three cached states.
    state = std::min<uint8_t>(state, 2);
    const int e = enabled ? 1 : 0;
    // The made flag is separate from the icon, so a null result from DrawIcon is remembered too
    // and not asked for again at each paint.
    if (!FIconsMade[e][state]) {
        FIconsMade[e][state] = true;
        FIcons[e][state] = Store->DrawIcon(GetIconName(state), Box.Width(), Box.Height(),
                                           Store->RampColor(enabled ? 1.0 : 0.5), 0);
    }
    return FIcons[e][state].Get();
}

// --- TStyledCheckBox -----------------------------------------------------------------------

TFrameCheckBox* CreateStyledCheckBox(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TStyledCheckBox(frame), name);
}

TStyledCheckBox::TStyledCheckBox(TDrawFrame* frame) : TFrameCheckBox(frame)
{
    // ConstrainSize reads FStyle, so the style has to be in place before the sizing at the end.
    FStyle = GetControlStyle<TCheckBoxStyle>(this, u"checkbox");
    FFocusHelper = FrameControls().FocusHelper ? FrameControls().FocusHelper(this) : nullptr;
    if (FFocusHelper)
        FFocusHelper->Add(fcChange, this);
    SetSize(Width(), Height());
}

TFrameCaption* TStyledCheckBox::GetCaption()
{
    if (!FCaption) {
        // FCaption must be set before the layout, which returns at once while it is null.
        FCaption = MakeButtonCaption(this);
        LayoutCaption();
    }
    return FCaption;
}

void TStyledCheckBox::LayoutCaption()
{
    if (!FCaption)
        return;
    FCaption->SetBoundsRect(
        FStyle->CaptionRect(Width(), RightToLeft != 0, FCaption->GetPreferredWidth()));
}

void TStyledCheckBox::StateChanged()
{
    Invalidate();
    TFrameCheckBox::StateChanged();
}

void TStyledCheckBox::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcChange && FCaption && sender == FCaption) {
        // Size comes before layout: the caption rectangle is cut to Width() and, right to left,
        // measured from it.
        SetSize(Width(), Height());
        LayoutCaption();
        Invalidate();
        return;
    }
    if (code == fcChange && FFocusHelper && sender == FFocusHelper->Owner()) {
        Invalidate();
        return;
    }
    TFrameCheckBox::HandleEvent(sender, code, param);
}

void TStyledCheckBox::GetClientRect(TRect& r)
{
    // r only grows here; the caption's bounds join it just while a visible focus mark can surround
    // them.
    r = UnionRect(r, FStyle->BoxRect(Width(), RightToLeft != 0));
    if (Focused() && FCaption && FFocusHelper && FFocusHelper->IsFocusVisible())
        r = UnionRect(r, FCaption->GetBoundsRect());
}

void TStyledCheckBox::Paint(TDrawSurfaceEx* surface)
{
    const TRect box = FStyle->BoxRect(Width(), RightToLeft != 0);
    const bool enabled = IsEnabled();
    // The empty box is always drawn first and the mark for a non-zero state goes over it.
    DrawImageCentred(surface, FStyle->GetImage(0, enabled), box);
    if (FState != 0)
        DrawImageCentred(surface, FStyle->GetImage(FState, enabled), box);
}

void TStyledCheckBox::MouseEvent(TMouseEx& mouse)
{
    // Holds a reference until return, since SetFocus and Toggle can run other code and this object
    // is still used after them.
    auto keep = TRef<TStyledCheckBox>::Share(this);
    if (mouse.Kind == fkMove) {
        FHot = uint8_t(HitTest(mouse.Pos.X, mouse.Pos.Y));
    } else if (IsLeftPressAlone(mouse)) {
        FHot = uint8_t(HitTest(mouse.Pos.X, mouse.Pos.Y));
        FPressed = true;
        if (GetTabStop())
            SetFocus();
    } else if (IsLeftRelease(mouse) && FPressed) {
        // Only a release that follows a press taken here counts, and one outside the hit parts
        // cancels the click.
        FPressed = false;
        FHot = uint8_t(HitTest(mouse.Pos.X, mouse.Pos.Y));
        if (FHot)
            Toggle();
    }
    TFrameCheckBox::MouseEvent(mouse);
}

void TStyledCheckBox::MouseLeave()
{
    FHot = 0;
    TFrameCheckBox::MouseLeave();
}

void TStyledCheckBox::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameCheckBox::ConstrainSize(w, h);
    // The height is fixed by the box, whatever was asked; a caption changes only the width, and
    // only with FAutoSize.
    h = FStyle->Box.Height();
    if (FAutoSize)
        w = FStyle->DefaultSize(FCaption ? FCaption->GetPreferredWidth() : 0).Width;
}

// Returns 2 for the box, 3 for the caption, 1 for the gap between them and 0 elsewhere. With the
// box at 0..13 and the caption at 19..69, x = 15 gives 1, so a click in the gap toggles too.
int32_t TStyledCheckBox::HitTest(int32_t x, int32_t y)
{
    const TRect box = FStyle->BoxRect(Width(), RightToLeft != 0);
    if (PointInRect(box, x, y))
        return 2;
    if (!FCaption)
        return 0;
    const TRect cap = FCaption->GetBoundsRect();
    if (PointInRect(cap, x, y))
        return 3;
    const int32_t top = std::min(box.Top, cap.Top), bottom = std::max(box.Bottom, cap.Bottom);
    const TRect strip = RightToLeft ? TRect{cap.Right, top, box.Left, bottom}
                                    : TRect{box.Right, top, cap.Left, bottom};
    return PointInRect(strip, x, y) ? 1 : 0;
}

}  // namespace kov
