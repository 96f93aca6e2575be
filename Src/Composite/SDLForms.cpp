// SDLForms - the form controller over SDL2 windows.
#include "SDLForms.h"
#include "SDLApplication.h"
#include "SDLMouseCursor.h"
#include "SDLX11Window.h"
#include "qyScreen.h"
#include "winHooks.h"
#include "winWndAPI.h"
#include "qyExceptions.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <fmt/format.h>

namespace kov {

namespace {

constexpr const char16_t* kFormWindowClass = u"TQxForm";
// Set by the first CreateHandle and cleared by FinishSDLFormsModule, so the class is registered
// when a form first needs a window, not at start-up.
bool GFormClassRegistered = false;
// Zero means that InitSDLFormsModule has not yet allocated an id. FormWindowProc tests for it, so
// an ordinary message 0 is not taken for the order to free the form.
uint32_t GDeferredFreeMessageId = 0;

// Styles of the window kinds (the Win32 bits the table keeps; it understands WS_POPUP,
// WS_BORDER with it, WS_VISIBLE, WS_EX_TOOLWINDOW and WS_EX_TOPMOST).
constexpr uint32_t kWsCaption = WS_CAPTION;
constexpr uint32_t kWsThickFrame = WS_THICKFRAME;
constexpr uint32_t kWsClip = 0x06000000;
constexpr uint32_t kWsSysMenu = 0x00080000;
constexpr uint32_t kWsMinimizeBox = 0x00020000;
constexpr uint32_t kWsMaximizeBox = 0x00010000;
constexpr uint32_t kWsMinimize = 0x20000000;
constexpr uint32_t kWsMaximize = 0x01000000;
constexpr uint32_t kWsExWindowEdge = 0x100;
constexpr uint32_t kWsExControlParent = 0x10000;
constexpr uint32_t kWsExContextHelp = 0x400;

// A window handle here is the SDL window id. Both a zero handle and an id whose window is gone
// give null, so callers can test the result instead of the handle.
SDL_Window* SDLWindow(uintptr_t handle)
{
    return handle ? SDL_GetWindowFromID(uint32_t(handle)) : nullptr;
}

bool IsUtilityKind(uint8_t kind)
{
    return kind == 2 || kind == 3;
}

}  // namespace

void ComputeFormStyles(uint8_t state, uint8_t kind, uint8_t icons, bool visible, bool topMost,
                       uint32_t& style, uint32_t& exStyle)
{
    switch (kind) {
    case 0: style = WS_POPUP; exStyle = 0; break;
    case 1: style = kWsCaption | kWsThickFrame | kWsClip; exStyle = kWsExWindowEdge; break;
    case 2:
    case 3:
        // Kind 3 has no sizing frame: SDL has no frame that shows sizing borders but does not
        // size.
        style = kWsCaption | (kind == 2 ? kWsThickFrame : 0) | kWsClip;
        exStyle = kWsExWindowEdge | WS_EX_TOOLWINDOW;
        break;
    case 4: style = WS_POPUP | WS_BORDER; exStyle = kWsExWindowEdge; break;
    case 5:
    case 6: style = kWsCaption; exStyle = kWsExWindowEdge; break;
    default: KOV_ASSERT_MSG(false, "Invalid form kind");
    }
    exStyle |= kWsExControlParent;
    if (topMost)
        exStyle |= WS_EX_TOPMOST;
    if (visible)
        style |= WS_VISIBLE;
    if (state & wsMinimized)
        style |= kWsMinimize;
    if (state & wsMaximized)
        style |= kWsMaximize;
    // Icons the kind cannot have are dropped before they become style bits. With the system menu,
    // minimize and maximize icons all asked for, kind 5 gets the menu and the minimize box, kind 6
    // the menu alone, and kinds 0 and 4 nothing.
    icons = EffectiveBorderIcons(kind, icons);
    // The minimize and maximize boxes depend on the system menu: without biSystemMenu both
    // requests are ignored. The help icon is tested separately and does not need the menu.
    if (icons & biSystemMenu) {
        style |= kWsSysMenu;
        if (icons & biMinimize)
            style |= kWsMinimizeBox;
        if (icons & biMaximize)
            style |= kWsMaximizeBox;
    }
    if (icons & biHelp)
        exStyle |= kWsExContextHelp;
}

uint8_t EffectiveBorderIcons(uint8_t kind, uint8_t icons)
{
    switch (kind) {
    case 0:
    case 4: return 0;
    case 5: return icons & uint8_t(~biMaximize);
    case 6: return icons & uint8_t(~(biMinimize | biMaximize));
    default: return icons;
    }
}

int32_t ShowCommandFor(uint8_t state)
{
    // Minimized is tested first because a state can carry both bits: ReportWindowState keeps the
    // maximized bit of a form that is minimized. Such a form gives 7, not 6.
    if (state & wsMinimized)
        return 7;
    if (state & wsMaximized)
        return 6;
    return 11;
}

TSDLFormController::TSDLFormController(TQxForm* form) : TFormController(form) {}

void TSDLFormController::Dispose()
{
    // The controller is detached from the window before the window is destroyed. With the user
    // data cleared, FormClassProc finds no controller for the messages of the destruction and
    // passes them to the default procedure, so none reaches a controller being disposed of. The
    // capture is dropped first because the handle it names is about to become invalid.
    if (FHandle) {
        if (CaptureWindow == FHandle)
            CaptureWindow = 0;
        const uintptr_t h = FHandle;
        WndAPI->SetWindowLongPtr(h, GWLP_USERDATA, 0);
        FHandle = 0;
        WndAPI->DestroyWindow(h);
    }
    TFormController::Dispose();
}

TRect TSDLFormController::GetDefaultBounds()
{
    TRect work;
    if (!GetScreen()->GetWorkAreaRect(work) || work.IsEmpty())
        work = {0, 0, 1024, 768};
    // The product is taken in 64 bits so that three times a large width cannot overflow. A work
    // area of 1920 by 1040 at the origin gives 1440 by 780 at (240, 130); the fallback of 1024 by
    // 768 gives 768 by 576 at (128, 96).
    const int32_t w = int32_t(int64_t(work.Width()) * 3 / 4);
    const int32_t h = int32_t(int64_t(work.Height()) * 3 / 4);
    const int32_t left = work.Left + (work.Width() - w) / 2;
    const int32_t top = work.Top + (work.Height() - h) / 2;
    return {left, top, left + w, top + h};
}

bool TSDLFormController::HasCapture()
{
    return FHandle && CaptureWindow == FHandle;
}

// SDL reports the position of the client area, so a plain offset converts between the two systems,
// and ScreenToClient subtracts the same one. Both make the window if there is none, since without
// it there is no position to ask for.
TPoint TSDLFormController::ClientToScreen(TPoint p)
{
    CreateHandle();
    int x = 0, y = 0;
    SDL_GetWindowPosition(SDLWindow(FHandle), &x, &y);
    return {p.X + x, p.Y + y};
}

TPoint TSDLFormController::ScreenToClient(TPoint p)
{
    CreateHandle();
    int x = 0, y = 0;
    SDL_GetWindowPosition(SDLWindow(FHandle), &x, &y);
    return {p.X - x, p.Y - y};
}

void TSDLFormController::CreateHandle()
{
    if (FHandle)
        return;
    if (!GFormClassRegistered) {
        TWndClass cls;
        cls.Name = kFormWindowClass;
        cls.Proc = &TSDLFormController::FormClassProc;
        // Whatever was registered under this name goes first, so that the name leads to
        // FormClassProc from here on.
        WndAPI->UnregisterClass(kFormWindowClass);
        if (!WndAPI->RegisterClass(cls))
            throw EOSError(0, "cannot register the window class TQxForm");
        GFormClassRegistered = true;
    }
    TWndCreateParams p;
    p.ClassName = kFormWindowClass;
    p.Caption = Form->Caption;
    ComputeFormStyles(Form->WindowState, Form->Kind, Form->BorderIcons, Form->Visible,
                      Form->TopMost, p.Style, p.ExStyle);
    p.X = Form->Bounds.Left;
    p.Y = Form->Bounds.Top;
    p.Width = Form->Bounds.Width();
    p.Height = Form->Bounds.Height();
    // A form with its own taskbar button gets no parent, unless it is of kind 4. The others belong
    // to their modal owner's window when it has one, and otherwise to the application's window if
    // there is an application.
    if (!(Form->OwnTaskbarButton && Form->Kind != 4)) {
        if (Owner && Owner->FHandle)
            p.Parent = Owner->FHandle;
        else if (CurrentSDLApplication)
            p.Parent = CurrentSDLApplication->GetHandle();
    }
    // The controller goes along as the creation parameter. FormClassProc receives it as lParam of
    // WM_CREATE and ties the window to it, so messages sent while the window is still being made
    // already reach this object.
    const uintptr_t handle = WndAPI->CreateWindow(p, this);
    if (!handle)
        throw EOSError(0, fmt::format("cannot create the form's window: {}", SDL_GetError()));
    FHandle = handle;
    // Placement is done once for each window, so a newly made one has to earn it again at its next
    // showing.
    FPlaced = false;
    if (Owner && Owner->FHandle)
        SDL_SetWindowModalFor(SDLWindow(FHandle), SDLWindow(Owner->FHandle));
    ApplyWindowManagerHints();
}

void TSDLFormController::PlaceClientArea()
{
    SDL_Window* w = SDLWindow(FHandle);
    // Kinds 0 and 4 and a full-screen form have no frame to correct for. The flag is set before
    // the minimized and maximized test below, so a window first shown in one of those states is
    // not moved later when it is restored.
    if (FPlaced || !w || Form->Kind == 0 || Form->Kind == 4 || FFullScreen)
        return;
    FPlaced = true;
    if (SDL_GetWindowFlags(w) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))
        return;
    // A window manager puts its frame where the window asked to be, and the client area (what
    // positions are here: they are read back and stored as the client's) lands a title bar
    // lower. Once the frame is known, the client goes where it was asked to be.
    const TPoint wanted{Form->Bounds.Left, Form->Bounds.Top};
    // With a wanted position of (100, 100) and a frame of 4 left and 24 top, a client found at
    // (104, 124) was pushed down by its frame and is moved. A client found anywhere else was
    // placed on purpose and stays.
    int32_t x = 0, y = 0, left = 0, top = 0;
    if (!X11ClientOrigin(uint32_t(FHandle), x, y) ||
        !X11FrameExtents(uint32_t(FHandle), left, top) || (left == 0 && top == 0) ||
        x != wanted.X + left || y != wanted.Y + top)
        return;  // no frame, or the manager placed the window itself
    // SDL moves the frame by the extents it knows itself, which may not be known yet.
    int sdlTop = 0, sdlLeft = 0;
    if (SDL_GetWindowBordersSize(w, &sdlTop, &sdlLeft, nullptr, nullptr) != 0)
        sdlTop = sdlLeft = 0;
    // SDL subtracts the frame extents it knows from the position it is given, so they are added
    // back here. In the example above, if SDL knows (4, 24) the argument is (100, 100); if it
    // knows none yet, it is (96, 76). Either way the frame goes to (96, 76) and the client to
    // (100, 100).
    SDL_SetWindowPosition(w, wanted.X - left + sdlLeft, wanted.Y - top + sdlTop);
}

