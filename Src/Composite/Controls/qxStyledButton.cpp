// qxStyledButton - the styled push button.
#include "qxStyledButton.h"
#include "FrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxTextServices.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Hostile style files: widths and margins beyond these are not buttons any window shows.
constexpr double kMaxButtonWidth = 1000;
constexpr double kMaxButtonMargin = 200;

// Halves round away from zero: 12.5 gives 13 and -12.5 gives -13.
int32_t RoundPx(double v)
{
    return int32_t(std::lround(v));
}

}  // namespace

TButtonStyle::TButtonStyle(TStyleItem* item) : Item(item)
{
    DefaultWidth = RoundPx(ReadStyleNumber(item->Section, u"def_w", 85, 0, kMaxButtonWidth));
    ReadStyleMargins(item->Section, u"content_marg", 5, 0, kMaxButtonMargin, Margins);
}

// Right and bottom come from the rounded sum of both margins, not from each margin rounded alone,
// so this is the exact inverse of OuterWidth and OuterHeight. With margins of 5 and 5 at scale
// 1.25, the left edge is 6 and the sum 13: width 100 gives 6 to 93, which is 87, and
// OuterWidth(87) is 100 again. Rounding each margin would take off only 12.
TRect TButtonStyle::ContentRect(TFrameControl* c, int32_t width, int32_t height)
{
    TControlStyles* s = ControlStylesOf(c);
    const int32_t l = RoundPx(Margins[0] * s->ScaleX), t = RoundPx(Margins[1] * s->ScaleY);
    return {l, t, width - RoundPx((Margins[0] + Margins[2]) * s->ScaleX) + l,
            height - RoundPx((Margins[1] + Margins[3]) * s->ScaleY) + t};
}

int32_t TButtonStyle::OuterWidth(TFrameControl* c, int32_t contentWidth)
{
    return contentWidth + RoundPx((Margins[0] + Margins[2]) * ControlStylesOf(c)->ScaleX);
}

int32_t TButtonStyle::OuterHeight(TFrameControl* c, int32_t contentHeight)
{
    return contentHeight + RoundPx((Margins[1] + Margins[3]) * ControlStylesOf(c)->ScaleY);
}

// The text height is measured once, when a device is there, and kept without the scale so that it
// serves at other scales: 20 measured at 1.25 is kept as 16 and gives 32 at 2. Until it is
// measured, the height uses the value TextHeight already has.
TSize TButtonStyle::DefaultSize(TFrameControl* c)
{
    TControlStyles* s = ControlStylesOf(c);
    if (TextHeight <= 0 && c->Frame() && c->Frame()->Device()) {
        TFontMetrics m;
        TStyleState* def = Item->Store->GetState(Item->Section, u"def", float(s->ScaleX));
        c->Frame()->GetFontMetrics(m, def->Font);
        TextHeight = m.Height / s->ScaleY;
    }
    return {RoundPx(DefaultWidth * s->ScaleX), OuterHeight(c, RoundPx(s->ScaleY * TextHeight))};
}

// The style object is kept in the list of the "btn" item, so buttons with the same item share one
// set of margins and one measured text height. The list's reference keeps the returned plain
// pointer valid.
TButtonStyle* GetButtonStyle(TFrameControl* control)
{
    TStyleItem* item = ControlStylesOf(control)->FindStyle(u"btn");
    for (const auto& o : item->GetObjects())
        if (auto* b = dynamic_cast<TButtonStyle*>(o.Get()))
            return b;
    auto b = New<TButtonStyle>(item);
    item->GetObjects().push_back(b);
    return b.Get();
}

TFrameButton* CreateStyledButton(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TStyledButton(frame), name);
}

// --- TStyledButton -------------------------------------------------------------------------

TStyledButton::TStyledButton(TDrawFrame* frame) : TFrameButton(frame)
{
    // Must be set before SetSize, because ConstrainSize and Resize read it.
    FStyle = GetButtonStyle(this);
    FFocusHelper = FrameControls().FocusHelper ? FrameControls().FocusHelper(this) : nullptr;
    if (FFocusHelper)
        FFocusHelper->Add(fcChange, this);
    SetSize(Width(), Height());
    // A Resize caused by SetSize has already chosen a state; this covers the case where the size
    // did not change.
    if (!FState)
        UpdateState();
}

void TStyledButton::Dispose()
{
    FView.Reset();
    FHitView.Reset();
    FFocusHelper = nullptr;
    TFrameButton::Dispose();
}

