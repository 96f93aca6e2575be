// qxDrawFormServices - the form services of every form of the program.
#include "qxDrawFormServices.h"
#include "DrawBackEnd.h"
#include "SDLDesktops.h"
#include "SysDevDrawer.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxControlStyles.h"
#include "qxFormsUtils.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxMenuServices.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

// Joins the abstract form operations to a window and a control tree: each services object makes a
// form and a root control, and hooks the form's key, resize and move callbacks to itself. The two
// objects link to each other, and whichever is disposed first cuts both links before it frees the
// other. Popups hang off their owner in a list, so lists nested in lists form the chain that key
// routing follows and closing unwinds. One overlay image is shared by the whole program: its owner
// changes the overlay record, the form below is picked again, and that form draws the image at the
// end of its own painting.
bool DrawFormsWith3D = true;

namespace {

// One style set per theme, shared by every form of that theme.
TRef<TControlStyles> GThemeStyleSets[2];

// The overlay image: the layered image of the drag-image services, painted last by the newest
// visible program form under its centre.
struct TOverlayImage {
    TDrawFormServices* Owner = nullptr;  // the kind-6 services showing it
    TRef<TImage> Image;
    float Opacity = 1;
    TRect Bounds{};  // screen pixels
    bool Shown = false;
    TServiceForm* Painter = nullptr;
    TRect Painted{};  // where the painter drew it, screen pixels
};
TOverlayImage GOverlay;

// The position comes from Bounds but the size from the bitmap, so Bounds {100, 50, 110, 60} with a
// 64 x 32 bitmap gives {100, 50, 164, 82}. Without an image or a bitmap Bounds is used as it
// stands.
TRect OverlayRect()
{
    const TRect& b = GOverlay.Bounds;
    if (!GOverlay.Image)
        return b;
    const TBitmap* bmp = GOverlay.Image->GetBitmap();
    return bmp ? TRect{b.Left, b.Top, b.Left + bmp->Width(), b.Top + bmp->Height()} : b;
}

void InvalidateScreenRect(TServiceForm* form, const TRect& r)
{
    // An empty rectangle has to stop here, because the device takes an empty rectangle as a
    // request to redraw the whole form.
    if (!form || !form->Device() || r.IsEmpty())
        return;
    const TPoint o = form->ClientToScreen({0, 0});
    form->Device()->InvalidateRect({r.Left - o.X, r.Top - o.Y, r.Right - o.X, r.Bottom - o.Y});
}

TServiceForm* FormUnderOverlay()
{
    if (!GOverlay.Shown || !GOverlay.Image)
        return nullptr;
    const TRect r = OverlayRect();
    // The sum is made in 64 bits, since two large 32-bit coordinates could overflow before the
    // division.
    const int32_t cx = int32_t((int64_t(r.Left) + r.Right) / 2);
    const int32_t cy = int32_t((int64_t(r.Top) + r.Bottom) / 2);
    for (TQxForm* f = FirstForm(); f; f = NextForm(f)) {
        auto* sf = dynamic_cast<TServiceForm*>(f);
        // Kind 6 forms are passed over, so the form that belongs to a drag image is not picked to
        // paint it.
        if (!sf || !sf->Visible || !sf->Services || sf->Services->Kind == 6)
            continue;
        const TPoint o = sf->ClientToScreen({0, 0});
        const TSize cs = sf->GetClientSize();
        if (cx >= o.X && cy >= o.Y && cx < o.X + cs.Width && cy < o.Y + cs.Height)
            return sf;
    }
    return nullptr;
}

// The old painter is invalidated with the old rectangle before both are replaced; otherwise the
// image would leave a trace where it was. When the painter stays the same, both rectangles are
// redrawn on it.
void UpdateOverlay()
{
    TServiceForm* painter = FormUnderOverlay();
    InvalidateScreenRect(GOverlay.Painter, GOverlay.Painted);
    GOverlay.Painter = painter;
    GOverlay.Painted = painter ? OverlayRect() : TRect{};
    InvalidateScreenRect(painter, GOverlay.Painted);
}

void ClearOverlay(TDrawFormServices* owner)
{
    // Services that do not own the overlay may call this on their way out without disturbing the
    // image of another owner.
    if (GOverlay.Owner != owner)
        return;
    InvalidateScreenRect(GOverlay.Painter, GOverlay.Painted);
    GOverlay = TOverlayImage{};
}

// The quadratic ease of the shadow's alpha at f in 0..255.
int32_t ShadowEase(double f)
{
    // Two parabolas that meet near the middle: f = 64 gives 32, f = 128 gives 128, f = 192 gives
    // 255 - 31 = 224, and f = 255 gives 255.
    if (f <= 128)
        return int32_t(std::nearbyint(f * f / 128));
    return 255 - int32_t(std::nearbyint((255 - f) * (255 - f) / 128));
}

}  // namespace

