// qxKovEngineUtils2 - the draw controller: the engine's scene drawer on its 3D screen, the
// view rectangle and the watch for a lost device.
//
// The host's screen is shared with the controller (it holds a reference). The view rectangle
// is written by the viewer on the main thread and read by the engine and the slide loader on
// theirs, under the controller's view lock; the loss flag may be set by whichever thread the
// screen reports a loss on. Everything else is the main thread's. Not the engine: it only
// tells each frame whether the screen can be drawn on, whether everything must be drawn again
// and whether a lost device is back.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <mutex>

namespace kov {

class T3DDrawer;
class T3DScreen;
class TDrawItem;
class TScreenEvent;
struct TDrawView;

// GetState flags.
enum : int32_t {
    kDrawStateReady = 1,      // the drawer's screen can be drawn on
    kDrawStateLost = 2,       // the device was lost (with kDrawStateReady: and is back)
    kDrawStateRedraw = 4,     // present even when the scene did not change
    kDrawStateActive = 8,     // the screen has a device that is not lost
};

class TKovDrawController : public TRefObject {
public:
    // surface may be nil (a host without screen).
    explicit TKovDrawController(T3DScreen* surface);
    void Dispose() override;

    // Makes the drawer once (and its listener for device loss), then builds the shaders that
    // are still missing. Main thread.
    void InitDrawer();
    // The screen's events: code 1 (the device's renderer was released) marks the device lost.
    void RndLost(T3DScreen* sender, uint32_t code, uint64_t argument);
    // The next GetState asks for a redraw.
    void ForceRedraw();
    TRect GetViewRect();  // any thread
    void SetViewRect(const TRect& rect);
    // The kDrawState* flags of this frame; clears the redraw request, and the loss once the
    // device is back.
    int32_t GetState();
    // Draws the root item through the drawer; false without drawer or when nothing was drawn.
    bool Present(TDrawItem* rootItem, const TDrawView& placement);

    T3DScreen* Surface() const { return FSurface.Get(); }
    T3DDrawer* Drawer() const { return FDrawer.Get(); }

private:
    TRef<T3DScreen> FSurface;
    TRef<T3DDrawer> FDrawer;
    TRef<TScreenEvent> FDeviceListener;
    std::atomic<bool> FForceRedraw{false};
    std::atomic<bool> FDeviceLost{false};
    std::mutex FViewLock;
    TRect FViewRect;
};

}  // namespace kov
