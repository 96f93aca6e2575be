// qxNinePatchUtils - scalable frame pictures: a picture cut by four margins into a 3 x 3 grid
// whose corners keep their size when drawn into another rectangle, edges stretch one way and
// the centre both.
//
// Not a theme reader: callers say where the margins lie. A record owns a private 32-bit copy
// of its picture; records are values used by one thread at a time, drawing reads them only.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TBitmap;
class TSysBitmap;

struct TNinePatch {
    TRef<TSysBitmap> Bitmap;  // A8R8G8B8 copy of the source region, or nil
    TRect Bounds;             // (0, 0, width, height) of the copy
    TRect Margins;            // left, top, right, bottom widths of the fixed borders
    int32_t Flags = 0;        // bit 0: the centre cell is one colour
};

// Replaces the record's picture by a copy of bitmap (nil clears the record) with the margins.
// True when the centre cell is empty or of one colour.
bool NinePatchLoad(TNinePatch& record, const TBitmap* bitmap, int32_t left, int32_t top,
                   int32_t right, int32_t bottom);
// The same for rect of bitmap (cut to the bitmap; nothing left clears the record).
bool NinePatchLoadRect(TNinePatch& record, const TBitmap* bitmap, const TRect& rect,
                       int32_t left, int32_t top, int32_t right, int32_t bottom);
void NinePatchFree(TNinePatch& record);
// Draws the record stretched over destRect of dest, blended over what is there, clipped to
// dest (and to clip). Both bitmaps must be A8R8G8B8 (assertion); a record without picture
// draws nothing.
void NinePatchDraw(TSysBitmap* dest, const TRect& destRect, const TNinePatch& record);
void NinePatchDrawRect(TSysBitmap* dest, const TRect& destRect, const TRect& clip,
                       const TNinePatch& record);

}  // namespace kov
