// qxForms - forms: top-level windows seen from the portable side, and the controllers that own
// their real windows.
//
// A TQxForm holds the form's state and announces every change on its event list exactly once.
// A setter first asks the controller to change the window; when the controller cannot (no
// window yet, or a change it has no use for), the form stores and announces the value itself.
// When the window changes, by request or by the user, the controller reports the new state as a
// batch of updates (ApplyUpdates), and the form stores and announces what changed. The stored
// values are therefore always the window's. The window layer registers the allocator that gives
// every new form its controller; tests pass a factory of their own.
//
// Forms, controllers and the form list belong to the main thread; nothing here locks.
#pragma once
#include "SysObj.h"
#include "qxEvents.h"
#include "qxInputTypes.h"
#include "qxTextInputClient.h"
#include "qyTypes.h"
#include <cstdint>
#include <span>

namespace kov {

class TBitmap;
class TFormController;
class TList;
class TQxForm;

// Update kinds; a changed value is announced with event code kind + 1.
enum : uint8_t {
    fuActivated = 0,
    fuDeactivated = 1,
    fuCaption = 2,
    fuCapture = 3,  // a notification only: the mouse capture changed
    fuCursor = 4,
    fuVisible = 5,
    fuMoved = 6,
    fuResized = 7,
    fuTaskbarButton = 8,
    fuTopMost = 9,
    fuWindowState = 10,
    fuKind = 11,
    fuBorderIcons = 12,
    fuNonClientPress = 13,  // a notification only; never sent here (there is no non-client area)
};

// Form event codes beyond kind + 1.
enum : int32_t {
    feDestroying = 0,
    feKey = 20,           // TKeybordData
    feMouse = 21,         // TMouseData
    feWheel = 22,         // TMouseWheelData
    feAdjustBounds = 23,  // TAdjustBoundsData
};

// Window state bits.
enum : uint8_t { wsMinimized = 1, wsMaximized = 2 };
// Border icon bits.
enum : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
// Key kinds and mouse kinds and buttons of the event records.
enum : uint8_t { kkUp = 0, kkDown = 1, kkChar = 2 };
enum : uint8_t { mkMove = 0, mkDown = 1, mkUp = 2, mkDoubleClick = 3 };
enum : int32_t { mbNone = 0, mbLeft = 1, mbRight = 4, mbMiddle = 5 };
// Close actions.
enum : uint8_t { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

// Event records: the form fills one and fires it; handlers may change the fields marked read
// back.
class TKeybordData : public TRefObject {
public:
    TShiftState Shift = 0;
    uint16_t Key = 0;  // read back: 0 consumes the key
    uint8_t Kind = 0;
};

class TMouseData : public TRefObject {
public:
    TShiftState Shift = 0;
    int32_t X = 0, Y = 0;  // client pixels
    int32_t Button = 0;
    uint8_t Kind = 0;
};

class TMouseWheelData : public TRefObject {
public:
    TShiftState Shift = 0;
    int32_t X = 0, Y = 0;
    TWheelParams Wheel;  // read back
};

class TAdjustBoundsData : public TRefObject {
public:
    TRect Rect;  // read back
};

// One change reported by a controller; Kind selects the field that counts.
struct TFormUpdate {
    uint8_t Kind = 0;
    TPoint Position;
    TSize Size;
    UnicodeString Caption;
    int32_t Cursor = 0;
    bool Visible = false;
    bool OwnTaskbarButton = false;
    bool TopMost = false;
    uint8_t WindowState = 0;
    uint8_t FormKind = 0;
    uint8_t BorderIcons = 0;
};

// Makes the controller of a new form (which stores itself in the form).
using TFormFactoryProc = void (*)(TQxForm* form);

class TQxForm : public TRefObject {
public:
    // factory makes the controller; nil uses the registered allocator (assertion when none).
    explicit TQxForm(TFormFactoryProc factory = nullptr);
    // Leaves the form list, fires 0, frees the owned objects, the controller and the events.
    void Dispose() override;

    // Called by the controller when the window needs painting and no painter is installed.
    virtual void Paint(const TRect& rect);
    // Fires kind + 1; a resize also calls Resized.
    virtual void Notify(uint8_t kind);
    // Fires 23 with the proposed rectangle; handlers may change it.
    virtual void AdjustBounds(TRect& rect);
    // The base answers caHide.
    virtual void CloseQuery(uint8_t& action);
    virtual void Resized();
    // Fires 20; the key is read back (0: consumed).
    virtual void KeyEvent(TShiftState shift, uint16_t& key, uint8_t kind);
    virtual void MouseEvent(TShiftState shift, int32_t x, int32_t y, int32_t button,
                            uint8_t kind);
    // Fires 22, then passes the claim back to the caller's record; true when the caller may
    // still take the delta.
    virtual bool MouseWheel(TShiftState shift, int32_t x, int32_t y, TWheelParams& wheel);
    // Runs until the form is hidden (or the application ends); nothing when it is visible.
    virtual void ShowModal(TQxForm* owner);
    virtual void ShowPopup(TQxForm* owner);

    // Setters: the controller first; otherwise stored and announced here.
    void SetBounds(const TRect& r);
    void SetCaption(const UnicodeString& caption);
    void SetCursor(int32_t cursor);
    void SetVisible(bool visible);
    void SetOwnTaskbarButton(bool own);
    void SetTopMost(bool topMost);
    void SetWindowState(uint8_t state);
    void SetKind(uint8_t kind);
    void SetBorderIcons(uint8_t icons);
    void Hide() { SetVisible(false); }

