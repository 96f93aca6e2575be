// qxPlayerWindow - the player's window over a form.
#include "qxPlayerWindow.h"
#include "qxApplication.h"
#include "qxFormUtils.h"
#include "qyScreen.h"
#include <algorithm>
#include <climits>

namespace kov {

// Connects a form and its mouse monitor to the player, in both directions. The form passes mouse,
// wheel and close requests to the bound player, while the window object carries out the player's
// requests on the form and turns the monitor's callbacks into cursor changes. Bind joins the two
// sides and, given nils, parts them again; the code that uses the player or viewer checks for nil,
// so late callbacks do nothing. Cursor state is shared between the regular hover check and the
// idle change, with -1 meaning hidden.
TPlayerDrawForm::TPlayerDrawForm(TFormFactoryProc factory) : TDrawFrameForm(true, factory) {}

void TPlayerDrawForm::CloseQuery(uint8_t& action)
{
    action = !Main || Main->CloseQuery() ? caHide : caNone;
}

void TPlayerDrawForm::MouseEvent(TShiftState shift, int32_t x, int32_t y, int32_t button,
                                 uint8_t kind)
{
    // The reference keeps the form alive to the end of the method, since handlers run below may
    // drop the last other one. Main is read only after the base call, so an unbinding during it is
    // respected.
    TRef<TPlayerDrawForm> keep = TRef<TPlayerDrawForm>::Share(this);
    TDrawFrameForm::MouseEvent(shift, x, y, button, kind);
    if (Main && !MouseOff && InputBusy == 0)
        Main->OnMouse(shift, x, y, button, kind);
}

bool TPlayerDrawForm::MouseWheel(TShiftState shift, int32_t x, int32_t y, TWheelParams& wheel)
{
    TRef<TPlayerDrawForm> keep = TRef<TPlayerDrawForm>::Share(this);
    const bool result = TDrawFrameForm::MouseWheel(shift, x, y, wheel);
    // The player gets the step whatever the frame tree answered; only the tree's answer is
    // returned. Delta is read after the base call, so a step set to zero there is not passed on.
    if (Main && !MouseOff && InputBusy == 0 && wheel.Delta != 0)
        Main->OnWheel(shift, x, y, wheel.Delta);
    return result;
}

TPlayerFormWindow::TPlayerFormWindow(TQxForm* form, bool noMouse) : FForm(form)
{
    FMonitor = new TMouseMonitor(form, false);
    FMonitor->NoMouse = noMouse;
    FMonitor->OnUpdate = [this](TMouseMonitor*) { UpdateCursor(); };
    FMonitor->OnIdleChange = [this](TMouseMonitor*) { IdleChanged(); };
    FMonitor->OnActivate = [this](TMouseMonitor*, bool active, void*) {
        if (FMain)
            FMain->OnActivate(active);
    };
    FMonitor->SetOnEnter([](TMouseMonitor*) {});
    // Outside the window nothing of the show stays highlighted.
    FMonitor->SetOnLeave([this](TMouseMonitor*) {
        if (FViewer)
            FViewer->MouseToEngine(0, INT_MAX, INT_MAX, 0, 0, {});
    });
}

TPlayerFormWindow::~TPlayerFormWindow()
{
    if (FUpdateCall)
        Free(std::exchange(FUpdateCall, nullptr));  // cancels the call
    Free(std::exchange(FMonitor, nullptr));
}

void TPlayerFormWindow::Bind(TPlayerMain* main, TPlayerViewer* viewer)
{
    FMain = main;
    FViewer = viewer;
    // Binding also sets the form's own Main. With nil there, CloseQuery lets the form hide without
    // asking anyone.
    if (auto* target = dynamic_cast<TPlayerCloseTarget*>(FForm))
        target->Main = main;
}

void TPlayerFormWindow::SetCaption(const UnicodeString& caption)
{
    FForm->SetCaption(caption);
}

void TPlayerFormWindow::SetCursorHiding(int32_t mode, int32_t idleSeconds)
{
    if (mode == 1) {
        FMonitor->SetIdleInterval(0);  // hidden for good: nothing ever wakes it
        FMonitor->SetIdle(true);
    } else if (mode == 2) {
        // The product is taken in 64 bits and then limited: 3000000 seconds make 3000000000 ms,
        // which becomes 2147483647, and a negative time becomes 0.
        const int64_t ms = int64_t(idleSeconds) * 1000;
        FMonitor->SetIdleInterval(int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX)));
        FMonitor->SetIdle(true);
    } else {
        FMonitor->SetIdleInterval(0);
        FMonitor->SetIdle(false);
    }
}

