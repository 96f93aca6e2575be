// qxForms - forms, their updates and the portable side of their controllers.
#include "qxForms.h"
#include "DrawBackEnd.h"
#include "SysLock.h"
#include "qxApplication.h"
#include "qxLists.h"
#include "qyExceptions.h"
#include <vector>

namespace kov {

namespace {

// Head of a list linked through TQxForm::Next, with the newest form first. The constructor and
// Dispose keep it in step with GFormCount, and neither holds a reference for it.
TQxForm* GFirstForm = nullptr;
int32_t GFormCount = 0;
TFormFactoryProc GControllerAllocator = nullptr;
uint32_t GFormColor = 0xFFFFFF;
bool GFormColorSet = false;

bool ApplicationEnded()
{
    // A missing Application counts as ended, so the modal loop can use the pointer after this test
    // without one of its own.
    return !Application || Application->Terminated() || Application->TerminateRequested();
}

}  // namespace

// TQxForm

TQxForm::TQxForm(TFormFactoryProc factory)
{
    // The object list and the events exist before the factory runs, so controller code that
    // reaches back into the form finds them.
    OwnedObjects = new TList;
    Events = new TEvents(this, 16);
    if (!factory) {
        KOV_ASSERT_MSG(GControllerAllocator, "No form controller allocator");
        factory = GControllerAllocator;
    }
    // The factory returns nothing that is used here. The TFormController constructor links itself
    // into form->Controller, and that is what the next assertion checks.
    factory(this);
    KOV_ASSERT_MSG(Controller, "The form has no controller");
    // The first bounds are stored directly and not through ApplyUpdates, so no resize or move is
    // announced for them.
    Bounds = Controller->GetDefaultBounds();
    Color = Controller->DefaultColor();
    BoundsData = new TAdjustBoundsData;
    Next = GFirstForm;
    GFirstForm = this;
    ++GFormCount;
}

void TQxForm::Dispose()
{
    // Walking the links themselves, and not the forms, lets the first form be unlinked like any
    // other. The form leaves the list before the handlers run, so FirstForm and FindFormByHandle
    // no longer find it.
    for (TQxForm** p = &GFirstForm; *p; p = &(*p)->Next) {
        if (*p == this) {
            *p = Next;
            --GFormCount;
            break;
        }
    }
    // Handlers of feDestroying run while the controller and the owned objects are still there.
    Events->Fire(feDestroying, nullptr);
    for (int32_t i = 0; i < OwnedObjects->Count(); ++i)
        Free(OwnedObjects->Get(i));
    // Events goes after the owned objects and the controller, so anything they fire while being
    // freed still has a dispatcher.
    FreeAndNil(OwnedObjects);
    FreeAndNil(Controller);
    FreeAndNil(Events);
    FreeAndNil(KeyData);
    FreeAndNil(MouseData);
    FreeAndNil(WheelData);
    FreeAndNil(BoundsData);
    TRefObject::Dispose();
}

void TQxForm::Paint(const TRect&) {}

void TQxForm::Notify(uint8_t kind)
{
    // Update kinds are shifted by one to get their event number. Handlers run first, then the
    // form's own Resized.
    Events->Fire(int32_t(kind) + 1, nullptr);
    if (kind == fuResized)
        Resized();
}

void TQxForm::AdjustBounds(TRect& rect)
{
    // Handlers change the shared record and the result is copied back, so each one sees the
    // changes of those before it.
    BoundsData->Rect = rect;
    Events->Fire(feAdjustBounds, BoundsData);
    rect = BoundsData->Rect;
}

void TQxForm::CloseQuery(uint8_t& action)
{
    action = caHide;
}

void TQxForm::Resized() {}

void TQxForm::KeyEvent(TShiftState shift, uint16_t& key, uint8_t kind)
{
    // The record is made at the first key and then reused. The key is copied back after the event,
    // so a handler that sets it to 0 makes the caller see 0.
    if (!KeyData)
        KeyData = new TKeybordData;
    KeyData->Shift = shift;
    KeyData->Key = key;
    KeyData->Kind = kind;
    Events->Fire(feKey, KeyData);
    key = KeyData->Key;
}

void TQxForm::MouseEvent(TShiftState shift, int32_t x, int32_t y, int32_t button, uint8_t kind)
{
    if (!MouseData)
        MouseData = new TMouseData;
    MouseData->Shift = shift;
    MouseData->X = x;
    MouseData->Y = y;
    MouseData->Button = button;
    MouseData->Kind = kind;
    Events->Fire(feMouse, MouseData);
}

bool TQxForm::MouseWheel(TShiftState shift, int32_t x, int32_t y, TWheelParams& wheel)
{
    if (!WheelData)
        WheelData = new TMouseWheelData;
    WheelData->Shift = shift;
    WheelData->X = x;
    WheelData->Y = y;
    WheelData->Wheel = wheel;
    Events->Fire(feWheel, WheelData);
    // Handlers work on a copy of the wheel data. The caller's record takes part only here, where
    // the claimant they left is offered to TryClaimWheel.
    return TryClaimWheel(wheel, WheelData->Wheel.Claimant);
}

void TQxForm::ShowModal(TQxForm* owner)
{
    if (Visible)
        return;
    NoActivate = false;
    Controller->ShowModal(owner ? owner->Controller : nullptr);
}

void TQxForm::ShowPopup(TQxForm* owner)
{
    if (Visible)
        return;
    Controller->ShowPopup(owner ? owner->Controller : nullptr);
    // This has to follow the controller call: the base ShowPopup goes through SetVisible, which
    // resets NoActivate to false and would undo an earlier assignment.
    NoActivate = true;
}

void TQxForm::SetBounds(const TRect& r)
{
    // The setters share this pattern: the controller is asked first, and true means it has dealt
    // with the request. Only on false does the form store and announce the value itself through
    // ApplyUpdates.
    if (Controller->SetBounds(r))
        return;
    TRect adjusted = r;
    AdjustBounds(adjusted);
    // Size and position go in one batch, so the resize handlers already see the new position. The
    // resize is announced before the move.
    TFormUpdate u[2];
    u[0].Kind = fuResized;
    u[0].Size = {adjusted.Width(), adjusted.Height()};
    u[1].Kind = fuMoved;
    u[1].Position = {adjusted.Left, adjusted.Top};
    ApplyUpdates(u);
}

void TQxForm::SetCaption(const UnicodeString& caption)
{
    if (Controller->SetCaption(caption))
        return;
    TFormUpdate u;
    u.Kind = fuCaption;
    u.Caption = caption;
    ApplyUpdates({&u, 1});
}

void TQxForm::SetCursor(int32_t cursor)
{
    if (Controller->SetCursor(cursor))
        return;
    TFormUpdate u;
    u.Kind = fuCursor;
    u.Cursor = cursor;
    ApplyUpdates({&u, 1});
}

void TQxForm::SetVisible(bool visible)
{
    // Reset even when the controller takes the request, so a form once shown as a popup does not
    // keep the flag the next time it is shown.
    NoActivate = false;
    if (Controller->SetVisible(visible))
        return;
    TFormUpdate u;
    u.Kind = fuVisible;
    u.Visible = visible;
    ApplyUpdates({&u, 1});
}

void TQxForm::SetOwnTaskbarButton(bool own)
{
    if (Controller->SetOwnTaskbarButton(own))
        return;
    TFormUpdate u;
    u.Kind = fuTaskbarButton;
    u.OwnTaskbarButton = own;
    ApplyUpdates({&u, 1});
}

void TQxForm::SetTopMost(bool topMost)
{
    if (Controller->SetTopMost(topMost))
        return;
    TFormUpdate u;
    u.Kind = fuTopMost;
    u.TopMost = topMost;
    ApplyUpdates({&u, 1});
}

void TQxForm::SetWindowState(uint8_t state)
{
    if (Controller->SetWindowState(state))
        return;
    TFormUpdate u;
    u.Kind = fuWindowState;
    u.WindowState = state;
    ApplyUpdates({&u, 1});
}

void TQxForm::SetKind(uint8_t kind)
{
    if (Controller->SetKind(kind))
        return;
    TFormUpdate u;
    u.Kind = fuKind;
    u.FormKind = kind;
    ApplyUpdates({&u, 1});
}

void TQxForm::SetBorderIcons(uint8_t icons)
{
    if (Controller->SetBorderIcons(icons))
        return;
    TFormUpdate u;
    u.Kind = fuBorderIcons;
    u.BorderIcons = icons;
    ApplyUpdates({&u, 1});
}

bool TQxForm::IsFullScreen()
{
    return Controller->IsFullScreen();
}

void TQxForm::SetFullScreen(bool on)
{
    Controller->SetFullScreen(on);
}

bool TQxForm::IsActive()
{
    return Controller->IsActive();
}

bool TQxForm::HasCapture()
{
    return Controller->HasCapture();
}

TRect TQxForm::GetClientRect()
{
    return Controller->GetClientRect();
}

TSize TQxForm::GetClientSize()
{
    const TRect r = Controller->GetClientRect();
    return {r.Width(), r.Height()};
}

TPoint TQxForm::ClientToScreen(TPoint p)
{
    return Controller->ClientToScreen(p);
}

bool TQxForm::IsPointInside(int32_t x, int32_t y)
{
    return Controller->IsPointInside({x, y});
}

void TQxForm::Close()
{
    // While a modal child runs over this form, the request to close is ignored.
    if (!Controller->ModalChild)
        Controller->Close();
}

void TQxForm::ApplyUpdates(std::span<const TFormUpdate> updates)
{
    KOV_ASSERT_MSG(!updates.empty(), "ApplyUpdates: no updates");
    // The whole batch is checked before the first store. Capture changes are not form state kept
    // here and are not accepted as updates.
    for (const TFormUpdate& u : updates)
        KOV_ASSERT_MSG(u.Kind != fuCapture && u.Kind <= fuBorderIcons,
                       "ApplyUpdates: invalid update kind");
    // Stores from the last record to the first, announcements from the first to the last: a
    // handler of an early record already sees the values of every later one.
    std::vector<bool> changed(updates.size(), false);
    // Because the stores run backwards, the earliest of several records of one kind has the last
    // word: captions "A" then "B" in one batch leave "A".
    for (size_t i = updates.size(); i-- > 0;) {
        const TFormUpdate& u = updates[i];
        bool c = false;
        switch (u.Kind) {
        case fuActivated:
            // A form that is already active counts as unchanged, so repeated activation is not
            // announced again.
            if (Active)
                break;
            if (Controller->ModalChild) {
                // The modal child comes forward instead; this form stays inactive.
                Controller->ModalChild->Activate();
                Controller->ModalChild->Flash();
                break;
            }
            Active = true;
            c = true;
            break;
        case fuDeactivated:
            c = Active;
            Active = false;
            break;
        case fuCaption:
            c = Caption != u.Caption;
            Caption = u.Caption;
            break;
        case fuCursor:
            c = Cursor != u.Cursor;
            Cursor = u.Cursor;
            break;
        case fuVisible:
            c = Visible != u.Visible;
            Visible = u.Visible;
            break;
        case fuMoved: {
            c = Bounds.Left != u.Position.X || Bounds.Top != u.Position.Y;
            // A move keeps the size: 10,10 to 110,60 moved to 0,5 becomes 0,5 to 100,55. The size
            // is taken before Bounds is overwritten.
            const TSize size{Bounds.Width(), Bounds.Height()};
            Bounds = {u.Position.X, u.Position.Y, u.Position.X + size.Width,
                      u.Position.Y + size.Height};
            break;
        }
        case fuResized:
            // A resize keeps the top left corner. Together with the move above, this makes the two
            // records of SetBounds independent of the order in which they are stored.
            c = Bounds.Width() != u.Size.Width || Bounds.Height() != u.Size.Height;
            Bounds.Right = Bounds.Left + u.Size.Width;
            Bounds.Bottom = Bounds.Top + u.Size.Height;
            break;
        case fuTaskbarButton:
            c = OwnTaskbarButton != u.OwnTaskbarButton;
            OwnTaskbarButton = u.OwnTaskbarButton;
            break;
        case fuTopMost:
            c = TopMost != u.TopMost;
            TopMost = u.TopMost;
            break;
        case fuWindowState:
            c = WindowState != u.WindowState;
            WindowState = u.WindowState;
            break;
        case fuKind:
            c = Kind != u.FormKind;
            Kind = u.FormKind;
            break;
        case fuBorderIcons:
            c = BorderIcons != u.BorderIcons;
            BorderIcons = u.BorderIcons;
            break;
        default: break;
        }
        changed[i] = c;
    }
    auto keep = TRef<TQxForm>::Share(this);  // a handler may free the form
    for (size_t i = 0; i < updates.size(); ++i)
        if (changed[i])
            Notify(updates[i].Kind);
}

// TFormController

TFormController::TFormController(TQxForm* form)
{
    KOV_ASSERT_MSG(form, "TFormController: no form");
    Form = form;
    // The link is made in the base constructor, so a derived controller can already reach a
    // connected form in its own constructor.
    form->Controller = this;
}

bool TFormController::IsPointInside(TPoint screen)
{
    const TPoint p = ScreenToClient(screen);
    const TRect r = GetClientRect();
    // Right and bottom edges are outside: a width of 100 accepts 0 to 99. An empty client area
    // contains no point.
    return p.X >= 0 && p.X <= r.Width() - 1 && p.Y >= 0 && p.Y <= r.Height() - 1;
}

void TFormController::Flash() {}

bool TFormController::IsActive()
{
    return Form->Active;
}

uint32_t TFormController::DefaultColor()
{
    uint32_t rgb = 0;
    // The result can be ignored because GetFormColor writes white when no colour was set. The top
    // byte is then filled to make the colour opaque.
    GetFormColor(rgb);
    return 0xFF000000u | rgb;
}

void TFormController::RunModalLoop()
{
    // A message may release the form during the loop. The reference keeps both the form and this
    // controller, which the form frees, valid for the tests that follow.
    auto keep = TRef<TQxForm>::Share(Form);
    while (Form->Visible) {
        if (ApplicationEnded())
            break;
        const int32_t handled = Application->ProcessMessages(0, 0);
        // Tested again after the messages, so a form they have just hidden ends the loop at once
        // and does not wait for another message first.
        if (!Form->Visible || ApplicationEnded())
            break;
        if (handled == 0) {
            // Wait for the next message or posted call rather than spinning.
            if (auto* wait = DrawBackEnd().ModalWait)
                wait();
            else
                SysSleep(1);
        }
    }
}

void TFormController::ShowModal(TFormController* owner)
{
    if (owner) {
        // An owner runs one modal child at a time. A second request returns without showing its
        // form.
        if (owner->ModalChild)
            return;
        owner->ModalChild = this;
    }
    struct TOwnerRelease {
        TFormController* Owner;
        ~TOwnerRelease()
        {
            if (!Owner)
                return;
            // The link must be cleared before Activate: while ModalChild is set, ApplyUpdates
            // sends an activation on to the child and leaves the owner inactive. Exceptions are
            // swallowed because one leaving a destructor would end the program.
            Owner->ModalChild = nullptr;
            try {
                Owner->Activate();
            } catch (...) {
            }
        }
    } release{owner};
    Form->SetVisible(true);
    RunModalLoop();
}

void TFormController::ShowPopup(TFormController*)
{
    Form->SetVisible(true);
}

void TFormController::InputClientNotify(TTextInputClient* client, int32_t kind, intptr_t param)
{
    // The controller reacts first, then the notification goes on to the handler that was installed
    // before this one, so its owner misses nothing.
    if (kind == ticSelectionChanged)
        SelectionChanged(client);
    if (SavedClientHandler)
        SavedClientHandler(client, kind, param);
}

void TFormController::SelectionChanged(TTextInputClient*) {}

void TFormController::SetTextInputClient(TTextInputClient* client)
{
    if (client == InputClient)
        return;
    const TTextClientHandler mine(this, &TFormController::InputClientNotify);
    if (InputClient) {
        // The old client gets its former handler back before SavedClientHandler is overwritten for
        // the new one. The handler taken out must be this controller's own; any other means
        // someone replaced it without restoring it.
        const TTextClientHandler taken = SwapClientHandler(InputClient, SavedClientHandler);
        KOV_ASSERT_MSG(taken == mine, "Invalid InputClient handler");
    }
    InputClient = client;
    // The new client's present handler is saved as ours goes in, which is what lets
    // InputClientNotify pass calls on.
    if (client)
        SavedClientHandler = SwapClientHandler(client, mine);
    else
        SavedClientHandler = nullptr;
}

void TFormController::SetImeParams(bool, TPoint) {}

int32_t TFormController::KeyState(uint16_t)
{
    return 0;
}

bool TFormController::SetTaskbarProgress(uint8_t, float)
{
    return false;
}

bool TFormController::UpdateLayered(TBitmap*, int32_t)
{
    return false;
}

// Globals

TQxForm* FirstForm()
{
    return GFirstForm;
}

TQxForm* NextForm(TQxForm* form)
{
    // The link is read from the form itself, so a loop that may free a form has to fetch the next
    // one beforehand.
    return form ? form->Next : nullptr;
}

int32_t GetFormCount()
{
    return GFormCount;
}

TQxForm* FindFormByHandle(uintptr_t handle)
{
    // Zero is turned away first, so it cannot match a form whose ExistingHandle is zero.
    if (!handle)
        return nullptr;
    for (TQxForm* f = GFirstForm; f; f = f->Next)
        if (f->Controller && f->Controller->ExistingHandle() == handle)
            return f;
    return nullptr;
}

void SetControllerAllocator(TFormFactoryProc proc)
{
    // An allocator can be replaced only by setting null first, so two back ends cannot silently
    // overwrite each other.
    KOV_ASSERT_MSG(!proc || !GControllerAllocator, "Form controller allocator set twice");
    GControllerAllocator = proc;
}

TFormFactoryProc GetControllerAllocator()
{
    return GControllerAllocator;
}

bool GetFormColor(uint32_t& rgb)
{
    // The output is written in both cases; the result tells a colour that was set from the white
    // fallback.
    rgb = GFormColorSet ? GFormColor : 0xFFFFFF;
    return GFormColorSet;
}

void SetFormColor(uint32_t rgb)
{
    // Only the low 24 bits are kept: 0xFF336699 is stored as 0x336699, and DefaultColor adds the
    // opaque top byte again.
    GFormColor = rgb & 0xFFFFFF;
    GFormColorSet = true;
}

}  // namespace kov
