// qxStyledSpeedButton - the styled tool button.
#include "qxStyledSpeedButton.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxImage.h"
#include "qxStyledCheckBox.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Hostile style files: sizes beyond these are not tool buttons any window shows.
constexpr double kMaxSpeedButtonSide = 1000;
// The limits apply in style units, before scaling: a strip of 500 at scale 2 still becomes 1000
// pixels.
constexpr double kMaxDropDownWidth = 500;
constexpr double kMaxSpeedButtonMargin = 200;

}  // namespace

TSpeedButtonStyle::TSpeedButtonStyle(TStyleItem* item, float scale) : TCustomStyle(item, scale) {}

// Each value is scaled and rounded by itself, halves away from zero: at scale 1.5 the default
// margin 5 gives 7.5 and becomes 8, and the default side 32 becomes 48.
void TSpeedButtonStyle::Load()
{
    const double s = Scale;
    TIniList* sec = Item->Section;
    DefaultWidth = int32_t(std::lround(ReadStyleNumber(sec, u"def_w", 32, 0, kMaxSpeedButtonSide) * s));
    DefaultHeight = int32_t(std::lround(ReadStyleNumber(sec, u"def_h", 32, 0, kMaxSpeedButtonSide) * s));
    DropDownWidth = int32_t(std::lround(ReadStyleNumber(sec, u"drop_w", 16, 0, kMaxDropDownWidth) * s));
    double m[4];
    ReadStyleMargins(sec, u"content_marg", 5, 0, kMaxSpeedButtonMargin, m);
    for (int i = 0; i < 4; ++i)
        Margins[i] = int32_t(std::lround(m[i] * s));
}

// Takes the margins and, if present, the drop-down strip off the outer size. With margins of 5 and
// a strip of 16, a 60 by 32 button gives left 5, top 5, right 39, bottom 27. A button smaller than
// its margins gives a right edge left of the left one.
TRect TSpeedButtonStyle::ContentRect(int32_t width, int32_t height, bool dropDown) const
{
    const int32_t l = Margins[0], t = Margins[1];
    return {l, t, width - (Margins[0] + Margins[2]) - (dropDown ? DropDownWidth : 0) + l,
            height - (Margins[1] + Margins[3]) + t};
}

// Inverse of ContentRect, so the two must change together: content of 34 by 22 with margins of 5
// and a strip of 16 comes back as 60 by 32.
TSize TSpeedButtonStyle::OuterSize(int32_t cw, int32_t ch, bool dropDown) const
{
    return {cw + Margins[0] + Margins[2] + (dropDown ? DropDownWidth : 0),
            ch + Margins[1] + Margins[3]};
}

TSize TSpeedButtonStyle::MinSize(bool dropDown) const
{
    return {DefaultWidth + (dropDown ? DropDownWidth : 0), DefaultHeight};
}

TImage* TSpeedButtonStyle::DropDownIcon()
{
    if (!FIconsMade) {
        // Set before drawing, so the icons are requested once per style object even if a draw
        // yields nothing.
        FIconsMade = true;
        const TColor32 c = Store->RampColor(1.0);
        FDropDown = Store->DrawIcon(u"DropDown", DropDownWidth, DefaultHeight, c, 0);
        FDropDownSep = Store->DrawIcon(u"DropDownSep", DropDownWidth, DefaultHeight, c, 0);
    }
    return FDropDown.Get();
}

TImage* TSpeedButtonStyle::DropDownSepIcon()
{
    // Called for its side effect of making both icons on first use.
    DropDownIcon();
    return FDropDownSep.Get();
}

TFrameSpeedButton* CreateStyledSpeedButton(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TStyledSpeedButton(frame), name);
}

// --- TStyledSpeedButton --------------------------------------------------------------------

TStyledSpeedButton::TStyledSpeedButton(TDrawFrame* frame) : TFrameSpeedButton(frame)
{
    // The style has to come first: UpdateState takes its images from it, and asking for the
    // current size again lets ConstrainSize raise it to the style's minimum.
    FStyle = GetControlStyle<TSpeedButtonStyle>(this, u"spdbtn");
    UpdateState();
    SetSize(Width(), Height());
}

