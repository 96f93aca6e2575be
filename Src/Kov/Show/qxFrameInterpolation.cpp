// qxFrameInterpolation - smooths the show clock read once per frame.
#include "qxFrameInterpolation.h"

namespace kov {

double TFrameInterpolator::Interpolate(double x)
{
    if (FHold || FWarmUp > 0) {
        if (!FHold)
            --FWarmUp;
        FOutput = x;
    } else {
        ++FCount;
        // With a full ring, FIndex points at the oldest step, which leaves the sum before it is
        // overwritten. Steady 16 ms steps give a sum of 512 and so a prediction 16 ms on.
        if (FCount > kRing)
            FSum -= FSteps[size_t(FIndex)];
        const double step = x - FLast;
        FSum += step;
        FSteps[size_t(FIndex)] = step;
        FIndex = (FIndex + 1) % kRing;
        if (FCount <= kRing) {
            FOutput = x;
        } else {
            FCount = kRing + 1;  // only "past the ring" matters; never overflows
            FOutput += FSum * (1.0 / kRing);
            FOutput += (x - FOutput) * (1.0 / 6.0);
        }
    }
    // Kept during a hold too, so the first step after it is measured from the last held reading,
    // not across the jump.
    FLast = x;
    if (FRelease) {
        FRelease = false;
        FHold = false;
    }
    return FOutput;
}

void TFrameInterpolator::SetHold(bool hold)
{
    if (hold) {
        FHold = true;
        FRelease = false;
    } else if (FHold) {
        FRelease = true;
    }
}

}  // namespace kov
