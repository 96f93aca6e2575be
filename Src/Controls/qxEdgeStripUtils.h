// qxEdgeStripUtils - the one-pixel strip along one side of a rectangle, and per-row pixel
// operations over a bitmap (grey copies made from each pixel's brightest channel).
//
// Used by the glyph tiles and delete buttons of the text animation options. Pure functions on
// the caller's data; any thread.
#pragma once
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TDirectBitmap;

// Side 0 top, 1 left, 2 right, 3 bottom; the left and right strips leave out the corners the
// top and bottom ones cover. Any other side gives the empty rectangle (0, 0, 0, 0).
TRect EdgeStripRect(const TRect& r, int32_t side);

// A pixel operation over the first count pixels of one row; parameter is the caller's.
using TBitmapRowOperation = void (*)(uint8_t* row, int32_t count, int32_t parameter);
// Calls operation for every row, top to bottom, with the bitmap's width.
void ForEachBitmapRow(TDirectBitmap& bitmap, TBitmapRowOperation operation, int32_t parameter);
// A row operation on A8R8G8B8 pixels: red, green and blue all become the brightest of them
// times factor / 256 (at most 255); alpha stays.
void GreyFromBrightestChannel(uint8_t* row, int32_t count, int32_t factor);

}  // namespace kov
