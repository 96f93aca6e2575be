// qxHeifUtils - what the HEIF container (HEIC, HEIF, AVIF) says about a picture's rotation,
// crop and mirror.
//
// The image loaders turn pictures upright themselves: a HEIF file's decoder leaves libheif's
// transformations off, crops and mirrors the picture itself, and the orientation step of the
// imaging library asks this module for the rotation that the container stores in its item
// property box ("irot"). Reads only the boxes it needs; every malformed or cut file reads as
// no rotation, crop or mirror. Any thread; no state.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

class TStream;

// The extension, compared without case, is ".heic", ".heif" or ".avif".
bool IsHeifFileExt(const UnicodeString& fileName);
// The clockwise rotation in degrees (0, 90, 180 or 270) the file's container stores for its
// primary picture (the sum of its rotation properties; a file whose primary picture lists no
// properties: its first rotation property); 0 when
// checkExtension is set and the name is no HEIF name, when the file does not exist or cannot
// be read, or when it stores none. Opens the file through the ReadFile hook.
int32_t GetHeifFileRotation(const UnicodeString& fileName, bool checkExtension);
// The same for a stream, read from its start; its position is put back. Never raises.
int32_t GetHeifStreamRotation(TStream& stream);

// The primary picture's transformative properties, the clean aperture ("clap"), the rotation
// ("irot") and the mirror ("imir"), taken in the order its property association lists them,
// and folded into what the decoder and the orientation step do: first the crop of the coded
// picture (Left, Top, Width, Height), then the mirrors, then the clockwise Rotation (the
// answer of GetHeifStreamRotation). An aperture with a zero denominator, or one that rounds to
// nothing or lies outside the picture, is left out. Associated: the primary picture lists its
// properties (else nothing but the coded size is filled).
struct THeifTransform {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool FlipX = false;  // left and right change places (after the crop)
    bool FlipY = false;  // top and bottom change places
    int32_t Rotation = 0;
    bool Associated = false;
};
// For a primary picture coded width x height; read from the stream's start, its position put
// back; never raises.
THeifTransform GetHeifStreamTransform(TStream& stream, int32_t width, int32_t height);

// How the primary picture is coded, from its decoder configuration ("hvcC" or "av1C"; a grid's
// first tile's): the chroma format 420, 422, 444 or 400 (monochrome) and the luma depth in
// bits; 0 where the container does not say. Read from the stream's start, its position put
// back; never raises.
struct THeifCoding {
    int32_t Chroma = 0;
    int32_t Bits = 0;
};
THeifCoding GetHeifStreamCoding(TStream& stream);

}  // namespace kov
