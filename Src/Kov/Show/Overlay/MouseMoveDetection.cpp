// MouseMoveDetection - tells whether the pointer has rested longer than an interval.
#include "MouseMoveDetection.h"
#include "SysLock.h"
#include <cstdlib>

namespace kov {

// Moved stamps the time whenever the pointer travels far enough, and IsIdle compares the clock
// with that stamp; SetIdle steers the next answer through the same fields.
TMouseMoveDetector::TMouseMoveDetector(TClock clock) : FClock(std::move(clock)) {}

uint32_t TMouseMoveDetector::Now() const { return FClock ? FClock() : SysTickCount(); }

bool TMouseMoveDetector::Moved(int32_t x, int32_t y)
{
    if (Count == 0) {
        LastX = x;
        LastY = y;
        ++Count;
        return false;
    }
    const int64_t d = std::llabs(int64_t(x) - LastX) + std::llabs(int64_t(y) - LastY);
    if (d <= 5)
        return false;
    LastX = x;
    LastY = y;
    LastMove = Now();
    ++Count;
    return true;
}

void TMouseMoveDetector::SetIdle(bool idle)
{
    RestartPending = !idle;
    // Backdates the stamp by Interval + 1: at 5000 with Interval 1000 it becomes 3999, and 1001 >
    // 1000 reads as idle.
    if (idle)
        LastMove = Now() - Interval - 1;
}

bool TMouseMoveDetector::IsIdle()
{
    const uint32_t now = Now();
    if (RestartPending) {
        RestartPending = 0;
        LastMove = now;
    }
    return uint32_t(now - LastMove) > Interval;
}

}  // namespace kov