TServiceForm* OverlayPainter()
{
    return GOverlay.Painter;
}

TServiceFormKind ServiceFormKindOf(uint8_t kind)
{
    // The form kinds of the window layer: 1 a resizable main window, 6 a fixed dialog frame,
    // 4 a popup that never takes the focus.
    switch (kind) {
    case 0: return {1, 7, true};
    case 1: return {1, 7 & ~biMinimize, true};
    case 2: return {6, 7, true};
    case 3: return {6, biSystemMenu, false};
    case 4: return {1, biSystemMenu | biMaximize, false};
    // Kind 6 shares the popup settings: it has a form object too, but its shown state and bounds
    // are kept in the services and never reach that form.
    case 5:
    case 6: return {4, 7, true};
    default: return {1, 7, true};
    }
}

// --- root control ----------------------------------------------------------------------------

TControlStyles* TRootControl::GetStyles()
{
    if (Styles)
        return Styles.Get();
    // The mask keeps any theme index within the two entries, so 3 picks entry 1.
    TRef<TControlStyles>& shared = GThemeStyleSets[ThemeIndex & 1];
    if (!shared) {
        TStylesStore* store = GetStylesStore(ThemeIndex & 1);
        if (!store)
            return nullptr;
        // The first root control that needs the set fixes its pixels per inch; later roots of the
        // theme get the same set whatever their own device has.
        TFrameDevice* device = Frame() ? Frame()->Device() : nullptr;
        const float px = device ? device->PixelsPerInchX : 96;
        const float py = device ? device->PixelsPerInchY : 96;
        shared = TRef<TControlStyles>::Adopt(new TControlStyles(store, px, py));
    }
    // The root keeps its own reference, so later calls return at the top. Assigning another set to
    // Styles replaces the shared one for this root alone.
    Styles = shared;
    return Styles.Get();
}

// --- service form ----------------------------------------------------------------------------

TServiceForm::TServiceForm(bool want3D) : TDrawFrameForm(want3D) {}

void TServiceForm::Dispose()
{
    if (Services)
        Services->ClosePopups();
    // These callbacks hold plain pointers to the services and the root control, which are freed
    // below, so they go before anything can call them again.
    KeyHandler = nullptr;
    OnResize = nullptr;
    OnMoved = nullptr;
    if (GOverlay.Painter == this)
        GOverlay.Painter = nullptr;
    BeginFrameUpdate();
    try {
        if (RootControl) {
            // The children and the style reference go first, while the services are still there;
            // the root control itself is freed after the services.
            RootControl->FreeChildren();
            RootControl->Styles.Reset();
        }
        if (TDrawFormServices* s = Services) {
            // Both links are cut before the services are freed. Their Dispose then finds no
            // ServiceForm and does not free this form a second time.
            Services = nullptr;
            s->ServiceForm = nullptr;
            Free(s);
        }
        if (RootControl) {
            RootControl->SetFrame(nullptr);
            FreeAndNil(RootControl);
        }
    } catch (...) {
        EndFrameUpdate();
        throw;
    }
    EndFrameUpdate();
    TDrawFrameForm::Dispose();
}

