// winDumbWindow - a hidden window owned by an object.
#include "winDumbWindow.h"
#include "qyExceptions.h"

namespace kov {

namespace {

// Gives an object a hidden popup window and routes the window's messages to its virtual WndProc.
// CreateHandle registers the class once and leaves the object in GCreatingDumbWindow while the
// window is made; InitialWndProc picks it up on the first message and subclasses the window, so
// later messages arrive through Thunk.
uint16_t GDumbWindowClass = 0;
TDumbWindow* GCreatingDumbWindow = nullptr;  // the object whose window is being made

constexpr const char16_t* kDumbWindowClassName = u"TDumbWindow";

}  // namespace

intptr_t TDumbWindow::InitialWndProc(TWndHandle window, uint32_t msg, uintptr_t wParam,
                                     intptr_t lParam)
{
    TDumbWindow* self = GCreatingDumbWindow;
    if (!self)
        return WndAPI->DefWindowProc(window, msg, wParam, lParam);
    // The window's first message binds it to its object.
    self->FHandle = window;
    self->FThunkHandle = window;
    self->FPreviousProc = SubclassWindow(window, THookMethod(self, &TDumbWindow::Thunk));
    GCreatingDumbWindow = nullptr;
    // The subclassing takes effect from the next message, so this one is handed to the thunk
    // directly.
    return CallHookMethod(THookMethod(self, &TDumbWindow::Thunk), window, msg, wParam, lParam);
}

int32_t TDumbWindow::Thunk(const THookMethodRecord& rec)
{
    TDumbMessage msg{rec.Msg, rec.WParam, rec.LParam, 0};
    WndProc(msg);
    // Cleared only after WndProc, whose default handling still needs the handle. FThunkHandle
    // keeps its value so that Dispose can undo the subclassing.
    if (rec.Msg == WM_DESTROY)
        FHandle = 0;
    return int32_t(msg.Result);
}

void TDumbWindow::WndProc(TDumbMessage& msg)
{
    msg.Result = WndAPI->DefWindowProc(FHandle, msg.Msg, msg.WParam, msg.LParam);
}

void TDumbWindow::CreateHandle()
{
    if (FHandle)
        return;
    if (!GDumbWindowClass) {
        TWndClass cls;
        cls.Name = kDumbWindowClassName;
        cls.Proc = &TDumbWindow::InitialWndProc;
        GDumbWindowClass = WndAPI->RegisterClass(cls);
        KOV_ASSERT_MSG(GDumbWindowClass != 0, "TDumbWindow: class not registered");
    }
    GCreatingDumbWindow = this;
    TWndCreateParams p;
    p.ClassName = kDumbWindowClassName;
    p.Style = WS_POPUP;
    p.ExStyle = WS_EX_TOOLWINDOW;
    WndAPI->CreateWindow(p, nullptr);
    // Cleared here too: if no message arrived, the next window of this class would otherwise bind
    // to this object.
    GCreatingDumbWindow = nullptr;
    KOV_ASSERT_MSG(FHandle != 0, "TDumbWindow: window not bound to its object");
}

void TDumbWindow::SetBounds(const TRect& r)
{
    CreateHandle();
    WndAPI->SetWindowBounds(FHandle, r);
}

void TDumbWindow::DestroyHandle()
{
    if (FHandle)
        WndAPI->DestroyWindow(FHandle);
}

void TDumbWindow::Dispose()
{
    DestroyHandle();
    if (FThunkHandle && FPreviousProc)
        UnsubclassWindow(FThunkHandle, FPreviousProc);
    FThunkHandle = 0;
    FPreviousProc = nullptr;
    TRefObject::Dispose();
}

}  // namespace kov
