// VideoSpeedHelper - TSpeedHelper: a video object's speed settings (a constant rate factor or
// a speed curve with freezes) and the conversion between show time and video time.
//
// Reads the keys of one INI node (a video object's block or the clip block it is linked to);
// the node is borrowed and must outlive the helper or be replaced through Update. One thread
// at a time. Times are milliseconds.
#pragma once
#include "SysObj.h"
#include "qxByteString.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniList;

// x: show time, t: video time (ms), s: speed (video ms per show ms).
struct TSpeedPoint {
    double X = 0, T = 0, S = 0;
};

// At most this many points are read from a "Speeds" text; a longer one changes nothing.
constexpr size_t kMaxSpeedPoints = 10000;

class TSpeedHelper : public TRefObject {
public:
    explicit TSpeedHelper(TIniList* node);
    // Takes node; reparses only when "UseSpeeds" or "Speeds" changed.
    void Update(TIniList* node);

    // The text into points (x = 0); false, points untouched, for an odd number of fields, a
    // number that is not finite or too many points. True when anything changed.
    static bool ParseSpeeds(std::vector<TSpeedPoint>& points, const UnicodeString& text);
    // Video times to the curve's show times, with freeze segments (both ends at speed 0)
    // counted in show time.
    static void NormalizeSpeeds(std::vector<TSpeedPoint>& points);

    // Uses points (speeds at axis times, freeze stretches counted in) as the curve, normalised;
    // the node is left alone. For editors that map times of a curve not yet stored.
    void SetCurve(std::vector<TSpeedPoint> points);

    double ShowToVideo(double x) const;
    double VideoToShow(double t) const;
    double GetShowStart() const;
    double GetShowDuration() const;
    void SetShowDuration(double ms);
    double GetRate() const;
    double GetStartTime() const;
    double GetFreezeTime(double t) const;
    bool SpeedsUsed() const;  // "UseSpeeds" now, and a point at least

    TIniList* Node() const { return FNode; }
    const std::vector<TSpeedPoint>& Points() const { return FPoints; }

private:
    TIniList* FNode = nullptr;
    std::vector<TSpeedPoint> FPoints;
    TByteString FSpeedsText;
    bool FUseSpeeds = false;
    double Key(const char16_t* key, double def) const;
};

}  // namespace kov
