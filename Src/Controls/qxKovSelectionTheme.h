// qxKovSelectionTheme - the themed look of list items: selection frames painted from two small
// pictures stretched as nine-patches and tinted with the style colours, and the soft drop
// shadow drawn around slide thumbnails, pre-rendered once per size.
//
// The frame pictures (7 x 256, 3-pixel margins) are drawn by this module; of the six state
// records, each is re-tinted only when the tint it is drawn with changes, and one program-wide
// frame image serves the last (tint, size, state) asked for.
//
// The shadow is a nine-patch picture (139 x 125, 30-pixel margins) drawn by this module,
// stretched to each thumbnail size asked for and kept in a program-wide image cache under the
// name "<width>,<height>", so thumbnails of one size share one store. UI thread only; the
// program-wide pictures go at the module's finish.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxVirtualSelection.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TImage;
class TImageCache;

// A selection frame drawn from the themed pictures: state 1 for the focused item plus 2 when
// selected, tinted with a blend of the selection colour while the list has the focus, else
// with the 3D shadow colour. Never takes the mouse.
class TKovSelection : public TVirtualSelection {
public:
    explicit TKovSelection(TDrawFrame* frame);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    // The state (0-3) and tint a paint uses now.
    int32_t FrameState() const;
    TColor32 FrameTint();

    TRef<TImage> Image;  // the frame image of the last paint
};

// A themed frame in frame's control at position with size; the parent owns it. Each item of
// the list views has one.
TVirtualSelection* CreateKovSelection(TDrawFrame* frame, TPoint position, TSize size);

// Room left free around a frame picture inside its control (left, top, right, bottom).
extern TRect SelectionFrameMargins;

// The program-wide frame image of state (0-5) for tint at w x h, named
// "<tint>,<w>,<h>,<state>"; empty below 1 x 1 and for the empty state 5.
TRef<TImage> KovFrameImage(int32_t state, TColor32 tint, int32_t w, int32_t h);
// How often a state record has been re-tinted (they are tinted only when the tint changes).
int32_t KovFrameRetintCount();

// A caller's shadow: the image and where it is drawn (the item's rectangle less the margins).
struct TShadowHolder {
    TRef<TImage> Image;
    TPoint Offset;
};

// Room around a thumbnail that its shadow covers (left, top, right, bottom).
extern TRect ThumbnailShadowMargins;

// The shadow of w x h pixels (the shared cached image), or empty below 1 x 1.
TRef<TImage> ShadowImage(int32_t w, int32_t h);
// Fits holder to rect grown by margins; true when its image or offset changed. Negative sizes
// in both directions drop the image.
bool GetShadowWithMargins(TShadowHolder& holder, const TRect& rect, const TRect& margins);
bool GetThumbnailShadow(TShadowHolder& holder, const TRect& rect);
// The program-wide cache of the shadows (made on first use).
TImageCache* ShadowCache();

// Frees the frame and shadow images at the program's end.
void FinishKovSelectionThemeModule();

}  // namespace kov