void TSDLFormController::ApplyWindowManagerHints()
{
    const uint8_t kind = Form->Kind;
    // Popups are the program's own: no frame, no manager.
    if (!FHandle || kind == 0 || kind == 4)
        return;
    const uint8_t icons = EffectiveBorderIcons(kind, Form->BorderIcons);
    TX11WindowHints h;
    // A form that belongs to another (a modal one's owner, or no taskbar button of its own)
    // is a dialog of it.
    h.Dialog = Owner != nullptr || !Form->OwnTaskbarButton;
    // The owner's window id makes this form its transient; 0 means it has none. A form without its
    // own taskbar button is therefore a dialog even when no owner is set.
    h.TransientFor = Owner ? uint32_t(Owner->FHandle) : 0;
    h.Resizable = kind == 1 || kind == 2;
    // A dialog goes and comes with its owner: it is neither minimised nor maximised alone.
    h.Minimize = !h.Dialog && (icons & biSystemMenu) && (icons & biMinimize);
    h.Maximize = !h.Dialog && (icons & biSystemMenu) && (icons & biMaximize);
    ApplyX11WindowHints(uint32_t(FHandle), h);
}

void TSDLFormController::RecreateHandle()
{
    // As in Dispose, the window loses its link to the controller before it is destroyed, so its
    // last messages cannot clear or change the state of the controller, which lives on.
    // CreateHandle then reads everything from the form, so callers must store a new property in
    // the form before they call this.
    if (FHandle) {
        const uintptr_t h = FHandle;
        if (CaptureWindow == h)
            CaptureWindow = 0;
        WndAPI->SetWindowLongPtr(h, GWLP_USERDATA, 0);
        FHandle = 0;
        WndAPI->DestroyWindow(h);
    }
    CreateHandle();
    Painted = false;
}

