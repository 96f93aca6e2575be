// SysBitmapAlphaUtils - straight alpha from premultiplied pixels or from two renderings.
//
// Turns premultiplied 32-bit pixels back into straight alpha, recovers an alpha channel from a
// picture rendered once over black and once over white, and supplies the row blend of the
// bilinear stretch. Work in place on the caller's bitmaps; any thread, one call per bitmap.
#pragma once
#include "qxColors.h"
#include <cstdint>

namespace kov {

class TSysBitmap;

// In place on an A8R8G8B8 (or A8r8g8b8) bitmap (assertion otherwise): alpha 0 makes the pixel
// the transparent colour, 255 leaves it, otherwise each colour byte c becomes
// c x (65280 div a) div 256, at most 255.
void UnpremultiplyBitmap32(TSysBitmap* bitmap, TColor32 transparent);
// black: the picture over black (A8R8G8B8), white: over white (R8G8B8); writes straight-alpha
// pixels into black. Alpha = the largest of black - white + 255 over the colours; at 255 or
// more the pixel is kept opaque, at 0 or less it becomes the transparent colour. The size is
// black's, or the given one, which must fit both (assertion).
void AlphaFromBlackWhite(TSysBitmap* black, const TSysBitmap* white, TColor32 transparent);
void AlphaFromBlackWhite(TSysBitmap* black, const TSysBitmap* white, TColor32 transparent,
                         int32_t width, int32_t height);
// The vertical blend of the stretch: every group of four bytes in two lanes (bytes 0 and 2,
// bytes 1 and 3), each lane upper + weight x (lower - upper) div 256 (truncating), masked; the
// remaining bytes one at a time.
void BlendRows(uint8_t* dest, const uint8_t* lower, const uint8_t* upper, int32_t count,
               int32_t weight);

}  // namespace kov
