// qxEdgeStripUtils - edge strips of rectangles and per-row pixel operations.
#include "qxEdgeStripUtils.h"
#include "qxBitmap.h"
#include <algorithm>

namespace kov {

// Cuts one-pixel edge strips out of rectangles and runs a plain row function, such as the grey
// conversion, down a bitmap; nothing is kept between calls.
TRect EdgeStripRect(const TRect& r, int32_t side)
{
    switch (side) {
    case 0: return {r.Left, r.Top, r.Right, r.Top + 1};
    case 1: return {r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1};
    case 2: return {r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1};
    case 3: return {r.Left, r.Bottom - 1, r.Right, r.Bottom};
    default: return {0, 0, 0, 0};
    }
}

void ForEachBitmapRow(TDirectBitmap& bitmap, TBitmapRowOperation operation, int32_t parameter)
{
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        operation(bitmap.Row(y), bitmap.Width(), parameter);
}

void GreyFromBrightestChannel(uint8_t* row, int32_t count, int32_t factor)
{
    for (int32_t i = 0; i < count; ++i, row += 4) {
        const int64_t m = std::max({row[0], row[1], row[2]});  // blue, green, red
        // The product is taken in 64 bits, so a large factor cannot overflow before the clamp: 200
        // with factor 128 gives 100, with factor 512 it gives 400 and ends at 255.
        const uint8_t v = uint8_t(std::clamp<int64_t>(m * factor / 256, 0, 255));
        row[0] = row[1] = row[2] = v;
    }
}

}  // namespace kov
