// qxFrameTrackListTheme - the painter of track items: one greyscale item shape turned into
// tinted item bodies of any height and colour, cut into a left cap, a repeated middle strip and
// a right cap, cached per selection state.
//
// Tinting and stretching happen once per (height, colour, selection state); painting an item of
// any width is then two image copies and one tiled fill over its visible part. Main thread only;
// a track owns its theme, the theme its pieces.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxNinePatchUtils.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TDrawSurface;
class TImage;

// The pieces of one item body: caps as wide as the margins and the strip between them.
class TParts : public TRefObject {
public:
    void Dispose() override;
    void Clear();  // frees the three images
    // Draws a body of width w at (x, y), only what lies inside clip.
    void Draw(TDrawSurface* surface, int32_t x, int32_t y, int32_t w, const TRect& clip) const;

    TRect Margins{};
    int32_t Height = 0;
    TColor32 Color = 0;
    TRef<TImage> Left, Middle, Right;
};

class TTrackTheme : public TRefObject {
public:
    // Loads the shape from image's bitmap with margins (left, top, right, bottom); the theme
    // takes a reference of its own to the image only while loading.
    TTrackTheme(TImage* image, const TRect& margins);
    void Dispose() override;

    // Builds or reuses parts for color at height; height <= 0 releases them. True when
    // something was built or released.
    bool PrepareParts(TRef<TParts>& parts, TColor32 color, int32_t height);
    // Draws one body (only PaintRect within VisibleRect) and returns its content rectangle:
    // itemRect inset by the margins. A colour of alpha 0 draws nothing.
    TRect DrawItem(TDrawSurface* surface, bool selected, TColor32 color, const TRect& itemRect,
                   const TRect& paintRect, const TRect& visibleRect);

    TRect Margins{};
    TNinePatch Shape;
    TRef<TParts> Parts[2];  // unselected, selected
    int32_t BuildCount = 0;  // pieces built so far (tests see the cache work)
};

// The built-in 64 x 64 item shape: black, an opaque outline with one-pixel rounded corners, a
// faint inner ring and a translucent gradient fill. The caller owns it.
TRef<TImage> CreateTrackItemShape();
// A theme over the built-in shape with 3-pixel margins; the caller owns it.
TRef<TTrackTheme> CreateDefaultTrackTheme();

}  // namespace kov
