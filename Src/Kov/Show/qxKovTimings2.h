// qxKovTimings2 - the show clock that the slide loader writes and the slides read.
//
// One per playing show. The loader thread sets the time; slide containers built by the slide
// producer read it from the drawing thread through the scene's time-source interface. Any
// thread; the time is one atomic value.
#pragma once
#include "qxKovSourceIntf.h"
#include <atomic>

namespace kov::qxKovTimings2 {

class TTiming : public kov::TTiming {
public:
    double GetTime() override { return FTime.load(std::memory_order_acquire); }
    void SetTime(double ms) { FTime.store(ms, std::memory_order_release); }
    bool HeldAtEnd() override { return FHeldAtEnd.load(std::memory_order_acquire); }
    void SetHeldAtEnd(bool held) { FHeldAtEnd.store(held, std::memory_order_release); }

private:
    std::atomic<double> FTime{0.0};
    std::atomic<bool> FHeldAtEnd{false};
};

}  // namespace kov::qxKovTimings2
