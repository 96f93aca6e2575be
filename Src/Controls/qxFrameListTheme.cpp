// qxFrameListTheme - the drawing theme of frame lists.
#include "qxFrameListTheme.h"
#include "qxFrameListThemeEx.h"
#include "qxControlStyles.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxTextServices.h"
#include <utility>

namespace kov {

namespace {

// A quarter of the way from the background toward the text, channel by channel.
TFColor ListFrameColor(const TFColor& back, const TFColor& text)
{
    // The difference is taken in signed arithmetic, as the text may be darker than the background:
    // from 200 toward 40 gives 200 + 64 * -160 / 256 = 160.
    auto ch = [](uint8_t b, uint8_t t) {
        return uint8_t(b + 64 * (int32_t(t) - int32_t(b)) / 256);
    };
    return {ch(back.b, text.b), ch(back.g, text.g), ch(back.r, text.r)};
}

}  // namespace

TRef<TListTheme> CreatePlainListTheme(TControlStyles* styles)
{
    return New<TListTheme>(styles);
}

TListTheme::TListTheme(TControlStyles* styles)
    : Styles(styles), StylesSerial(styles ? styles->Serial : 0)
{
    // Without a style set the border colour stays 0, fully transparent.
    if (styles)
        BorderColor = Color3ToColor32(styles->TxtFont.Colors.Color, 255);
}

// Fills the font even where it returns false for a plain item, which GetItemFont relies on. Only a
// missing style set leaves the font untouched.
bool TListTheme::GetItemColors(bool active, bool enabled, uint8_t state, TFontParams& font,
                               TColor32& background, TColor32& frame)
{
    if (!Styles)
        return false;
    font = Styles->TxtFont;
    if (!enabled) {
        font.Colors.Color = Color32ToColor3(Styles->Light3D);
        // Equal colours tell PaintItem to fill the background and draw no frame.
        background = frame = Color3ToColor32(font.Colors.Color2, 255);
        return true;
    }
    if ((state & (lsFocused | lsSelected)) == 0)
        return false;
    // An active list uses the selection font; an inactive one keeps the text colour and only
    // shades the background toward Shadow3D.
    if (active)
        font = Styles->SelFont;
    else
        font.Colors.Color2 = AverageColor3(font.Colors.Color2, Color32ToColor3(Styles->Shadow3D));
    // Runs after the active choice, so a selected item without the focus gets a paler version of
    // either background, halfway back to the normal one.
    if ((state & lsSelected) && !(state & lsFocused))
        font.Colors.Color2 = AverageColor3(font.Colors.Color2, Styles->TxtFont.Colors.Color2);
    background = Color3ToColor32(font.Colors.Color2, 255);
    frame = Color3ToColor32(ListFrameColor(font.Colors.Color2, font.Colors.Color), 255);
    return true;
}

void TListTheme::GetItemFont(bool active, bool enabled, uint8_t state, TFontParams& font)
{
    TColor32 back = 0, frame = 0;
    GetItemColors(active, enabled, state, font, back, frame);
}

void TListTheme::PaintItem(bool active, bool enabled, uint8_t state, uint8_t above, uint8_t,
                           TDrawSurfaceEx* surface, const TRect& r)
{
    TFontParams font;
    TColor32 back = 0, frame = 0;
    if (!surface || !GetItemColors(active, enabled, state, font, back, frame))
        return;
    surface->FillRect(r, back);
    if (frame == back)
        return;
    // A run of selected items shows one frame: an item under a selected one draws no top line.
    const int32_t l = r.Left, t = r.Top, rr = r.Right, b = r.Bottom;
    // Under a highlighted item the sides start at the very top, meeting that item's bottom line,
    // which serves as the divider. Otherwise they start one row lower, beneath the item's own top
    // line.
    const int32_t sideTop = (above & (lsFocused | lsSelected)) ? t : t + 1;
    if (sideTop == t + 1)
        surface->FillRect({l, t, rr, t + 1}, frame);
    surface->FillRect({l, sideTop, l + 1, b - 1}, frame);
    surface->FillRect({rr - 1, sideTop, rr, b - 1}, frame);
    surface->FillRect({l, b - 1, rr, b}, frame);
}

int32_t TListTheme::GetItemHeight(TDrawFrame* frame)
{
    if (!frame || !Styles)
        return 0;
    TFontMetrics m;
    frame->GetFontMetrics(m, Styles->TxtFont);
    // With a line height of 15 and the default paddings the result is 3 + 3 + 15 = 21.
    return PaddingTop + PaddingBottom + m.Height;
}

TListTheme* ListThemeOf(TControlStyles* styles)
{
    if (!styles)
        return nullptr;
    TListThemeFactory factory = ControlsSeam().Get().ListThemeFactory;
    if (!factory)
        factory = &CreateListTheme;
    // The style item belongs to the store, which several style sets (one per screen scale) may
    // share: each style set finds its own theme there.
    TStyleItem* item = styles->FindStyle(u"list");
    // The address alone does not identify a style set, since a later one may reuse it; the serial
    // tells them apart. The factory must match too, so changing it in the seam leads to a new
    // theme while the old one stays in the list.
    for (const TRef<TRefObject>& o : item->GetObjects())
        if (auto* t = dynamic_cast<TListTheme*>(o.Get());
            t && t->Styles == styles && t->StylesSerial == styles->Serial &&
            t->MadeBy == reinterpret_cast<void*>(factory))
            return t;
    TRef<TListTheme> theme = factory(styles);
    if (!theme)
        theme = CreatePlainListTheme(styles);
    // Set for the plain fallback as well, so the next lookup finds it instead of asking the
    // factory again.
    theme->MadeBy = reinterpret_cast<void*>(factory);
    // Taken before the move, which empties the local reference. The stored reference keeps the
    // object alive for the borrowed pointer returned.
    TListTheme* raw = theme.Get();
    item->GetObjects().push_back(std::move(theme));
    return raw;
}

}  // namespace kov
