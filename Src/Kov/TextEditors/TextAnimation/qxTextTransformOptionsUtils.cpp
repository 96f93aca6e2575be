// qxTextTransformOptionsUtils - glyph image, option tabs panel and icon button.
#include "qxTextTransformOptionsUtils.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameContainers.h"
#include "qxFrameLiteTabs.h"
#include "qxFrameOptionsList2.h"
#include "qxImage.h"
#include <cmath>

namespace kov {

// --- glyph image -------------------------------------------------------------------------------

void TGlyphImage::GetClientRect(TRect& r)
{
    // With the frame on, the client area takes in the whole control, so it covers the edge lines
    // Paint draws even where the image's own rectangle is smaller.
    TFrameImage::GetClientRect(r);
    if (Framed)
        r = UnionRect(r, {0, 0, Width(), Height()});
}

void TGlyphImage::Paint(TDrawSurfaceEx* surface)
{
    TFrameImage::Paint(surface);
    if (!Framed)
        return;
    const int32_t w = Width(), h = Height();
    if (w <= 0 || h <= 0)
        return;
    surface->FillRect({0, 0, w, 1}, kGlyphFrameColor);
    // The side lines leave out the top and bottom rows, so corners are not filled twice. At height
    // 2 the top and bottom lines are the whole frame, and at height 1 the top line alone.
    if (h > 2) {
        surface->FillRect({0, 1, 1, h - 1}, kGlyphFrameColor);
        surface->FillRect({w - 1, 1, w, h - 1}, kGlyphFrameColor);
    }
    if (h > 1)
        surface->FillRect({0, h - 1, w, h}, kGlyphFrameColor);
}

void TGlyphImage::SetFramed(bool on)
{
    if (on == Framed)
        return;
    Framed = on;
    Invalidate();
}

// --- option tabs -------------------------------------------------------------------------------

TOptionTabsPanel::TOptionTabsPanel(TDrawFrame* frame) : TFramePanel(frame)
{
    Tabs = CreateLiteTabs(this);
    Tabs->GetEvents()->Add(fcChange, this);
    // The strip reaches 4 pixels above the panel, over the bottom of the panel above.
    SetSize(Width(), Tabs->Height());
    // Top and bottom move by the same amount, so the strip keeps the panel's height: at height 24
    // and scale 1 it runs from -4 to 20.
    Tabs->SetBoundsRect({0, -ScaleY(4), Width(), Height() - ScaleY(4)});
}

void TOptionTabsPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Tabs && code == fcChange && List)
        List->SetGroup(Tabs->TabIndex);
    TFramePanel::HandleEvent(sender, code, param);
}

void TOptionTabsPanel::Resize()
{
    if (Tabs)
        Tabs->SetBoundsRect({0, -ScaleY(4), Width(), Height() - ScaleY(4)});
    TFramePanel::Resize();
}

// Tab changes made before a list is attached have no effect on it, so the current tab's group is
// applied here.
void TOptionTabsPanel::AttachList(TFrameOptionsList2* list)
{
    List = list;
    if (List && Tabs)
        List->SetGroup(Tabs->TabIndex);
}

TOptionTabsPanel* CreateOptionTabs(TFrameContentPanel* container)
{
    auto* panel = HandToParent(new TOptionTabsPanel(container->CreateChildFrame()), u"");
    container->AddItem(panel, 0, ciStretchAcross);
    return panel;
}

// --- icon button -------------------------------------------------------------------------------

TIcoImage::TIcoImage(TDrawFrame* frame) : TFrameControl(frame) {}

// Each filled slot holds one reference, released here and cleared so that it cannot be released
// twice.
void TIcoImage::Dispose()
{
    for (TImage*& image : Images) {
        if (image)
            Free(image);
        image = nullptr;
    }
    TFrameControl::Dispose();
}

void TIcoImage::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (AnchorHooked && sender == Parent() && code == fcResize)
        Place();
    TFrameControl::HandleEvent(sender, code, param);
}

