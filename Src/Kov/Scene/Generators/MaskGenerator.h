// MaskGenerator - preset masks computed from their names: grey masks (Rect, Circle,
// PlasmaWaves) and normal maps (Lens, Wave, CircleWaves) named "PresetedMask:..." with every
// parameter in the name, so that the name alone reproduces the image.
//
// Not a file format: such names stand in documents where file names stand. Generate may run
// on several threads at once with one generator (all working data belongs to the call); the
// progress callback must be safe on those threads. Images returned belong to the caller.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TImage;

struct TPresetMaskParams {
    uint8_t Kind = 0;  // 0 Rect, 1 Circle, 2 Lens, 3 Wave, 4 CircleWaves, 5 PlasmaWaves
    float Param1 = 0, Param2 = 0, Param3 = 0;
    bool ZeroAtOrigin = false;  // Wave: the wave is 0 at the image origin
    float Param4 = 0;           // Wave: tilt of the normals, degrees
    int32_t Width = 512, Height = 512;
    int32_t Direction = 0;      // Wave: 0 left to right, 1 top to bottom, 2 right to left, 3 up
};

// "Rect", "Circle", "Lens", "Wave", "CircleWaves", "PlasmaWaves"; "Unknown" for others.
UnicodeString MaskKindName(int32_t kind);
// 1..5 stay, anything else is 0 (Rect).
uint8_t MaskKindFromIndex(int32_t index);
// Lens, Wave and CircleWaves.
bool IsNormalMapKind(int32_t kind);
UnicodeString FormatPresetMaskName(const TPresetMaskParams& params);
// Reads a name's fields after its 13-character prefix (the prefix is not checked); fields that
// are missing or no number keep the defaults (size 512 x 512, kind Rect, everything else 0).
TPresetMaskParams ParsePresetMaskName(const UnicodeString& name);
// Whether two records give the same image (only the fields the kind uses are compared).
bool SamePresetMask(const TPresetMaskParams& a, const TPresetMaskParams& b);

class TMaskGenerator : public TRefObject {
public:
    // Called after every row with the generator; setting stop ends the rendering.
    std::function<void(TMaskGenerator* sender, bool& stop)> OnProgress;

    // The record's mask as a 24-bit image named FormatPresetMaskName(params). Empty for a
    // record no document should hold: a size not above 0 or beyond the bitmap limits, a
    // negative or oversized plasma seed. A stopped rendering still gives the image (rows not
    // made are black). A kind outside 0..5 is an assertion failure.
    TRef<TImage> Generate(const TPresetMaskParams& params);
};

}  // namespace kov
