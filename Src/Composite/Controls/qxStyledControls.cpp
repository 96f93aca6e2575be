// qxStyledControls - style objects and the styled thumb.
#include "qxStyledControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "SysDevDrawer.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kov {

namespace {

// Supplies the pieces that style-drawn controls share: the style set to paint with, tolerant
// parsing of style numbers, state images at a style's scale, and a thumb that can be clicked or
// dragged. The thumb keeps its hot and pressed bits in FFlags; mouse and enabled changes lead to
// UpdateState, which picks a state image and marks the view stale. EnsureView rebuilds that view
// when it is next measured or painted. Hit testing uses a separate view, made in Resize.
TRef<TControlStyles> GFallbackStyles;

// Accepts one finite number with blanks around it; "12px" fails on the leftover text, and "inf" or
// "nan" on the finite test. v may be overwritten even on failure, so use it only after true.
bool ParseStyleDouble(const UnicodeString& text, double& v)
{
    const std::string s = UnicodeToUTF8(text);
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    char* end = nullptr;
    v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == 0;
}

}  // namespace

TControlStyles* ControlStylesOf(TFrameControl* control)
{
    if (control)
        if (TControlStyles* s = control->GetStyles())
            return s;
    if (!GFallbackStyles) {
        TUnlistedObjects off;  // kept until the module finishes
        GFallbackStyles = New<TControlStyles>(GetStylesStore(0), 96.0f, 96.0f);
    }
    return GFallbackStyles.Get();
}

// Drops the shared fallback set; a later ControlStylesOf call that needs it would build a new one.
void FinishStyledControlsModule()
{
    GFallbackStyles.Reset();
}

double ReadStyleNumber(TIniList* section, const UnicodeString& key, double def, double lo,
                       double hi)
{
    double v = 0;
    if (!section || !ParseStyleDouble(TIniList::ReadString(section, key, u""), v))
        return def;
    // Only a parsed value is clamped; def is returned as given, even outside lo..hi.
    return std::clamp(v, lo, hi);
}

void ReadStyleMargins(TIniList* section, const UnicodeString& key, double def, double lo,
                      double hi, double out[4])
{
    const UnicodeString text = section ? TIniList::ReadString(section, key, u"") : UnicodeString();
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // Each field starts as def, so "5,,7" yields 5, def, 7, def: the empty second field fails
        // to parse, and after the 7 start lies past the end.
        out[i] = def;
        if (start > text.size())
            continue;
        size_t comma = text.find(u',', start);
        if (comma == UnicodeString::npos)
            comma = text.size();
        double v = 0;
        if (ParseStyleDouble(text.substr(start, comma - start), v))
            out[i] = std::clamp(v, lo, hi);
        start = comma + 1;
    }
}

// --- TCustomStyle --------------------------------------------------------------------------

TStyleState* TCustomStyle::GetStateImage(const UnicodeString& name)
{
    return Store->GetState(Item->Section, name, Scale);
}

TRef<TStageView> TCustomStyle::GetView(const UnicodeString& name, int32_t width, int32_t height)
{
    return GetStateImage(name)->GetView(width, height);
}

bool TCustomStyle::UpdateView(TRef<TStageView>& view, const UnicodeString& name, int32_t width,
                              int32_t height)
{
    return TStyleState::UpdateView(GetStateImage(name), view, width, height);
}

// --- TStyledThumb --------------------------------------------------------------------------

TStyledThumb::TStyledThumb(TDrawFrame* frame, TCustomStyle* style)
    : TFrameControl(frame), FStyle(style)
{
}

void TStyledThumb::Dispose()
{
    FOverlay.Reset();
    FView.Reset();
    FHitView.Reset();
    TFrameControl::Dispose();
}

void TStyledThumb::SetOverlay(TImage* image)
{
    if (!image && !FOverlay)
        return;
    FOverlay = TRef<TImage>::Share(image);
    Invalidate();
}

void TStyledThumb::UpdateState()
{
    // Disabled beats everything. Bit 1 is pointer over and bit 2 is held: both give "down", while
    // held with the pointer off the shape gives "press".
    const UnicodeString name = !IsEnabled()               ? u"disabled"
                               : (FFlags & 3) == 3 ? u"down"
                               : (FFlags & 1)      ? u"hot"
                               : (FFlags & 2)      ? u"press"
                                                   : u"def";
    TStyleState* s = FStyle->GetStateImage(name);
    // The same state object means the same picture, so no new view or repaint is needed.
    if (s == FState)
        return;
    FState = s;
    FViewDirty = true;
    Invalidate();
}