// Works from the form's stored properties, so the setters apply their update first. The stored
// style words are refreshed along with the SDL flags to keep the two in step. On false the setters
// make the window again.
bool TSDLFormController::ApplyWindowFlags()
{
    SDL_Window* w = SDLWindow(FHandle);
    if (!w)
        return false;
    const uint8_t kind = Form->Kind;
    const bool borderless = kind == 0 || kind == 4;
    const bool resizable = kind == 1 || kind == 2;
    const bool onTop = Form->TopMost || kind == 4;
    SDL_SetWindowBordered(w, borderless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(w, resizable ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w, onTop ? SDL_TRUE : SDL_FALSE);
    uint32_t style = 0, exStyle = 0;
    ComputeFormStyles(Form->WindowState, kind, Form->BorderIcons, Form->Visible, Form->TopMost,
                      style, exStyle);
    WndAPI->SetWindowLongPtr(FHandle, GWL_STYLE, intptr_t(style));
    WndAPI->SetWindowLongPtr(FHandle, GWL_EXSTYLE, intptr_t(exStyle));
    // SDL's bordered switch rewrites the Motif hints.
    ApplyWindowManagerHints();
    // Drivers that cannot change these on a living window (offscreen) leave the flags alone.
    const uint32_t f = SDL_GetWindowFlags(w);
    // The flags are read back and compared because the SDL setters return nothing. One flag that
    // did not take is enough for false.
    return ((f & SDL_WINDOW_BORDERLESS) != 0) == borderless &&
           ((f & SDL_WINDOW_RESIZABLE) != 0) == resizable &&
           ((f & SDL_WINDOW_ALWAYS_ON_TOP) != 0) == onTop;
}

intptr_t TSDLFormController::FormClassProc(uintptr_t window, uint32_t msg, uintptr_t wParam,
                                           intptr_t lParam)
{
    // The handle is stored here, before CreateWindow returns, because the check below sends a
    // message to the controller only when its FHandle is this very window.
    if (msg == WM_CREATE && lParam) {
        auto* c = reinterpret_cast<TSDLFormController*>(lParam);
        c->FHandle = window;
        WndAPI->SetWindowLongPtr(window, GWLP_USERDATA, lParam);
    }
    auto* c = reinterpret_cast<TSDLFormController*>(WndAPI->GetWindowLongPtr(window, GWLP_USERDATA));
    // A window with no controller, or one its controller no longer holds, gets default handling.
    if (!c || c->FHandle != window)
        return WndAPI->DefWindowProc(window, msg, wParam, lParam);
    return c->FormWindowProc(msg, wParam, lParam);
}

intptr_t TSDLFormController::FormWindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // A copy is needed because WM_DESTROY clears FHandle during the handling, while the default
    // procedure and the after-hooks still need the handle.
    const uintptr_t window = FHandle;
    // The form owns this controller, so freeing it ends this object too. Nothing here may touch a
    // member afterwards, hence the immediate return before hooks and default handling.
    if (msg == GDeferredFreeMessageId && GDeferredFreeMessageId != 0) {
        // The message that closed the form has been handled: it may go now.
        Free(Form);
        return 0;
    }
    auto keep = TRef<TSDLFormController>::Share(this);  // a handler may free the form
    THookMessage rec{msg, wParam, lParam, 0};
    bool handled = false;
    // Hooks see the message first, and one that marks it handled keeps it from the form.
    // Exceptions are reported here and do not travel on into the code that delivers messages.
    try {
        if (HookManager)
            HookManager->CallHooks(this, window, rec, handled);
        if (!handled)
            handled = HandleFormMessage(msg, wParam, lParam, rec.Result);
    } catch (...) {
        ReportAppException(std::current_exception());
    }
    if (!handled)
        rec.Result = WndAPI->DefWindowProc(window, msg, wParam, lParam);
    if (HookManager)
        HookManager->CallAfterHooks(this, window, rec);
    return rec.Result;
}

