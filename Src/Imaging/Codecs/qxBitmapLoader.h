// qxBitmapLoader - reads Windows BMP files and the DIB images inside icon files.
//
// BMP / DIB files with a BITMAPINFOHEADER (or a larger one, whose extra fields are skipped):
// 1, 4 and 8 bits through the palette, RLE8 and RLE4, 16 bits in the 5-5-5 and 5-6-5 layouts,
// 24 and 32 bits, stored bottom-up or top-down. The files may be hostile: every size and offset
// is checked before use, a file that is no BMP this reader can take gives null with the stream
// back where it was, and a well-formed image beyond the bitmap limits raises EBitmapTooLarge
// before anything is allocated. Any thread; the stream is the caller's, used for the call only.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TDirectBitmap;
class TStream;

// A BMP file from the stream's position. opaqueIfNoAlpha: a 32-bit image whose alpha bytes are
// all 0 (the reserved byte of most writers) comes out opaque. accept64: 64-bit rows are taken
// as A16R16G16B16, as the system's own packed-graphics writer stores them (other writers mean
// something else by 64 bits, so plain BMP files refuse them). Null when the stream holds no BMP
// this reader can take; on success the stream stands where the reading ended.
TRef<TDirectBitmap> ReadBmp(TStream& stream, bool opaqueIfNoAlpha, bool accept64 = false);

// One icon image (info header, palette, colour rows, AND mask) from the stream's position, as
// A8R8G8B8: 32-bit images keep their alpha unless it is all 0; the others take it from the AND
// mask. Null, with the stream back where it was, when it cannot be read.
TRef<TDirectBitmap> ReadIconDib(TStream& stream);

}  // namespace kov
