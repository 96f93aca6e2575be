// SysHalfSizeImage - an alpha-aware halving of 32-bit pictures and the colour bleeding built on
// it.
//
// Transparent pixels take no part in the averages, so the half-size picture keeps the colours
// of what is visible. Bleeding gives the invisible pixels of a picture the colours of their
// visible neighbourhood before it is stored, so later filtering does not darken its edges. Not
// a mip-level halving (that is SysBitmapUtils' tent filter). Any thread; the caller owns the
// results.
#pragma once
#include "SysObj.h"

namespace kov {

class TBitmap;
class TSysBitmap;

// A new A8R8G8B8 bitmap of max(ceil(w / 2), 4) x max(ceil(h / 2), 4): each pixel the weighted
// average of the non-transparent source pixels around its place, transparent black where none
// takes part. Successive calls sample alternately at even and odd source pixels (the first
// call in a process at odd ones). source must be A8R8G8B8 (assertion).
TRef<TSysBitmap> HalfSizeImage32(const TSysBitmap* source);

// In place: every pixel of alpha 0 takes the colour of the first visible pixel of its place in
// the half-, quarter- or eighth-size picture, keeping alpha 0. bitmap must be A8R8G8B8
// (assertion); pictures narrower or lower than 2 pixels are left alone.
void BleedTransparentColours(TSysBitmap* bitmap);
// The same on a row-pointer or direct bitmap (seen as a row-pointer bitmap); other classes are
// an assertion failure.
void BleedTransparentColoursOf(TBitmap* bitmap);

}  // namespace kov