bool TSDLFormController::HandleFormMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                                           intptr_t& result)
{
    switch (msg) {
    case WM_SDLEVENT:
        if (lParam)
            HandleSDLEvent(reinterpret_cast<const void*>(lParam));
        return true;
    // Returning false lets the default procedure run as well. With FHandle cleared, later calls
    // see a form without a window, and CreateHandle can make a new one.
    case WM_DESTROY:
        if (CaptureWindow == FHandle)
            CaptureWindow = 0;
        FHandle = 0;
        return false;
    // The composition point is applied again here because ApplyImePoint does nothing while the
    // window lacks the keyboard focus. A point set earlier takes effect now.
    case WM_SETFOCUS: {
        TFormUpdate u;
        u.Kind = fuActivated;
        Form->ApplyUpdates({&u, 1});
        ApplyImePoint();
        return true;
    }
    case WM_KILLFOCUS: {
        TFormUpdate u;
        u.Kind = fuDeactivated;
        Form->ApplyUpdates({&u, 1});
        return true;
    }
    case WM_MOVE:
        ReportPlacement();
        return true;
    case WM_SIZE:
        ReportPlacement();
        // Minimizing is reported from here; maximizing and restoring are reported from their SDL
        // window events in HandleSDLEvent.
        if (wParam == SIZE_MINIMIZED)
            ReportWindowState();
        return true;
    case WM_SHOWWINDOW:
        // What the window is now, not what the event says: a window hidden and shown again
        // before its events were handled (a menu level taken back from the pool) would be
        // taken for hidden by its late hide event.
        (void)wParam;
        ReportVisible();
        return true;
    case WM_PAINT:
        PaintNow();
        return true;
    case WM_CLOSE:
        Close();
        return true;
    case WM_CANCELMODE:
        ReleaseCapture();
        return true;
    default:
        break;
    }
    (void)result;
    return false;
}

void TSDLFormController::HandleSDLEvent(const void* event)
{
    const auto& e = *static_cast<const SDL_Event*>(event);
    // Window events are dealt with before the disabled test, so the owner of a modal form still
    // tracks its own state and position.
    if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            ReportPlacement();
            ReportWindowState();
            break;
        case SDL_WINDOWEVENT_ENTER: SetCursorById(Form->Cursor); break;
        default: break;
        }
        return;
    }
    // A window disabled under a modal form takes no input. Its keys are the modal form's: SDL
    // moves its keyboard focus some time after the window manager moved the X focus (or not at
    // all when the manager kept it here), and the user types into what shows the focus.
    if (FDisabled) {
        // If the modal form is itself disabled under another one, the same call hands the key on
        // to its child, and so on down to the form that takes input. The test against this object
        // prevents endless recursion. Mouse and wheel events are dropped.
        auto* child = dynamic_cast<TSDLFormController*>(ModalChild);
        if (child && child != this && child->FHandle && IsSDLKeyboardEvent(event))
            child->HandleSDLEvent(event);
        return;
    }
    // Each translator returns true when the event was its own, and the next one is tried only if
    // it was not.
    if (TranslateMouseEvent(e, TMouseInputMethod(this, &TSDLFormController::MouseDispatch)))
        return;
    if (TranslateWheelEvent(e, TWheelInputMethod(this, &TSDLFormController::WheelDispatch)))
        return;
    TranslateKeyEvent(e, TKeyInputMethod(this, &TSDLFormController::KeyDispatch), KeyRecord);
}