void TServiceForm::Notify(uint8_t kind)
{
    BeginUpdate();
    try {
        if (Services) {
            if (kind == fuNonClientPress) {
                Services->ClosePopups();
            } else if (kind == fuActivated || kind == fuDeactivated) {
                // The window system may hand the focus to a popup being shown: focus moving
                // within the chain keeps it open. Asked as it is now: the event that gives a
                // popup the focus may come after this one.
                if (!Services->PopupChainActive())
                    Services->ClosePopups();
            } else if (kind == fuVisible && !Visible) {
                // A hidden form closes its own popups and then leaves its owner's list, so the
                // owner no longer sends keys to it or tries to close it.
                Services->ClosePopups();
                if (TDrawFormServices* owner = Services->PopupOwner) {
                    std::erase(owner->PopupList, Services);
                    Services->PopupOwner = nullptr;
                }
            }
        }
        TDrawFrameForm::Notify(kind);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// With MinWidth 200 and Bounds.Left 100, dragging the left border to 250 with the right at 400
// gives a width of 150, so Left becomes 200. Dragging the right border to 250 leaves Left at 100
// and sets Right to 300.
void TServiceForm::AdjustBounds(TRect& r)
{
    TDrawFrameForm::AdjustBounds(r);
    if (!Services)
        return;
    // Dragging the left (top) border moves that edge: the opposite one stays where it is.
    if (r.Width() < Services->MinWidth) {
        if (r.Left != Bounds.Left)
            r.Left = r.Right - Services->MinWidth;
        else
            r.Right = r.Left + Services->MinWidth;
    }
    if (r.Height() < Services->MinHeight) {
        if (r.Top != Bounds.Top)
            r.Top = r.Bottom - Services->MinHeight;
        else
            r.Bottom = r.Top + Services->MinHeight;
    }
}

void TServiceForm::CloseQuery(uint8_t& action)
{
    // The handler is asked first and can refuse the close. A main form is then freed, while other
    // forms are just hidden and can be shown again.
    if (Services && Services->OnCloseQuery && !Services->OnCloseQuery(Services)) {
        action = caNone;
        return;
    }
    action = Services && Services->IsMainForm ? caFree : caHide;
}

void TServiceForm::MouseEvent(TShiftState shift, int32_t x, int32_t y, int32_t button,
                              uint8_t kind)
{
    if (Services && !Services->Enabled)
        return;
    // The press closes the popups and still goes on to the form below, so one click both dismisses
    // a popup and acts on what it hit.
    if (kind == mkDown && Services && !Services->PopupList.empty())
        Services->ClosePopups();
    TDrawFrameForm::MouseEvent(shift, x, y, button, kind);
}

bool TServiceForm::MouseWheel(TShiftState shift, int32_t x, int32_t y, TWheelParams& wheel)
{
    if (Services && !Services->Enabled)
        return true;
    return TDrawFrameForm::MouseWheel(shift, x, y, wheel);
}

void TServiceForm::PaintContent(TDevDrawSurface* surface)
{
    // Painting goes from the bottom up: the frame tree, then the border, then the overlay. The
    // later steps would be covered if the base painted after them.
    TDrawFrameForm::PaintContent(surface);
    if (PopupBorder && RootControl) {
        const TSize cs = GetClientSize();
        TColor32 c = 0xFF808080;
        if (TControlStyles* styles = RootControl->GetStyles())
            c = styles->Shadow3D | 0xFF000000u;
        surface->FillRect({0, 0, cs.Width, 1}, c);
        surface->FillRect({0, cs.Height - 1, cs.Width, cs.Height}, c);
        surface->FillRect({0, 0, 1, cs.Height}, c);
        surface->FillRect({cs.Width - 1, 0, cs.Width, cs.Height}, c);
    }
    if (GOverlay.Painter != this || !GOverlay.Image)
        return;
    const TPoint o = ClientToScreen({0, 0});
    const TSize cs = GetClientSize();
    TImageDrawParams p;
    InitImageDrawParams(p);
    // Painted is in screen pixels and drawing is in client pixels: an image at 340, 220 over a
    // client area that starts at 300, 200 is drawn at 40, 20.
    p.Position = {float(GOverlay.Painted.Left - o.X), float(GOverlay.Painted.Top - o.Y)};
    p.Opacity = GOverlay.Opacity;
    try {
        surface->DrawImage(GOverlay.Image.Get(), {0, 0, cs.Width, cs.Height}, p);
    } catch (...) {
        FreeImageDrawParams(p);
        throw;
    }
    FreeImageDrawParams(p);
}

// --- services --------------------------------------------------------------------------------

TDrawFormServices::TDrawFormServices(uint8_t kind, TColor32 color) : TFormServices(kind)
{
    const TServiceFormKind k = ServiceFormKindOf(kind);
    auto* form = new TServiceForm(DrawFormsWith3D);
    form->Color = color;
    form->SetKind(k.FormKind);
    form->SetBorderIcons(k.BorderIcons);
    form->SetOwnTaskbarButton(k.OwnTaskbarButton);
    PosHelper = new TFormPosHelper(form);
    auto* root = new TRootControl(form->RootFrame());
    root->ThemeIndex = CurrentThemeIndex;
    // The form's key callback runs RouteKey, and RouteKey calls this handler when neither a popup
    // nor the menu bar takes the key.
    KeyHandler = [root](TKeyboardData& key) { root->DispatchKey(key); };
    form->KeyHandler = [this](TKeyboardData& key) { RouteKey(key); };
    form->OnResize = [this](int32_t, int32_t) { LayoutRoot(); };
    form->OnMoved = [root] { root->Moved(); };
    // LayoutRoot does nothing until ServiceForm is set below, so the root control gets its first
    // size here by hand.
    const TSize cs = form->GetClientSize();
    root->SetSize(cs.Width, cs.Height);
    SetRootControl(root);
    form->RootControl = root;
    form->Services = this;
    ServiceForm = form;
    // The hook comes last, when the form and the root control that DesktopChanged works on are
    // both in place.
    DesktopHook = new TDesktopChangeHook;
    DesktopHook->Handler = [this] { DesktopChanged(); };
}

void TDrawFormServices::Dispose()
{
    // The menu bar lives on the form's frames: it goes before them.
    FreeAndNil(MenuServices);
    TopStrip = nullptr;
    MenuKeys = nullptr;
    // This must run while ServiceForm is still set: it gives the client its own handler back and
    // ends the updates a key in progress holds on the form.
    SetTextInputClient(nullptr);
    FreeAndNil(DesktopHook);
    FreeAndNil(PosHelper);
    ClearOverlay(this);
    DetachFromOwner();
    if (TServiceForm* form = ServiceForm) {
        ClosePopups();
        SetRootControl(nullptr);
        // The form's link back is cleared before the form is freed, so its Dispose skips the
        // services and frees just its own part and the root control.
        form->Services = nullptr;
        ServiceForm = nullptr;
        Free(form);
    }
    TFormServices::Dispose();
    // Popups still listed here outlive this object, so their owner link is cleared; they would
    // otherwise reach into freed memory when they detach.
    for (TDrawFormServices* p : PopupList)
        p->PopupOwner = nullptr;
    PopupList.clear();
}

void TDrawFormServices::DetachFromOwner()
{
    if (PopupOwner)
        std::erase(PopupOwner->PopupList, this);
    PopupOwner = nullptr;
}

void TDrawFormServices::SetEnabled(bool b)
{
    TFormServices::SetEnabled(b);
}

UnicodeString TDrawFormServices::GetCaption()
{
    return ServiceForm ? ServiceForm->Caption : UnicodeString();
}

void TDrawFormServices::SetCaption(const UnicodeString& text)
{
    if (ServiceForm)
        ServiceForm->SetCaption(text);
}

bool TDrawFormServices::GetState(int32_t index)
{
    if (!ServiceForm)
        return false;
    switch (index) {
    // The window of kind 6 is not shown, so the answer comes from the flag that SetState keeps.
    case 0: return Kind == 6 ? FOverlayShown : ServiceForm->Visible;
    case 1: return (ServiceForm->WindowState & wsMinimized) != 0;
    case 2: return (ServiceForm->WindowState & wsMaximized) != 0;
    case 3: return ServiceForm->IsFullScreen();
    case 4: return ServiceForm->IsHardwareDrawn();
    default: return false;
    }
}

void TDrawFormServices::SetState(int32_t index, bool value)
{
    if (!ServiceForm)
        return;
    TServiceForm* f = ServiceForm;
    switch (index) {
    case 0:
        if (Kind == 6) {
            if (FOverlayShown != value) {
                FOverlayShown = value;
                // The flag is kept even when other services own the overlay; SetLayeredImage
                // copies it when this object takes over.
                if (GOverlay.Owner == this) {
                    GOverlay.Shown = value;
                    UpdateOverlay();
                }
            }
        } else if (f->Visible != value) {
            f->SetVisible(value);
        }
        break;
    case 1:
    case 2: {
        const uint8_t bit = index == 1 ? wsMinimized : wsMaximized;
        // Just one bit changes, so a maximized form that is minimized keeps its maximized bit and
        // returns to that state.
        f->SetWindowState(value ? uint8_t(f->WindowState | bit) : uint8_t(f->WindowState & ~bit));
        break;
    }
    case 3:
        if (f->IsFullScreen() != value)
            f->SetFullScreen(value);
        LayoutRoot();
        break;
    case 4: f->SetHardwareDrawn(value); break;
    default: break;
    }
}

TRect TDrawFormServices::DoGetBoundsRect()
{
    if (Kind == 6)
        return FOverlayBounds;
    return ServiceForm ? ServiceForm->Bounds : TRect{};
}

void TDrawFormServices::SetBoundsRect(const TRect& r)
{
    if (!ServiceForm)
        return;
    if (Kind == 6) {
        // The bounds are stored before ownership is tested, so they may be set before there is an
        // image.
        FOverlayBounds = r;
        if (GOverlay.Owner == this) {
            GOverlay.Bounds = r;
            UpdateOverlay();
        }
        return;
    }
    ServiceForm->SetBounds(r);
}

bool TDrawFormServices::IsActive()
{
    return ServiceForm && ServiceForm->IsActive();
}

TMenuServices* TDrawFormServices::GetMenuServices()
{
    auto* makeMenus = DrawBackEnd().MenuServices;
    // The menu services are made once. While the form or the back end's factory is absent the
    // answer is null, and a later call tries again.
    if (!MenuServices && ServiceForm && makeMenus) {
        MenuServices = makeMenus(ServiceForm->Controller->GetHandle(),
                                 ServiceForm->RootControl->GetStyles());
        if (MenuServices)
            MenuServices->OnHeightChanged = {this, &TDrawFormServices::MenusChanged};
    }
    return MenuServices;
}

void TDrawFormServices::MenusChanged(TMenuServices*)
{
    // Resized calls OnResize, which leads to LayoutRoot, and that asks TopStrip for the new
    // height.
    if (ServiceForm)
        ServiceForm->Resized(true);
}

void TDrawFormServices::LayoutRoot()
{
    TRootControl* root = ServiceForm ? ServiceForm->RootControl : nullptr;
    if (!root)
        return;
    const TSize cs = ServiceForm->GetClientSize();
    // The strip's height is held within the client area: at a client height of 300 a strip of 24
    // leaves 276 for the root control, and an answer of 400 is cut to 300 and leaves 0.
    const int32_t top = TopStrip ? std::clamp(TopStrip(cs.Width), 0, std::max(cs.Height, 0)) : 0;
    // Without a strip the root control sits on the form's root frame itself.
    if (root->Frame() && root->Frame()->Parent())
        root->SetPosition(0, top);
    root->SetSize(cs.Width, cs.Height - top);
}

void TDrawFormServices::SetCursor(int32_t cursor)
{
    TFormServices::SetCursor(cursor);
    // The form hands this cursor to its device as the default at each mouse event it dispatches,
    // so the new cursor lasts past the present one.
    if (ServiceForm)
        ServiceForm->FormCursor = cursor;
}

bool TDrawFormServices::DoShowModal(TFormServices* owner)
{
    // Cleared before the loop and written by Close, so a form dismissed in some other way answers
    // false.
    ModalResult = false;
    if (!ServiceForm)
        return false;
    auto* o = dynamic_cast<TDrawFormServices*>(owner);
    ServiceForm->ShowModal(o ? o->ServiceForm : nullptr);
    return ModalResult;
}

void TDrawFormServices::SetTextInputClient(TTextInputClient* client)
{
    if (!ServiceForm)
        return;
    TFormController* c = ServiceForm->Controller;
    if (client == c->InputClient)
        return;
    if (TTextInputClient* old = c->InputClient) {
        // A client replaced in the middle of a key will not report the end of that key here, so
        // the updates begun for it are ended now; otherwise the form would stay locked and stop
        // repainting.
        for (; ImeLockCount > 0; --ImeLockCount)
            ServiceForm->EndUpdate();
        SwapClientHandler(old, SavedInputCallback);
        SavedInputCallback = nullptr;
    }
    ImeLockCount = 0;
    c->SetTextInputClient(client);
    // The client's former handler is saved so that InputClientEvent can pass events on to it and
    // the next change of client can put it back.
    if (client)
        SavedInputCallback =
            SwapClientHandler(client, {this, &TDrawFormServices::InputClientEvent});
}

TTextInputClient* TDrawFormServices::GetTextInputClient()
{
    return ServiceForm ? ServiceForm->Controller->InputClient : nullptr;
}

void TDrawFormServices::InputClientEvent(TTextInputClient* client, int32_t kind, intptr_t param)
{
    // A key's work on the client repaints once, after the key.
    if (ServiceForm && kind == ticBeforeKey) {
        ServiceForm->BeginUpdate();
        ++ImeLockCount;
    } else if (ServiceForm && kind == ticAfterKey && ImeLockCount > 0) {
        // The count is tested because a change of client during the key has already ended the
        // update; ending it again would unbalance the form's lock.
        --ImeLockCount;
        ServiceForm->EndUpdate();
    }
    if (SavedInputCallback)
        SavedInputCallback(client, kind, param);
}

void TDrawFormServices::FlushUpdates()
{
    if (!ServiceForm)
        return;
    // An empty update is enough: when it is the outermost one, its end processes the pending work
    // and paints. Inside another update it does nothing visible, and the outer end does the work.
    ServiceForm->BeginUpdate();
    ServiceForm->EndUpdate();
}

bool TDrawFormServices::ShowPopup(TFormServices* owner)
{
    // A popup already shown is refused, which also keeps it from entering its owner's list twice.
    if (!ServiceForm || GetState(0))
        return false;
    auto* o = dynamic_cast<TDrawFormServices*>(owner);
    if (Kind == 6) {
        SetState(0, true);
        return true;
    }
    if (o && o->ServiceForm) {
        PopupOwner = o;
        // SDL windows have no per-pixel alpha: the popup goes without its soft shadow.
        ServiceForm->ShowPopup(o->ServiceForm);
        // The popup joins the list after it is shown, so a focus change of the owner during the
        // showing closes earlier popups but not this one.
        o->PopupList.push_back(this);
    } else {
        ServiceForm->ShowPopup(nullptr);
    }
    return true;
}

void TDrawFormServices::ClosePopups()
{
    while (!PopupList.empty()) {
        TDrawFormServices* p = PopupList.back();
        // The popup leaves the list and loses its owner link before it is closed, because closing
        // hides it and Notify would otherwise change this same list. With B open over A, A is
        // taken off, the nested call closes B, and then A closes.
        PopupList.pop_back();
        p->PopupOwner = nullptr;
        p->ClosePopups();
        if (p->ServiceForm)
            p->ServiceForm->Close();
    }
}

bool TDrawFormServices::PopupChainActive()
{
    for (TDrawFormServices* p : PopupList)
        if ((p->ServiceForm && p->ServiceForm->Controller &&
             p->ServiceForm->Controller->HasFocusNow()) ||
            p->PopupChainActive())
            return true;
    return false;
}

void TDrawFormServices::RouteKey(TKeyboardData& key)
{
    TDrawFormServices* top = nullptr;
    // Follows the last entry of each list down: for a form with popup A, which has popup B, the
    // key goes to B.
    for (TDrawFormServices* p = this; !p->PopupList.empty(); p = p->PopupList.back())
        top = p->PopupList.back();
    if (top) {
        if (!top->ServiceForm)
            return;
        // The key arrived inside an update of the form below. The popup is another form with its
        // own lock, so it needs its own update to repaint once after the key.
        top->ServiceForm->BeginUpdate();
        try {
            // A disabled popup swallows the key; it does not fall back to the form below.
            if (top->Enabled && top->KeyHandler)
                top->KeyHandler(key);
        } catch (...) {
            top->ServiceForm->EndUpdate();
            throw;
        }
        top->ServiceForm->EndUpdate();
        return;
    }
    if (!Enabled)
        return;
    if (MenuKeys && MenuKeys(key)) {
        key.Handled = true;  // its character is not typed anywhere
        return;
    }
    if (KeyHandler)
        KeyHandler(key);
}

void TDrawFormServices::Close(bool result)
{
    if (!ServiceForm)
        return;
    if (Kind == 6)
        SetState(0, false);
    else
        ServiceForm->Close();
    ModalResult = result;
}

TRect TDrawFormServices::GetNormalBounds()
{
    if (PosHelper && Kind != 6)
        return PosHelper->NormalBounds();
    return DoGetBoundsRect();
}

void TDrawFormServices::SetImeParams(const TImeParams& params)
{
    if (!ServiceForm)
        return;
    TPoint p{params.X, params.Y};
    // An active position comes in screen pixels and is made relative to the root control: 510, 320
    // with the root at 500, 300 becomes 10, 20. An inactive one is passed on unchanged.
    if (params.Active && ServiceForm->RootControl) {
        const TPoint o = ServiceForm->RootControl->ClientToScreen(0, 0);
        p = {p.X - o.X, p.Y - o.Y};
    }
    ServiceForm->Controller->SetImeParams(params.Active != 0, p);
}

bool TDrawFormServices::KeyState(uint16_t key)
{
    return ServiceForm && ServiceForm->Controller->KeyState(key) != 0;
}

void TDrawFormServices::SetLayeredImage(TImage* image, bool ownsImage, float opacity)
{
    if (!ServiceForm) {
        TFormServices::SetLayeredImage(image, ownsImage, opacity);
        return;
    }
    if (Kind == 6) {
        // No per-pixel-alpha windows: the image is the overlay the form under it paints.
        if (GOverlay.Owner && GOverlay.Owner != this)
            ClearOverlay(GOverlay.Owner);
        GOverlay.Owner = this;
        GOverlay.Image = image ? (ownsImage ? TRef<TImage>::Adopt(image)
                                            : TRef<TImage>::Share(image))
                               : TRef<TImage>();
        GOverlay.Opacity = std::clamp(opacity, 0.0f, 1.0f);
        // Bounds and shown state set earlier are copied in, so the image, the place and the
        // visibility may be given in any order.
        GOverlay.Bounds = FOverlayBounds;
        GOverlay.Shown = FOverlayShown;
        UpdateOverlay();
        return;
    }
    if (image)
        ServiceForm->Controller->UpdateLayered(image->GetBitmap(),
                                               int32_t(std::nearbyint(opacity * 256)));
    TFormServices::SetLayeredImage(image, ownsImage, opacity);
}

void TDrawFormServices::SetTaskbarProgress(uint8_t state, float value)
{
    if (ServiceForm)
        ServiceForm->Controller->SetTaskbarProgress(state, value);
}

void TDrawFormServices::DesktopChanged()
{
    if (!ServiceForm || !RootControl)
        return;
    // The controls are invalidated and then flushed at once, since this change need not come
    // inside an update that would paint it.
    for (int32_t i = 0; i < RootControl->ChildCount(); ++i)
        RootControl->GetChild(i)->Invalidate();
    FlushUpdates();
}

TRef<TDirectBitmap> TDrawFormServices::MakeShadowBitmap(int32_t w, int32_t h, int32_t n,
                                                        TColor32 color)
{
    auto bmp = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, A8R8G8B8));
    const uint32_t rgb = color & 0x00FFFFFF;
    auto put = [&](int32_t x, int32_t y, uint32_t alpha) {
        const uint32_t v = rgb | (alpha << 24);
        std::memcpy(bmp->Row(y) + size_t(x) * 4, &v, 4);
    };
    // With no ease there is nothing to fade, so the whole bitmap gets full alpha.
    if (n <= 0) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                put(x, y, 255);
        return bmp;
    }
    std::vector<uint32_t> row(size_t(std::max(w, 0)), 255);
    // The ease stops at half the width so the two sides do not overwrite each other: a width of 10
    // with n = 8 eases 5 pixels from each side.
    const int32_t edge = std::min(n, w / 2);
    for (int32_t i = 0; i < edge; ++i) {
        const uint32_t a = uint32_t(ShadowEase(i * 255.0 / n));
        row[size_t(i)] = a;
        row[size_t(w - 1 - i)] = a;
    }
    const int32_t rows = std::min(n, h / 2);
    for (int32_t j = 0; j < rows; ++j) {
        // The row's alpha is multiplied by a vertical factor out of 256, so corners fade both
        // ways. With n = 8 and j = 4 the factor is 128, and a full 255 becomes 127.
        const uint32_t q = uint32_t(ShadowEase(j * 256.0 / n));
        for (int32_t x = 0; x < w; ++x) {
            put(x, j, row[size_t(x)] * q / 256);
            put(x, h - 1 - j, row[size_t(x)] * q / 256);
        }
    }
    // Between the top and bottom bands just the side pixels are written.
    for (int32_t y = rows; y < h - rows; ++y)
        for (int32_t i = 0; i < edge; ++i) {
            put(i, y, row[size_t(i)]);
            put(w - 1 - i, y, row[size_t(w - 1 - i)]);
        }
    return bmp;
}

TFormServices* AllocateDrawFormServices(uint8_t kind, TColor32 color)
{
    return new TDrawFormServices(kind, color);
}

void FinishDrawFormServicesModule()
{
    // Drops the module's own references; a root control that still holds a style set keeps that
    // set alive until it lets go.
    GOverlay = TOverlayImage{};
    for (auto& s : GThemeStyleSets)
        s.Reset();
}

}  // namespace kov
