// SysImageUtils - thumbnails: fitting sizes, drawing an image scaled from a fitting mip level,
// and thumbnail images.
//
// The drawing picks the mip level of the image's store nearest above the wanted size and
// stretches it bilinearly, so a thumbnail of a large photo reads a small level. Any thread (the
// thumbnail workers call these on their own); the stores serialise their level requests. The
// caller owns what the functions return.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TDirectBitmap;
class TImage;

// The size of a w x h picture scaled to fit a bw x bh box, aspect kept: the box's width and
// the height scaled alike (or the other way round), rounded to nearest (ties to even) and cut
// to the box. Sizes must be positive.
TSize FitSize(int32_t w, int32_t h, int32_t bw, int32_t bh);
// True when the image is no larger than the box in both directions and equal to it in one.
bool ImageFitsBox(TSize image, TSize box);

// Draws srcRect of image (mapped onto the chosen level) stretched into dstRect of dst. With
// useMips the level is the deepest whose size is still at least twice the destination
// rectangle's in both directions. dst must have 32 (DrawScaledThumbnail) or 24
// (DrawScaledThumbnail24) bits per pixel (assertions); the image's level comes in dst's format.
// Raises the store's EImageError when the codec gives no picture.
void DrawScaledThumbnail(TDirectBitmap* dst, const TImage* image, const TRect& dstRect,
                         const TRect& srcRect, bool useMips);
void DrawScaledThumbnail24(TDirectBitmap* dst, const TImage* image, const TRect& dstRect,
                           const TRect& srcRect, bool useMips);

// A thumbnail of the image fitting the bw x bh box (at least 1 x 1): the image itself (consume)
// or a clone when it fits the box already; else a new image of the fitted size (never larger
// than the image with noEnlarge), A8R8G8B8 when the image has alpha, else R8G8B8, named name.
// Null for a null image or an empty box. consume: the caller's reference to image is handed
// over (released, or passed on as the result).
TRef<TImage> MakeThumbnailImage(TImage* image, bool consume, int32_t bw, int32_t bh,
                                bool noEnlarge, const UnicodeString& name);

}  // namespace kov