void TSDLFormController::MouseDispatch(TShiftState shift, int32_t x, int32_t y, int32_t button,
                                       uint8_t kind)
{
    bool released = false;
    // The first press takes the capture before the form sees it, and the last release gives it up
    // after. Press left, press right, release left: right is still held, so the capture stays;
    // releasing right ends it. It is checked again after the form's handler, which may have
    // released it or lost its window.
    if (AutoCapture) {
        if (kind == mkDown && !HasCapture())
            SetCapture();
        else if (kind == mkUp)
            released = (shift & kButtonBits) == 0;
    }
    // The handler may free the form, so a reference holds it until the call is over.
    auto keep = TRef<TQxForm>::Share(Form);
    Form->MouseEvent(shift, x, y, button, kind);
    if (released && HasCapture())
        ReleaseCapture();
}

void TSDLFormController::WheelDispatch(TShiftState shift, int32_t x, int32_t y, int32_t steps)
{
    TWheelParams wheel = MakeWheelParams(steps, 0, nullptr);
    Form->MouseWheel(shift, x, y, wheel);
}

void TSDLFormController::KeyDispatch(TShiftState shift, uint16_t& key, uint8_t kind)
{
    TTextInputClient* client = InputClient;
    if (!client) {
        Form->KeyEvent(shift, key, kind);
        return;
    }
    auto keepClient = TRef<TTextInputClient>::Share(client);
    TTextInputClient::Notify(client, ticBeforeKey);
    // The flag is cleared before a key goes to the form and set by InputClientNotify if the key is
    // offered to the client during that call. The character that follows is then inserted directly
    // instead of going through the form again. Codes below 32 are control characters and are
    // swallowed: Enter gives 13 and inserts nothing, while "a" gives 97 and is typed.
    if (kind == kkChar && ClientKeySeen) {
        // The key went to the client's editor: its character is typed there directly.
        if (key >= 32)
            TTextInputClient::InsertText(client, UnicodeString(1, char16_t(key)));
    } else {
        ClientKeySeen = false;
        Form->KeyEvent(shift, key, kind);
    }
    TTextInputClient::Notify(client, ticAfterKey);
}

void TSDLFormController::ReportPlacement()
{
    SDL_Window* w = SDLWindow(FHandle);
    TRect r;
    if (!w || !WndAPI->GetWindowBounds(r, FHandle))
        return;
    // Position and size go in one call, both taken from the same reading of the window.
    TFormUpdate u[2];
    u[0].Kind = fuMoved;
    u[0].Position = {r.Left, r.Top};
    u[1].Kind = fuResized;
    u[1].Size = {r.Width(), r.Height()};
    Form->ApplyUpdates(u);
}

void TSDLFormController::ReportWindowState()
{
    // Only from the window's own state events: SDL learns a state change from the window
    // system some time after asking for it.
    SDL_Window* w = SDLWindow(FHandle);
    if (!w)
        return;
    const uint32_t flags = SDL_GetWindowFlags(w);
    uint8_t state = 0;
    // The maximized bit already stored survives minimizing, so it is not lost that the form was
    // maximized before. A window that is neither minimized nor maximized reports 0.
    if (flags & SDL_WINDOW_MINIMIZED)
        state = wsMinimized | (Form->WindowState & wsMaximized);
    else if (flags & SDL_WINDOW_MAXIMIZED)
        state = wsMaximized;
    TFormUpdate u;
    u.Kind = fuWindowState;
    u.WindowState = state;
    Form->ApplyUpdates({&u, 1});
}

void TSDLFormController::ReportVisible()
{
    SDL_Window* w = SDLWindow(FHandle);
    TFormUpdate u;
    u.Kind = fuVisible;
    // A window that no longer exists counts as hidden.
    u.Visible = w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    Form->ApplyUpdates({&u, 1});
}

bool TSDLFormController::SetBounds(const TRect& r)
{
    if (!FHandle)
        return false;
    WndAPI->SetWindowBounds(FHandle, r);
    // The window may not take the bounds exactly as asked, so the form is given what the window
    // reports.
    ReportPlacement();
    return true;
}

bool TSDLFormController::SetCaption(const UnicodeString& caption)
{
    if (!FHandle)
        return false;
    WndAPI->SetWindowText(FHandle, caption);
    TFormUpdate u;
    u.Kind = fuCaption;
    WndAPI->GetWindowText(u.Caption, FHandle);
    Form->ApplyUpdates({&u, 1});
    return true;
}