// The first matching look wins: disabled, down, hot, focused, def. A mouse press dragged off the
// button shows "hot", since FPressedByMouse holds but FHot does not, and "down" again when the
// pointer returns.
void TStyledButton::UpdateState()
{
    const bool focusLook = (Focused() && FFocusHelper && FFocusHelper->IsFocusVisible()) ||
                           IsDefaultLook();
    const UnicodeString name = !IsEnabled()                                        ? u"disabled"
                               : (FDown || FPressedByKey || (FPressedByMouse && FHot)) ? u"down"
                               : (FHot || FPressedByMouse)                         ? u"hot"
                               : focusLook                                         ? u"focused"
                                                                                   : u"def";
    TStyleState* s = FStyle->Item->Store->GetState(FStyle->Item->Section, name,
                                                   float(ControlStylesOf(this)->ScaleX));
    // The early return needs a view of the present size as well as the same state; a resized
    // button must drop its old view.
    if (s == FState && FView && FView->Width == Width() && FView->Height == Height())
        return;
    FState = s;
    FView.Reset();
    LayoutCaption();
    Invalidate();
}

void TStyledButton::LayoutCaption()
{
    if (!FCaption) {
        Baseline = -1;
        return;
    }
    const TRect r = FStyle->ContentRect(this, Width(), Height());
    FCaption->SetBoundsRect(r);
    // The caption's baseline counts from its own top, so the content top is added: 12 with a top
    // of 5 gives 17. -1 stands for no baseline.
    Baseline = FCaption->Baseline >= 0 ? FCaption->Baseline + r.Top : -1;
}

void TStyledButton::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Events of the focus helper arrive with its owner as sender, not the helper itself. Changes
    // of the caption are left to the base, which turns them into CaptionChanged.
    if (code == fcChange && FFocusHelper && sender == FFocusHelper->Owner() &&
        sender != FCaption) {
        UpdateState();
        return;
    }
    TFrameButton::HandleEvent(sender, code, param);
}

void TStyledButton::RefreshStyle()
{
    SetSize(Width(), Height());
    UpdateState();
    TFrameButton::RefreshStyle();
}

// The view is made on demand here or in Paint, whichever comes first. Its Rect can differ from the
// control's bounds; with a width or height of 0 there is no view and the plain bounds are used.
void TStyledButton::GetClientRect(TRect& r)
{
    if (!FView && FState && Width() > 0 && Height() > 0)
        FView = FState->GetView(Width(), Height());
    r = UnionRect(r, FView ? FView->Rect : TRect{0, 0, Width(), Height()});
}

void TStyledButton::Paint(TDrawSurfaceEx* surface)
{
    if (!FView && FState && Width() > 0 && Height() > 0)
        FView = FState->GetView(Width(), Height());
    if (FView)
        FView->Draw(surface, 0, 0, FView->Rect);
}

// FHot follows the shape of the hit view, not the rectangle. A click needs press and release both
// over that shape; the pressed flag and look are reset before Click, so handlers find the button
// released. The reference keeps the button alive for the base call after a handler frees it.
void TStyledButton::MouseEvent(TMouseEx& mouse)
{
    auto keep = TRef<TStyledButton>::Share(this);
    if (IsEnabled()) {
        const bool hot = FHitView && FHitView->HitTest(mouse.Pos.X, mouse.Pos.Y);
        if (hot != FHot) {
            FHot = hot;
            UpdateState();
        }
        if (IsLeftPressAlone(mouse) && FHot) {
            FPressedByMouse = true;
            if (GetTabStop())
                SetFocus();
            UpdateState();
        } else if (IsLeftRelease(mouse) && FPressedByMouse) {
            FPressedByMouse = false;
            UpdateState();
            if (FHot)
                Click();
        }
    }
    TFrameButton::MouseEvent(mouse);
}

void TStyledButton::MouseLeave()
{
    if (FHot) {
        FHot = false;
        UpdateState();
    }
    TFrameButton::MouseLeave();
}

void TStyledButton::EnabledChanged()
{
    TFrameButton::EnabledChanged();
    BroadcastFontChanged();
    UpdateState();
}

// Width is settled first, since the caption's height depends on it. For each side the order is
// fit, at least, at most. Mode 3 thus gives exactly the default: with a default of 85, 200 stays
// 200 after max and becomes 85 after min. Mode 5 fits the caption but never goes below 85.
void TStyledButton::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameButton::ConstrainSize(w, h);
    const TSize n = FStyle->DefaultSize(this);
    if (FWidthMode & bsFitCaption)
        w = FStyle->OuterWidth(this, GetCaption()->GetPreferredWidth());
    if (FWidthMode & bsAtLeastDefault)
        w = std::max(w, n.Width);
    if (FWidthMode & bsAtMostDefault)
        w = std::min(w, n.Width);
    if (FHeightMode & bsFitCaption) {
        const TRect c = FStyle->ContentRect(this, w, h);
        h = FStyle->OuterHeight(this, GetCaption()->GetHeightForWidth(c.Width()));
    }
    if (FHeightMode & bsAtLeastDefault)
        h = std::max(h, n.Height);
    if (FHeightMode & bsAtMostDefault)
        h = std::min(h, n.Height);
}

