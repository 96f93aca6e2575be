// qxCommFrameControls - panels and image controls.
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// How far each axis component may be from the unit axes for SetImageTransform to treat the map as
// a plain offset.
constexpr float kAxisTolerance = 1e-6f;

bool HasAlpha(TColor32 c)
{
    // The alpha is the top byte. A colour with alpha 0 counts as no background: it is not painted
    // and adds nothing to the client rectangle.
    return (c >> 24) != 0;
}

TColor32 Shadow3DOf(TFrameControl* c)
{
    TControlStyles* s = c->GetStyles();
    // Opaque mid grey stands in when the control has no styles.
    return s ? s->Shadow3D : 0xFF808080;
}

}  // namespace

TFramePanel* CreateFramePanel(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFramePanel(frame), name);
}

TFrameImage* CreateFrameImage(TDrawFrame* frame, const UnicodeString&)
{
    return HandToParent(new TFrameImage(frame), u"");
}

int32_t ImageAlphaAt(TImage* image, int32_t x, int32_t y)
{
    // The image's nominal size and the bitmap's own size are checked separately, so the pixel read
    // below stays inside both.
    if (!image || x < 0 || y < 0 || x >= image->Params.Width || y >= image->Params.Height)
        return 0;
    TBitmap* b = image->GetBitmap();
    if (!b || x >= b->Width() || y >= b->Height())
        return 0;
    if (!b->PixelFormat()->HasAlpha)
        return 255;
    TFColorA c;
    b->GetPixels32({&c, 1}, 0, x, y, 1);
    return c.a;
}

// --- TFramePanel ---------------------------------------------------------------------------

TFramePanel::TFramePanel(TDrawFrame* frame) : TFrameControl(frame) {}

void TFramePanel::Dispose()
{
    FBackground.Reset();
    FCaptionElement.Reset();
    TFrameControl::Dispose();
}

void TFramePanel::SetColor(TColor32 color)
{
    if (FBackground || color == FColor)
        return;
    // GetClientRect counts the whole panel only while the colour has alpha, so the area is
    // invalidated before the old colour goes. After a change to alpha 0 it would no longer be
    // included.
    if (HasAlpha(FColor)) {
        Invalidate();
        FColor = color;
        LayoutCaption();
        return;
    }
    FColor = color;
    // Coming from a colour without alpha the order is reversed: the new colour is stored first, so
    // that the client rectangle already covers the panel. The font broadcast is needed because
    // GetFont derives Color2 from FColor; with an own font it does not.
    if (HasAlpha(color)) {
        if (!FHasOwnFont)
            BroadcastFontChanged();
        LayoutCaption();
        Invalidate();
    }
}

void TFramePanel::SetBackgroundImage(TImage* image, bool owned)
{
    if (FBackground) {
        FBackground.Reset();
        Invalidate();
    }
    if (image)
        FBackground = owned ? TRef<TImage>::Adopt(image) : TRef<TImage>::Share(image);
    Invalidate();
}

void TFramePanel::SetCaption(const UnicodeString& text)
{
    if (text == FCaption)
        return;
    FCaption = text;
    LayoutCaption();
}

void TFramePanel::SetCaptionAlignment(uint8_t alignment)
{
    if (alignment == FCaptionAlignment)
        return;
    FCaptionAlignment = alignment;
    LayoutCaption();
}

void TFramePanel::SetFont(const TFontParams& font)
{
    // From here on GetFont returns this font unchanged, so the grey of a disabled panel and the
    // panel colour in Color2 no longer reach it. Nothing in this class goes back to the inherited
    // font.
    FOwnFont = font;
    FHasOwnFont = true;
    LayoutCaption();
    BroadcastFontChanged();
}

void TFramePanel::SetClipChildren(bool on)
{
    // The flag is kept even without a frame, and Resize uses it to keep the clip rectangle at the
    // panel's size.
    FClipChildren = on;
    if (Frame())
        Frame()->SetClip({0, 0, Width(), Height()}, on);
}