bool TSDLFormController::SetCursor(int32_t cursor)
{
    TFormUpdate u;
    u.Kind = fuCursor;
    u.Cursor = cursor;
    Form->ApplyUpdates({&u, 1});
    SDL_Window* w = SDLWindow(FHandle);
    // The pointer's shape changes at once only when the mouse is over this window. Otherwise the
    // stored cursor is set when the mouse enters.
    if (w && SDL_GetMouseFocus() == w)
        SetCursorById(cursor);
    return true;
}

bool TSDLFormController::SetVisible(bool visible)
{
    if (visible == Form->Visible)
        return false;
    if (visible) {
        CreateHandle();
        WndAPI->ShowWindow(FHandle, ShowCommandFor(Form->WindowState), true);
        // PlaceClientArea takes the wanted position from the form's bounds, so it must run before
        // ReportPlacement replaces them with the window's actual ones.
        PlaceClientArea();
        ReportVisible();
        ReportPlacement();
        return true;
    }
    if (!FHandle)
        return false;
    // The owner of a modal form takes input again and comes forward before the form goes, so
    // activation returns to it.
    if (Owner && Owner->FHandle) {
        Owner->FDisabled = false;
        if (SDL_Window* ow = SDLWindow(Owner->FHandle))
            SDL_RaiseWindow(ow);
    }
    WndAPI->ShowWindow(FHandle, 0, true);
    ReportVisible();
    return true;
}

bool TSDLFormController::SetOwnTaskbarButton(bool own)
{
    if (!FHandle)
        return false;
    TFormUpdate u;
    u.Kind = fuTaskbarButton;
    u.OwnTaskbarButton = own;
    // The form's value is stored first because CreateHandle chooses the parent window by it.
    Form->ApplyUpdates({&u, 1});
    RecreateHandle();
    return true;
}

bool TSDLFormController::SetTopMost(bool topMost)
{
    if (!FHandle)
        return false;
    TFormUpdate u;
    u.Kind = fuTopMost;
    u.TopMost = topMost;
    Form->ApplyUpdates({&u, 1});
    if (!ApplyWindowFlags())
        RecreateHandle();
    return true;
}

bool TSDLFormController::SetWindowState(uint8_t state)
{
    SDL_Window* w = SDLWindow(FHandle);
    // A hidden or missing window is left alone. SetVisible passes the form's stored state to
    // ShowWindow when the form is shown.
    if (!w || !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN))
        return false;
    TFormUpdate u;
    u.Kind = fuWindowState;
    u.WindowState = state;
    Form->ApplyUpdates({&u, 1});
    WndAPI->ShowWindow(FHandle, ShowCommandFor(state), true);
    return true;
}

bool TSDLFormController::SetKind(uint8_t kind)
{
    KOV_ASSERT_MSG(kind <= 6, "Invalid form kind");
    if (!FHandle)
        return false;
    // Read before the update, which overwrites it. From 1 to 5 or from 2 to 3 the flags are tried
    // on the living window; from 1 to 2 or from 3 to 4 the window is made again without trying.
    const uint8_t old = Form->Kind;
    TFormUpdate u;
    u.Kind = fuKind;
    u.FormKind = kind;
    Form->ApplyUpdates({&u, 1});
    // Utility and popup-menu windows are such from their making on.
    if (IsUtilityKind(old) != IsUtilityKind(kind) || (old == 4) != (kind == 4) ||
        !ApplyWindowFlags())
        RecreateHandle();
    return true;
}

bool TSDLFormController::SetBorderIcons(uint8_t icons)
{
    if (!FHandle)
        return false;
    TFormUpdate u;
    u.Kind = fuBorderIcons;
    u.BorderIcons = icons;
    Form->ApplyUpdates({&u, 1});
    if (!ApplyWindowFlags())
        RecreateHandle();
    return true;
}

void TSDLFormController::SetFullScreen(bool on)
{
    if (on == FFullScreen)
        return;
    if (on) {
        const TRect saved = Form->Bounds;
        qyScreen::TMonitor* monitor = GetScreen()->MonitorOfRect(saved);
        // No monitor holds the form: nothing switched, so the state stays off.
        if (!monitor)
            return;
        const TRect full = qyScreen::TMonitor::GetBoundsRect(monitor);
        if (full.IsEmpty())
            return;
        // Bounds and kind are saved before the form's setters change them, and the switch back
        // restores the kind first and the bounds last, so the bounds are applied to a window that
        // already has its old kind.
        FSavedBounds = saved;
        FSavedKind = Form->Kind;
        FFullScreen = true;
        Form->SetKind(0);
        Form->SetBounds(full);
        return;
    }
    FFullScreen = false;
    Form->SetKind(FSavedKind);
    Form->SetBounds(FSavedBounds);
}

void TSDLFormController::Flash()
{
    if (SDL_Window* w = SDLWindow(FHandle))
        SDL_FlashWindow(w, SDL_FLASH_BRIEFLY);
}

void TSDLFormController::Activate()
{
    KOV_ASSERT(FHandle);
    SDL_RaiseWindow(SDLWindow(FHandle));
}

