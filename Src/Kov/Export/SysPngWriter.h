// SysPngWriter - slide images leave as PNG: SaveBitmapAsPng turns a bitmap into PNG bytes and
// appends them to a stream.
//
// RGB or RGBA, never a palette; 8 bits per sample unless the writer settings say 16. Any
// thread, one bitmap per call; the bitmap and stream are borrowed for the call.
#pragma once
#include <cstdint>

namespace kov {

class TStream;
class TSysBitmap;

// The encoder's settings; SaveBitmapAsPng without them uses the defaults.
struct TPngWriterSettings {
    int32_t BitDepth = 8;           // 8 or 16 bits per sample
    int32_t Alpha = -1;             // -1: exactly when the bitmap's format has alpha; 0; 1
    int32_t CompressionLevel = 9;   // zlib's 0..9
};

// Encodes bitmap (alpha-less pixels are opaque) into memory, then writes the whole PNG to
// target at its position. False, and nothing written, when encoding fails (an empty bitmap or
// settings the encoder refuses); a failing target raises its own write error.
bool SaveBitmapAsPng(TStream& target, const TSysBitmap& bitmap,
                     const TPngWriterSettings* writer = nullptr);

}  // namespace kov