void TStyledSpeedButton::Dispose()
{
    FView.Reset();
    FHitView.Reset();
    FCaption = nullptr;
    TFrameSpeedButton::Dispose();
}

void TStyledSpeedButton::SetHeldDown(bool on)
{
    if (on == FHeldDown)
        return;
    FHeldDown = on;
    UpdateState();
}

// Picks the state by priority: disabled, down, hot, then rest. A flat button that is disabled or
// at rest gets an empty name and so a null state, which paints no background. With the mouse
// button held and the pointer dragged off, the button shows hot, because down by mouse also needs
// FHot.
void TStyledSpeedButton::UpdateState()
{
    UnicodeString name;
    if (!IsEnabled())
        name = FFlat ? u"" : u"disabled";
    else if (FDown || FHeldDown || (FPressedByMouse && FHot))
        name = u"down";
    else if (FHot || FPressedByMouse)
        name = u"hot";
    else
        name = FFlat ? u"" : u"def";
    TStyleState* s = name.empty() ? nullptr : FStyle->GetStateImage(name);
    if (s == FState)
        return;
    FState = s;
    // The cached view belongs to the previous state; GetClientRect or Paint makes the next one on
    // demand.
    FView.Reset();
    Invalidate();
    LayoutContent();
}

void TStyledSpeedButton::LayoutContent()
{
    if (!FCaption) {
        Baseline = -1;
        return;
    }
    const TRect r = FStyle->ContentRect(Width(), Height(), FDropDown);
    FCaption->SetBoundsRect(r);
    // Baseline is in button coordinates, with -1 for none: a caption baseline of 12 under a
    // content top of 5 gives 17.
    Baseline = FCaption->Baseline >= 0 ? FCaption->Baseline + r.Top : -1;
}

TFrameCaption* TStyledSpeedButton::GetCaption()
{
    if (!FCaption) {
        FCaption = CreateFrameCaption(CreateChildFrame(), u"");
        FCaption->SetCentered(1);
        const int32_t codes[] = {fcChange, fcChildAdded, fcChildRemoved};
        FCaption->GetEvents()->AddCodes(codes, this);
        LayoutContent();
    }
    return FCaption;
}

void TStyledSpeedButton::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (FCaption && sender == FCaption &&
        (code == fcChange || code == fcChildAdded || code == fcChildRemoved)) {
        // New text may change an automatic size. The layout is repeated explicitly because the
        // size may also come out the same.
        SetSize(Width(), Height());
        LayoutContent();
        return;
    }
    TFrameSpeedButton::HandleEvent(sender, code, param);
}

void TStyledSpeedButton::GetClientRect(TRect& r)
{
    if (!FView && FState && Width() > 0 && Height() > 0)
        FView = FState->GetView(Width(), Height());
    if (FView)
        r = UnionRect(r, FView->Rect);
    if (FDropDown)
        r = UnionRect(r, {Width() - FStyle->DropDownWidth, 0, Width(), Height()});
}

void TStyledSpeedButton::Paint(TDrawSurfaceEx* surface)
{
    if (!FView && FState && Width() > 0 && Height() > 0)
        FView = FState->GetView(Width(), Height());
    if (FView)
        FView->Draw(surface, 0, 0, FView->Rect);
    if (!FDropDown)
        return;
    const TRect strip{Width() - FStyle->DropDownWidth, 0, Width(), Height()};
    DrawImageCentred(surface, FStyle->DropDownIcon(), strip);
    if (FHot)
        DrawImageCentred(surface, FStyle->DropDownSepIcon(), strip);
}

