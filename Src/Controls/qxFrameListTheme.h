// qxFrameListTheme - the drawing theme of frame lists: item paddings, item fonts and colours by
// state, and item backgrounds whose selection frames join across neighbouring selected items.
//
// One theme per style set, kept in the state list of the style set's item "list" and shared by
// every list of that style set (each list holds a reference). Made by the library's own
// factory (the gradient theme of qxFrameListThemeEx) unless the controls seam names another
// (ControlsSeam.h). Main thread only.
#pragma once
#include "ControlsSeam.h"
#include "SysObj.h"
#include "qxColors.h"
#include <cstdint>

namespace kov {

class TControlStyles;
class TDrawFrame;
class TDrawSurfaceEx;
struct TRect;

// Item state bits as handed to the theme; 0 for a position with no item.
enum : uint8_t { lsFocused = 1, lsSelected = 2 };

class TListTheme : public TRefObject {
public:
    // styles must outlive the theme (the style set keeps it).
    explicit TListTheme(TControlStyles* styles);

    // The item's font, text and background colour included.
    virtual void GetItemFont(bool active, bool enabled, uint8_t state, TFontParams& font);
    // The item's background and selection frame in r; above and below are the neighbours'
    // state bits.
    virtual void PaintItem(bool active, bool enabled, uint8_t state, uint8_t above,
                           uint8_t below, TDrawSurfaceEx* surface, const TRect& r);
    // Padding top and bottom (unscaled) plus the plain item font's line height on the frame's
    // device; 0 without a frame.
    int32_t GetItemHeight(TDrawFrame* frame);
    // The font of an item in that state; true when a background is painted, then also giving
    // its colour and the frame colour (equal to the background: no visible frame).
    bool GetItemColors(bool active, bool enabled, uint8_t state, TFontParams& font,
                       TColor32& background, TColor32& frame);

    TControlStyles* Styles = nullptr;  // not counted
    uint64_t StylesSerial = 0;         // of Styles, which a later style set may reuse
    void* MadeBy = nullptr;            // the factory that made it (set by ListThemeOf)
    int32_t PaddingLeft = 6, PaddingTop = 3, PaddingRight = 6, PaddingBottom = 3;  // at 96 ppi
    TColor32 BorderColor = 0;
};

// A plain TListTheme of the style set (a new object).
TRef<TListTheme> CreatePlainListTheme(TControlStyles* styles);

// The theme of the style set, made on first use by the controls seam's ListThemeFactory (the
// library's CreateListTheme where it names none) and kept under the style item "list"; a theme
// made by another factory than the one in use now is not taken. Nil without a style set.
// Borrowed: it lives as long as the style set's store.
TListTheme* ListThemeOf(TControlStyles* styles);

}  // namespace kov
