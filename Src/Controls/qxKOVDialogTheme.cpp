// qxKOVDialogTheme - the splitter bar and dialog row centring.
#include "qxKOVDialogTheme.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxFrameSplitUtils.h"

namespace kov {

// Implements a draggable bar with a thin accent line, and a small centring helper for dialog rows.
// The constructor picks the split helper for the orientation, then creates the line and places it.
// Resizing the bar or moving the line to the other edge goes through PlaceLine again. The bar's
// own colour is painted separately from the line, and hit testing uses the grab margins rather
// than the painted area.
TSplitterPanel::TSplitterPanel(TDrawFrame* frame, uint8_t orientation)
    : TFrameControl(frame), Orientation(orientation ? 1 : 0)
{
    SplitHelper = Orientation == 1 ? VertSplitHelperOf(this, nullptr, nullptr)
                                   : SplitHelperOf(this, nullptr, nullptr);
    Line = CreateFramePanel(CreateChildFrame(), u"");
    Line->SetHitMode(0);
    // The accent line: the selection tone toward the background (a ramp tone when dark).
    TControlStyles* s = GetStyles();
    Line->SetColor(s ? (s->SelShadeColor | 0xFF000000u) : 0xFF808080u);
    PlaceLine();
}

void TSplitterPanel::SetColor(TColor32 color)
{
    if (color == FColor)
        return;
    FColor = color;
    if (Frame())
        Frame()->Invalidate();
}

void TSplitterPanel::SetLineAtStart(bool atStart)
{
    if (atStart == FLineAtStart)
        return;
    FLineAtStart = atStart;
    PlaceLine();
}

void TSplitterPanel::PlaceLine()
{
    // A resize can arrive before the constructor has created the line.
    if (!Line)
        return;
    if (Orientation == 0) {
        const int32_t lw = 1;
        // The line lies inside the bar: at the end of a bar 6 wide it covers x from 5 to 6.
        Line->SetBoundsRect({FLineAtStart ? 0 : Width() - lw, 0,
                             (FLineAtStart ? 0 : Width() - lw) + lw, Height()});
    } else {
        const int32_t lh = 1;
        Line->SetBoundsRect({0, FLineAtStart ? 0 : Height() - lh, Width(),
                             (FLineAtStart ? 0 : Height() - lh) + lh});
    }
}

void TSplitterPanel::Resize()
{
    TFrameControl::Resize();
    PlaceLine();
}

// The top byte of the colour is its alpha. At zero, as with the initial FColor, the bar paints
// nothing itself and just the line is seen.
void TSplitterPanel::Paint(TDrawSurfaceEx* surface)
{
    // One pixel beyond the right and bottom edges: no seam against the neighbouring pane.
    if (FColor >> 24)
        surface->FillRect({0, 0, Width() + 1, Height() + 1}, FColor);
}

int32_t TSplitterPanel::HitTest(int32_t x, int32_t y)
{
    // The left and top margins are compared as coordinates, so negative values widen the area.
    // With width 4, GrabLeft = -3 and GrabRight = 3, x from -3 to 6 hits.
    return (x >= GrabLeft && y >= GrabTop && x < Width() + GrabRight &&
            y < Height() + GrabBottom)
               ? 1
               : 0;
}

TSplitterPanel* CreateSplitterPanel(TDrawFrame* frame, uint8_t orientation,
                                    const UnicodeString& name)
{
    return HandToParent(new TSplitterPanel(frame, orientation), name);
}

int32_t VCenterIn(TFrameControl* panel, TFrameControl* control)
{
    const int32_t d = panel->Height() - control->Height();
    // An odd pixel goes below the control: heights 30 and 21 leave 9, so the top is at 4 with 5
    // beneath.
    return d > 0 ? d / 2 : 0;
}

}  // namespace kov
