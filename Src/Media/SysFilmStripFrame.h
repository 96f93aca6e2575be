// SysFilmStripFrame - the film-strip borders (sprocket holes) drawn over video previews.
//
// The strip picture is made on first use and kept until the module finishes; the preview
// loader calls AddFilmStrip through the media back end, where the start-up step puts it. Not a general
// frame or border drawer. Any thread, one picture at a time (the previews' level lock).
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TBitmap;
class TSysBitmap;

// The strip picture's size: the left border in its left half, the right border in its right.
constexpr int32_t kFilmStripWidth = 58;
constexpr int32_t kFilmStripHeight = 187;

// The picture b with the strip's borders copied over its left and right edges (pixels
// replaced, alpha included), as a row-pointer view of an A8R8G8B8 direct bitmap. owned: the
// caller gives b up to the result, so an A8R8G8B8 direct bitmap is decorated in place (the
// caller still frees its own reference); otherwise b is copied first and left alone.
// Pictures wider than 16:9 get a strip scaled by 1.4 with a seventh of its height cut away at
// top and bottom. The caller owns the result.
TRef<TSysBitmap> AddFilmStrip(TBitmap* b, bool owned);

// The strip picture (kFilmStripWidth x kFilmStripHeight, A8R8G8B8); borrowed until the module
// finishes.
TSysBitmap* FilmStripPicture();

void InitFilmStripModule();    // puts AddFilmStrip in the media back end
void FinishFilmStripModule();  // clears it and frees the picture

}  // namespace kov
