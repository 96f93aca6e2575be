// qxFrameMenuHelpers - preset menus under controls and framed edits.
#include "qxFrameMenuHelpers.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameEdit.h"
#include "qxMenuServices.h"
#include "qyTypes.h"

namespace kov {

// Shows a template's choices as a popup under a control and reports the picked index through
// OnSelect; the edit variant puts that item's caption into its edit. Popup gives the menu services
// a copy of the template and lays a blocker over the control. When the copy is destroyed,
// HandleEvent clears OpenMenu and frees the blocker. Helper and blocker point at each other, so
// whichever goes first clears the other's pointer.
void TMouseHandler::Dispose()
{
    if (Helper && Helper->Blocker == this)
        Helper->Blocker = nullptr;
    Helper = nullptr;
    TFrameControl::Dispose();
}

void TMouseHandler::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkDown || mouse.Kind == 3)
        Free(this);
}

TMenuHelper::TMenuHelper(const UnicodeString& title) : Template(new TMenuDesc(title)) {}

void TMenuHelper::Dispose()
{
    if (Blocker) {
        // Both links are cut before Free, so the blocker's own Dispose finds no Helper and does
        // not reach back into this half-disposed object.
        TMouseHandler* b = Blocker;
        Blocker = nullptr;
        b->Helper = nullptr;
        Free(b);
    }
    Free(Template);
    Template = nullptr;
    TEventHandler::Dispose();
}

TMenuHelper* TMenuHelper::AddItems(TMenuHelper* helper, const UnicodeString& text,
                                   char16_t separator)
{
    if (!helper)
        return nullptr;
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(separator, start);
        // "a,b" split at a comma gives the items a and b. An empty text or a trailing separator
        // still adds one empty item.
        const UnicodeString part = text.substr(start, p == UnicodeString::npos ? UnicodeString::npos
                                                                                : p - start);
        helper->Template->AddItem(part, IntToStr(helper->Template->Count()));
        if (p == UnicodeString::npos)
            break;
        start = p + 1;
    }
    return helper;
}

bool TMenuHelper::Popup(TFrameControl* control)
{
    OpenMenu = nullptr;
    TFormServices* fs = FormServicesOf(control);
    if (!control || Template->Count() == 0 || !fs)
        return false;
    auto* copy = new TMenuDesc(Template->Title);
    copy->Assign(Template);
    copy->AddClickHandler(this, true, fcClick);
    copy->Add(fcDestroy, this);
    // Set before PopupMenu runs, because HandleEvent drops events whose sender is not OpenMenu; a
    // copy destroyed during the call must still be able to clear it.
    OpenMenu = copy;
    const TPoint p = control->ClientToScreen(0, control->Height());
    if (!PopupMenu(fs, copy, p.X, p.Y, true)) {
        OpenMenu = nullptr;
        return false;
    }
    if (OpenMenu && !Blocker) {
        Blocker = HandToParent(new TMouseHandler(control->CreateChildFrame()), u"");
        Blocker->Helper = this;
        Blocker->SetSize(control->Width(), control->Height());
    }
    // A menu that could not be shown is gone already (its end cleared OpenMenu).
    return OpenMenu != nullptr;
}

void TMenuHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    if (!OpenMenu || sender != OpenMenu)
        return;
    if (code == fcDestroy) {
        OpenMenu = nullptr;
        if (TMouseHandler* b = Blocker) {
            Blocker = nullptr;
            b->Helper = nullptr;
            Free(b);
        }
    } else if (code == fcClick && OnSelect) {
        OnSelect(this, OpenMenu->Selected);
    }
}

void TEditMenuHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The edit's button and the open menu both send fcClick, so the sender decides: the edit opens
    // the menu, anything else goes to the base class.
    if (Edit && sender == Edit) {
        if (code == fcDestroy)
            Edit = nullptr;
        else if (code == fcClick)
            Popup(Edit);
        return;
    }
    TMenuHelper::HandleEvent(sender, code, param);
}

TEditMenuHelper* EditMenuHelperOf(TFrameEdit* edit)
{
    if (TEditMenuHelper* h = edit->FindTag<TEditMenuHelper>())
        return h;
    auto n = New<TEditMenuHelper>(u"editmenu");
    TEditMenuHelper* h = n.Get();
    h->OnSelect = [](TMenuHelper* helper, int32_t index) {
        auto* self = static_cast<TEditMenuHelper*>(helper);
        // The index is checked against the template because the caption is read from there, not
        // from the shown copy.
        if (self->Edit && index >= 0 && index < self->Template->Count())
            self->Edit->SetText(self->Template->Items[size_t(index)].Caption);
    };
    edit->AddTag(h);
    h->Edit = edit;
    edit->SetButtonKind(ebDropDown);
    edit->GetEvents()->Add(fcClick, h);
    edit->GetEvents()->Add(fcDestroy, h);
    return h;
}

}  // namespace kov