bool TPlayerFormWindow::CursorHidden()
{
    return FMonitor->Idle;
}

void TPlayerFormWindow::KeepAwake()
{
    GetScreen()->SetKeepAwake(true);
}

void TPlayerFormWindow::ToggleFullScreen()
{
    FForm->SetFullScreen(!FForm->IsFullScreen());
}

void TPlayerFormWindow::QueueUpdate()
{
    // A pending call covers further requests, so several changes in a row lead to one Update.
    if (FUpdateCall || !Application)
        return;
    FUpdateCall = Application->PostCall(TCallMethod(this, &TPlayerFormWindow::RunUpdate),
                                        nullptr, 0, nullptr);
}

void TPlayerFormWindow::RunUpdate(void*, int32_t, TRefObject*)
{
    // Cleared before Update runs, so that Update can queue another call and the destructor does
    // not free a handle that has already fired.
    FUpdateCall = nullptr;
    if (FMain)
        FMain->Update();
}

void TPlayerFormWindow::Close()
{
    FForm->Close();
}

void TPlayerFormWindow::Terminate(int32_t exitCode)
{
    // Stored before the loop is told to end, because RunPlayer reads it once Run returns.
    ExitCode = exitCode;
    if (OnTerminate)
        OnTerminate(exitCode);
    else if (Application)
        Application->Terminate();
}

TRect TPlayerFormWindow::GetBounds()
{
    return FForm->Bounds;
}

void TPlayerFormWindow::SetBounds(const TRect& r)
{
    FForm->SetBounds(r);
}

bool TPlayerFormWindow::IsFullScreen()
{
    return FForm->IsFullScreen();
}

void TPlayerFormWindow::SetFullScreen(bool on)
{
    FForm->SetFullScreen(on);
}

void TPlayerFormWindow::SetBorder(bool on)
{
    FForm->SetKind(on ? 1 : 0);  // 1 a resizable window with a border, 0 borderless
}

TSize TPlayerFormWindow::BorderExtra()
{
    // Bounds of 660 x 520 around a client area of 640 x 480 give 20 x 40.
    const TSize client = FForm->GetClientSize();
    return {FForm->Bounds.Width() - client.Width, FForm->Bounds.Height() - client.Height};
}

void TPlayerFormWindow::SetCursorKind(int32_t kind)
{
    if (kind == FCursorKind)
        return;
    FCursorKind = kind;
    FForm->SetCursor(kind);
}

void TPlayerFormWindow::UpdateCursor()
{
    // A hidden cursor stays hidden through the monitor's checks; IdleChanged brings it back.
    if (FCursorKind == -1)
        return;
    const bool hand = FViewer && FViewer->HoverAction() && FViewer->HoverHint() != u"TKovButton";
    SetCursorKind(hand ? 4 : 0);
}

void TPlayerFormWindow::IdleChanged()
{
    // Setting the arrow leaves the -1 state, after which UpdateCursor can choose the hand again.
    if (!FMonitor->Idle) {
        SetCursorKind(0);
        return;
    }
    // Resting on the navigation panel keeps the cursor.
    if (FViewer && FViewer->HoverHint() == u"NavPanel")
        FMonitor->SetIdle(false);
    else
        SetCursorKind(-1);
}

}  // namespace kov
