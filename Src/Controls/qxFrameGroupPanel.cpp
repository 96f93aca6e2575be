// qxFrameGroupPanel - the titled group frame.
#include "qxFrameGroupPanel.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Draws a group frame as a caption along the top with a one-pixel line running from the end of its
// text towards the right edge. LayoutCaption sizes the caption to the panel less the inset on both
// sides, and the line is computed from the caption's bounds at each paint. So a change of width,
// inset, text or font must run LayoutCaption before the repaint, as the methods here do.
TFrameGroupPanel::TFrameGroupPanel(TDrawFrame* frame) : TFrameControl(frame)
{
    Inset = DialogMetrics.GroupInset;
    Caption = CreateFrameCaption(CreateChildFrame(), u"");
    Caption->SetEllipsis(true);
    Caption->SetMouseTransparent(true);
}

int32_t TFrameGroupPanel::ScaledInset()
{
    TControlStyles* s = GetStyles();
    // Cuts the fraction off: an inset of 10 at scale 1.25 gives 12.
    return int32_t(std::trunc(Inset * (s ? s->ScaleX : 1.0)));
}

void TFrameGroupPanel::LayoutCaption()
{
    if (!Caption)
        return;
    const int32_t i = ScaledInset();
    const int32_t w = std::max(0, Width() - 2 * i);
    Caption->SetBoundsRect({i, 0, i + w, Caption->GetHeightForWidth(w)});
}

void TFrameGroupPanel::SetCaption(const UnicodeString& text)
{
    if (!Caption) {
        Caption = CreateFrameCaption(CreateChildFrame(), u"");
        Caption->SetEllipsis(true);
        Caption->SetMouseTransparent(true);
    }
    Caption->SetText(text);
    LayoutCaption();
    Invalidate();
}

void TFrameGroupPanel::SetInset(int32_t value)
{
    if (value == Inset)
        return;
    Inset = value;
    LayoutCaption();
    Invalidate();
}

void TFrameGroupPanel::SetColor(TColor32 color)
{
    if (color == Color)
        return;
    // Going from one fully transparent colour to another shows nothing, so no repaint is asked
    // for.
    const bool visible = (Color >> 24) != 0 || (color >> 24) != 0;
    Color = color;
    if (visible)
        Invalidate();
}

void TFrameGroupPanel::SetFont(const TFontParams& font)
{
    if (Caption) {
        Caption->SetFont(font, 0);
        LayoutCaption();
    }
    Invalidate();
}

TFontParams TFrameGroupPanel::GetGroupFont()
{
    TFontParams f;
    if (Caption)
        Caption->GetFont(f);
    else if (TControlStyles* s = GetStyles())
        f = s->TxtFont;
    return f;
}

int32_t TFrameGroupPanel::GetCaptionHeight()
{
    return Caption ? Caption->Height() : 0;
}

TRect TFrameGroupPanel::GetRuleRect()
{
    const int32_t i = ScaledInset();
    const int32_t y = GetCaptionHeight() / 2 + 1;
    int32_t x0 = i;
    if (Caption && !Caption->GetText().empty()) {
        const TRect c = Caption->GetBoundsRect();
        // In a panel 200 wide with a scaled inset of 10, a caption 20 high with text 60 wide gives
        // a line from 80 to 190 at y = 11. Text too long for the caption puts the start at 200,
        // past the line's end, so the rectangle is empty and Paint skips it.
        x0 = std::min(c.Left + Caption->GetPreferredWidth() + i, c.Right + i);
    }
    const int32_t x1 = std::max(x0, Width() - i);
    return {x0, y, x1, y + 1};
}

void TFrameGroupPanel::Paint(TDrawSurfaceEx* surface)
{
    if ((Color >> 24) != 0)
        surface->FillRect({0, 0, Width(), Height()}, Color);
    const TRect r = GetRuleRect();
    if (r.Right > r.Left)
        surface->FillRect(r, DialogMetrics.LineColor);
}

void TFrameGroupPanel::Resize()
{
    TFrameControl::Resize();
    LayoutCaption();
}

int32_t TFrameGroupPanel::HitTest(int32_t x, int32_t y)
{
    return HitTestable ? TFrameControl::HitTest(x, y) : 0;
}

TFrameGroupPanel* CreateGroupPanel(TFrameControl* owner)
{
    return HandToParent(new TFrameGroupPanel(owner->CreateChildFrame()), u"");
}

}  // namespace kov
