// CurvesData - contour curves: a level mapping 0..255 -> 0..255 through a Catmull-Rom spline.
//
// A curve is one of ten built-in presets or a custom list of control points, kept with a
// 256-entry lookup table that follows the points through ComputeTable and the loaders. Drop
// shadows reshape their fall-off with it; the drop-shadow dialog edits and stores it. Plain
// value class, no lock: one thread at a time.
#pragma once
#include "SysDefs.h"
#include <array>
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;
class TStream;

struct TCurvePoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TCurvePoint&, const TCurvePoint&) = default;
};

// Number of built-in presets (indices 0 .. kCurvePresetCount - 1); 0 is "Linear".
constexpr int32_t kCurvePresetCount = 10;
// Point counts of a stored curve, first and last point included.
constexpr int32_t kMinCurvePoints = 2;
constexpr int32_t kMaxCurvePoints = 255;

class TCurvesData {
public:
    // The identity curve, preset 0 with an empty name.
    TCurvesData();

    UnicodeString Name;           // the preset's name, empty for a custom curve
    int32_t PresetIndex = 0;      // 0..9 a preset (0: identity, callers skip the table), -1 custom
    std::array<uint8_t, 256> Table{};
    TCurvePoint FirstPoint;
    TCurvePoint LastPoint;
    std::vector<TCurvePoint> Points;  // the middle control points, in order

    // First (0, 0), last (255, 255), no middle points, the identity table. Name and
    // PresetIndex are left alone.
    void Reset();
    // 0..9: loads that preset's name and points and recomputes the table. Anything else makes
    // the curve custom (-1, empty name) and keeps the points.
    void SetPresetIndex(int32_t index);
    // Reads a binary curve record from the count on (the name is not part of it): big-endian
    // 16-bit count (2..255), first point, middle points, last point. False, with the curve
    // reset to the identity preset, for a bad count, an invalid first or last point or a
    // short stream; an invalid middle point ends the middle points. PresetIndex is kept on
    // success.
    bool LoadFromStream(TStream& stream);
    // The INI form: cdCount -1 with cdIndex for a preset, else cdCount points under cd0X,
    // cd0Y .. cd<n-1>X, cd<n-1>Y. False, with the curve reset to the identity preset, for a
    // count outside 2..255 or an invalid first or last point.
    bool LoadFromIni(TIniFile& ini, const UnicodeString& section);
    void SaveToIni(TIniFile& ini, const UnicodeString& section) const;
    uint8_t GetTableValue(uint8_t level) const { return Table[level]; }
    // Recomputes Table from the points.
    void ComputeTable();

    // The name of a preset ("Linear", "Cone", ...); index must be 0..9 (assertion).
    static UnicodeString PresetName(int32_t index);

private:
    // After a failed load: the identity curve as Create leaves it.
    void FailLoad();
};

// A point is usable when both coordinates lie in 0..255.
inline bool IsValidCurvePoint(const TCurvePoint& p)
{
    return p.X >= 0 && p.X <= 255 && p.Y >= 0 && p.Y <= 255;
}

}  // namespace kov
