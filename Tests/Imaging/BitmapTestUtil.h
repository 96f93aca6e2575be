// Helpers of the bitmap tests.
#pragma once
#include "qxBitmap.h"
#include "qxColors.h"
#include <cstdint>
#include <vector>

namespace kov::test {

// One pixel of a bitmap as a 32-bit colour, read through the bitmap's own conversion.
inline uint32_t Pixel32(const TBitmap& b, int32_t x, int32_t y)
{
    std::vector<TFColorA> px(1);
    b.GetPixels32(px, 0, x, y, 1);
    return ColorAToColor32(px[0]);
}

}  // namespace kov::test
