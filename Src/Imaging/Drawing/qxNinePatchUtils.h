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
#include <span>
#include <vector>

namespace kov {

class TBitmap;
class TImage;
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

// A finished bitmap as an image (CreateImageFromBitmap): how drawing helpers hand out their
// results. Nil for nil.
TRef<TImage> ImageFromBitmap(TBitmap* bitmap, bool ownsBitmap, const UnicodeString& name);

// A growable array of records. Clearing frees the pictures but keeps the storage, so owners
// that rebuild their records on every theme change reuse it.
struct TNinePatchList {
    std::vector<TNinePatch> Items;  // Items.size() is the capacity; the first Count are in use
    int32_t Count = 0;
    int32_t Capacity() const { return int32_t(Items.size()); }
    TNinePatch& operator[](int32_t i) { return Items[size_t(i)]; }
    const TNinePatch& operator[](int32_t i) const { return Items[size_t(i)]; }
};

// Grows the list by one cleared record (capacity 4 first, then doubling); its index.
int32_t NinePatchListAppend(TNinePatchList& list);
// Frees the records from the last to the first; the count becomes 0, the capacity stays.
void NinePatchListClear(TNinePatchList& list);

// A new transparent width x height image with the first count records (0: all) drawn one over
// the other across the whole of it; nil when a side is below 1. The caller owns it.
TRef<TImage> CreateNinePatchBitmap(int32_t width, int32_t height,
                                   std::span<const TNinePatch> records, int32_t count = 0,
                                   const UnicodeString& name = {});
TRef<TImage> CreateNinePatchListBitmap(int32_t width, int32_t height, const TNinePatchList& list,
                                       const UnicodeString& name = {});

}  // namespace kov
