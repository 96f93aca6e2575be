// qxBitmapRescale - rescaled copies of images, by a factor or to a size, read from the nearest
// mip level and stretched bilinearly.
//
// Not a resampler of quality: it serves icons and thumbnails drawn a little larger or smaller.
// Any thread that may read the image; the result is the caller's.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TImage;

// The image scaled by factor (each side rounded, at least 1 pixel). With replace, a factor
// within 0.0001 of 1 (or a size that does not change) answers the image itself, shared; the
// caller then drops its own reference instead of keeping two pictures. Nil for nil.
TRef<TImage> RescaleImage(TImage* image, double factor, bool replace);
// The image at width x height (each at least 1, at most kMaxRescaleSide).
TRef<TImage> RescaleImageBitmap(TImage* image, int32_t width, int32_t height, bool replace);

constexpr int32_t kMaxRescaleSide = 16384;

}  // namespace kov
