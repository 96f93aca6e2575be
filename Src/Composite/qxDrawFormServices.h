// qxDrawFormServices - the form services of every form of the program: a service form (a window
// whose client area is a frame tree) with a root control on its root frame.
//
// The services turn the abstract form operations into window operations, route keys into the
// control tree or into the top-most popup, keep the chain of popups opened over the form (a
// press on the form, its activation or deactivation closes them from the top down), run modal
// loops, answer close requests and make the form's menu services on demand. The focus moving
// into the popup chain (the window system may give it to a popup being shown) keeps it open. Forms of one theme
// share one style set. Kind 6 (drag images) makes no window: its layered image is the overlay
// image, painted last by the program form under it. Main thread only; installed as the
// allocator of CreateFormServices at start-up.
#pragma once
#include "qxDrawFrameForm.h"
#include "qxFormServices.h"
#include "qxFrameControls.h"
#include "qxTextInputClient.h"
#include <cstdint>
#include <vector>

namespace kov {

class TControlStyles;
class TDesktopChangeHook;
class TDirectBitmap;
class TDrawFormServices;
class TFormPosHelper;
class TMenuServices;

// Whether new service forms draw through the GPU when it is there (the program's setting).
extern bool DrawFormsWith3D;

// How a services kind configures its window: the form kind, the border icons and the taskbar.
struct TServiceFormKind {
    uint8_t FormKind;
    uint8_t BorderIcons;
    bool OwnTaskbarButton;
};
TServiceFormKind ServiceFormKindOf(uint8_t kind);

class TRootControl : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // Styles when set; else the shared style set of ThemeIndex, made on first need for the
    // pixels per inch of this root's device.
    TControlStyles* GetStyles() override;
    uint8_t ThemeIndex = 0;
    TRef<TControlStyles> Styles;
};

class TServiceForm : public TDrawFrameForm {
public:
    explicit TServiceForm(bool want3D);
    void Dispose() override;
    void Notify(uint8_t kind) override;
    void AdjustBounds(TRect& rect) override;
    void CloseQuery(uint8_t& action) override;
    void MouseEvent(TShiftState shift, int32_t x, int32_t y, int32_t button,
                    uint8_t kind) override;
    bool MouseWheel(TShiftState shift, int32_t x, int32_t y, TWheelParams& wheel) override;
    void PaintContent(TDevDrawSurface* surface) override;

    TRootControl* RootControl = nullptr;   // owned
    TDrawFormServices* Services = nullptr;  // back link
    // A one-pixel frame in the style set's shadow colour over the edge of the content: a popup
    // has no window frame, and without its soft shadow it would melt into what it covers.
    bool PopupBorder = false;
};

class TDrawFormServices : public TFormServices {
public:
    // A service form configured for kind, its root control and hooks; color is the form colour.
    TDrawFormServices(uint8_t kind, TColor32 color);
    void Dispose() override;

    void SetEnabled(bool b) override;
    UnicodeString GetCaption() override;
    void SetCaption(const UnicodeString& text) override;
    bool GetState(int32_t index) override;
    void SetState(int32_t index, bool value) override;
    TRect DoGetBoundsRect() override;
    void SetBoundsRect(const TRect& r) override;
    bool IsActive() override;
    TMenuServices* GetMenuServices() override;
    void SetCursor(int32_t cursor) override;
    bool DoShowModal(TFormServices* owner) override;
    void SetTextInputClient(TTextInputClient* client) override;
    TTextInputClient* GetTextInputClient() override;
    void FlushUpdates() override;
    bool ShowPopup(TFormServices* owner) override;
    void Close(bool result) override;
    TRect GetNormalBounds() override;
    void SetImeParams(const TImeParams& params) override;
    bool KeyState(uint16_t key) override;
    void SetLayeredImage(TImage* image, bool ownsImage, float opacity) override;
    void SetTaskbarProgress(uint8_t state, float value) override;

    // Closes the popups shown over this form, the top-most first.
    void ClosePopups();
    // One of the popups over this form (or over those) holds the focus at this moment.
    bool PopupChainActive();
    // The form's key callback: the top-most popup of the chain takes the key, else the menu
    // bar (MenuKeys), else this tree.
    void RouteKey(TKeyboardData& key);
    // Gives the root control the client area below the top strip (the menu bar).
    void LayoutRoot();
    // The soft shadow of a popup: w x h, 32-bit with alpha, n pixels of ease from each edge in
    // color; the middle stays transparent (the popup covers it).
    static TRef<TDirectBitmap> MakeShadowBitmap(int32_t w, int32_t h, int32_t n,
                                                TColor32 color);

    TServiceForm* ServiceForm = nullptr;  // owned
    TFormPosHelper* PosHelper = nullptr;  // owned
    bool ModalResult = false;
    std::vector<TDrawFormServices*> PopupList;  // opening order; not owned
    TDrawFormServices* PopupOwner = nullptr;
    TMenuServices* MenuServices = nullptr;     // owned
    TDesktopChangeHook* DesktopHook = nullptr;  // owned
    std::function<void(TKeyboardData&)> KeyHandler;
    // The menu bar: lays itself out across the top for the client width and answers its
    // height; and sees the form's keys before the tree (true: taken).
    std::function<int32_t(int32_t width)> TopStrip;
    std::function<bool(TKeyboardData&)> MenuKeys;
    TTextClientHandler SavedInputCallback;
    int32_t ImeLockCount = 0;

private:
    void InputClientEvent(TTextInputClient* client, int32_t kind, intptr_t param);
    void DesktopChanged();
    void MenusChanged(TMenuServices* menus);
    void DetachFromOwner();
    // Kind 6: no window; the bounds place the overlay image.
    TRect FOverlayBounds;
    bool FOverlayShown = false;
};

// The overlay image (a drag image) and the form that paints it, for tests: nil when none shows.
TServiceForm* OverlayPainter();

// The drawing back end's FormServices: new services of a form of kind with the form colour.
TFormServices* AllocateDrawFormServices(uint8_t kind, TColor32 color);

void FinishDrawFormServicesModule();

}  // namespace kov
