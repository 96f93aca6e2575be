// SysBilinearUtils - bilinear stretching of 8-, 24- and 32-bit bitmaps in 8-bit fixed point.
//
// Resamples one bitmap into another of any size with separable bilinear filtering, corner to
// corner (the first and last pixels of a row map onto each other). It works on a plain
// description of a bitmap (TBitmapParams), so any bitmap class or a rectangle inside one can
// take part. Pure functions over the caller's pixels; any thread, one call per destination.
#pragma once
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TBitmap;
class TDirectBitmap;
class TSysBitmap;

// A bitmap as the stretch sees it; never owns pixels. Rows: one start address per row, top
// row first. Bytes per pixel = (BitsPerPixel - 1) div 8 + 1.
struct TBitmapParams {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 0;
    std::vector<uint8_t*> Rows;
};

void GetBitmapParams(TBitmapParams& params, const TSysBitmap* bitmap);
// The rectangle is cut to the bitmap; nothing left gives width and height 0.
void GetBitmapParamsRect(TBitmapParams& params, const TSysBitmap* bitmap, const TRect& rect);
void GetDirectBitmapParams(TBitmapParams& params, const TDirectBitmap* bitmap);
void GetDirectBitmapParamsRect(TBitmapParams& params, const TDirectBitmap* bitmap,
                               const TRect& rect);
// Row-pointer and direct bitmaps; false for any other class.
bool GetBitmapParamsOf(TBitmapParams& params, const TBitmap* bitmap);
// An intermediate image: width x height x bytes per pixel bytes in buffer (negative sizes
// count as 0, bits per pixel at most 0 as 1); the buffer must outlive the params.
void AllocBitmapParams(TBitmapParams& params, int32_t width, int32_t height,
                       int32_t bitsPerPixel, std::vector<uint8_t>& buffer);

// dest := the bilinear resample of the whole source. True when both have the same pixel
// format of 8, 24 or 32 bits and are row-pointer or direct bitmaps; false (nothing drawn)
// otherwise.
bool StretchBitmapBilinear(TBitmap* dest, const TBitmap* source);
// The resample for one pixel size; both sides' bits per pixel must be in its range (1-8,
// 17-24, 25-32; assertion). A side of width or height below 1 does nothing.
void StretchBilinear8(const TBitmapParams& dest, const TBitmapParams& source);
void StretchBilinear24(const TBitmapParams& dest, const TBitmapParams& source);
void StretchBilinear32(const TBitmapParams& dest, const TBitmapParams& source);

}  // namespace kov