void TStyledButton::Resize()
{
    // The hit shape has its own style state, so it stays the same while the look changes. With no
    // area it stays null, and HitTest then returns 0.
    FHitView.Reset();
    if (Width() > 0 && Height() > 0)
        FHitView = FStyle->Item->Store
                       ->GetState(FStyle->Item->Section, u"hittest",
                                  float(ControlStylesOf(this)->ScaleX))
                       ->GetView(Width(), Height());
    UpdateState();
    LayoutCaption();
    TFrameButton::Resize();
}

void TStyledButton::FocusChanged(bool focused)
{
    // Forgets a press under way, so a Space release that comes later does not click. The flags go
    // first because the base may call RoleChanged, which reads them in UpdateState.
    if (!focused) {
        FPressedByMouse = false;
        FPressedByKey = false;
    }
    TFrameButton::FocusChanged(focused);
    UpdateState();
}

// Space clicks on release. Repeated key-downs while it is held are taken but do nothing, and a
// release without a press seen here is ignored.
void TStyledButton::KeyEvent(TKeyboardData& key)
{
    auto keep = TRef<TStyledButton>::Share(this);
    if (IsEnabled() && key.Key == vkSpace && !key.Handled) {
        if (key.Kind == kdKeyDown) {
            key.Handled = true;
            if (!FPressedByKey) {
                FPressedByKey = true;
                UpdateState();
            }
        } else if (key.Kind == kdKeyUp && FPressedByKey) {
            key.Handled = true;
            FPressedByKey = false;
            UpdateState();
            Click();
        }
    }
    TFrameButton::KeyEvent(key);
}

void TStyledButton::GetFont(TFontParams& font)
{
    TFrameButton::GetFont(font);
    if (!IsEnabled())
        font.Colors.Color = Color32ToColor3(ControlStylesOf(this)->Shadow3D);
}

int32_t TStyledButton::HitTest(int32_t x, int32_t y)
{
    return FHitView && FHitView->HitTest(x, y) ? 1 : 0;
}

// Starts from the caption's width even without bsFitCaption, unlike ConstrainSize, which then
// starts from the width asked for.
int32_t TStyledButton::GetPreferredWidth()
{
    const TSize n = FStyle->DefaultSize(this);
    int32_t w = FStyle->OuterWidth(this, GetCaption()->GetPreferredWidth());
    if (FWidthMode & bsAtLeastDefault)
        w = std::max(w, n.Width);
    if (FWidthMode & bsAtMostDefault)
        w = std::min(w, n.Width);
    return w;
}

int32_t TStyledButton::GetHeightForWidth(int32_t w)
{
    const TSize n = FStyle->DefaultSize(this);
    // With both limits set, max then min always ends at the default height, so the caption need
    // not be measured.
    if ((FHeightMode & 3) == 3)
        return n.Height;
    const TRect c = FStyle->ContentRect(this, w, Height());
    int32_t h = FStyle->OuterHeight(this, GetCaption()->GetHeightForWidth(c.Width()));
    if (FHeightMode & bsAtLeastDefault)
        h = std::max(h, n.Height);
    if (FHeightMode & bsAtMostDefault)
        h = std::min(h, n.Height);
    return h;
}

void TStyledButton::CaptionChanged()
{
    TFrameButton::CaptionChanged();
    SetSize(Width(), Height());
    // Done again here because SetSize may leave the size as it was, and the new caption still
    // needs its place and baseline.
    LayoutCaption();
}

// The role decides between "focused" and "def", so the state must be chosen anew, not just
// repainted.
void TStyledButton::RoleChanged()
{
    UpdateState();
}

void TStyledButton::DownChanged()
{
    UpdateState();
}

void TStyledButton::SetAutoWidth(uint8_t mode)
{
    TFrameButton::SetAutoWidth(mode);
    // Asks for the present size again so that ConstrainSize can apply the new mode.
    SetSize(Width(), Height());
}

void TStyledButton::SetAutoHeight(uint8_t mode)
{
    TFrameButton::SetAutoHeight(mode);
    SetSize(Width(), Height());
}

}  // namespace kov