// Rebuilds the caption element from text, font, colour and size, so each change to one of these
// has to call it. It invalidates twice: first while the old element still counts in GetClientRect,
// then once the new one is placed. Baseline stays -1 when there is no caption.
void TFramePanel::LayoutCaption()
{
    Invalidate();
    FCaptionElement.Reset();
    Baseline = -1;
    if (FCaption.empty() || !Frame())
        return;
    TFontParams font;
    GetFont(font);
    // The weight stretches alpha 0..255 to 0..256 by adding the top bit: 0x40 gives 64, 0x80 gives
    // 129, 0xFF gives 256. For an inherited font GetFont has already put the panel colour in
    // Color2, so the blend matters for an own font.
    if (font.Colors.Mode != 0 && HasAlpha(FColor))
        font.Colors.Color2 = BlendColor3(font.Colors.Color2, Color32ToColor3(FColor),
                                         int32_t(FColor >> 24) + int32_t(FColor >> 31));
    FCaptionElement = Frame()->CreateTextElement(FCaption, 1, int32_t(FCaption.size()), font, 0);
    if (!FCaptionElement)
        return;
    const int32_t tw = FCaptionElement->GetWidth();
    // In a panel 100 wide, a caption of 60 starts at 20 when centred and at 40 when right-aligned.
    // One of 120 would start at -10 or -20; the clamp puts it at 0, so its beginning stays
    // visible.
    switch (FCaptionAlignment) {
    case 1: FCaptionX = 0; break;
    case 2: FCaptionX = std::max(Width() - tw, 0); break;
    default: FCaptionX = std::max((Width() - tw) / 2, 0); break;
    }
    const TFontMetrics m = FCaptionElement->GetMetrics();
    FCaptionY = (Height() - m.Height) / 2;
    Baseline = FCaptionY + m.Ascent;
    Invalidate();
}

// An own font wins outright. Otherwise the inherited font is adjusted: the styles' shadow colour
// for the text while disabled, and the panel colour as Color2 when the font's colour mode is not
// 0.
void TFramePanel::GetFont(TFontParams& font)
{
    if (FHasOwnFont) {
        font = FOwnFont;
        return;
    }
    TFrameControl::GetFont(font);
    if (!IsEnabled())
        font.Colors.Color = Color32ToColor3(Shadow3DOf(this));
    if (HasAlpha(FColor) && font.Colors.Mode != 0)
        font.Colors.Color2 = Color32ToColor3(FColor);
}

void TFramePanel::GetClientRect(TRect& r)
{
    if (FBackground || HasAlpha(FColor))
        r = UnionRect(r, {0, 0, Width(), Height()});
    // The caption is added separately because it may reach beyond the panel, or be all there is to
    // see when no background is drawn.
    if (FCaptionElement)
        r = UnionRect(r, FCaptionElement->GetLineRect({FCaptionX, FCaptionY}));
}

void TFramePanel::Paint(TDrawSurfaceEx* surface)
{
    // The image's axes are scaled to fill the panel: an image 50 wide in a panel 200 wide gets an
    // x axis of 4. The max with 1 prevents a division by zero for an image without size. The
    // colour is not painted beneath the image.
    if (FBackground && Width() > 0 && Height() > 0) {
        TImageDrawParams p;
        p.Position = {0, 0};
        InitDrawTransform(p,
                          {float(Width()) / float(std::max(FBackground->Params.Width, 1)), 0},
                          {0, float(Height()) / float(std::max(FBackground->Params.Height, 1))});
        surface->DrawImage(FBackground.Get(), {0, 0, Width(), Height()}, p);
    } else if (HasAlpha(FColor)) {
        surface->FillRect({0, 0, Width(), Height()}, FColor);
    }
    if (FCaptionElement)
        surface->DrawText(FCaptionElement.Get(), {FCaptionX, FCaptionY}, kNoClipRect);
}

