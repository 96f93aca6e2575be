// qxFrameInterpolation - smooths the show clock read once per frame.
//
// The music clock moves in the sound card's steps, not the display's; the engine passes every
// reading through TFrameInterpolator, which predicts the next time from the mean step of the
// last 32 frames and pulls the prediction a sixth of the way towards the reading. Readings pass
// unchanged while it warms up and while it is held (paused, seeking, waiting for slides).
//
// One owner thread (the engine's).
#pragma once
#include "SysObj.h"
#include <array>
#include <cstdint>

namespace kov {

class TFrameInterpolator : public TRefObject {
public:
    // The time to use for the raw reading x (ms).
    double Interpolate(double x);
    // True holds at once; false ends a hold after one more unchanged reading.
    void SetHold(bool hold);

private:
    static constexpr int32_t kRing = 32;
    double FOutput = 0;
    int32_t FWarmUp = 16;
    double FLast = 0;
    std::array<double, kRing> FSteps{};
    int32_t FCount = 0;
    int32_t FIndex = 0;
    double FSum = 0;
    bool FHold = false;
    bool FRelease = false;
};

}  // namespace kov
