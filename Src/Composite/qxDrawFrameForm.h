// qxDrawFrameForm - the window form whose client area is a tree of draw frames.
//
// Owns the frame device and the root frame, batches every change under an update lock (the
// outermost EndUpdate flushes: queued control updates, then one repaint of what became dirty),
// repaints on a frame timer paced by the display's refresh rate, and routes mouse (with capture
// and a 50 ms hover poll), wheel and keys into the tree. Every delivery of the postman runs
// inside an update level, so a message's changes repaint once. Main thread only. The clock and
// the pointer are injectable for tests.
#pragma once
#include "qxAppPostman.h"
#include "qxDrawForm.h"
#include "qxDrawFrameUtils.h"
#include "qxDrawFrames.h"
#include "qxTimer2.h"
#include <cstdint>
#include <functional>

namespace kov {

class TDrawFrameForm;

// The frame-timer interval for a display rate: clamped to 60..1000 Hz, then 1000 div rate.
int32_t FrameTimerInterval(int32_t refreshHz);

class TFormDevice : public TFrameDevice {
public:
    TFormDevice(TDrawFrameForm* form, float ppiX, float ppiY);
    void UpdatePendingChanged(bool pending) override;
    int32_t RecheckMouse(TDrawFrame* root) override;
    TPoint GetScreenOrigin(TDrawFrame* root) override;
    // Empty: the whole client area; else added to the surface's dirty region. Dropped while
    // the tree paints.
    void InvalidateRect(const TRect& r) override;
    TRef<TTextElement> CreateTextElement(const UnicodeString& text, int32_t start, int32_t count,
                                         const TFontParams& font, int32_t direction) override;
    void GetFontMetrics(TFontMetrics& metrics, const TFontParams& font) override;

    TDrawFrameForm* Form = nullptr;  // not owned; nil once the form goes
    bool WholeDirty = false;
    bool RegionDirty = false;
    int32_t PaintDepth = 0;
    bool RecheckPending = false;
};

// Asked before each paint with the area to repaint; answering true widens it.
class TExtraDrawCallback : public TRefObject {
public:
    explicit TExtraDrawCallback(TDrawFrameForm* form);  // nil: detached
    void Dispose() override;
    TExtraDrawCallback* Next = nullptr;
    TDrawFrameForm* Form = nullptr;
    std::function<bool(TRect& area)> Handler;
};

class TDrawFrameForm : public TDrawForm {
public:
    explicit TDrawFrameForm(bool want3D, TFormFactoryProc factory = nullptr);
    void Dispose() override;

    void KeyEvent(TShiftState shift, uint16_t& key, uint8_t kind) override;
    void MouseEvent(TShiftState shift, int32_t x, int32_t y, int32_t button,
                    uint8_t kind) override;
    bool MouseWheel(TShiftState shift, int32_t x, int32_t y, TWheelParams& wheel) override;
    void ShowModal(TQxForm* owner) override;
    void Moved() override;
    void Resized(bool repaint) override;
    using TDrawForm::Resized;
    void PaintContent(TDevDrawSurface* surface) override;

    void BeginUpdate(int32_t levels = 1);
    void EndUpdate();
    // Unlocks and flushes now; returns the former lock count.
    int32_t FlushUpdates();
    // One tick of the frame timer and of the hover poll (the timers call these).
    void FrameTick();
    void HoverTick();

    TFormDevice* Device() const { return FDevice.Get(); }
    TDrawFrame* RootFrame() const { return FRootFrame.Get(); }
    int32_t UpdateLock() const { return FUpdateLock; }
    int32_t FrameInterval() const { return FFrameInterval; }
    bool FrameTimerRunning() const { return FFrameTimerOn; }
    bool HoverRunning() const { return FHoverOn; }
    bool Captured() const { return FCaptured; }

    std::function<void()> OnMoved;
    std::function<void(int32_t w, int32_t h)> OnResize;
    std::function<void(TKeyboardData& key)> KeyHandler;
    TKeyboardData KeyData;
    int32_t InputBusy = 0;
    bool MouseOff = false;
    int32_t FormCursor = 0;
    TExtraDrawCallback* ExtraDraw = nullptr;  // newest first, not owned
    // Millisecond clock, screen pointer and whether the window holds the capture; tests
    // replace them.
    std::function<uint32_t()> Clock;
    std::function<TPoint()> PointerPos;
    std::function<bool()> WindowHasCapture;
    // Counts repaints asked of the surface (for tests and benchmarks).
    int32_t RepaintCount = 0;

private:
    friend class TFormDevice;
    // The device was invalidated: outside an update, the frame timer runs until it painted.
    void InvalidatedOutsideUpdate();
    void SetUpdatesQueued(bool on);
    void FrameTimerEvent(TRefObject* sender);
    void HoverTimerEvent(TTimerEvent* event);
    bool HitClient(TPoint local, TPoint screen);
    void OnPostman(int32_t kind, int32_t eventId, TRefObject* data);
    void StartHover();

    TRef<TFormDevice> FDevice;
    TRef<TDrawFrame> FRootFrame;
    int32_t FUpdateLock = 0;
    bool FRepaintDue = false;
    uint32_t FLastFlush = 0;
    int32_t FFrameInterval = 16;
    TRef<TCustomTimer> FFrameTimer;
    bool FFrameTimerOn = false;
    TLightTimer FHoverTimer;
    bool FHoverOn = false;
    bool FCaptured = false;
    int32_t FCaptureButton = 0;
    TRef<TPostmanEventNotifier> FNotifier;
};

}  // namespace kov