void TStyledSpeedButton::MouseEvent(TMouseEx& mouse)
{
    // Click handlers run inside this call and may release the last other reference to the button.
    auto keep = TRef<TStyledSpeedButton>::Share(this);
    if (IsEnabled()) {
        const bool hot = FHitView && FHitView->HitTest(mouse.Pos.X, mouse.Pos.Y);
        if (mouse.Kind == fkMove && hot != FHot) {
            FHot = hot;
            UpdateState();
        }
        if (IsLeftPressAlone(mouse)) {
            // Result 2 is the strip, as told by HitTest. This press leaves FPressedByMouse unset,
            // so its release does not click.
            if (FDropDown && mouse.HitResult == 2) {
                DropDownClick();
            } else if (FHot || hot) {
                // A press may arrive before any move has set FHot; without this UpdateState would
                // show hot instead of down.
                FHot = true;
                FPressedByMouse = true;
                if (GetTabStop())
                    SetFocus();
                UpdateState();
            }
        } else if (IsLeftRelease(mouse) && FPressedByMouse) {
            // The state is settled before PressClick, so a handler finds the button released.
            // Letting go outside the hit view ends the press without a click.
            FPressedByMouse = false;
            FHot = hot;
            UpdateState();
            if (FHot)
                PressClick();
        }
    }
    TFrameSpeedButton::MouseEvent(mouse);
}

void TStyledSpeedButton::MouseLeave()
{
    if (FHot) {
        FHot = false;
        UpdateState();
    }
    TFrameSpeedButton::MouseLeave();
}

void TStyledSpeedButton::EnabledChanged()
{
    TFrameSpeedButton::EnabledChanged();
    // GetFont answers with another colour while disabled, so the font has to be announced as
    // changed.
    BroadcastFontChanged();
    UpdateState();
}

// Automatic sizes come from the caption, then the style minimum applies. A caption of 60 by 16
// with margins of 5 and a strip of 16 asks for 86 by 26, and a minimum height of 32 then wins. A
// fixed size skips both steps.
void TStyledSpeedButton::ConstrainSize(int32_t& w, int32_t& h)
{
    if (!FFixedSize) {
        if (FAutoWidth || FAutoHeight) {
            TFrameCaption* c = GetCaption();
            const int32_t cw = c->GetPreferredWidth();
            const TSize o = FStyle->OuterSize(cw, c->GetHeightForWidth(cw), FDropDown);
            if (FAutoWidth)
                w = o.Width;
            if (FAutoHeight)
                h = o.Height;
        }
        const TSize m = FStyle->MinSize(FDropDown);
        w = std::max(w, m.Width);
        h = std::max(h, m.Height);
    }
    TFrameSpeedButton::ConstrainSize(w, h);
}

void TStyledSpeedButton::Resize()
{
    FHitView.Reset();
    // With no area there is no hit view, and HitTest then answers 0 everywhere.
    if (Width() > 0 && Height() > 0)
        FHitView = FStyle->GetView(u"hittest", Width(), Height());
    FView.Reset();
    LayoutContent();
    Invalidate();
    TFrameSpeedButton::Resize();
}

void TStyledSpeedButton::GetFont(TFontParams& font)
{
    TFrameSpeedButton::GetFont(font);
    if (!IsEnabled())
        font.Colors.Color = Color32ToColor3(ControlStylesOf(this)->Shadow3D);
}

int32_t TStyledSpeedButton::HitTest(int32_t x, int32_t y)
{
    if (!FHitView || !FHitView->HitTest(x, y))
        return 0;
    return FDropDown && x >= Width() - FStyle->DropDownWidth ? 2 : 1;
}

void TStyledSpeedButton::SetFixedSize(bool flag)
{
    TFrameSpeedButton::SetFixedSize(flag);
    SetSize(Width(), Height());
}

void TStyledSpeedButton::SetFlat(bool flag)
{
    TFrameSpeedButton::SetFlat(flag);
    UpdateState();
}

void TStyledSpeedButton::DownChanged()
{
    UpdateState();
    TFrameSpeedButton::DownChanged();
}

void TStyledSpeedButton::DropDownChanged()
{
    // The strip changes both the minimum width and the content rectangle. Turning it off narrows
    // the button only if its width is automatic, since the minimum merely raises sizes.
    SetSize(Width(), Height());
    LayoutContent();
    Invalidate();
}

}  // namespace kov
