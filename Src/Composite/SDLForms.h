// SDLForms - the form controller over SDL2 windows.
//
// TSDLFormController gives a TQxForm its window: made on demand from the form's stored state
// through the window-API table, its events turned into the form's updates and input calls, the
// form's setters carried out on it. SDL has no non-client area: a window's bounds are its
// client area, there are no border icons, and a press outside the client area never reaches
// the program. What SDL takes only when a window is made (utility and popup-menu kinds, the
// taskbar button) makes the controller make the window again.
//
// Window kinds and their SDL flags: 0 borderless, 1 resizable, 2 utility (resizable), 3 utility
// (fixed), 4 popup menu, 5 and 6 fixed. The controller keeps the invalid region until the next
// paint. Shell features Linux has no counterpart for (taskbar progress, layered display, dark
// title bar) answer false; the composition point goes to SDL_SetTextInputRect.
//
// Main thread only. Registered at start-up as the controller of every new form.
#pragma once
#include "SysObj.h"
#include "SDLInput.h"
#include "qxForms.h"
#include <cstdint>

namespace kov {

class TSDLFormController;

// Paints the rectangle of the form's client area (installed by the window surface).
using TFormPaintHandler = TMethod<void(TSDLFormController* controller, const TRect& rect)>;

class TSDLFormController : public TFormController {
public:
    explicit TSDLFormController(TQxForm* form);
    // Destroys the window when there is one.
    void Dispose() override;

    // Three quarters of the work area, centred.
    TRect GetDefaultBounds() override;
    bool HasCapture() override;
    TPoint ClientToScreen(TPoint p) override;
    TPoint ScreenToClient(TPoint p) override;
    bool SetBounds(const TRect& r) override;
    bool SetCaption(const UnicodeString& caption) override;
    bool SetCursor(int32_t cursor) override;
    bool SetVisible(bool visible) override;
    bool SetOwnTaskbarButton(bool own) override;
    bool SetTopMost(bool topMost) override;
    bool SetWindowState(uint8_t state) override;
    bool SetKind(uint8_t kind) override;  // a kind above 6: assertion
    bool SetBorderIcons(uint8_t icons) override;
    // Borderless over the monitor holding most of the form; nothing changes (and the state
    // stays off) when no monitor holds any of it.
    void SetFullScreen(bool on) override;
    void Flash() override;
    void Activate() override;  // assertion without a window
    // Asks the form's CloseQuery: 0 nothing, 1 hide, 2 hide and free the form once the
    // message being handled is done, 3 minimize.
    void Close() override;
    void SetCapture() override;
    void ReleaseCapture() override;
    void Invalidate() override;
    void InvalidateRect(const TRect& r) override;
    TRect GetClientRect() override;
    TPoint GetClientOrigin() override;
    uintptr_t GetHandle() override;
    uintptr_t ExistingHandle() override;
    bool IsActive() override;
    bool HasFocusNow() override;
    bool IsFullScreen() override;
    void ShowModal(TFormController* owner) override;
    void ShowPopup(TFormController* owner) override;
    void InputClientNotify(TTextInputClient* client, int32_t kind, intptr_t param) override;
    void SetImeParams(bool hasPosition, TPoint position) override;
    int32_t KeyState(uint16_t key) override;
    // Stores the progress; there is no taskbar to show it: false.
    bool SetTaskbarProgress(uint8_t state, float value) override;
    bool UpdateLayered(TBitmap* bitmap, int32_t opacity) override;  // false

    bool HandleAllocated() const { return FHandle != 0; }
    // Makes the window from the form's state (nothing when there is one); raises EOSError
    // when the window system refuses it.
    void CreateHandle();
    void RecreateHandle();
    // The union of the rectangles invalidated since the last paint; empty when none.
    TRect InvalidRegion() const { return FInvalid; }
    // True while the window is disabled as the owner of a modal form: it ignores input.
    bool InputDisabled() const { return FDisabled; }

    TFormPaintHandler PaintHandler;
    TKeyState KeyRecord;
    bool AutoCapture = true;
    bool Painted = false;
    uint8_t ProgressFlags = 0;
    float ProgressValue = 0;
    TPoint ImePoint{-2147483647, -2147483647};
    bool DarkTitleBar = false;
    bool ClientKeySeen = false;
    TSDLFormController* Owner = nullptr;

private:
    static intptr_t FormClassProc(uintptr_t window, uint32_t msg, uintptr_t wParam,
                                  intptr_t lParam);
    intptr_t FormWindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    bool HandleFormMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result);
    void HandleSDLEvent(const void* event);
    void MouseDispatch(TShiftState shift, int32_t x, int32_t y, int32_t button, uint8_t kind);
    void WheelDispatch(TShiftState shift, int32_t x, int32_t y, int32_t steps);
    void KeyDispatch(TShiftState shift, uint16_t& key, uint8_t kind);
    // Reads position and size back from the window and reports them.
    void ReportPlacement();
    void ReportWindowState();
    void ReportVisible();
    // Sets the flags of the form's kind on the window; false when the window kept others.
    bool ApplyWindowFlags();
    // Tells an X11 window manager the form's type, owner and title-bar functions.
    void ApplyWindowManagerHints();
    // At the first showing: the client area where the form's bounds say, not the frame.
    void PlaceClientArea();
    void PaintNow();
    void ApplyImePoint();

    uintptr_t FHandle = 0;
    bool FFullScreen = false;
    bool FPlaced = false;
    uint8_t FSavedKind = 1;
    TRect FSavedBounds;
    bool FDisabled = false;
    TRect FInvalid;
    bool FPaintPosted = false;
};

// The window styles of a form (the window-API table's bits), for its state, kind, border icons,
// visibility and top-most flag.
void ComputeFormStyles(uint8_t state, uint8_t kind, uint8_t icons, bool visible, bool topMost,
                       uint32_t& style, uint32_t& exStyle);
// The border icons that count for a kind.
uint8_t EffectiveBorderIcons(uint8_t kind, uint8_t icons);
// The table's show state for a window state: 7 minimized, 6 maximized, 11 normal.
int32_t ShowCommandFor(uint8_t state);

// Module start-up: registers the controller allocator and the deferred-free message. End:
// unregisters the window class and the allocator.
void InitSDLFormsModule();
void FinishSDLFormsModule();

}  // namespace kov