// While hot, a second image replaces the first; without one the button lifts by a scaled pixel up
// and left. Pressing shifts it down and right in both cases. A pressed button the mouse has left
// is drawn in its normal state, matching the release there, which does not click.
void TIcoImage::Paint(TDrawSurfaceEx* surface)
{
    TImage* image = Images[0];
    int32_t dx = 0, dy = 0;
    if (Hot) {
        if (Pressed) {
            dx = dy = Scale(1);
            if (Images[1])
                image = Images[1];
        } else if (Images[1]) {
            image = Images[1];
        } else {
            dx = dy = -Scale(1);
        }
    }
    if (image)
        surface->DrawImageAt(image, kNoClipRect, dx, dy);
}

void TIcoImage::MouseEvent(TMouseEx& mouse)
{
    if (!GetVisible())
        return;
    // A click handler may drop the last other reference to the button, and the code below still
    // uses it, so one is held until the method returns.
    auto keep = TRef<TIcoImage>::Share(this);
    if (mouse.Kind == fkMove) {
        const bool hot = TFrameControl::HitTest(mouse.Pos.X, mouse.Pos.Y) != 0;
        if (hot != Hot) {
            Hot = hot;
            Invalidate();
        }
    } else if (IsLeftPressAlone(mouse) && !Pressed) {
        Pressed = true;
        Invalidate();
    } else if (IsLeftRelease(mouse) && Pressed) {
        // The pressed state ends before the click fires, so a handler finds the button released.
        Pressed = false;
        Invalidate();
        if (TFrameControl::HitTest(mouse.Pos.X, mouse.Pos.Y) != 0)
            FireEvent(fcClick, nullptr);
    }
    TFrameControl::MouseEvent(mouse);
}

// Only the hot state ends here. Pressed stays set, so a press can go on when the mouse comes back.
void TIcoImage::MouseLeave()
{
    if (Hot) {
        Hot = false;
        Invalidate();
    }
    TFrameControl::MouseLeave();
}

// With owned the button takes over the caller's reference, otherwise it adds its own. Image 0 sets
// the control's size; image 1 is drawn within that size.
void TIcoImage::SetImage(TImage* image, bool owned, int32_t index)
{
    if (index < 0)
        return;
    // There are two slots. An owned image for a higher index is released, because its reference
    // was handed over with the call.
    if (index > 1) {
        if (image && owned)
            Free(image);
        return;
    }
    // The new reference is added before the old image is released, so setting the same shared
    // image again does not destroy it.
    if (image && !owned)
        TRefObject::AddRef(image);
    if (Images[index])
        Free(Images[index]);
    Images[index] = image;
    if (index == 0) {
        if (image)
            SetSize(image->Params.Width, image->Params.Height);
        else
            SetSize(0, 0);
    }
    // The position depends on the size, which may just have changed.
    Place();
    Invalidate();
}

void TIcoImage::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Margins[0] = left;
    Margins[1] = top;
    Margins[2] = right;
    Margins[3] = bottom;
    Place();
}

// The parent's resize event is hooked once, on the first call that finds a parent. From then on
// HandleEvent places the button again whenever the parent changes size.
void TIcoImage::SetAnchor(float fx, float fy)
{
    AnchorX = fx;
    AnchorY = fy;
    if (!AnchorHooked && Parent()) {
        Parent()->GetEvents()->Add(fcResize, this);
        AnchorHooked = true;
    }
    Place();
}

// The anchor is the share of the free space, within the margins, that lies before the button. With
// a parent 200 wide, a button 20 wide and margins of 10, anchor 0 gives x = 10, 0.5 gives 90 and 1
// gives 170, which leaves the right margin free.
void TIcoImage::Place()
{
    TFrameControl* p = Parent();
    if (!p)
        return;
    const int32_t x =
        int32_t(std::lround(double(p->Width() - Margins[2] - Margins[0] - Width()) * AnchorX)) +
        Margins[0];
    const int32_t y =
        int32_t(std::lround(double(p->Height() - Margins[3] - Margins[1] - Height()) * AnchorY)) +
        Margins[1];
    SetPosition(x, y);
}

TIcoImage* CreateIcoImage(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TIcoImage(parent->CreateChildFrame()), name);
}

}  // namespace kov
