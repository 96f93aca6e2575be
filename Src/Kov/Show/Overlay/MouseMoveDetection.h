// MouseMoveDetection - tells whether the pointer has rested longer than an interval.
//
// A move of more than 5 pixels (sum of the two distances) counts as activity. Time comes from
// an injectable millisecond clock, in unsigned 32-bit arithmetic so the clock may wrap. One
// thread (the one that feeds the pointer positions).
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TMouseMoveDetector : public TRefObject {
public:
    using TClock = std::function<uint32_t()>;
    // clock empty: SysTickCount.
    explicit TMouseMoveDetector(TClock clock = {});

    // The first position is only remembered (false); later ones count when they moved more
    // than 5 pixels (true).
    bool Moved(int32_t x, int32_t y);
    // idle: idle at once; not idle: the interval starts again at the next IsIdle.
    void SetIdle(bool idle);
    bool IsIdle();
    uint32_t Now() const;

    int32_t Count = 0;
    uint8_t RestartPending = 0;
    int32_t LastX = 0, LastY = 0;
    uint32_t LastMove = 0;
    uint32_t Interval = 0;  // ms

private:
    TClock FClock;
};

}  // namespace kov
