// SlideCtrls2 - the thumbnail tile and its theme.
#include "SlideCtrls2.h"
#include "qxControlsCommon.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxListView3.h"
#include "qxTextServices.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kov {

// Sizes, decorates and paints a thumbnail tile. The theme splits the tile into an image box and a
// caption strip, and FitAspect fits the picture into the box. A resize first asks for an image
// through the callbacks and then lays out; an image handed in through SetImage or SetImageIfFits
// drops the old shadow and lays out again. Layout builds caption and shadow only while the tile
// overlaps its owner's visible area. Shadows of sizes below 1024 are shared in one table that
// lives until FinishSlideCtrls2Module.
int32_t SlideItemLayoutCount = 0;

namespace {

constexpr int32_t kCaptionGap = 8;        // between image box and caption (scaled)
constexpr int32_t kShadowTableSide = 1024;  // fitted sizes kept in the shared table
constexpr TColor32 kHiddenTileColor = 0xFFFFFFFFu;

// Shadows by fitted size, shared by every tile: one cell per (w, h) below 1024.
std::unordered_map<uint32_t, TShadowHolder>* gSlideShadows = nullptr;

bool SlideRectsOverlap(const TRect& a, const TRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

// --- theme -----------------------------------------------------------------------------------

TSlideTheme::TSlideTheme(TDrawFrame* frame) : TFrameControl(frame)
{
    SetVisible(false);
}

int32_t TSlideTheme::HitTest(int32_t, int32_t)
{
    return 0;
}

void TSlideTheme::GetThemeFont(TFontParams& font)
{
    font = Font;
}

int32_t TSlideTheme::Scaled(int32_t v)
{
    TControlStyles* s = GetStyles();
    // Rounds each value by itself, so sums must add scaled parts: at 1.25 a margin of 6 gives 8
    // and two give 16, while 12 scaled at once would give 15.
    return int32_t(std::lround(v * (s ? s->ScaleX : 1.0)));
}

int32_t TSlideTheme::CaptionLineHeight()
{
    TFontMetrics m;
    TFontParams f;
    GetThemeFont(f);
    if (Frame())
        Frame()->GetFontMetrics(m, f);
    return m.Height;
}

TSize TSlideTheme::GetCaptionSize(TSize size)
{
    if (!ShowCaption)
        return {0, 0};
    return {size.Width - Scaled(Margins.Left) - Scaled(Margins.Right), CaptionLineHeight()};
}

// At scale 1 with the default margins and a caption line of 16, a 172 x 160 tile gives the box {6,
// 8, 166, 128}: the height 160 loses 8 + 8 for the margins, 16 for the caption and 8 for the gap.
// Nothing is clamped, so a tile smaller than its margins gives an inverted box.
TRect TSlideTheme::GetImageRect(TSize size)
{
    const int32_t l = Scaled(Margins.Left), t = Scaled(Margins.Top);
    int32_t h = size.Height - t - Scaled(Margins.Bottom);
    if (ShowCaption)
        h -= GetCaptionSize(size).Height + Scaled(kCaptionGap);
    return {l, t, l + size.Width - l - Scaled(Margins.Right), t + h};
}

TRect TSlideTheme::GetCaptionRect(TSize size)
{
    const TSize c = GetCaptionSize(size);
    const int32_t x = Scaled(Margins.Left), bottom = size.Height - Scaled(Margins.Bottom);
    return {x, bottom - c.Height, x + c.Width, bottom};
}

// Reverses GetImageRect and must add the same separately scaled parts: at scale 1 with a caption
// line of 16, a 160 x 120 image needs 172 x 160.
TSize TSlideTheme::GetItemSizeForImage(TSize imageSize)
{
    TSize s{imageSize.Width + Scaled(Margins.Left) + Scaled(Margins.Right),
            imageSize.Height + Scaled(Margins.Top) + Scaled(Margins.Bottom)};
    if (ShowCaption)
        s.Height += CaptionLineHeight() + Scaled(kCaptionGap);
    return s;
}

void TSlideTheme::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Margins = {left, top, right, bottom};
}

void TSlideTheme::SetFont(const TFontParams& font)
{
    Font = font;
}

TSlideTheme* DefaultSlideTheme(TControlStyles* styles, TFrameSlideItem* item)
{
    auto* t = HandToParent(new TSlideTheme(item->TFrameControl::CreateChildFrame()), u"");
    if (styles)
        t->Font = styles->DefFont;
    t->SetMargins(6, 8, 6, 8);
    return t;
}

// The side with the smaller factor fills the box, enlarging small pictures too. 300 x 200 in 160 x
// 120 has factors 0.53 and 0.6, so the width is filled and the height 106.7 rounds to 107; 200 x
// 300 becomes 80 x 120. A very flat picture can round to a zero side, which GetSlideShadow
// refuses.
TSize FitAspect(TSize size, TSize box)
{
    if (size.Width <= 0 || size.Height <= 0)
        return {0, 0};
    const double sw = double(box.Width) / size.Width, sh = double(box.Height) / size.Height;
    if (sh > sw)
        return {box.Width,
                std::min(int32_t(std::lround(double(size.Height) * box.Width / size.Width)),
                         box.Height)};
    return {std::min(int32_t(std::lround(double(size.Width) * box.Height / size.Height)),
                     box.Width),
            box.Height};
}

bool GetSlideShadow(TShadowHolder& holder, TSize fitted)
{
    holder = TShadowHolder{};
    const int32_t w = fitted.Width, h = fitted.Height;
    if (w <= 0 || h <= 0)
        return false;
    // From 1024 up a size gets no cell, as the key below is unique only while h stays under 1024.
    // Such a shadow is made anew on each call.
    if (w >= kShadowTableSide || h >= kShadowTableSide) {
        GetThumbnailShadow(holder, {0, 0, w, h});
        return bool(holder.Image);
    }
    if (!gSlideShadows)
        gSlideShadows = new std::unordered_map<uint32_t, TShadowHolder>();
    // 160 x 120 has the key 160 * 1024 + 120 = 163960.
    TShadowHolder& cell = (*gSlideShadows)[uint32_t(w) * kShadowTableSide + uint32_t(h)];
    if (!cell.Image)
        GetThumbnailShadow(cell, {0, 0, w, h});
    holder = cell;
    return bool(holder.Image);
}

void FinishSlideCtrls2Module()
{
    delete gSlideShadows;
    gSlideShadows = nullptr;
}

// --- tile ------------------------------------------------------------------------------------

TFrameSlideItem* CreateSlideItem(TFrameControl* parent, TFrameControl* owner,
                                 const UnicodeString& name)
{
    return HandToParent(new TFrameSlideItem(parent->CreateChildFrame(), owner, nullptr), name);
}

TFrameSlideItem::TFrameSlideItem(TDrawFrame* frame, TFrameControl* owner,
                                 TSlideThemeFactory factory)
    : TFrameControl(frame), ThemeFactory(factory ? factory : &DefaultSlideTheme), Owner(owner)
{
    // Runs inside the constructor, so virtual calls a factory makes on the tile reach this class
    // and not a derived one, and Theme is still null meanwhile.
    Theme = ThemeFactory(GetStyles(), this);
    InitImageDrawParams(DrawParams);
}

void TFrameSlideItem::Dispose()
{
    if (OnImageWanted) {
        // The owner may cancel a pending request.
        TImageWanted cb = OnImageWanted;
        // Called through a copy, so that a handler may replace or clear OnImageWanted without
        // destroying the function it is running in. OnImageWanted2 gets no such call.
        cb(this, GetKey(), {0, 0});
    }
    OnImageWanted = nullptr;
    OnImageWanted2 = nullptr;
    Image.Reset();
    Shadow = TShadowHolder{};
    CaptionControl = nullptr;  // children go with the control
    // Cleared before the base class disposes the children: GetFont, GetImageRect and
    // LayoutSlideItem test Theme and so stay off a theme that is going away.
    Theme = nullptr;
    FreeImageDrawParams(DrawParams);
    TFrameControl::Dispose();
}

void TFrameSlideItem::GetFont(TFontParams& font)
{
    if (Theme)
        Theme->GetThemeFont(font);
    else
        TFrameControl::GetFont(font);
}

TSize TFrameSlideItem::ImageSizeOrPlaceholder() const
{
    return Image ? TSize{Image->Params.Width, Image->Params.Height} : TSize{3, 2};
}

bool TFrameSlideItem::ImageHasAlpha() const
{
    return Image && Image->Params.PixelFormat && Image->Params.PixelFormat->HasAlpha;
}

TRect TFrameSlideItem::GetImageRect()
{
    return Theme ? Theme->GetImageRect({Width(), Height()}) : TRect{0, 0, Width(), Height()};
}

TRect TFrameSlideItem::GetCaptionRect()
{
    return Theme ? Theme->GetCaptionRect({Width(), Height()}) : TRect{0, Height(), Width(), Height()};
}

TRect TFrameSlideItem::GetDrawnImageRect()
{
    const TRect box = GetImageRect();
    const TSize f = FitAspect(ImageSizeOrPlaceholder(), {box.Width(), box.Height()});
    const int32_t x = box.Left + (box.Width() - f.Width) / 2;
    return {x, box.Bottom - f.Height, x + f.Width, box.Bottom};
}

// A tile without an owner counts as visible. The rectangles are compared in screen coordinates,
// because the tile may lie several levels below its owner.
bool TFrameSlideItem::IsVisibleInOwner()
{
    if (!Owner)
        return true;
    // A tile under a hidden control (a list item not yet placed or scrolled away) is not seen.
    for (TFrameControl* c = this; c && c != Owner; c = c->Parent())
        if (!c->GetVisible())
            return false;
    const TPoint a = ClientToScreen(0, 0);
    const TRect tile{a.X, a.Y, a.X + Width(), a.Y + Height()};
    // A list view's visible area is its viewport grown by its margins.
    TRect area;
    if (auto* lv = dynamic_cast<TFrameListView*>(Owner); lv && lv->Viewport) {
        const TPoint v = lv->Viewport->ClientToScreen(0, 0);
        area = {v.X - lv->Margins.Left, v.Y - lv->Margins.Top,
                v.X + lv->Viewport->Width() + lv->Margins.Right,
                v.Y + lv->Viewport->Height() + lv->Margins.Bottom};
    } else {
        const TPoint o = Owner->ClientToScreen(0, 0);
        area = {o.X, o.Y, o.X + Owner->Width(), o.Y + Owner->Height()};
    }
    return SlideRectsOverlap(tile, area);
}

void TFrameSlideItem::DropCaptionControl()
{
    if (!CaptionControl)
        return;
    TFrameCaption* c = CaptionControl;
    // Cleared before the control is freed, so that a call coming back to the tile meanwhile finds
    // no caption. The next layout in view builds a new one.
    CaptionControl = nullptr;
    Free(c);
}

void TFrameSlideItem::LayoutSlideItem()
{
    if (!Theme || !IsVisibleInOwner())
        return;
    ++SlideItemLayoutCount;
    const TSize size{Width(), Height()};
    if (Theme->ShowCaption) {
        // Text and font are set only on creation, which is why SetCaption and SetFont drop the
        // control instead of changing it.
        if (!CaptionControl) {
            CaptionControl = CreateFrameCaption(TFrameControl::CreateChildFrame(), u"");
            TFontParams f;
            Theme->GetThemeFont(f);
            CaptionControl->SetFont(f, 0);
            CaptionControl->SetCentered(1);
            CaptionControl->SetText(Caption);
        }
        const TRect cr = Theme->GetCaptionRect(size);
        CaptionControl->SetSize(cr.Width(), CaptionControl->GetHeightForWidth(cr.Width()));
        // Centres the caption in its strip, but one higher than the strip starts at the strip's
        // top: top 136, strip 16 and caption 20 would give 134 and is held at 136.
        const int32_t y = std::max(cr.Top, cr.Top + (cr.Height() - CaptionControl->Height()) / 2);
        CaptionControl->SetPosition(cr.Left, y);
    }
    const TRect box = Theme->GetImageRect(size);
    const TSize fitted = FitAspect(ImageSizeOrPlaceholder(), {box.Width(), box.Height()});
    if (fitted.Width != ShadowSize.Width || fitted.Height != ShadowSize.Height)
        Shadow = TShadowHolder{};
    if (!Shadow.Image) {
        if (!ImageHasAlpha())
            GetSlideShadow(Shadow, fitted);
        ShadowSize = fitted;
    }
}

void TFrameSlideItem::Moved()
{
    TFrameControl::Moved();
    LayoutSlideItem();
}

void TFrameSlideItem::Resize()
{
    TFrameControl::Resize();
    // Asked before the layout, so that an image delivered within the callback is already the one
    // laid out.
    RequestImage(false);
    LayoutSlideItem();
}

bool TFrameSlideItem::RequestImage(bool force)
{
    const TRect box = GetImageRect();
    // The image in hand serves when it does not exceed the box and is at least ImageForSize on
    // both sides: 160 x 107 with ImageForSize 160 x 107 serves a 160 x 120 box, but not one 150
    // wide. SetKey zeroes ImageForSize, so a new key asks again.
    if (!force && Image && Image->Params.Width <= box.Width() &&
        Image->Params.Height <= box.Height() && ImageForSize.Width > 0 &&
        ImageForSize.Height > 0 && Image->Params.Width >= ImageForSize.Width &&
        Image->Params.Height >= ImageForSize.Height)
        return false;
    const TSize wanted{box.Width(), box.Height()};
    const UnicodeString key = GetKey();
    if (OnImageWanted)
        OnImageWanted(this, key, wanted);
    if (OnImageWanted2)
        OnImageWanted2(this, key, wanted);
    return true;
}

void TFrameSlideItem::SetImage(TImage* image)
{
    Image = image ? TRef<TImage>::Share(image) : TRef<TImage>();
    DrawParams.Cached.Reset();
    // Dropped even when the fitted size stays the same, since the new image may differ in having
    // alpha, and then gets no shadow.
    Shadow = TShadowHolder{};
    LayoutSlideItem();
    Invalidate();
}

bool TFrameSlideItem::SetImageIfFits(TImage* image, TSize madeForSize, TSize wantedSize,
                                     bool force)
{
    const TRect box = GetImageRect();
    // Refuses an answer to an outdated request: an image made for 100 x 80 is turned away once the
    // box is 160 x 120, while one made for a larger box is taken. After a refusal the tile is
    // unchanged.
    if (!force && (madeForSize.Width < box.Width() || madeForSize.Height < box.Height()))
        return false;
    ImageForSize = wantedSize;
    SetImage(image);
    return true;
}

// Filling one side of the box is enough: 160 x 107 is up to date in 160 x 120. An image smaller on
// both sides counts only if it has exactly the size in ImageForSize, as 64 x 48 for 64 x 48.
bool TFrameSlideItem::IsImageUpToDate()
{
    if (!Image || (ImageForSize.Width == 0 && ImageForSize.Height == 0))
        return false;
    const TRect box = GetImageRect();
    const int32_t iw = Image->Params.Width, ih = Image->Params.Height;
    if (iw == box.Width() || ih == box.Height())
        return true;
    if (iw < box.Width() && ih < box.Height() && ImageForSize.Width < box.Width() &&
        ImageForSize.Height < box.Height())
        return iw == ImageForSize.Width && ih == ImageForSize.Height;
    return false;
}

void TFrameSlideItem::SetCaption(const UnicodeString& text)
{
    if (text == Caption)
        return;
    Caption = text;
    DropCaptionControl();
    Invalidate();
    LayoutSlideItem();
}

void TFrameSlideItem::SetFont(const TFontParams& font)
{
    if (Theme)
        Theme->SetFont(font);
    DropCaptionControl();
    Invalidate();
    LayoutSlideItem();
}

void TFrameSlideItem::SetKey(const UnicodeString& key)
{
    Key = key;
    // The old picture stays on show, but RequestImage and IsImageUpToDate no longer accept it.
    ImageForSize = {0, 0};
}

UnicodeString TFrameSlideItem::GetKey()
{
    return Key;
}

void TFrameSlideItem::CopyFrom(TFrameSlideItem* source)
{
    if (!source)
        return;
    SetName(source->GetName());
    SetCaption(source->Caption);
    if (source->Theme) {
        TFontParams f;
        source->Theme->GetThemeFont(f);
        SetFont(f);
    }
    SetKey(source->GetKey());
    SetImage(source->Image.Get());
    SetSize(source->Width(), source->Height());
    // Copied after SetSize, so that the resize of a fresh tile does not call the source's
    // handlers; Clone asks explicitly afterwards.
    OnImageWanted = source->OnImageWanted;
    OnImageWanted2 = source->OnImageWanted2;
    if (Theme && source->Theme)
        std::copy(std::begin(source->Theme->Ratios), std::end(source->Theme->Ratios),
                  std::begin(Theme->Ratios));
}

TFrameSlideItem* TFrameSlideItem::Clone(TFrameControl* parent)
{
    auto* copy = HandToParent(
        new TFrameSlideItem(parent->CreateChildFrame(), Owner, ThemeFactory), u"");
    copy->CopyFrom(this);
    copy->RequestImage(true);
    return copy;
}

void TFrameSlideItem::Paint(TDrawSurfaceEx* surface)
{
    if (!IsVisibleInOwner()) {
        surface->FillRect({0, 0, Width(), Height()}, kHiddenTileColor);
        return;
    }
    const TRect box = GetImageRect();
    const TSize fitted = FitAspect(ImageSizeOrPlaceholder(), {box.Width(), box.Height()});
    const bool caption = Theme && Theme->ShowCaption;
    const int32_t x = (box.Width() - fitted.Width) / 2;
    const int32_t y = caption ? box.Height() - fitted.Height : (box.Height() - fitted.Height) / 2;
    const TRect whole{0, 0, Width(), Height()};
    if (Shadow.Image && (caption || Image))
        surface->DrawImageAt(Shadow.Image.Get(), whole, box.Left + x + Shadow.Offset.X,
                             box.Top + y + Shadow.Offset.Y);
    if (Image) {
        const int32_t iw = Image->Params.Width, ih = Image->Params.Height;
        // An image that matches the box on one side is drawn pixel for pixel. One that matches on
        // neither is scaled to fit, so in 160 x 120 a 320 x 240 image is drawn at 0.5 and a 64 x
        // 48 one at 2.5.
        if (iw != box.Width() && ih != box.Height() && iw > 0 && ih > 0) {
            const double s = std::min(double(box.Height()) / ih, double(box.Width()) / iw);
            const double dw = iw * s, dh = ih * s;
            DrawParams.Position = {float(box.Left + (box.Width() - dw) / 2),
                                   float(caption ? box.Bottom - dh
                                                 : box.Top + (box.Height() - dh) / 2)};
            InitDrawTransform(DrawParams, {float(s), 0}, {0, float(s)});
            surface->DrawImage(Image.Get(), whole, DrawParams);
        } else {
            surface->DrawImageAt(Image.Get(), whole, box.Left + (box.Width() - iw) / 2,
                                 caption ? box.Bottom - ih : box.Top + (box.Height() - ih) / 2);
        }
        return;
    }
    TControlStyles* st = GetStyles();
    surface->FillRect({box.Left + x, box.Bottom - fitted.Height, box.Left + x + fitted.Width,
                       box.Bottom},
                      st ? st->DkShadow3D : 0xFF404040u);
}

int32_t TFrameSlideItem::HitTest(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return 0;
    // Without an image the whole tile is a hit. With one, only the drawn picture and what the
    // caption control accepts are, and the margins return 0.
    if (!Image)
        return 1;
    const TRect d = GetDrawnImageRect();
    if (x >= d.Left && x < d.Right && y >= d.Top && y < d.Bottom)
        return 1;
    if (CaptionControl) {
        const TRect cr = GetCaptionRect();
        if (y >= cr.Top && y < cr.Bottom) {
            const TPoint p = CaptionControl->GetPosition();
            return CaptionControl->HitTest(x - p.X, y - p.Y);
        }
    }
    return 0;
}

}  // namespace kov
