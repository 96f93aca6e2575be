// winImageUtils - the opaque 24-bit thumbnail DIB of the image panels.
//
// Any thread; the caller owns the DIB.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include <cstdint>

namespace kov {

class TFastDIB;
class TImage;

// An opaque 24-bit DIB of the image fitted into the bw x bh box (both at least 1: assertion),
// drawn from the mip level nearest above that size and never enlarged; pictures with alpha are
// laid over the background colour. Null when the store has no picture for the level.
TRef<TFastDIB> MakeThumbnailDib(const TImage* image, int32_t bw, int32_t bh, TFColor background);

}  // namespace kov
