// qxPopupForm - popup forms and popup menus.
#include "qxPopupForm.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxInputTypes.h"
#include "qyExceptions.h"
#include "qyScreen.h"
#include <algorithm>

namespace kov {

namespace {

// The work area of the monitor holding most of r; the primary work area when r lies on no
// monitor; false when there is no monitor at all.
bool WorkAreaOf(const TRect& r, TRect& work)
{
    TScreen* screen = GetScreen();
    if (!screen)
        return false;
    if (qyScreen::TMonitor* m = screen->MonitorOfRect(r)) {
        work = qyScreen::TMonitor::GetWorkArea(m);
        return !work.IsEmpty();
    }
    return screen->GetWorkAreaRect(work) && !work.IsEmpty();
}

}  // namespace

// --- popup form ------------------------------------------------------------------------------

TPopupForm::TPopupForm(TFormServices* services) : TFormComponent(services->RootControl, true) {}

void TPopupForm::Dispose()
{
    if (FHeardRoot)
        FHeardRoot->GetEvents()->RemoveHandler(this);
    FHeardRoot = nullptr;
    if (FormServices)
        FormServices->OnCloseQuery = nullptr;
    Owner = nullptr;
    TFormComponent::Dispose();
}

TFormServices* TPopupForm::NewPopupServices(uint8_t mode)
{
    const uint8_t savedTheme = CurrentThemeIndex;
    const bool saved3D = DrawFormsWith3D;
    if (mode == psmLight || mode == psmDark)
        CurrentThemeIndex = mode - 1;
    // Popups draw on the CPU surface: they open often and must open quickly.
    DrawFormsWith3D = false;
    TFormServices* s = nullptr;
    try {
        s = CreateFormServices(5, true);
    } catch (...) {
        CurrentThemeIndex = savedTheme;
        DrawFormsWith3D = saved3D;
        throw;
    }
    CurrentThemeIndex = savedTheme;
    DrawFormsWith3D = saved3D;
    KOV_ASSERT_MSG(s->RootControl != nullptr, "qxPopupForm: form services without a root");
    s->IsMainForm = false;
    return s;
}

bool TPopupForm::Popup(TFormServices* owner, TPoint p)
{
    if (!owner || Owner || !FormServices || FormServices->IsVisible())
        return false;
    FormServices->SetPosition(p.X, p.Y);
    FormServices->OnCloseQuery = [this](TFormServices*) { return FormClosing(); };
    if (!FormServices->ShowPopup(owner))
        return false;
    Owner = owner;
    TFrameControl* root = owner->RootControl;
    if (root != FHeardRoot) {
        if (FHeardRoot)
            FHeardRoot->GetEvents()->RemoveHandler(this);
        FHeardRoot = root;
        if (root) {
            root->GetEvents()->Add(fcMoved, this);
            root->GetEvents()->Add(fcResize, this);
            root->GetEvents()->Add(fcDestroy, this);
        }
    }
    return true;
}

bool TPopupForm::PopupAtControl(TFrameControl* anchor, bool above, bool rightAligned)
{
    TFormServices* owner = anchor ? FormServicesOf(anchor) : nullptr;
    if (!owner || !FormServices)
        return false;
    TPoint p = anchor->ClientToScreen(rightAligned ? anchor->Width() : 0,
                                      above ? 0 : anchor->Height());
    const TRect b = TFormServices::GetBoundsRect(FormServices);
    const int32_t w = b.Width(), h = b.Height();
    if (rightAligned)
        p.X -= w;
    if (above)
        p.Y -= h;
    TRect work;
    if (WorkAreaOf({p.X, p.Y, p.X + w, p.Y + h}, work)) {
        p.X = rightAligned ? std::min(p.X, work.Right - w) : std::max(p.X, work.Left);
        p.Y = above ? std::max(p.Y, work.Top) : std::min(p.Y, work.Bottom - h);
    }
    return Popup(owner, p);
}

void TPopupForm::Close()
{
    if (FormServices)
        FormServices->Close(true);
}

bool TPopupForm::FormClosing()
{
    // Hidden forms close again (a second Close, the owner going): only a shown popup reports.
    if (!Owner)
        return true;
    DoClose();
    Owner = nullptr;
    return true;
}

void TPopupForm::DoClose()
{
    if (OnClose)
        OnClose(this);
}

void TPopupForm::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFormComponent::HandleEvent(sender, code, param);
    if (!FHeardRoot || sender != FHeardRoot)
        return;
    if (code == fcDestroy) {
        FHeardRoot->GetEvents()->RemoveHandler(this);
        FHeardRoot = nullptr;
        if (Owner)
            Close();
        return;
    }
    if (Owner && (code == fcMoved || code == fcResize))
        Close();
}

void TPopupForm::Resize()
{
    if (FormServices)
        FormServices->SetClientSize(Width(), Height());
    TFormComponent::Resize();
}

void TPopupForm::BubbleKey(TKeyboardData& key)
{
    if (key.Kind == kdKeyDown && key.Key == vkEscape) {
        key.Handled = true;
        Close();
        return;
    }
    TFormComponent::BubbleKey(key);
}

}  // namespace kov