void TSDLFormController::Close()
{
    // While a modal child is open the form is not even asked, and the action stays caNone.
    uint8_t action = caNone;
    if (!ModalChild)
        Form->CloseQuery(action);
    KOV_ASSERT_MSG(action <= caMinimize, "Invalid close action");
    switch (action) {
    case caNone: break;
    case caHide: Form->SetVisible(false); break;
    case caFree:
        // The form is hidden now but freed by a posted message, since this call may be running
        // inside one of its own handlers. The handle is tested again because hiding runs code that
        // may have ended the window.
        Form->SetVisible(false);
        if (FHandle)
            WndAPI->PostMessage(FHandle, GDeferredFreeMessageId, 0, 0);
        break;
    case caMinimize: Form->SetWindowState(wsMinimized); break;
    default: break;
    }
}

void TSDLFormController::SetCapture()
{
    KOV_ASSERT(FHandle);
    // SDL's capture also follows the mouse outside the window where the driver can; the
    // controller's own state is what counts.
    SDL_CaptureMouse(SDL_TRUE);
    // The state changes before the form is notified, here and in ReleaseCapture, so a handler that
    // calls HasCapture gets the new answer.
    CaptureWindow = FHandle;
    Form->Notify(fuCapture);
}

void TSDLFormController::ReleaseCapture()
{
    KOV_ASSERT(FHandle);
    if (CaptureWindow != FHandle)
        return;
    SDL_CaptureMouse(SDL_FALSE);
    CaptureWindow = 0;
    Form->Notify(fuCapture);
}

void TSDLFormController::Invalidate()
{
    KOV_ASSERT(FHandle);
    InvalidateRect(GetClientRect());
}

void TSDLFormController::InvalidateRect(const TRect& r)
{
    KOV_ASSERT(FHandle);
    if (r.IsEmpty())
        return;
    // One rectangle covering both is kept, not a list: (0, 0, 10, 10) and (50, 50, 60, 60) become
    // (0, 0, 60, 60), including the area between them that neither named.
    if (FInvalid.IsEmpty()) {
        FInvalid = r;
    } else {
        FInvalid.Left = std::min(FInvalid.Left, r.Left);
        FInvalid.Top = std::min(FInvalid.Top, r.Top);
        FInvalid.Right = std::max(FInvalid.Right, r.Right);
        FInvalid.Bottom = std::max(FInvalid.Bottom, r.Bottom);
    }
    // Further invalidations before the paint only enlarge the rectangle; the message already
    // posted serves them all.
    if (!FPaintPosted) {
        FPaintPosted = true;
        WndAPI->PostMessage(FHandle, WM_PAINT, 0, 0);
    }
}

void TSDLFormController::PaintNow()
{
    // The flag and the region are cleared before painting, so that an invalidation made by the
    // paint code starts a new region and posts its own message. Cleared afterwards, it would be
    // lost.
    FPaintPosted = false;
    TRect r = FInvalid;
    FInvalid = {};
    // A paint message that comes without an invalidation repaints the whole client area.
    if (r.IsEmpty())
        r = GetClientRect();
    if (PaintHandler)
        PaintHandler(this, r);
    else
        Form->Paint(r);
    Painted = true;
}

TRect TSDLFormController::GetClientRect()
{
    CreateHandle();
    int w = 0, h = 0;
    SDL_GetWindowSize(SDLWindow(FHandle), &w, &h);
    return {0, 0, w, h};
}

TPoint TSDLFormController::GetClientOrigin()
{
    // No frame: the client area is the whole window.
    return {0, 0};
}

uintptr_t TSDLFormController::GetHandle()
{
    CreateHandle();
    return FHandle;
}

// Unlike GetHandle this makes no window, so it gives 0 for a form that has none.
uintptr_t TSDLFormController::ExistingHandle()
{
    return FHandle;
}

bool TSDLFormController::IsActive()
{
    SDL_Window* w = SDLWindow(FHandle);
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS);
}

bool TSDLFormController::HasFocusNow()
{
    bool focused = false;
    // The X server is asked first because SDL learns of a focus change later. When it cannot
    // answer, SDL's own flag decides.
    if (FHandle && X11HasInputFocus(uint32_t(FHandle), focused))
        return focused;
    return IsActive();
}

bool TSDLFormController::IsFullScreen()
{
    return FFullScreen;
}

void TSDLFormController::ShowModal(TFormController* owner)
{
    // Whichever window holds the capture has to give it up first, or it would go on taking the
    // mouse while the modal form is open.
    if (CaptureWindow)
        WndAPI->SendMessage(CaptureWindow, WM_CANCELMODE, 0, 0);
    auto* sdlOwner = dynamic_cast<TSDLFormController*>(owner);
    // An owner of another controller class, or one that already has a modal child, is left to the
    // base class: the owner is neither recorded nor disabled here.
    if (!sdlOwner || (owner && owner->ModalChild)) {
        TFormController::ShowModal(owner);
        return;
    }
    TSDLFormController* savedOwner = Owner;
    Owner = sdlOwner;
    // The window must be made after Owner is set, because its parent and its modal link are fixed
    // in CreateHandle. An existing window is therefore made again.
    if (FHandle)
        RecreateHandle();
    else
        CreateHandle();
    sdlOwner->FDisabled = true;
    // The destructor enables the owner and puts the previous one back even when the modal call
    // ends with an exception. SetVisible may have enabled the owner already, and doing it twice
    // changes nothing.
    struct TRestore {
        TSDLFormController* Self;
        TSDLFormController* OwnerCtl;
        TSDLFormController* Saved;
        ~TRestore()
        {
            OwnerCtl->FDisabled = false;
            Self->Owner = Saved;
        }
    } restore{this, sdlOwner, savedOwner};
    TFormController::ShowModal(owner);
}

