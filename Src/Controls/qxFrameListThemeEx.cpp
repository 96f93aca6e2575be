// qxFrameListThemeEx - the gradient list theme.
#include "qxFrameListThemeEx.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxControlStyles.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxRasterizerUtils.h"

namespace kov {

namespace {

// Gradient width: tiled across the item.
constexpr int32_t kGradientWidth = 64;

}  // namespace

void TMyListTheme::Dispose()
{
    for (TRef<TImage>& g : FGradients)
        g.Reset();
    TListTheme::Dispose();
}

// For an enabled item the font is left exactly as passed in, so the caller must have filled it
// beforehand.
void TMyListTheme::GetItemFont(bool, bool enabled, uint8_t, TFontParams& font)
{
    if (!enabled && Styles)
        font.Colors.Color = Color32ToColor3(Styles->Shadow3D);
}

TColor32 TMyListTheme::HighlightColor(uint8_t red, uint8_t green, uint8_t blue, bool current,
                                      bool focused) const
{
    // Alpha is 255 for the current item and 128 for others, halved to 127 and 64 in an unfocused
    // list. There the colour also turns grey: 125, 162, 206 becomes 164 in each channel.
    uint32_t alpha = current ? 255 : 128;
    uint32_t r = red, g = green, b = blue;
    if (!focused) {
        r = g = b = (uint32_t(red) + green + blue) / 3;
        alpha /= 2;
    }
    const TColor32 c = (alpha << 24) | (r << 16) | (g << 8) | b;
    return Styles && Styles->Store ? RampRemapColor(c, Styles->Store->Ramp) : c;
}

TImage* TMyListTheme::GradientImage(bool current, bool focused) const
{
    // The two flags form an index from 0 to 3, the same way as in EnsureGradient; the two must
    // stay in step.
    return FGradients[(current ? 2 : 0) + (focused ? 1 : 0)].Get();
}

TImage* TMyListTheme::EnsureGradient(bool current, bool focused, int32_t height)
{
    TRef<TImage>& slot = FGradients[(current ? 2 : 0) + (focused ? 1 : 0)];
    // Only the height is compared, as the flags already chose the slot. Items of differing heights
    // painted in turn under the same flags remake the image each time.
    if (slot && slot->Params.Height == height)
        return slot.Get();
    auto b = New<TDirectBitmap>(kGradientWidth, height, A8R8G8B8);
    const TColor32 top = HighlightColor(220, 235, 252, current, focused);
    const TColor32 mid = HighlightColor(209, 229, 252, current, focused);
    const TColor32 bottom = HighlightColor(194, 220, 252, current, focused);
    const TRect all{0, 0, kGradientWidth, height};
    FillVertGradient(b.Get(), {0, 0, kGradientWidth, height / 2}, all, top, mid);
    // Both halves share the middle colour, so they join without a step. An odd height gives the
    // lower half the extra row: 21 splits into 10 and 11.
    FillVertGradient(b.Get(), {0, height / 2, kGradientWidth, height}, all, mid, bottom);
    slot = CreateImageFromBitmap(b.Get(), true, u"");
    return slot.Get();
}

void TMyListTheme::PaintItem(bool active, bool enabled, uint8_t state, uint8_t above,
                             uint8_t below, TDrawSurfaceEx* surface, const TRect& r)
{
    const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
    // Disabled items get no bar or outline here, unlike in the plain theme, which fills their
    // background.
    if (!surface || w <= 0 || h <= 0 || !enabled)
        return;
    const bool current = (state & lsFocused) != 0, selected = (state & lsSelected) != 0;
    // The bar and the horizontal lines leave out one column on each side, which the side lines
    // take: an item 100 wide has 98 between them.
    const int32_t d = w - 2;
    if (selected) {
        TImage* bar = EnsureGradient(current, active, h);
        surface->TileImage({r.Left + 1, r.Top, r.Left + 1 + d, r.Top + h}, bar,
                           {r.Left + 1, r.Top});
    }
    // A current item that is not selected goes on to get the outline without the bar.
    if (!current && !selected)
        return;
    const TColor32 dark = HighlightColor(125, 162, 206, current, active);
    const TColor32 light = HighlightColor(175, 199, 227, current, active);
    int32_t sideTop = r.Top, sideBottom = r.Bottom;
    // Neighbours share one line at their boundary. The current item draws both its own lines, so
    // an item under it leaves out its top one.
    if (!(above & lsFocused) || current) {
        surface->FillRect({r.Left + 1, r.Top, r.Left + 1 + d, r.Top + 1}, dark);
        surface->FillRect({r.Left + 1, r.Top + 1, r.Left + 2, r.Top + 2}, light);
        surface->FillRect({r.Right - 2, r.Top + 1, r.Right - 1, r.Top + 2}, light);
        ++sideTop;
    }
    // Any state below means the next item draws the dividing line as its top, so this item skips
    // its bottom. A state of 0 stands for a plain item or none at all, and the outline closes
    // here.
    if (below == 0 || current) {
        surface->FillRect({r.Left + 1, r.Bottom - 1, r.Left + 1 + d, r.Bottom}, dark);
        surface->FillRect({r.Left + 1, r.Bottom - 2, r.Left + 2, r.Bottom - 1}, light);
        surface->FillRect({r.Right - 2, r.Bottom - 2, r.Right - 1, r.Bottom - 1}, light);
        --sideBottom;
    }
    // Where a horizontal line was drawn, the sides stop one row short of it. The corner pixels
    // stay unpainted, which with the light pixels inside them makes the corners look rounded.
    surface->FillRect({r.Left, sideTop, r.Left + 1, sideBottom}, dark);
    surface->FillRect({r.Right - 1, sideTop, r.Right, sideBottom}, dark);
}

TRef<TListTheme> CreateListTheme(TControlStyles* styles)
{
    // Without a style set this still makes the gradient theme, whose methods check Styles before
    // using it.
    if (styles && styles->IsDark())
        return CreatePlainListTheme(styles);
    return New<TMyListTheme>(styles);
}

}  // namespace kov
