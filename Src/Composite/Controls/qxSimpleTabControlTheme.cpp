// qxSimpleTabControlTheme - the simple 3D tab theme.
#include "qxSimpleTabControlTheme.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxRasterizerUtils.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include <algorithm>

namespace kov {

namespace {

// Supplies the measurements of a classic tab control and renders its page background, arrows and
// tabs as images. BuildStateName turns state flags into letters, and the arrow and tab renderers
// look for one of those letters to choose the pressed or active look. Each renderer also reports
// an offset for its image and returns an empty reference for a size without area. Colours and the
// font are read from Styles at each call, and the module's start-up and finish functions set and
// clear the theme class.
constexpr int32_t kTabHeightWithoutFrame = 22;
// Images larger than this on a side are not tab strips any window shows.
constexpr int32_t kMaxTabImageSide = 16384;

TRef<TDirectBitmap> NewTabBitmap(int32_t w, int32_t h)
{
    // The bitmap can be smaller than asked for, so callers read its width and height back before
    // drawing to its edges.
    return New<TDirectBitmap>(std::clamp(w, 1, kMaxTabImageSide), std::clamp(h, 1, kMaxTabImageSide),
                              A8R8G8B8);
}

TRef<TImage> Wrap(TDirectBitmap* b)
{
    return CreateImageFromBitmap(b, true, u"");
}

bool Pressed(const UnicodeString& state)
{
    // The letter s is the one BuildStateName adds for an active tab, so no other state may use it.
    return state.find(u's') != UnicodeString::npos;
}

}  // namespace

void TSimpleTabControlTheme::GetFont(TFontParams& font)
{
    font = Styles->DefFont;
}

int32_t TSimpleTabControlTheme::GetTabHeight(TDrawFrame* frame)
{
    if (!frame || !frame->Device())
        return kTabHeightWithoutFrame;
    TRef<TTextElement> e = frame->CreateTextElement(u"Wg", 1, 2, Styles->DefFont, 0);
    if (!e)
        return kTabHeightWithoutFrame;
    // A font line of 15 gives a tab of 19. The sample text has a capital and a descender.
    return e->GetMetrics().Height + 4;
}

int32_t TSimpleTabControlTheme::GetTabContentRect(TRect& r, TSize s)
{
    // The 7 pixels on each side match the 14 that GetTabWidth adds: a caption of 50 makes a tab of
    // 64 and gets 7..57 here.
    r = {7, 2, s.Width - 7, s.Height};
    return 2;
}

void TSimpleTabControlTheme::GetCaptionOffset(uint8_t flags, int32_t& dx, int32_t& dy)
{
    dx = 0;
    // The active caption rises by the same 2 pixels as the image RenderTab makes for an active
    // tab.
    dy = (flags & tsActive) ? -2 : 0;
}

void TSimpleTabControlTheme::GetPageRect(TRect& r, TSize s, int32_t position)
{
    r = {0, 0, s.Width, s.Height};
    if (position == 1)
        r.Bottom = s.Height - kTabHeightWithoutFrame;
    else
        r.Top = kTabHeightWithoutFrame;
    // For 200 x 100 this gives {6, 26, 194, 94} with position 0 and {6, 4, 194, 72} with position
    // 1.
    r.Top += 4;
    r.Left += 6;
    r.Right -= 6;
    r.Bottom -= 6;
}

void TSimpleTabControlTheme::GetArrowRect(TRect& r, TDrawFrame* frame, TSize s, int32_t index,
                                          int32_t position)
{
    TRect strip;
    GetStripRect(strip, frame, s, false, position);
    // The strip is requested without room for arrows so that its right edge is the full width. A
    // tab height of 20 gives a strip of 22 and squares of 20; in a width of 200, index 0 takes
    // 180..200 and index 1 takes 160..180.
    const int32_t d = strip.Height() - 2;
    if (index == 0)
        r = {s.Width - d, strip.Top, s.Width, strip.Top + d};
    else
        r = {s.Width - 2 * d, strip.Top, s.Width - d, strip.Top + d};
}

int32_t TSimpleTabControlTheme::GetStripRect(TRect& r, TDrawFrame* frame, TSize s, bool arrows,
                                             int32_t position)
{
    const int32_t h = GetTabHeight(frame) + 2;
    r = position == 1 ? TRect{0, s.Height - h, s.Width, s.Height} : TRect{0, 0, s.Width, h};
    // Must reserve exactly the two squares GetArrowRect places: with a tab height of 20, 40
    // pixels. The same amount is returned even when arrows is false.
    if (arrows)
        r.Right -= 2 * (h - 2);
    return 2 * (h - 2);
}

UnicodeString TSimpleTabControlTheme::BuildStateName(uint8_t flags, int32_t position)
{
    // The letters are added in a fixed order, so equal flags give equal names: an active, hot tab
    // at position 1 is "bsh".
    UnicodeString s;
    if (position == 1)
        s += u'b';
    if (flags & tsActive)
        s += u's';
    if (flags & tsHot)
        s += u'h';
    return s;
}

TRef<TImage> TSimpleTabControlTheme::RenderBackground(const UnicodeString&, int32_t stripHeight,
                                                      TSize size, TPoint& offset)
{
    offset = {0, 0};
    if (size.Width <= 0 || size.Height <= 0)
        return {};
    auto b = NewTabBitmap(size.Width, size.Height);
    TRect r{0, stripHeight, size.Width, size.Height};
    const TRect all{0, 0, b->Width(), b->Height()};
    DrawFrameRect(b.Get(), r, Styles->HiLight3D, Styles->DefFrameColor, all);
    // Each one-pixel frame moves the rectangle in by one. From {0, 22, 200, 100} the second frame
    // is {1, 23, 199, 99} and the fill {2, 24, 198, 98}; a small page may have nothing left to
    // fill.
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    DrawFrameRect(b.Get(), r, Styles->Light3D, Styles->Shadow3D, all);
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    if (!r.IsEmpty())
        b->FillRect(r, Styles->DefFone);
    return Wrap(b.Get());
}

TRef<TImage> TSimpleTabControlTheme::RenderArrow(const UnicodeString& state, int32_t index,
                                                 TSize size, TPoint& offset)
{
    offset = {0, 0};
    if (size.Width <= 0 || size.Height <= 0)
        return {};
    auto b = NewTabBitmap(size.Width, size.Height);
    const bool pressed = Pressed(state);
    const TColor32 face = Styles->DefFone;
    // Pressing swaps the light and dark edges, which makes the button look sunken; the triangle
    // then moves one pixel right and down with it.
    if (pressed)
        DrawBevelFrame(b.Get(), Styles->Shadow3D, Styles->DkShadow3D, Styles->HiLight3D, face, face);
    else
        DrawBevelFrame(b.Get(), face, Styles->HiLight3D, Styles->DkShadow3D, Styles->Shadow3D, face);
    const int32_t w = b->Width();
    const int32_t h = b->Height() / 2;
    // A 20 x 20 button puts the triangle at x 8, y 5 with size 10; index 1 starts at x 7.
    int32_t x = w / 2 - w / 8, y = w / 4;
    if (pressed) {
        ++x;
        ++y;
    }
    if (index == 1)
        --x;
    DrawArrowTriangle(b.Get(), x, y, h, 0xFF000000, index == 0);
    return Wrap(b.Get());
}

TRef<TImage> TSimpleTabControlTheme::RenderTab(const UnicodeString& state, uint8_t edgeMode,
                                               uint8_t cutEdges, TSize size, TPoint& offset)
{
    if (size.Width <= 0 || size.Height <= 0)
        return {};
    const bool active = Pressed(state);
    int32_t bw = size.Width, bh = size.Height, t = 0, bottom = size.Height;
    offset = {0, 0};
    // The active tab is drawn larger so that it overlaps its surroundings: 64 x 20 becomes 68 x 24
    // at offset (-2, -2). A first tab at the edge keeps its width and its left position.
    if (active) {
        bh += 4;
        if (edgeMode != teFirstAtEdge)
            bw += 4;
        offset = {edgeMode == teFirstAtEdge ? 0 : -2, -2};
        bottom = bh - 2;
    }
    auto b = NewTabBitmap(bw, bh);
    bw = b->Width();
    bh = b->Height();
    int32_t x = 0, w = bw;
    // A cut side gets no border and the face runs to the bitmap's edge. Otherwise two columns go
    // to the border, whose single pixel in the second row rounds the corner.
    if (!(cutEdges & tcLeft)) {
        b->FillRect({0, t + 2, 1, bottom + 1}, Styles->HiLight3D);
        b->FillRect({1, t + 1, 2, t + 2}, Styles->HiLight3D);
        b->FillRect({1, t + 2, 2, bottom + 1}, Styles->DefFone);
        x = 2;
        w -= 2;
    }
    if (!(cutEdges & tcRight)) {
        b->FillRect({bw - 1, t + 2, bw, bottom + 1}, Styles->DefFrameColor);
        b->FillRect({bw - 2, t + 1, bw - 1, t + 2}, Styles->DefFrameColor);
        b->FillRect({bw - 2, t + 2, bw - 1, bottom + 1}, Styles->DkShadow3D);
        w -= 2;
    }
    b->FillRect({x, t, x + w, t + 1}, Styles->HiLight3D);
    b->FillRect({x, t + 1, x + w, bh + 2}, Styles->DefFone);
    return Wrap(b.Get());
}

void InitSimpleTabControlThemeModule()
{
    // TabThemeClass is one shared variable, so the last assignment decides the theme.
    TabThemeClass = ThemeClassOf<TSimpleTabControlTheme>();
}

void FinishSimpleTabControlThemeModule()
{
    TabThemeClass = {};
}

}  // namespace kov
