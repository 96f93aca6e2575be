// SysBitmapUtils - whole-bitmap operations: halving, rotation, alpha edits, grey, blending,
// nearest-neighbour stretching and tiling.
//
// All work row by row on row-pointer bitmaps. The halvings (the 3 x 3 tent filter that makes
// every derived mip level), the rotations, SetAlphaRect, StretchNearest32 and
// BrightnessToAlpha call the progress handler of the bitmap they read before each row and stop
// when it answers false. The operations lock nothing: two threads may work on different
// bitmaps freely. Pixel-size requirements are the caller's duty (assertion failures).
#pragma once
#include "SysDefs.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TBitmap;
class TSysBitmap;

// dest := source halved: each pixel is the 3 x 3 tent filter (1 2 1 / 2 4 2 / 1 2 1, sum div
// 16 per byte) centred on source pixel (2x, 2y), with coordinates outside the source clamped to
// its edge. dest's size is the caller's choice (a mip level takes ((w + 1) div 2, (h + 1) div 2)).
// Both bitmaps must have 3 (24) or 4 (32) bytes per pixel.
void HalveBitmap24(const TSysBitmap* source, TSysBitmap* dest);
void HalveBitmap32(const TSysBitmap* source, TSysBitmap* dest);

// dest (source.Height x source.Width) := source turned 90 degrees clockwise / counter-clockwise.
void Rotate90CW24(const TSysBitmap* source, TSysBitmap* dest);
void Rotate90CW32(const TSysBitmap* source, TSysBitmap* dest);
void Rotate90CCW24(const TSysBitmap* source, TSysBitmap* dest);
void Rotate90CCW32(const TSysBitmap* source, TSysBitmap* dest);
// Turns the bitmap 180 degrees in place.
void Rotate180In24(TSysBitmap* bitmap);
void Rotate180In32(TSysBitmap* bitmap);

// Sets the alpha (fourth byte) of every 4-byte pixel of r inside the bitmap.
void SetAlphaRect(TSysBitmap* bitmap, const TRect& r, uint8_t alpha);
// False for null; true for a format without alpha; else whether every alpha is full.
bool IsOpaque(const TSysBitmap* bitmap);
// A8R8G8B8 only: alpha := the brightest channel; grey becomes white, colours near grey move
// toward white, saturated colours keep their colour.
void BrightnessToAlpha(TSysBitmap* bitmap);
// 4-byte pixels only (others, and null, are left alone): blue, green, red := their average;
// the dimmed form also quarters the alpha.
void Greyscale32(TSysBitmap* bitmap);
void GreyscaleDimmed32(TSysBitmap* bitmap);

// Blends the straight-alpha 32-bit source over the 24-bit dest: d + (a x (s - d)) div 256 per
// channel. False when the clipped area is empty.
bool BlendBitmap32Onto24(TSysBitmap* dest, const TSysBitmap* source, const TRect& destRect,
                         TPoint sourcePos);
// Composites the straight-alpha source rectangle (sx, sy, w, h) over dest at (x, y); false when
// the clipped area is empty.
bool BlendBitmap32Over(TSysBitmap* dest, int32_t x, int32_t y, int32_t w, int32_t h,
                       const TSysBitmap* source, int32_t sx, int32_t sy);
// Composites count straight-alpha source pixels over dest pixels.
void BlendRow32Over(TFColorA* dest, const TFColorA* source, int32_t count);

// Nearest-neighbour scaling of the whole 4-byte source onto the whole 4-byte dest.
void StretchNearest32(const TSysBitmap* source, TSysBitmap* dest);

// Tiles sourceRect of source over destRect of dest (both 4-byte pixels), the grid shifted by
// offset (folded into one tile).
void DrawTiled(TSysBitmap* dest, const TBitmap* source, const TRect& destRect,
               const TRect& sourceRect, TPoint offset);
// The tiling of destRect (grid anchored at its top-left), drawn only inside clipRect.
void DrawTiledClipped(TSysBitmap* dest, const TBitmap* source, const TRect& destRect,
                      const TRect& sourceRect, const TRect& clipRect);

// Module end: frees the alpha-over table.
void FinishBitmapUtilsModule();

}  // namespace kov