void TFramePanel::MouseEvent(TMouseEx& mouse)
{
    // In mode 2 the click fires on the press, not on the release, and the base class still gets
    // the event afterwards.
    if (FHitMode == 2 && IsLeftPressAlone(mouse))
        Click();
    TFrameControl::MouseEvent(mouse);
}

void TFramePanel::EnabledChanged()
{
    // Only an inherited font changes with the enabled state, so with an own font neither the
    // children nor the caption need a new one.
    if (!FHasOwnFont) {
        BroadcastFontChanged();
        LayoutCaption();
    }
    Invalidate();
    TFrameControl::EnabledChanged();
}

void TFramePanel::Resize()
{
    // The clip rectangle and the caption position are both computed from Width() and Height(), so
    // they are redone on every resize.
    TFrameControl::Resize();
    if (FClipChildren && Frame())
        Frame()->SetClipRect({0, 0, Width(), Height()});
    LayoutCaption();
}

int32_t TFramePanel::HitTest(int32_t x, int32_t y)
{
    return FHitMode == 0 ? 0 : TFrameControl::HitTest(x, y);
}

int32_t TFramePanel::GetPreferredWidth()
{
    // Without a caption the current size is the answer, so asking does not shrink the panel.
    return FCaptionElement ? FCaptionElement->GetWidth() : Width();
}

int32_t TFramePanel::GetHeightForWidth(int32_t)
{
    return FCaptionElement ? FCaptionElement->GetMetrics().Height : Height();
}

// --- TFrameImage ---------------------------------------------------------------------------

TFrameImage::TFrameImage(TDrawFrame* frame) : TFrameControl(frame)
{
    InitImageDrawParams(FDraw);
    FDraw.Opacity = 1.0f;
}

void TFrameImage::Dispose()
{
    FreeImageDrawParams(FDraw);
    FDimmed.Reset();
    // Only an owned image has a reference to give back. FImage is cleared in both cases, so the
    // control keeps no pointer to an image it does not hold.
    if (FOwned && FImage)
        Free(FImage);
    FImage = nullptr;
    TFrameControl::Dispose();
}

void TFrameImage::ResetPlacement()
{
    FControlPoint = {};
    FImagePoint = {};
    FInvX = {1, 0};
    FInvY = {0, 1};
    FTransformed = false;
    FInvertible = true;
    // The draw record is rebuilt from scratch, which would lose the opacity; it is not part of the
    // placement and is carried over.
    const float opacity = FDraw.Opacity;
    FreeImageDrawParams(FDraw);
    InitImageDrawParams(FDraw);
    FDraw.Opacity = opacity;
}

void TFrameImage::SetImage(TImage* image, bool owned, int32_t sizeMode)
{
    // For the image already shown this block is skipped, so the owned argument has no effect then
    // and no reference is taken or released. For another image the dimmed copy and the cached
    // drawing data go first, as both derive from the old one.
    if (image != FImage) {
        FDimmed.Reset();
        FDraw.Cached.Reset();
        if (FOwned && FImage)
            Free(FImage);
        FImage = image;
        if (owned && image)
            TRefObject::AddRef(image);
        FOwned = owned && image;
    }
    if (sizeMode <= 1)
        ResetPlacement();
    // With no image the control shrinks to 0 by 0.
    if (sizeMode == 0)
        SetSize(FImage ? FImage->Params.Width : 0, FImage ? FImage->Params.Height : 0);
    Invalidate();
}

