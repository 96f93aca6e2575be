// qxKovSelectionTheme - the themed look of list items: for now the soft drop shadow drawn
// around slide thumbnails, pre-rendered once per size.
//
// The shadow is a nine-patch picture (139 x 125, 30-pixel margins) drawn by this module,
// stretched to each thumbnail size asked for and kept in a program-wide image cache under the
// name "<width>,<height>", so thumbnails of one size share one store. UI thread only; the
// program-wide pictures go at the module's finish.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TImage;
class TImageCache;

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

void FinishKovSelectionThemeModule();

}  // namespace kov
