// qxFrameListThemeEx - the program's own list theme: current and selected items under a soft blue
// vertical gradient bar with a darker outline; disabled items in grey text.
//
// The lists' theme unless the controls seam names another factory; a dark style set gets the
// plain theme. Each theme keeps four gradient images (current
// or not, focused or not), remade when an item of another height is painted. Main thread only.
#pragma once
#include "qxFrameListTheme.h"
#include "qxImage.h"  // the cached images are held by TRef: their destructor needs the type

namespace kov {

class TMyListTheme : public TListTheme {
public:
    using TListTheme::TListTheme;
    void Dispose() override;

    // Enabled items keep the list's font; disabled ones take the Shadow3D colour.
    void GetItemFont(bool active, bool enabled, uint8_t state, TFontParams& font) override;
    void PaintItem(bool active, bool enabled, uint8_t state, uint8_t above, uint8_t below,
                   TDrawSurfaceEx* surface, const TRect& r) override;

    // The highlight colour of (red, green, blue) for an item that is current or not, in a list
    // that is focused or not, fitted into the style set's colour range.
    TColor32 HighlightColor(uint8_t red, uint8_t green, uint8_t blue, bool current,
                            bool focused) const;
    // The cached bar image of (current, focused); nil until painted.
    TImage* GradientImage(bool current, bool focused) const;

private:
    TImage* EnsureGradient(bool current, bool focused, int32_t height);
    TRef<TImage> FGradients[4];
};

// The library's own factory: the gradient theme, the plain one for a dark style set.
TRef<TListTheme> CreateListTheme(TControlStyles* styles);

}  // namespace kov
