// qxStyledRadioButton - the styled radio button.
#include "qxStyledRadioButton.h"
#include "FrameControls.h"
#include "qxControlsCommon.h"
#include "qxImage.h"  // the check-box style's images, released with it

namespace kov {

// Builds a radio button from a thumb for the circle and a caption made on first request. A press
// on the circle comes back as fcClick, a press on the caption through MouseEvent, and both end in
// FocusAndClick. The checked mark is an overlay image on the thumb, renewed when the checked or
// enabled state changes.
TFrameRadioButton* CreateStyledRadioButton(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TStyledRadioButton(frame), name);
}

TStyledRadioButton::TStyledRadioButton(TDrawFrame* frame) : TFrameRadioButton(frame)
{
    FStyle = GetControlStyle<TRadioButtonStyle>(this, u"radiobtn");
    FFocusHelper = FrameControls().FocusHelper ? FrameControls().FocusHelper(this) : nullptr;
    if (FFocusHelper)
        FFocusHelper->Add(fcChange, this);
    // The thumb draws with FStyle, so the style is fetched first; the thumb in turn must exist
    // before the layout that places it.
    auto* circle = new TStyledThumb(CreateChildFrame(), FStyle);
    FCircle = HandToParent(circle, u"");
    FCircle->Mode = tmClickOnPress;
    FCircle->GetEvents()->Add(fcClick, this);
    SetSize(Width(), Height());
    LayoutCaption();
}

TFrameCaption* TStyledRadioButton::GetCaption()
{
    if (!FCaption) {
        FCaption = MakeButtonCaption(this);
        LayoutCaption();
    }
    return FCaption;
}

void TStyledRadioButton::LayoutCaption()
{
    // Places the circle as well as the caption, so it is needed even when no caption exists.
    if (FCircle)
        FCircle->SetBoundsRect(FStyle->BoxRect(Width(), RightToLeft != 0));
    if (FCaption)
        FCaption->SetBoundsRect(
            FStyle->CaptionRect(Width(), RightToLeft != 0, FCaption->GetPreferredWidth()));
}

void TStyledRadioButton::CheckedChanged()
{
    // A null image removes the mark when unchecked.
    if (FCircle)
        FCircle->SetOverlay(FChecked ? FStyle->GetImage(2, IsEnabled()) : nullptr);
    TFrameRadioButton::CheckedChanged();
}

void TStyledRadioButton::EnabledChanged()
{
    TFrameRadioButton::EnabledChanged();
    // Enabled and disabled marks are separate images in full and half colour, so a shown mark has
    // to be swapped.
    if (FCircle && FChecked)
        FCircle->SetOverlay(FStyle->GetImage(2, IsEnabled()));
}

void TStyledRadioButton::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcChange && FCaption && sender == FCaption) {
        SetSize(Width(), Height());
        LayoutCaption();
        Invalidate();
        return;
    }
    if (code == fcChange && FFocusHelper && sender == FFocusHelper->Owner()) {
        Invalidate();
        return;
    }
    if (code == fcClick && sender == FCircle) {
        FocusAndClick();
        return;
    }
    TFrameRadioButton::HandleEvent(sender, code, param);
}

void TStyledRadioButton::MouseEvent(TMouseEx& mouse)
{
    auto keep = TRef<TStyledRadioButton>::Share(this);
    // Acts on the press, without waiting for the release as the check box does.
    if (IsLeftPressAlone(mouse))
        FocusAndClick();
    TFrameRadioButton::MouseEvent(mouse);
}

void TStyledRadioButton::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameRadioButton::ConstrainSize(w, h);
    h = FStyle->Box.Height();
    if (FAutoSize)
        w = FStyle->DefaultSize(FCaption ? FCaption->GetPreferredWidth() : 0).Width;
}

int32_t TStyledRadioButton::HitTest(int32_t x, int32_t y)
{
    // Only the caption counts here; the circle is a child with its own hit shape, and the gap is
    // dead.
    return FCaption && PointInRect(FCaption->GetBoundsRect(), x, y) ? 1 : 0;
}

}  // namespace kov