void TSDLFormController::ShowPopup(TFormController*)
{
    CreateHandle();
    WndAPI->ShowWindow(FHandle, 10, true);
    if (Form->Kind == 4)
        SDL_SetWindowAlwaysOnTop(SDLWindow(FHandle), SDL_TRUE);
    // This path does not go through SetVisible, so the form's visible state has to be reported
    // from here.
    ReportVisible();
}

void TSDLFormController::InputClientNotify(TTextInputClient* client, int32_t kind, intptr_t param)
{
    // KeyDispatch reads this flag when the character of the same key arrives.
    if (kind == ticOfferKey)
        ClientKeySeen = true;
    TFormController::InputClientNotify(client, kind, param);
}

void TSDLFormController::SetImeParams(bool hasPosition, TPoint position)
{
    // The value -2147483647 stands for no position, as in the initial ImePoint. ApplyImePoint
    // recognises it by X alone.
    const TPoint p = hasPosition ? position : TPoint{-2147483647, -2147483647};
    if (p.X == ImePoint.X && p.Y == ImePoint.Y)
        return;
    ImePoint = p;
    ApplyImePoint();
}

void TSDLFormController::ApplyImePoint()
{
    SDL_Window* w = SDLWindow(FHandle);
    // SDL keeps one text input rectangle for the program, so a form without the keyboard focus
    // must not overwrite it. WM_SETFOCUS calls this again when the form's turn comes.
    if (!w || ImePoint.X == -2147483647 || SDL_GetKeyboardFocus() != w)
        return;
    SDL_Rect r{ImePoint.X, ImePoint.Y, 1, 1};
    SDL_SetTextInputRect(&r);
}

int32_t TSDLFormController::KeyState(uint16_t key)
{
    // Mouse buttons first (VK_LBUTTON 1, VK_RBUTTON 2, VK_MBUTTON 4), then the keyboard.
    const TShiftState held = HeldMouseButtons();
    if ((key == 1 && (held & ssLeft)) || (key == 2 && (held & ssRight)) ||
        (key == 4 && (held & ssMiddle)))
        return 0x8001;
    if (key == 1 || key == 2 || key == 4)
        return 0;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    const uint16_t mod = uint16_t(SDL_GetModState());
    // SDL's state array is indexed by scancode, while the caller asks for a virtual key. Each
    // pressed key is therefore translated and compared, so any of several physical keys that give
    // the same code counts. The answer is 0x8001 when held and 0 when not.
    for (int sc = 0; sc < count; ++sc) {
        if (state[sc] &&
            VirtualKeyOfSDLKey(SDL_GetKeyFromScancode(SDL_Scancode(sc)), sc, mod) == key)
            return 0x8001;
    }
    // Modifiers set without a key event (tests, other programs' focus changes).
    const TShiftState mods = SDLKeyModifiers();
    if ((key == 16 && (mods & ssShift)) || (key == 17 && (mods & ssCtrl)) ||
        (key == 18 && (mods & ssAlt)))
        return 0x8001;
    return 0;
}

bool TSDLFormController::SetTaskbarProgress(uint8_t state, float value)
{
    static constexpr uint8_t kFlags[4] = {0, 2, 4, 8};
    // A state above 3 would read past the table, so it is refused and the stored progress stays as
    // it was. State 2 with value 0.5 stores flags 4 and 0.5.
    if (state > 3)
        return false;
    ProgressFlags = kFlags[state];
    ProgressValue = value;
    return false;
}

bool TSDLFormController::UpdateLayered(TBitmap*, int32_t)
{
    return false;
}

namespace {

void AllocateSDLFormController(TQxForm* form)
{
    new TSDLFormController(form);  // stores itself in the form, which owns it
}

}  // namespace

void InitSDLFormsModule()
{
    // The id is allocated once and kept, so a repeated start reuses it. HookManager must exist
    // before this is called.
    if (!GDeferredFreeMessageId)
        GDeferredFreeMessageId = uint32_t(HookManager->AllocMessageId());
    SetControllerAllocator(&AllocateSDLFormController);
}

void FinishSDLFormsModule()
{
    // The allocator is removed only if it is still this module's own; one that another module has
    // set since stays in place.
    if (GetControllerAllocator() == &AllocateSDLFormController)
        SetControllerAllocator(nullptr);
    if (GFormClassRegistered) {
        WndAPI->UnregisterClass(kFormWindowClass);
        // With the flag cleared, the next CreateHandle would register the class again.
        GFormClassRegistered = false;
    }
}

}  // namespace kov