void TFrameImage::SetImageTransform(TPointF cp, TPointF ip, TPointF ax, TPointF ay)
{
    FControlPoint = cp;
    FImagePoint = ip;
    FDraw.Cached.Reset();
    const bool identity = std::fabs(ax.X - 1) < kAxisTolerance && std::fabs(ax.Y) < kAxisTolerance &&
                          std::fabs(ay.X) < kAxisTolerance && std::fabs(ay.Y - 1) < kAxisTolerance;
    // With unit axes the map is only an offset: control point (10, 5) and image point (2, 1) give
    // a position of (8, 4). A zero offset leaves FTransformed false, which lets Paint take its
    // direct path.
    if (identity) {
        const TPointF off{cp.X - ip.X, cp.Y - ip.Y};
        ResetDrawTransform(FDraw);
        FDraw.Kind = 0;
        FDraw.Position = off;
        FTransformed = off.X != 0 || off.Y != 0;
        FInvertible = true;
        FInvX = {1, 0};
        FInvY = {0, 1};
    } else {
        InitDrawTransform(FDraw, ax, ay);
        // Solves for where the image's origin lands. With axes (2, 0) and (0, 2), image point (10,
        // 10) and control point (50, 50), the position is (30, 30).
        FDraw.Position = {cp.X - (ip.X * ax.X + ip.Y * ay.X), cp.Y - (ip.X * ax.Y + ip.Y * ay.Y)};
        FTransformed = true;
        // Inverts the 2x2 basis for ControlToImage. In the example above det is 4 and the inverse
        // rows are (0.5, 0) and (0, 0.5), so control point (52, 50) maps back to image point (11,
        // 10). With a determinant of 0 the old rows stay, and FInvertible keeps them from being
        // used.
        const double det = double(ax.X) * ay.Y - double(ax.Y) * ay.X;
        FInvertible = det != 0 && std::isfinite(det);
        if (FInvertible) {
            const double inv = 1.0 / det;
            FInvX = {float(ay.Y * inv), float(-ay.X * inv)};
            FInvY = {float(-ax.Y * inv), float(ax.X * inv)};
        }
    }
    Invalidate();
}

void TFrameImage::SetZoom(double factor, double fx, double fy)
{
    const double iw = FImage ? FImage->Params.Width : 0, ih = FImage ? FImage->Params.Height : 0;
    // Pins the same relative point of image and control to each other. With 0.5 the centres meet:
    // an image 100 wide at factor 2 in a control 200 wide maps 50 to 100 and starts at 0.
    SetImageTransform({float(fx * Width()), float(fy * Height())}, {float(fx * iw), float(fy * ih)},
                      {float(factor), 0}, {0, float(factor)});
}

void TFrameImage::FitToScale(bool force)
{
    if (!FImage) {
        SetSize(0, 0);
        return;
    }
    TControlStyles* st = GetStyles();
    const double s = st ? st->ScaleX : 1.0;
    // At a scale of practically 1 the size and placement are left as they are, unless force is
    // set.
    if (!force && std::fabs(s - 1) < 0.0001)
        return;
    // Rounded up so the scaled image is not cut: 33 pixels at 1.25 are 41.25 and give a control of
    // 42. The size is set before SetZoom, which reads it to find the centre.
    SetSize(int32_t(std::ceil(FImage->Params.Width * s)), int32_t(std::ceil(FImage->Params.Height * s)));
    SetZoom(s, 0.5, 0.5);
}

void TFrameImage::SetOpacity(float opacity)
{
    if (opacity == FDraw.Opacity)
        return;
    FDraw.Opacity = opacity;
    Invalidate();
}

void TFrameImage::SetBackgroundColor(TColor32 color)
{
    if (color == FBackColor)
        return;
    FBackColor = color;
    Invalidate();
}

TRect TFrameImage::GetImageRect()
{
    // A map that cannot be inverted flattens the image, so it covers nothing; Paint skips it by
    // the same test.
    if (!FImage || (FTransformed && !FInvertible))
        return {};
    if (FTransformed)
        return DrawParamsBounds(FDraw, FImage->Params.Width, FImage->Params.Height);
    return {0, 0, FImage->Params.Width, FImage->Params.Height};
}

