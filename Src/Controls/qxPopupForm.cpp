// qxPopupForm - popup forms and popup menus.
#include "qxPopupForm.h"
#include "qxDrawFormServices.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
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

// The owner root's event list and the close callback both refer to this popup, so both are cut
// before the base is disposed. Owner is cleared as well, so IsShown is false from here on.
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

// The style set and the 3D switch are shared settings, changed just for the CreateFormServices
// call and put back on the normal and the throwing path alike; otherwise forms made later would
// take the popup's settings. psmLight (1) becomes index 0 and psmDark (2) index 1; any other mode
// keeps the current index.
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
    if (auto* ds = dynamic_cast<TDrawFormServices*>(s); ds && ds->ServiceForm)
        ds->ServiceForm->PopupBorder = true;
    return s;
}

// The close query is set before the show and Owner after it, so a failed show leaves the popup
// counted as not shown and reports no close.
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
    // The handlers stay on the root after a close, so showing again for the same owner adds none
    // twice; a different root replaces the old one.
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

// The point starts at a corner of anchor in screen coordinates and moves back by the form's size
// where the popup has to end there: a form 200 wide, right-aligned to an edge at x 500, gets X
// 300.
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
    // Under the anchor the bottom of the work area is the limit: with Bottom 1040 and h 300, a Y
    // of 900 becomes 740. Over the anchor it is the top. Without a work area the computed point is
    // used as it is.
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

// Owner is cleared only after DoClose, so OnClose still finds the owner, and a Popup call made
// from it is refused. The close itself is never refused.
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
    // The dying root is forgotten before Close runs, so nothing reached from there can use it. The
    // root is still heard while the popup is hidden, hence the tests of Owner.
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

// --- popup menu ------------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TFormServices* services, TFormServices* ownerServices)
    : TPopupForm(services), OwnerServices(ownerServices)
{
    // The 2 pixels are the one-pixel frame that InitControls and FitSize leave around the list
    // box: a work area 1040 high gives 1038.
    TRect work;
    MaxHeight = GetScreen() && GetScreen()->GetWorkAreaRect(work) ? work.Height() - 2 : 600;
}

TPopupMenu* TPopupMenu::Create(TFormServices* ownerServices)
{
    return CreatePopup<TPopupMenu>(psmCurrent, ownerServices);
}

void TPopupMenu::Dispose()
{
    SetChosen(nullptr);
    TPopupForm::Dispose();
}

void TPopupMenu::InitControls()
{
    TPopupForm::InitControls();
    ListBox = new TFrameListBox(CreateChildFrame());
    Free(ListBox);  // this component holds it
    ListBox->SetName(u"MenuListBox");
    ListBox->Options |= lboWheelByLineStep;
    ListBox->ListFillsContent = true;
    ListBox->Start();
    ListBox->SetPosition(1, 1);
    ListBox->SetAutoScroll(true);
    ListBox->Viewport->SetColor(0);
    TFrameList* list = ListBox->List;
    list->SetName(u"MenuList");
    list->HotTrack = true;
    list->WrapAround = false;
    list->SetColor(0);
    list->SetFocus();
}

TFrameList* TPopupMenu::GetList() const
{
    return ListBox ? ListBox->List : nullptr;
}

TFrameListItem* TPopupMenu::AddItem(const UnicodeString& text)
{
    TFrameList* list = GetList();
    if (!list)
        return nullptr;
    TFrameListItem* item = list->AddTextItem(text);
    if (item)
        item->GetEvents()->Add(fcClick, this);
    return item;
}

void TPopupMenu::AddDivider()
{
    if (TFrameList* list = GetList())
        list->InsertDivider(list->GetCount(), -1);
}

int32_t TPopupMenu::ChosenIndex()
{
    TFrameList* list = GetList();
    TFrameListItem* f = list ? list->GetSelected() : nullptr;
    if (!f || dynamic_cast<TDivItem*>(f))
        return -1;
    return f->GetIndex();
}

void TPopupMenu::FitSize(int32_t width)
{
    TFrameList* list = GetList();
    if (!list || !FormServices)
        return;
    const int32_t formW = TFormServices::GetBoundsRect(FormServices).Width();
    // Width() - formW is minus the form's border, and the 2 is the frame around the list box. A
    // width of 200, with a form 206 wide around a client of 200, gives 192.
    const int32_t wanted = width + (Width() - formW) - 2;
    list->AdjustSize(std::max(wanted, ListBox->GetPreferredWidth()));
    int32_t w = list->Width(), h = list->Height();
    if (h > MaxHeight) {
        h = std::max(0, MaxHeight);
        // The list box is laid out at the capped height first, so that the width its viewport
        // loses can be measured and added: a box of 192 with a viewport of 176 makes w 208.
        ListBox->SetSize(w, h);
        w += ListBox->Width() - ListBox->Viewport->Width();
    }
    ListBox->SetSize(w, h);
    SetSize(w + 2, h + 2);
}

// The destroy handler moves with the pointer, so Chosen turns null when its item goes. The early
// return keeps a repeated choice from adding the handler twice.
void TPopupMenu::SetChosen(TFrameListItem* item)
{
    if (Chosen == item)
        return;
    if (Chosen)
        Chosen->GetEvents()->Remove(fcDestroy, this);
    Chosen = item;
    if (Chosen)
        Chosen->GetEvents()->Add(fcDestroy, this);
}

void TPopupMenu::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TPopupForm::HandleEvent(sender, code, param);
    if (code == fcDestroy && sender == Chosen && Chosen) {
        Chosen = nullptr;
        return;
    }
    // The list's selection is taken, not the sender, and a divider counts as no choice. Chosen
    // must be set before Close, since DoClose reads it.
    if (code != fcClick || !dynamic_cast<TFrameListItem*>(sender))
        return;
    TFrameList* list = GetList();
    TFrameListItem* f = list ? list->GetSelected() : nullptr;
    SetChosen(f && !dynamic_cast<TDivItem*>(f) ? f : nullptr);
    Close();
}

// The list's active item and Cancelled are settled before the base calls OnClose, so the callback
// can read the result.
void TPopupMenu::DoClose()
{
    if (TFrameList* list = GetList())
        list->SetActiveControl(Chosen);
    Cancelled = Chosen == nullptr;
    TPopupForm::DoClose();
}

}  // namespace kov
