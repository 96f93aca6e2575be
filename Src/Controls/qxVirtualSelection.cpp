// qxVirtualSelection - selection frames and the rubber band.
#include "qxVirtualSelection.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"

namespace kov {

// Keeps a frame's selectable, selected and active-look flags and paints from them. A setter
// returns early when nothing changes; otherwise it stores the flag and asks for a repaint where
// the flag shows. Paint then combines the flags with the owner's answer about focus, and Change
// tells listeners of a new selection state. The rubber band reuses the class but paints its
// rectangle whatever the flags say.
TVirtualSelection::TVirtualSelection(TDrawFrame* frame) : TFrameControl(frame) {}

void TVirtualSelection::SetSelectable(bool flag)
{
    if (Selectable == flag)
        return;
    Selectable = flag;
    // The selection is dropped here rather than through SetSelected, so one Invalidate below
    // covers both changes.
    if (!flag && Selected) {
        Selected = false;
        Change(nullptr);
    }
    Invalidate();
}

void TVirtualSelection::SetSelected(bool flag)
{
    // Selecting an unselectable frame becomes a deselection, which the next test ends when nothing
    // was selected.
    if (flag && !Selectable)
        flag = false;
    if (Selected == flag)
        return;
    Selected = flag;
    Invalidate();
    Change(nullptr);
}

void TVirtualSelection::SetActiveLook(bool flag)
{
    if (ActiveLook == flag)
        return;
    ActiveLook = flag;
    // Paint uses the active look only for a selected or focused frame; the others would repaint
    // unchanged.
    if (Selected || IsFocusedInOwner())
        Invalidate();
}

void TVirtualSelection::SetCallbacks(TQuery isVisible, TQuery isFocused, void* data)
{
    IsVisibleQuery = isVisible;
    IsFocusedQuery = isFocused;
    QueryData = data;
}

void TVirtualSelection::Paint(TDrawSurfaceEx* surface)
{
    const int32_t w = Width(), h = Height();
    if (w <= 0 || h <= 0)
        return;
    TControlStyles* styles = GetStyles();
    if (!styles)
        return;
    if (Selected)
        surface->FillRect({0, 0, w, h}, ActiveLook ? styles->SelFone : styles->SelShadeColor);
    if (ActiveLook && IsFocusedInOwner()) {
        const TColor32 c = styles->SelFrameColor;
        surface->FillRect({0, 0, w, 1}, c);
        surface->FillRect({0, h - 1, w, h}, c);
        // The sides run from row 1 to h - 1, so the corners belong to the top and bottom strips.
        surface->FillRect({0, 1, 1, h - 1}, c);
        surface->FillRect({w - 1, 1, w, h - 1}, c);
    }
}

TMouseSelectionFrame::TMouseSelectionFrame(TDrawFrame* frame) : TVirtualSelection(frame) {}

void TMouseSelectionFrame::Paint(TDrawSurfaceEx* surface)
{
    const int32_t w = Width(), h = Height();
    TControlStyles* styles = GetStyles();
    if (w <= 0 || h <= 0 || !styles)
        return;
    // The edge is opaque; the body has the same colour at alpha 0x50.
    const TColor32 c = styles->SelFone | 0xFF000000u;
    surface->FillRect({0, 0, w, h}, (c & 0x00FFFFFFu) | 0x50000000u);
    surface->FillRect({0, 0, w, 1}, c);
    surface->FillRect({0, h - 1, w, h}, c);
    surface->FillRect({0, 1, 1, h - 1}, c);
    surface->FillRect({w - 1, 1, w, h - 1}, c);
}

int32_t TMouseSelectionFrame::HitTest(int32_t, int32_t)
{
    return 0;  // the band follows the mouse; it never takes it
}

TVirtualSelection* CreateMouseSelection(TDrawFrame* frame, TPoint position, TSize size)
{
    auto* f = HandToParent(new TMouseSelectionFrame(frame), u"");
    f->SetBoundsRect({position.X, position.Y, position.X + size.Width, position.Y + size.Height});
    return f;
}

}  // namespace kov
