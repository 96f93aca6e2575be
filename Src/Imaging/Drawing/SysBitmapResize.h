// SysBitmapResize - a bilinear resize that blends a straight-alpha picture onto a 24-bit one.
//
// Corner to corner like the other bilinear stretches (the first and last pixels of a row map
// onto each other), in 16-bit fixed point. Pure function over the caller's bitmaps; any thread.
#pragma once
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TSysBitmap;

// One destination column (or row) of a resize: the two source columns it mixes and the share of
// the second, 0 .. 65535.
struct TResizeTap {
    int32_t First = 0;
    int32_t Second = 0;
    int32_t Fraction = 0;
};

// Draws srcRect of the A8R8G8B8 source stretched into dstRect of the R8G8B8 destination
// (formats: assertions), blending by the source's alpha: alpha 255 replaces, 0 leaves the
// destination. Only the part of dstRect inside the destination is drawn, each pixel at its own
// place in the rectangle; source pixels are read inside srcRect and the source only.
void BlendResizedOnto24(TSysBitmap* dst, const TSysBitmap* src, const TRect& dstRect,
                        const TRect& srcRect);

}  // namespace kov