TPointF TFrameImage::ControlToImage(TPointF p)
{
    if (!FInvertible)
        return {0, 0};
    const float dx = p.X - FControlPoint.X, dy = p.Y - FControlPoint.Y;
    return {FInvX.X * dx + FInvX.Y * dy + FImagePoint.X, FInvY.X * dx + FInvY.Y * dy + FImagePoint.Y};
}

// Chooses what Paint draws: the image itself when enabled or with disabled look 1, else a copy
// with halved alpha. The copy is made at the first need and kept in FDimmed until SetImage changes
// the image. An image without a bitmap is shown undimmed.
TImage* TFrameImage::Picture()
{
    if (IsEnabled() || FDisabledLook == 1)
        return FImage;
    if (!FDimmed && FImage && FImage->GetBitmap()) {
        auto b = New<TDirectBitmap>(FImage->Params.Width, FImage->Params.Height, A8R8G8B8);
        b->CopyFrom(FImage->GetBitmap());
        for (int32_t y = 0; y < b->Height(); ++y) {
            uint8_t* p = b->Row(y);
            // Byte 3 of each 4-byte pixel is the alpha; 255 becomes 127 and the colour bytes stay.
            for (int32_t x = 0; x < b->Width(); ++x, p += 4)
                p[3] = uint8_t(p[3] >> 1);
        }
        FDimmed = CreateImageFromBitmap(b.Get(), true, u"");
    }
    return FDimmed ? FDimmed.Get() : FImage;
}

void TFrameImage::GetClientRect(TRect& r)
{
    if (HasAlpha(FBackColor))
        r = UnionRect(r, {0, 0, Width(), Height()});
    if (FDraw.Opacity > 0)
        r = UnionRect(r, GetImageRect());
}

void TFrameImage::Paint(TDrawSurfaceEx* surface)
{
    if (HasAlpha(FBackColor))
        surface->FillRect({0, 0, Width(), Height()}, FBackColor);
    if (!FImage || (FTransformed && !FInvertible) || FDraw.Opacity <= 0)
        return;
    TImage* pic = Picture();
    // FDraw.Cached may hold data made for the normal image, so it is dropped before the dimmed
    // copy is drawn with the same record.
    if (pic != FImage)
        FDraw.Cached.Reset();
    // DrawImageAt gets neither placement nor opacity, so it serves only an unmoved image at full
    // opacity.
    if (!FTransformed && FDraw.Opacity >= 1)
        surface->DrawImageAt(pic, kNoClipRect, 0, 0);
    else
        surface->DrawImage(pic, kNoClipRect, FDraw);
}

void TFrameImage::EnabledChanged()
{
    TFrameControl::EnabledChanged();
    // With look 1 the picture is the same in both states, so nothing has to be redrawn.
    if (FDisabledLook != 1) {
        FDraw.Cached.Reset();
        Invalidate();
    }
}

int32_t TFrameImage::HitTest(int32_t x, int32_t y)
{
    const int32_t t = FHitThreshold;
    if (t <= 0)
        return TFrameControl::HitTest(x, y);
    // Alpha times opacity reaches 255 at most for an opacity up to 1, so 256, the initial value,
    // makes the control let the mouse through everywhere.
    if (t >= 256)
        return 0;
    // A background at least as opaque as the threshold is hit across the whole control, whatever
    // the image holds there.
    if (int32_t(FBackColor >> 24) >= t && TFrameControl::HitTest(x, y))
        return 1;
    if (!FImage)
        return 0;
    const TPointF p = ControlToImage({float(x), float(y)});
    const int32_t ix = int32_t(std::lround(p.X)), iy = int32_t(std::lround(p.Y));
    const int32_t a = ImageAlphaAt(FImage, ix, iy);
    // The image's alpha is weighted with the opacity: 200 at 0.5 gives 100, a hit for threshold
    // 100 but not for 101. It is read from FImage, so the dimmed look does not change what is hit,
    // and points outside the image count as 0.
    return int32_t(std::lround(a * double(FDraw.Opacity))) >= t ? 1 : 0;
}

}  // namespace kov