    bool IsFullScreen();
    void SetFullScreen(bool on);
    bool IsActive();
    bool HasCapture();
    TRect GetClientRect();
    TSize GetClientSize();
    TPoint ClientToScreen(TPoint p);
    bool IsPointInside(int32_t x, int32_t y);
    // Nothing while a modal child is shown.
    void Close();
    int32_t Width() const { return Bounds.Width(); }
    int32_t Height() const { return Bounds.Height(); }

    // For controllers: stores the records from the last to the first and announces the
    // changed ones from the first to the last. No records, or kind 3 or above 12: assertion.
    void ApplyUpdates(std::span<const TFormUpdate> updates);

    TQxForm* Next = nullptr;
    TFormController* Controller = nullptr;  // owned
    TList* OwnedObjects = nullptr;          // freed with the form
    TEvents* Events = nullptr;              // owned; sender is the form
    TRect Bounds;
    UnicodeString Caption;
    int32_t Cursor = 0;
    bool Visible = false;
    bool TopMost = false;
    uint8_t WindowState = 0;
    uint8_t Kind = 1;
    bool Active = false;
    bool OwnTaskbarButton = false;
    TKeybordData* KeyData = nullptr;  // made on first use, owned
    TMouseData* MouseData = nullptr;
    TMouseWheelData* WheelData = nullptr;
    TAdjustBoundsData* BoundsData = nullptr;
    uint8_t BorderIcons = 7;
    uint32_t Color = 0xFFFFFFFF;  // A8R8G8B8
    bool NoActivate = false;      // shown as a popup that must not take activation
};

class TFormController : public TRefObject {
public:
    // Stores itself as the form's controller (form must be given: assertion).
    explicit TFormController(TQxForm* form);

    virtual TRect GetDefaultBounds() = 0;
    virtual bool HasCapture() = 0;
    virtual TPoint ClientToScreen(TPoint p) = 0;
    virtual TPoint ScreenToClient(TPoint p) = 0;
    // Over the client rectangle.
    virtual bool IsPointInside(TPoint screen);
    // Setters answer true when they changed the window and will report the change back.
    virtual bool SetBounds(const TRect& r) = 0;
    virtual bool SetCaption(const UnicodeString& caption) = 0;
    virtual bool SetCursor(int32_t cursor) = 0;
    virtual bool SetVisible(bool visible) = 0;
    virtual bool SetOwnTaskbarButton(bool own) = 0;
    virtual bool SetTopMost(bool topMost) = 0;
    virtual bool SetWindowState(uint8_t state) = 0;
    virtual bool SetKind(uint8_t kind) = 0;
    virtual bool SetBorderIcons(uint8_t icons) = 0;
    virtual void SetFullScreen(bool on) = 0;
    virtual void Flash();
    virtual void Activate() = 0;
    virtual void Close() = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual void Invalidate() = 0;
    virtual void InvalidateRect(const TRect& r) = 0;
    virtual TRect GetClientRect() = 0;
    // The offset of the client area inside the window.
    virtual TPoint GetClientOrigin() = 0;
    // Makes the window when there is none.
    virtual uintptr_t GetHandle() = 0;
    // The window's handle, 0 when there is none; never makes one.
    virtual uintptr_t ExistingHandle() { return 0; }
    virtual bool IsActive();
    // Whether the window holds the focus at this moment, as the window system tells now rather
    // than as its events have told so far; IsActive where it cannot tell.
    virtual bool HasFocusNow() { return IsActive(); }
    virtual bool IsFullScreen() = 0;
    // The form colour (opaque) when one was set, else opaque white.
    virtual uint32_t DefaultColor();
    // Shows the form and runs until it is hidden; over an owner that shows a modal child
    // already, returns at once without showing it.
    virtual void ShowModal(TFormController* owner);
    virtual void ShowPopup(TFormController* owner);
    // The handler this controller installs on an attached input client: kind 0 calls
    // SelectionChanged, then the owner's handler runs.
    virtual void InputClientNotify(TTextInputClient* client, int32_t kind, intptr_t param);
    virtual void SelectionChanged(TTextInputClient* client);
    // Attaches client (nil detaches), taking over its handler and giving it back later.
    virtual void SetTextInputClient(TTextInputClient* client);
    // The composition point (when hasPosition) for the input method.
    virtual void SetImeParams(bool hasPosition, TPoint position);
    // 0x8001 when the key is held, else 0.
    virtual int32_t KeyState(uint16_t key);
    virtual bool SetTaskbarProgress(uint8_t state, float value);
    virtual bool UpdateLayered(TBitmap* bitmap, int32_t opacity);

    TTextInputClient* InputClient = nullptr;  // not owned
    TTextClientHandler SavedClientHandler;
    TQxForm* Form = nullptr;                  // the form owns the controller
    TFormController* ModalChild = nullptr;

protected:
    // Runs the modal loop until the form is hidden or the application ends.
    void RunModalLoop();
};

TQxForm* FirstForm();                 // the newest
TQxForm* NextForm(TQxForm* form);
int32_t GetFormCount();
// The form whose window has this handle; nil for 0 or none. Makes no windows.
TQxForm* FindFormByHandle(uintptr_t handle);
// Sets the allocator once (assertion on a second one); nil clears it at module end.
void SetControllerAllocator(TFormFactoryProc proc);
TFormFactoryProc GetControllerAllocator();
// The form colour (0x00RRGGBB) and whether it was set; white when not.
bool GetFormColor(uint32_t& rgb);
void SetFormColor(uint32_t rgb);

}  // namespace kov
