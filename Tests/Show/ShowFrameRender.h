// Renders a show's frame at a time directly: the engine paused at the time, its slides
// prepared, a forced paint, the picture read back. The player's end-to-end tests compare their
// frames with it.
#pragma once
#include "SysBitmap.h"
#include "qxApplication.h"
#include "qxKovEngine2.h"
#include <chrono>
#include <functional>
#include <thread>

namespace kov::test {

// engine: an open show on a screen; read: the screen's picture. Posted events are delivered
// meanwhile. Nil when the slides of ms were not ready within timeoutMs of waiting.
inline TRef<TSysBitmap> RenderShowFrameAt(TKovEngine* engine, int32_t ms,
                                          const std::function<TRef<TSysBitmap>()>& read,
                                          int32_t timeoutMs = 10000)
{
    engine->SetPauseEvent(true);
    engine->SetPosition(ms);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Application->ProcessMessages(0, 0);
        engine->UpdateStep();
        if (engine->SlidesPrepared() && engine->LoaderTime() == double(ms))
            break;
        if (std::chrono::steady_clock::now() > until)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine->Paint(true);
    Application->ProcessMessages(0, 0);
    return read();
}

}  // namespace kov::test
