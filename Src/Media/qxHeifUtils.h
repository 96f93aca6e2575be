// qxHeifUtils - what the HEIF container (HEIC, HEIF, AVIF) says about a picture's rotation.
//
// The image loaders turn pictures upright themselves: a HEIF file's decoder leaves its
// transformations off, and the orientation step of the imaging library asks this module for
// the rotation that the container stores in its item property box ("irot"). Reads only the
// boxes it needs; every malformed or cut file reads as no rotation. Any thread; no state.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

class TStream;

// The extension, compared without case, is ".heic", ".heif" or ".avif".
bool IsHeifFileExt(const UnicodeString& fileName);
// The clockwise rotation in degrees (0, 90, 180 or 270) the file's container stores; 0 when
// checkExtension is set and the name is no HEIF name, when the file does not exist or cannot
// be read, or when it stores none. Opens the file through the ReadFile hook.
int32_t GetHeifFileRotation(const UnicodeString& fileName, bool checkExtension);
// The same for a stream, read from its start; its position is put back. Never raises.
int32_t GetHeifStreamRotation(TStream& stream);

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
