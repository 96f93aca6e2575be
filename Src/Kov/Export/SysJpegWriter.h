// SysJpegWriter - slide images leave as JPEG: SaveBitmapAsJpeg turns a bitmap into JPEG bytes
// and appends them to a stream, through libjpeg.
//
// Always three colour components (YCbCr) unless the settings ask for greyscale; alpha is
// dropped (a JPEG is never transparent). Any thread, one bitmap per call; the bitmap and stream
// are borrowed for the call.
#pragma once
#include <cstdint>

namespace kov {

class TStream;
class TSysBitmap;

// The encoder's settings, made once for a run of images.
struct TJpegWriterSettings {
    int32_t Quality = 90;      // libjpeg's 1..100
    bool Progressive = true;
    bool Grayscale = false;
};

// Encodes bitmap into memory, then writes the whole JPEG to target at its position. False, and
// nothing written, when encoding fails (an empty bitmap, a quality outside 1..100 or libjpeg's
// own refusal); a failing target raises its own write error.
bool SaveBitmapAsJpeg(TStream& target, const TSysBitmap& bitmap,
                      const TJpegWriterSettings& writer);

}  // namespace kov