void TStyledThumb::EnsureView()
{
    if (!FViewDirty && FView)
        return;
    FViewDirty = false;
    if (Width() > 0 && Height() > 0 && FState)
        TStyleState::UpdateView(FState, FView, Width(), Height());
    else
        FView.Reset();
}

void TStyledThumb::GetClientRect(TRect& r)
{
    EnsureView();
    // Without a view the plain bounds stand in.
    r = UnionRect(r, FView ? FView->Rect : TRect{0, 0, Width(), Height()});
}

void TStyledThumb::Paint(TDrawSurfaceEx* surface)
{
    EnsureView();
    if (FView)
        FView->Draw(surface, 0, 0, FView->Rect);
    // Drawn after the view so that it lies on top, stretched to the thumb: a 26 pixel image on a
    // 13 pixel thumb is scaled by 0.5. The max with 1 avoids dividing by zero.
    if (FOverlay && Width() > 0 && Height() > 0) {
        TImageDrawParams p;
        InitDrawTransform(p, {float(Width()) / float(std::max(FOverlay->Params.Width, 1)), 0},
                          {0, float(Height()) / float(std::max(FOverlay->Params.Height, 1))});
        surface->DrawImage(FOverlay.Get(), kNoClipRect, p);
    }
}

void TStyledThumb::MouseEvent(TMouseEx& mouse)
{
    // Click and DragProc run outside code, so a reference is held while members are still being
    // used.
    auto keep = TRef<TStyledThumb>::Share(this);
    const uint8_t old = FFlags;
    const bool hot = FHitView && FHitView->HitTest(mouse.Pos.X, mouse.Pos.Y);
    FFlags = uint8_t((FFlags & ~1) | (hot ? 1 : 0));
    const TPoint at = GetPosition();
    if ((FFlags & 3) != 0 && IsLeftPressAlone(mouse)) {
        FFlags |= 2;
        FDragStart = mouse.Pos;  // the pointer's offset from the thumb's corner
        if (Mode == tmClickOnPress)
            Click();
    } else if ((FFlags & 2) && (mouse.Kind == fkMove || mouse.Kind == fkUp)) {
        // A move without the left button ends the press as well, so a release that never arrived
        // here does not leave the thumb held.
        if ((mouse.Shift & kButtonBits) == 0 || (mouse.Shift & ssLeft) == 0 ||
            IsLeftRelease(mouse)) {
            FFlags &= uint8_t(~2);
            if (Mode == tmClickOnRelease && hot)
                Click();
        } else if (IsEnabled() && DragProc) {
            // The pointer is relative to the thumb, so the grab offset is taken off: a thumb at 40
            // grabbed at 5 with the pointer now at 12 goes to 47. DragProc may then correct both
            // values before they are applied.
            int32_t x = at.X + mouse.Pos.X - FDragStart.X;
            int32_t y = at.Y + mouse.Pos.Y - FDragStart.Y;
            DragProc(this, x, y);
            SetPosition(x, y);
        }
    }
    if (FFlags != old)
        UpdateState();
    mouse.Cursor = IsEnabled() ? Cursor : 0;
    TFrameControl::MouseEvent(mouse);
}

void TStyledThumb::MouseLeave()
{
    if (FFlags != 0) {
        // Clears the held bit too, which ends a drag.
        FFlags = 0;
        UpdateState();
    }
    TFrameControl::MouseLeave();
}

void TStyledThumb::EnabledChanged()
{
    UpdateState();
    TFrameControl::EnabledChanged();
}

void TStyledThumb::Resize()
{
    // Both views depend on the size. An empty size leaves no hit view, and HitTest then reports a
    // miss everywhere.
    FViewDirty = true;
    FHitView.Reset();
    if (Width() > 0 && Height() > 0)
        FHitView = FStyle->GetView(u"hittest", Width(), Height());
    if (!FState)
        UpdateState();
    TFrameControl::Resize();
}

int32_t TStyledThumb::HitTest(int32_t x, int32_t y)
{
    return FHitView && FHitView->HitTest(x, y) ? 1 : 0;
}

}  // namespace kov
