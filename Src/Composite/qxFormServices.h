// qxFormServices - a form as the controls of its tree see it: caption, bounds, states, modal
// and popup showing, cursor, menus and text input, with ready-made placement (default bounds,
// centring, fitting to a monitor, placement texts).
//
// TFormServices is abstract; the draw-form services implement it for every form of the program
// and install themselves as the allocator of CreateFormServices at start-up. The root control
// of a form carries a TRootTag through which any control finds its form (FormServicesOf).
// Services are born with one reference, which is the form's: freeing the services frees the
// form, and a form freed by its window frees its services. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxEvents.h"
#include "qxFormPlacement.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameControl;
class TFormServices;
class TImage;
class TMenuDesc;
class TMenuServices;
class TTextInputClient;

// The program's current theme: 0 light, 1 dark. New forms take it.
extern uint8_t CurrentThemeIndex;

// Attached to the root control's tags; the tags own it.
class TRootTag : public TRefObject {
public:
    explicit TRootTag(TFormServices* services) : FormServices(services) {}
    void Dispose() override;  // clears the services' RootTag
    TFormServices* FormServices;
};

// The composition window of a text input client: where (screen pixels) and in which font.
struct TImeParams {
    uint8_t Active = 0;
    int32_t X = 0, Y = 0;
    TFontParams Font;
};

class TFormServices : public TRefObject {
public:
    explicit TFormServices(uint8_t kind);
    // Fires 0, frees the events, leaves the count of living services.
    void Dispose() override;

    virtual void SetRootControl(TFrameControl* control);
    virtual void SetEnabled(bool b);
    virtual UnicodeString GetCaption() = 0;
    virtual void SetCaption(const UnicodeString& text) = 0;
    // 0 visible, 1 minimized, 2 maximized, 3 full screen, 4 drawn through the GPU.
    virtual bool GetState(int32_t index) = 0;
    virtual void SetState(int32_t index, bool value) = 0;
    virtual TRect DoGetBoundsRect() = 0;  // screen pixels
    virtual void SetBoundsRect(const TRect& r) = 0;
    virtual bool IsActive() = 0;
    virtual TMenuServices* GetMenuServices();  // nil here
    virtual void SetCursor(int32_t cursor);
    virtual void SetMinSize(int32_t width, int32_t height);
    virtual bool DoShowModal(TFormServices* owner) = 0;
    virtual void SetTextInputClient(TTextInputClient* client);
    virtual TTextInputClient* GetTextInputClient();
    virtual void FlushUpdates() = 0;
    virtual bool ShowPopup(TFormServices* owner) = 0;
    virtual void Close(bool result) = 0;
    virtual TRect GetNormalBounds() = 0;
    // The primary work area shrunk by 15 % of its width on each side and 10 % of its height
    // above and below.
    virtual void SetDefaultBounds();
    virtual void SetPosition(int32_t x, int32_t y);
    virtual void SetSize(int32_t w, int32_t h);
    // The root control (the client area) gets w x h.
    virtual void SetClientSize(int32_t w, int32_t h);
    // An empty r centres on the screen.
    virtual void CenterInRect(const TRect& r);
    virtual void CenterOnScreen();
    // Moves the form onto the monitor holding most of it; returns the services.
    virtual TFormServices* FitToMonitor(bool center);
    virtual void SetImeParams(const TImeParams& params);
    virtual bool KeyState(uint16_t key) = 0;
    // Shows image with opacity 0..1; released afterwards when ownsImage.
    virtual void SetLayeredImage(TImage* image, bool ownsImage, float opacity);
    virtual void SetTaskbarProgress(uint8_t state, float value);

    // The bounds; the zero rectangle for nil.
    static TRect GetBoundsRect(TFormServices* services);
    bool IsVisible() { return GetState(0); }
    void Show() { SetState(0, true); }
    bool IsMaximized() { return GetState(2); }
    void SetMaximized(bool b);
    // Runs the form modally over owner (may be nil); true when it was closed with Close(true).
    // ModalOwner and the owner's ModalCount are restored however the loop ends.
    bool ShowModal(TFormServices* owner);
    // A modal form runs over this one, or a popup menu request is under way.
    bool IsBusy();
    // A new description titled title with one item per comma-separated part of text, each
    // "caption|command|shortcut text". The caller owns it.
    static TMenuDesc* MenuFromText(const UnicodeString& title, const UnicodeString& text);

    TFrameControl* RootControl = nullptr;  // not owned
    TRootTag* RootTag = nullptr;           // the root's tags own it
    uint8_t Kind = 0;
    TFormServices* ModalOwner = nullptr;
    int32_t ModalCount = 0;
    int32_t MinWidth = 0, MinHeight = 0;
    int32_t Cursor = 0;
    TEvents* Events = nullptr;  // owned; 16 buckets
    bool Enabled = true;
    bool IsMainForm = false;
    // Asked when the user closes the form; false keeps it open.
    std::function<bool(TFormServices* sender)> OnCloseQuery;
};

// New form services (the caller holds the one reference, which frees the form with them),
// made by the drawing back end (DrawBackEnd.h); with defaultBounds, placed by
// SetDefaultBounds. Without the back end's FormServices: assertion.
TFormServices* CreateFormServices(uint8_t kind, bool defaultBounds);
// The services of the form whose tree holds control; nil when its root has no tag.
TFormServices* FormServicesOf(TFrameControl* control);
int32_t LivingFormServices();
// The first living services marked IsMainForm (the program's main window), or nil.
TFormServices* MainFormServices();

// Shows menu at the screen point through the form's menu services; false (and menu released
// when freeMenu) when there is no form, no menu or no menu services. With freeMenu the menu
// services take the caller's reference, else one of their own.
bool PopupMenu(TFormServices* services, TMenuDesc* menu, int32_t x, int32_t y, bool freeMenu);

// Frees the services of a form made for one modal run when the run's scope ends, however it ends.
class TFormServicesScope {
public:
    explicit TFormServicesScope(TFormServices* services) : FServices(services) {}
    ~TFormServicesScope() { Free(FServices); }
    TFormServicesScope(const TFormServicesScope&) = delete;
    TFormServicesScope& operator=(const TFormServicesScope&) = delete;

private:
    TFormServices* FServices;
};

// The form's normal bounds against reference (empty: the primary work area).
UnicodeString SaveFormPlacement(TFormServices* services, const TRect& reference);
void RestoreFormPlacement(TFormServices* services, const UnicodeString& text,
                          const TRect& reference, int32_t defaultWidth, int32_t defaultHeight);

}  // namespace kov
